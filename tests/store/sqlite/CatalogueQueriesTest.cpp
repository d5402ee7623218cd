// The store's catalogue-wide queries on catalogues the command-line tests do not make: one
// another program made without Velmora's lookup keys, and a read-only store that closes while
// a read-write store of the same process still has the catalogue open.
#include "CatalogueLocation.h"
#include "CatalogueStore.h"
#include "ImmutableUri.h"
#include "OpenCatalogue.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

namespace {

class CatalogueQueries : public ::testing::Test
{
protected:
    std::string path() const { return catalogueFileIn(m_dir.path().toStdString()); }

    // The four fields only, as another program would make the table, with rows added to it.
    void makeWithoutKeys(const std::vector<std::array<const char*, 4>>& rows)
    {
        sqlite3* db = nullptr;
        sqlite3_open(path().c_str(), &db);
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; CREATE TABLE Archive (Name TEXT, Disk TEXT, "
                     "Information TEXT, Path TEXT)",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO Archive VALUES (?1, ?2, ?3, ?4)", -1, &insert, nullptr);
        for (const auto& row : rows) {
            for (int i = 0; i < 4; ++i)
                sqlite3_bind_text(insert, i + 1, row[std::size_t(i)], -1, SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }

    QTemporaryDir m_dir;
};

TEST_F(CatalogueQueries, TheCatalogueLiesInItsDirectoryWithOneSeparator)
{
    EXPECT_EQ(catalogueFileIn("/home/ann"), "/home/ann/VelmoraData.mdb");
    EXPECT_EQ(catalogueFileIn("/"), "/VelmoraData.mdb");
    EXPECT_EQ(catalogueFileIn("/media/d\xFF"), "/media/d\xFF/VelmoraData.mdb");
    EXPECT_EQ(immutableUri("/a b/50%?#.mdb"), "file:///a%20b/50%25%3F%23.mdb?immutable=1");
}

TEST_F(CatalogueQueries, ADiskListWithoutKeyColumnsFoldsTheDiskNamesItself)
{
    makeWithoutKeys(
        {{"a", "Backup", "first", "/"}, {"b", "other", "", "/"}, {"c", "BACKUP", "second", "/"}});
    const auto store = openCatalogue(path(), CatalogueStore::Access::ReadOnly);

    const std::vector<DiskSummary> disks = store->diskSummaries();

    ASSERT_EQ(disks.size(), 2u);
    EXPECT_EQ(disks[0].disk, "Backup");
    EXPECT_EQ(disks[0].information, "first");
    EXPECT_EQ(disks[0].files, 2);
    EXPECT_EQ(disks[1].disk, "other");
    EXPECT_EQ(disks[1].files, 1);
    const CatalogueCheck check = store->checkCatalogue();
    EXPECT_FALSE(check.keyColumns);
    EXPECT_EQ(check.records, 3);
    EXPECT_TRUE(check.sound());
}

TEST_F(CatalogueQueries, AReadOnlyStoreLeavesTheJournalsOfAWriterOfTheSameProcess)
{
    {
        openCatalogue(path())->AddRecord("a.txt", "D", "", "/");
    }
    // Opened and not written to: its -wal is empty, so only its lock tells it is in use.
    const auto writer = openCatalogue(path());
    writer->FindFirst(LookupCriterion::exact(LookupField::Name, "a.txt"));
    ASSERT_FALSE(writer->NoMatch());
    ASSERT_EQ(std::filesystem::file_size(path() + "-wal"), 0u);
    {
        const auto reader = openCatalogue(path(), CatalogueStore::Access::ReadOnly);
        EXPECT_EQ(reader->recordCount(), 1);
    }
    EXPECT_TRUE(std::filesystem::exists(path() + "-shm"));
    EXPECT_TRUE(std::filesystem::exists(path() + "-wal"));
    writer->AddRecord("b.txt", "D", "", "/");
    const auto second = openCatalogue(path(), CatalogueStore::Access::ReadOnly);
    EXPECT_EQ(second->recordCount(), 2);
}

} // namespace
