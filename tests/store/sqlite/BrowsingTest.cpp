// The SQLite engine's browsing reads beside the contract suite: the plans by which SQLite
// answers them (the place index alone, with no sort), and catalogues of an older Velmora and of
// another program whose columns compare letter case aside.
#include "CatalogueBrowse.h"
#include "CatalogueStore.h"
#include "OpenCatalogue.h"
#include "OtherWriter.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Query = CatalogueBrowse::Query;

// Gives each test a temporary directory of its own and one catalogue path in it. A test fills that
// path either through the store or with SQL run as another program, then opens a store on it and
// compares the answers. fileBytes and planOf go round the store, so they show what lies in the
// file and how SQLite would read it.
class Browsing : public ::testing::Test
{
protected:
    std::string path() const
    {
        return m_dir.filePath(QStringLiteral("VelmoraData.mdb")).toStdString();
    }
    // Reads the main file alone: pages still waiting in a -wal file beside it would not show here.
    std::string fileBytes() const
    {
        std::ifstream in(path(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // SQLite's plan for a query on the catalogue, its lines joined.
    std::string planOf(const char* sql) const
    {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        std::string plan;
        // EXPLAIN QUERY PLAN describes the query without running it, so its ? parameters can stay
        // unbound.
        EXPECT_EQ(sqlite3_prepare_v2(db, (std::string("EXPLAIN QUERY PLAN ") + sql).c_str(), -1,
                                     &stmt, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db);
        // Column 3 of each plan row is the readable detail; the columns before it only number the
        // steps.
        while (sqlite3_step(stmt) == SQLITE_ROW)
            plan += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3)) + std::string("\n");
        // The statement goes first: sqlite3_close refuses to close a connection that still has
        // one.
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return plan;
    }

    QTemporaryDir m_dir;
};

struct PlanCase
{
    Query query;
    const char* wanted; // a part of the plan
};

TEST_F(Browsing, ThePlaceIndexAnswersEachReadWithoutASort)
{
    {
        // The store makes the table and its place index, and closes at the end of this block,
        // before planOf opens the file.
        const auto store = openCatalogue(path());
        store->AddRecord("a", "D", "", "/", CatalogueStore::Commit::Now, FileFacts{1, 1});
    }
    // COVERING means that the index alone holds every column the query reads. FolderFiles lacks
    // the word because it also fetches each row from the table, though it seeks by both Disk and
    // Path.
    const std::vector<PlanCase> cases = {
        {Query::DiskTotals, "SCAN Archive USING COVERING INDEX ArchivePlace"},
        {Query::FirstRecord, "USING INTEGER PRIMARY KEY (rowid=?)"},
        {Query::Folders, "SEARCH Archive USING COVERING INDEX ArchivePlace (Disk=?)"},
        {Query::FolderFiles, "SEARCH Archive USING INDEX ArchivePlace (Disk=? AND Path=?)"},
        {Query::AllPlaces, "SCAN Archive USING COVERING INDEX ArchivePlace"},
        {Query::DiskPlaces, "SEARCH Archive USING COVERING INDEX ArchivePlace (Disk=?)"},
        {Query::ById, "USING INTEGER PRIMARY KEY (rowid=?)"},
    };
    for (const PlanCase& c : cases) {
        const std::string plan = planOf(CatalogueBrowse::sqlText(c.query, true));
        EXPECT_NE(plan.find(c.wanted), std::string::npos) << plan;
        // SQLite names a TEMP B-TREE when it must sort or group rows itself; without one, the
        // index already yields them in the order needed.
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
    }
}

TEST_F(Browsing, AnOlderVelmorasCatalogueIsBrowsedWithoutFactsAndKeptAsItWas)
{
    // The lookup keys and their indexes, and neither the facts' columns, nor the place index,
    // nor the table of disks.
    runAsAnotherProgram(
        path(),
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE Archive (Name TEXT NOT NULL DEFAULT '', Disk TEXT NOT NULL DEFAULT '', "
        "Information TEXT NOT NULL DEFAULT '', Path TEXT NOT NULL DEFAULT '', NameKey TEXT, "
        "DiskKey TEXT);"
        "CREATE INDEX ArchiveNameKey ON Archive(NameKey);"
        "CREATE INDEX ArchiveDiskKey ON Archive(DiskKey);"
        "INSERT INTO Archive VALUES ('a.jpg', 'Old', 'kept', '/m/old', 'a.jpg', 'old');"
        "INSERT INTO Archive VALUES ('b.jpg', 'OLD', '', '/m/old/sub', 'b.jpg', 'old');"
        "INSERT INTO Archive VALUES ('c.jpg', 'Old', '', '/m/old/sub', 'c.jpg', 'old');"
        "PRAGMA user_version=1;");
    const std::string before = fileBytes();
    {
        const auto store = openCatalogue(path(), CatalogueStore::Access::ReadOnly);
        // The three records share the key 'old', so they make one disk under two spellings, with
        // the comment that only the first record carries.
        const std::vector<DiskOverview> disks = store->diskOverviews();
        ASSERT_EQ(disks.size(), 1u);
        EXPECT_EQ(disks[0].disk, "Old");
        EXPECT_EQ(disks[0].information, "kept");
        EXPECT_EQ(disks[0].spellings, (std::vector<std::string>{"Old", "OLD"}));
        EXPECT_EQ(disks[0].files, 3);
        EXPECT_EQ(disks[0].filesWithSize, 0);
        EXPECT_FALSE(disks[0].facts);
        // Here the spelling counts exactly: 'Old' has a.jpg in /m/old and c.jpg in /m/old/sub,
        // while b.jpg in that same folder belongs to 'OLD' and is left out.
        EXPECT_EQ(store->folderSummaries("Old"),
                  (std::vector<FolderSummary>{{"/m/old", 1, 0, 0}, {"/m/old/sub", 1, 0, 0}}));
        std::int64_t places = 0;
        store->scanPlaces(std::string("Old"), [&](std::int64_t, std::string_view, std::string_view,
                                                  std::string_view, const FileFacts& facts) {
            EXPECT_FALSE(facts.known());
            ++places;
        });
        EXPECT_EQ(places, 2);
        // The returned count matters too: had no record matched, the checks inside the callback
        // would never have run.
        EXPECT_EQ(
            store->scanFolder("OLD", "/m/old/sub",
                              [](std::int64_t id, const CatalogueRecord& r, const FileFacts&) {
                                  EXPECT_EQ(id, 2);
                                  EXPECT_EQ(r.Name, "b.jpg");
                              }),
            1);
        ASSERT_TRUE(store->fileById(3));
        EXPECT_FALSE(store->fileById(3)->facts.known());
    }
    // Compared only after the block above has closed the read-only store, so its closing is
    // covered as well.
    EXPECT_EQ(fileBytes(), before);

    // Opened to write, it gains the facts' columns and the place index: its records' facts
    // stay unknown, and the same reads give the same answers.
    const auto store = openCatalogue(path());
    const std::vector<DiskOverview> disks = store->diskOverviews();
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_EQ(disks[0].files, 3);
    EXPECT_EQ(disks[0].filesWithSize, 0);
    EXPECT_EQ(store->folderSummaries("Old"),
              (std::vector<FolderSummary>{{"/m/old", 1, 0, 0}, {"/m/old/sub", 1, 0, 0}}));
}

TEST_F(Browsing, ColumnsThatCompareLetterCaseAsideStillTellSpellingsApart)
{
    // Another program's table whose Disk and Path ignore letter case: the place index that the
    // store adds to it compares so too, and the reads still take each spelling byte for byte.
    runAsAnotherProgram(
        path(), "PRAGMA journal_mode=WAL;"
                "CREATE TABLE Archive (Name TEXT, Disk TEXT COLLATE NOCASE, Information TEXT, "
                "Path TEXT COLLATE NOCASE);"
                "INSERT INTO Archive VALUES ('a', 'Backup', 'first', '/x');"
                "INSERT INTO Archive VALUES ('b', 'BACKUP', '', '/x');"
                "INSERT INTO Archive VALUES ('c', 'Backup', '', '/X');"
                "INSERT INTO Archive VALUES ('d', 'Backup', '', '/x');");
    const auto store = openCatalogue(path());

    const std::vector<DiskOverview> disks = store->diskOverviews();
    // Backup and BACKUP are still one disk here, with all four records; only its list of spellings
    // tells them apart.
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_EQ(disks[0].spellings, (std::vector<std::string>{"Backup", "BACKUP"}));
    EXPECT_EQ(disks[0].files, 4);
    // Records a and d are in /x and c is in /X, giving 2 and 1; b is on BACKUP. Grouping by the
    // column's own comparison would merge both folders into one of 3. Byte order puts /X first.
    EXPECT_EQ(store->folderSummaries("Backup"),
              (std::vector<FolderSummary>{{"/X", 1, 0, 0}, {"/x", 2, 0, 0}}));
    EXPECT_EQ(store->folderSummaries("BACKUP"), (std::vector<FolderSummary>{{"/x", 1, 0, 0}}));
    std::vector<std::string> names;
    // Leaves out b for its disk's spelling and c for its folder's, though NOCASE would match both.
    store->scanFolder(
        "Backup", "/x",
        [&](std::int64_t, const CatalogueRecord& r, const FileFacts&) { names.push_back(r.Name); });
    // Sorted so that the test does not depend on the order in which the folder's files arrive.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "d"}));
    std::int64_t places = 0;
    store->scanPlaces(std::string("BACKUP"),
                      [&](std::int64_t, std::string_view disk, std::string_view, std::string_view,
                          const FileFacts&) {
                          EXPECT_EQ(disk, "BACKUP");
                          ++places;
                      });
    // Only b is spelled BACKUP; an equality test under NOCASE would have passed all four records.
    EXPECT_EQ(places, 1);
}

} // namespace
