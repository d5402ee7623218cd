// The store's catalogue-wide queries on a catalogue another program made without the store's
// lookup keys.
#include "CatalogueStore.h"
#include "ContractFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class CatalogueQueries : public EngineContract
{
};

TEST_P(CatalogueQueries, ADiskListWithoutKeyColumnsFoldsTheDiskNamesItself)
{
    other().makeCatalogue(
        {{"a", "Backup", "first", "/"}, {"b", "other", "", "/"}, {"c", "BACKUP", "second", "/"}});
    const auto store = openStore(path(), CatalogueStore::Access::ReadOnly);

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

INSTANTIATE_TEST_SUITE_P(Engines, CatalogueQueries, ::testing::ValuesIn(storeEngines()),
                         engineName);

} // namespace
