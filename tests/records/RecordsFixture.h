#pragma once

#include "TestSupport.h"

#include "ResultListModel.h"

#include <QLabel>
#include <QListView>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <string>
#include <vector>

using Record = std::array<std::string, 4>; // Name, Disk, Information, Path
using Records = std::vector<Record>;

// A running program on a fresh catalogue, with helpers to fill the result list by a search and
// to select an entry as the user would.
class RecordsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(program.start()); }

    frmMain& main() { return program.main(); }

    // Runs the search window's Search with this choice and pattern, on a cleared list.
    void search(const QString& choice, const QString& pattern)
    {
        main().resultList().clear();
        main().setSearchChoice(choice);
        main().setSearchPattern(pattern);
        main().pressSearch();
        ProgramFixture::settle();
    }

    void select(int row)
    {
        main().List1->setCurrentIndex(main().resultList().index(row));
        ProgramFixture::settle();
    }

    std::vector<QString> entries()
    {
        std::vector<QString> out;
        for (std::int64_t i = 0; i < main().resultList().count(); ++i)
            out.push_back(main().resultList().entry(i));
        return out;
    }

    // Runs SQL on the catalogue file through a connection of its own, as another program
    // would (used to make the engine refuse a write, or to take a record away).
    void execOnFile(const char* sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(program.catalogue().c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
        const std::string message = error ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << message;
    }

    std::vector<ShownMessage> shown() const { return program.messages->shown; }

    ProgramFixture program;
};
