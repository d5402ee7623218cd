#pragma once

// Another program's connection to a catalogue, holding the write lock (BEGIN IMMEDIATE) while
// it is held: for the tests of what waits for a held catalogue.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

class OtherWriter
{
public:
    explicit OtherWriter(const std::string& catalogue)
    {
        EXPECT_EQ(sqlite3_open(catalogue.c_str(), &m_db), SQLITE_OK);
    }
    ~OtherWriter()
    {
        release();
        sqlite3_close(m_db);
    }
    OtherWriter(const OtherWriter&) = delete;
    OtherWriter& operator=(const OtherWriter&) = delete;

    void hold()
    {
        EXPECT_EQ(sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(m_db);
        m_holding = true;
    }
    void release()
    {
        if (m_holding)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        m_holding = false;
    }
    bool holding() const { return m_holding; }

private:
    sqlite3* m_db = nullptr;
    bool m_holding = false;
};
