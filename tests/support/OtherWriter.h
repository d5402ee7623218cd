#pragma once

// Another program's connections to a catalogue: one that holds the write lock (BEGIN
// IMMEDIATE) while it is held, for the tests of what waits for a held catalogue, and ones that
// run a script of SQL or add a record and close, for the tests of what another program's
// writes do.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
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

// Runs sql through a connection of its own, as another program would, without waiting for a
// lock.
inline void runAsAnotherProgram(const std::string& catalogue, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(catalogue.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// Adds a record as another program (or an older version) would: the four fields alone, bound
// as values, without our lookup keys or any facts.
inline void insertAsAnotherProgram(const std::string& catalogue,
                                   const std::array<std::string, 4>& record)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(catalogue.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "INSERT INTO Archive (Name, Disk, Information, Path) VALUES "
                                 "(?1, ?2, ?3, ?4)",
                                 -1, &stmt, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    for (int i = 0; i < 4; ++i)
        sqlite3_bind_text(stmt, i + 1, record[std::size_t(i)].data(),
                          int(record[std::size_t(i)].size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE) << sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}
