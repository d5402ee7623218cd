// The store's catalogue-wide queries on catalogues the command-line tests do not make: a
// read-only store that closes while a read-write store of the same process still has the
// catalogue open. (The disk list of another program's catalogue is the contract suite's.)
#include "CatalogueLocation.h"
#include "CatalogueStore.h"
#include "ImmutableUri.h"
#include "OpenCatalogue.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

class CatalogueQueries : public ::testing::Test
{
protected:
    std::string path() const { return catalogueFileIn(m_dir.path().toStdString()); }

    QTemporaryDir m_dir;
};

TEST_F(CatalogueQueries, TheCatalogueLiesInItsDirectoryWithOneSeparator)
{
    EXPECT_EQ(catalogueFileIn("/home/ann"), "/home/ann/VelmoraData.mdb");
    EXPECT_EQ(catalogueFileIn("/"), "/VelmoraData.mdb");
    EXPECT_EQ(catalogueFileIn("/media/d\xFF"), "/media/d\xFF/VelmoraData.mdb");
    EXPECT_EQ(immutableUri("/a b/50%?#.mdb"), "file:///a%20b/50%25%3F%23.mdb?immutable=1");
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
