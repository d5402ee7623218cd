#pragma once

#include "TestSupport.h"

#include "ResultListModel.h"

#include <QLabel>
#include <QListView>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

using Record = std::array<std::string, 4>; // Name, Disk, Information, Path
using Records = std::vector<Record>;

// The three records the takeover cases start from, rowids 1 to 3.
inline const Records TakeoverRecords{{"a.txt", "D1", "first", "/a"},
                                     {"b.txt", "D2", "second", "/b"},
                                     {"c.txt", "D3", "third", "/c"}};

// What another program does while Edit or the Delete question is up on the record of one entry,
// so that the record is gone or another record now: SQLite hands the rowid of a deleted record
// out again (the last one to the next add, every one after a Delete All), and another program
// can give a record any rowid. The command must leave the catalogue as the other program left it.
struct Takeover
{
    const char* what;
    int row; // the entry of TakeoverRecords the command is opened on
    const char* sql;
    Records afterwards; // in store order
};

inline const std::vector<Takeover> Takeovers{
    {"another record under its rowid",
     1,
     "DELETE FROM Archive WHERE Name = 'b.txt'; INSERT INTO Archive (rowid, Name, Disk, "
     "Information, Path) VALUES (2, 'new.txt', 'D9', 'newcomer', '/n');",
     {TakeoverRecords[0], {"new.txt", "D9", "newcomer", "/n"}, TakeoverRecords[2]}},
    {"the same name under its rowid",
     1,
     "DELETE FROM Archive WHERE Name = 'b.txt'; INSERT INTO Archive (rowid, Name, Disk, "
     "Information, Path) VALUES (2, 'b.txt', 'D9', 'newcomer', '/n');",
     {TakeoverRecords[0], {"b.txt", "D9", "newcomer", "/n"}, TakeoverRecords[2]}},
    {"the last record deleted and a record added, which takes its rowid",
     2,
     "DELETE FROM Archive WHERE Name = 'c.txt'; INSERT INTO Archive (Name, Disk, Information, "
     "Path) VALUES ('d.txt', 'D4', 'newcomer', '/d');",
     {TakeoverRecords[0], TakeoverRecords[1], {"d.txt", "D4", "newcomer", "/d"}}},
    {"a Delete All and a new recording",
     1,
     "DELETE FROM Archive; INSERT INTO Archive (Name, Disk, Information, Path) VALUES "
     "('x.txt', 'New', 'new disk', '/x'), ('b.txt', 'New', 'new disk', '/x'), "
     "('y.txt', 'New', 'new disk', '/x');",
     {{"x.txt", "New", "new disk", "/x"},
      {"b.txt", "New", "new disk", "/x"},
      {"y.txt", "New", "new disk", "/x"}}},
    {"the record changed in place",
     1,
     "UPDATE Archive SET Information = 'changed elsewhere' WHERE Name = 'b.txt';",
     {TakeoverRecords[0], {"b.txt", "D2", "changed elsewhere", "/b"}, TakeoverRecords[2]}},
};

inline std::ostream& operator<<(std::ostream& out, const Takeover& t)
{
    return out << t.what;
}

// A test name made of a case's words: "the record changed" gives TheRecordChanged.
inline std::string takeoverName(const ::testing::TestParamInfo<Takeover>& info)
{
    std::string name;
    bool wordStart = true;
    for (const char* c = info.param.what; *c; ++c) {
        const bool letter = std::isalnum(static_cast<unsigned char>(*c)) != 0;
        if (letter)
            name += wordStart ? char(std::toupper(static_cast<unsigned char>(*c))) : *c;
        wordStart = !letter;
    }
    return name;
}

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
        main().runSearch(choice, pattern);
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
