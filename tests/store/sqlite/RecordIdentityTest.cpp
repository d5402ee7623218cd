// A record is the rowid with the values a lookup found there: a command that acts on a record
// found earlier leaves alone another record that has taken its rowid since (SQLite hands the
// rowid of a deleted record out again, and after a Delete All every rowid starts at 1 again).
// And every record is seen by every lookup, whatever its rowid: another program may write one
// of 0 or below, or the largest there is.
#include "CatalogueStore.h"
#include "OpenCatalogue.h"
#include "StoreProbe.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Row = std::array<std::string, 4>; // Name, Disk, Information, Path

struct Stored
{
    std::int64_t id;
    Row row;
    bool operator==(const Stored&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Stored& s)
{
    return out << s.id << ":" << s.row[0] << "|" << s.row[1] << "|" << s.row[2] << "|" << s.row[3];
}

const std::vector<Stored> ThreeRecords = {{1, {"a.txt", "D1", "first", "/a"}},
                                          {2, {"b.txt", "D2", "second", "/b"}},
                                          {3, {"c.txt", "D3", "third", "/c"}}};

class RecordIdentityTest : public ::testing::Test
{
protected:
    std::string path() const
    {
        return m_dir.filePath(QStringLiteral("VelmoraData.mdb")).toStdString();
    }

    CatalogueStore& open(CatalogueStore::Access access = CatalogueStore::Access::ReadWrite)
    {
        m_store.reset();
        m_store = openCatalogue(path(), access);
        return *m_store;
    }

    void otherProgram(const std::string& sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }

    // Every record in the file with its rowid, in store order, through a connection of its own.
    std::vector<Stored> inFile() const
    {
        std::vector<Stored> out;
        sqlite3* db = nullptr;
        sqlite3_open(path().c_str(), &db);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT rowid, Name, Disk, Information, Path FROM Archive "
                           "ORDER BY rowid",
                           -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            Row row;
            for (int i = 0; i < 4; ++i)
                row[std::size_t(i)] =
                    reinterpret_cast<const char*>(sqlite3_column_text(stmt, i + 1));
            out.push_back({sqlite3_column_int64(stmt, 0), row});
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return out;
    }

    // A store on a catalogue of ThreeRecords, rowids 1 to 3.
    CatalogueStore& openOnThreeRecords()
    {
        CatalogueStore& store = open();
        otherProgram("DELETE FROM Archive;");
        for (const Stored& s : ThreeRecords)
            store.AddRecord(s.row[0], s.row[1], s.row[2], s.row[3]);
        EXPECT_EQ(inFile(), ThreeRecords);
        return store;
    }

    // Finds the record of this name and gives it as found.
    FoundRecord find(const std::string& name)
    {
        m_store->FindFirst(LookupCriterion::exact(LookupField::Name, name));
        EXPECT_FALSE(m_store->NoMatch()) << name;
        return m_store->currentFound().value_or(FoundRecord{});
    }

    QTemporaryDir m_dir;
    std::unique_ptr<CatalogueStore> m_store;
};

// What another program did after the record was found, and what the file then holds.
struct Change
{
    const char* what;
    const char* name; // the record found
    std::string sql;
    std::vector<Stored> afterChange;
};

const Change Changes[] = {
    {"deleted it",
     "b.txt",
     "DELETE FROM Archive WHERE rowid = 2;",
     {ThreeRecords[0], ThreeRecords[2]}},
    {"put a record of the same name under its rowid",
     "b.txt",
     "DELETE FROM Archive WHERE rowid = 2; INSERT INTO Archive (rowid, Name, Disk, Information, "
     "Path) VALUES (2, 'b.txt', 'New disk', 'newcomer', '/n');",
     {ThreeRecords[0], {2, {"b.txt", "New disk", "newcomer", "/n"}}, ThreeRecords[2]}},
    {"deleted the last record and added one, which SQLite gave the same rowid",
     "c.txt",
     "DELETE FROM Archive WHERE rowid = 3; INSERT INTO Archive (Name, Disk, Information, Path) "
     "VALUES ('d.txt', 'D4', 'newcomer', '/d');",
     {ThreeRecords[0], ThreeRecords[1], {3, {"d.txt", "D4", "newcomer", "/d"}}}},
    {"changed its comment",
     "b.txt",
     "UPDATE Archive SET Information = 'changed' WHERE rowid = 2;",
     {ThreeRecords[0], {2, {"b.txt", "D2", "changed", "/b"}}, ThreeRecords[2]}},
    {"deleted every record and recorded a new disk",
     "b.txt",
     "DELETE FROM Archive; INSERT INTO Archive (Name, Disk, Information, Path) VALUES "
     "('x.txt', 'New', 'n', '/x'), ('b.txt', 'New', 'n', '/x'), ('y.txt', 'New', 'n', '/x');",
     {{1, {"x.txt", "New", "n", "/x"}},
      {2, {"b.txt", "New", "n", "/x"}},
      {3, {"y.txt", "New", "n", "/x"}}}},
};

TEST_F(RecordIdentityTest, DeleteSameDeletesOnlyTheVeryRecordFoundEarlier)
{
    for (const Change& change : Changes) {
        SCOPED_TRACE(change.what);
        CatalogueStore& store = openOnThreeRecords();

        const FoundRecord found = find(change.name);
        otherProgram(change.sql);
        EXPECT_FALSE(store.DeleteSame(found));
        EXPECT_FALSE(hasCurrent(store));
        EXPECT_EQ(inFile(), change.afterChange);
    }

    // Unchanged, it is deleted.
    CatalogueStore& store = openOnThreeRecords();
    EXPECT_TRUE(store.DeleteSame(find("b.txt")));
    EXPECT_EQ(inFile(), (std::vector<Stored>{ThreeRecords[0], ThreeRecords[2]}));
}

TEST_F(RecordIdentityTest, ReplaceSameReplacesOnlyTheVeryRecordFoundEarlier)
{
    const CatalogueRecord replacement{"b.txt", "D2 edited", "second", "/b"};
    for (const Change& change : Changes) {
        SCOPED_TRACE(change.what);
        CatalogueStore& store = openOnThreeRecords();

        const FoundRecord found = find(change.name);
        otherProgram(change.sql);
        EXPECT_FALSE(store.ReplaceSame(found, replacement));
        EXPECT_EQ(inFile(), change.afterChange);
    }

    // Unchanged, it goes and the replacement comes last in store order.
    CatalogueStore& store = openOnThreeRecords();
    EXPECT_TRUE(store.ReplaceSame(find("b.txt"), replacement));
    EXPECT_EQ(inFile(),
              (std::vector<Stored>{
                  ThreeRecords[0], ThreeRecords[2], {4, {"b.txt", "D2 edited", "second", "/b"}}}));
    store.FindFirst(LookupCriterion::exact(LookupField::Disk, "d2 EDITED"));
    EXPECT_FALSE(store.NoMatch()); // its lookup keys were written with it
}

// Rowids another program may give: the smallest and the largest there are, 0 and below, beside
// the store's own.
const std::int64_t Smallest = std::numeric_limits<std::int64_t>::min();
const std::int64_t Largest = std::numeric_limits<std::int64_t>::max();
const std::vector<Stored> EveryRowid = {{Smallest, {"edge-least.txt", "Edge", "low", "/l"}},
                                        {-5, {"edge-below.txt", "Edge", "low", "/b"}},
                                        {0, {"edge-zero.txt", "Edge", "low", "/z"}},
                                        {1, {"one.txt", "Mine", "", "/o"}},
                                        {Largest, {"edge-most.txt", "Edge", "high", "/m"}}};

std::string insertAt(const Stored& s)
{
    return "INSERT INTO Archive (rowid, Name, Disk, Information, Path) VALUES (" +
           std::to_string(s.id) + ", '" + s.row[0] + "', '" + s.row[1] + "', '" + s.row[2] +
           "', '" + s.row[3] + "');";
}

TEST_F(RecordIdentityTest, EveryLookupSeesRecordsWhateverTheirRowid)
{
    {
        const auto maker = openCatalogue(path());
    }
    for (const Stored& s : EveryRowid)
        otherProgram(insertAt(s));

    const auto at = [](std::initializer_list<std::size_t> indexes) {
        std::vector<Stored> out;
        for (std::size_t i : indexes)
            out.push_back(EveryRowid[i]);
        return out;
    };
    const struct
    {
        const char* what;
        LookupCriterion criterion;
        std::vector<Stored> found;
    } cases[] = {
        {"every record", LookupCriterion::pattern(LookupField::Name, "*"), EveryRowid},
        {"a name", LookupCriterion::exact(LookupField::Name, "EDGE-BELOW.TXT"), at({1})},
        {"the least rowid's name", LookupCriterion::exact(LookupField::Name, "edge-least.txt"),
         at({0})},
        {"the largest rowid's name", LookupCriterion::pattern(LookupField::Name, "edge-most.txt"),
         at({4})},
        {"a literal start", LookupCriterion::pattern(LookupField::Name, "EDGE-*"),
         at({0, 1, 2, 4})},
        {"a name pattern", LookupCriterion::pattern(LookupField::Name, "*zero*"), at({2})},
        {"a disk", LookupCriterion::pattern(LookupField::Disk, "edge"), at({0, 1, 2, 4})},
        {"a disk's literal start", LookupCriterion::pattern(LookupField::Disk, "E*"),
         at({0, 1, 2, 4})},
        {"a comment", LookupCriterion::pattern(LookupField::Information, "low"), at({0, 1, 2})},
    };
    // Read-only first: the rows another program added have no lookup keys then, so every
    // lookup reads the whole table; the window program's store fills the keys in, and its
    // lookups probe the key indexes.
    for (const auto access :
         {CatalogueStore::Access::ReadOnly, CatalogueStore::Access::ReadWrite}) {
        CatalogueStore& store = open(access);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) +
                         (access == CatalogueStore::Access::ReadOnly ? ", read-only" : ""));
            std::vector<Stored> byLookups;
            store.FindFirst(c.criterion);
            while (!store.NoMatch()) {
                const CatalogueRecord& r = currentRecord(store);
                byLookups.push_back({*currentId(store), {r.Name, r.Disk, r.Information, r.Path}});
                store.FindNext(c.criterion);
            }
            EXPECT_EQ(byLookups, c.found);

            std::vector<Stored> byScan;
            store.scanRecords(c.criterion, [&](std::int64_t id, const CatalogueRecord& r) {
                byScan.push_back({id, {r.Name, r.Disk, r.Information, r.Path}});
            });
            EXPECT_EQ(byScan, c.found);

            std::vector<Stored> names;
            store.scanNames(c.criterion, [&](std::int64_t id, std::string_view name) {
                names.push_back({id, {std::string(name), {}, {}, {}}});
            });
            ASSERT_EQ(names.size(), c.found.size());
            for (std::size_t i = 0; i < names.size(); ++i)
                EXPECT_EQ(names[i].id, c.found[i].id);
        }
        // The rebuilt cursor starts at the very first record.
        store.Refresh();
        EXPECT_EQ(currentId(store), Smallest);
    }

    // And such a record can be replaced and deleted as it was found.
    CatalogueStore& store = open();
    EXPECT_TRUE(
        store.ReplaceSame(find("edge-below.txt"), {"edge-below.txt", "Edge", "edited", "/b"}));
    EXPECT_TRUE(store.DeleteSame(find("edge-zero.txt")));
    std::vector<Row> rows;
    for (const Stored& s : inFile())
        rows.push_back(s.row);
    EXPECT_EQ(rows.size(), 4u);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), Row{"edge-below.txt", "Edge", "edited", "/b"}),
              1);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), EveryRowid[2].row), 0);
}

} // namespace
