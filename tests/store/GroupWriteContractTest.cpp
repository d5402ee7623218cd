// Writing the recording's groups against another program: a group that another program's lock
// keeps out stays whole until it can be written, and the store counts what its groups wrote,
// which is what a recording's summary tells.
#include "CatalogueStore.h"
#include "ContractFixture.h"
#include "StoreProbe.h"
#include "VelmoraError.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::chrono_literals;

class GroupWrite : public EngineContract
{
protected:
    CatalogueStore& open()
    {
        m_store = openStore(path(), CatalogueStore::Access::ReadWrite);
        m_store->setGroupWindow(std::chrono::hours(1)); // written only when the test says so
        return *m_store;
    }
    // The recording's way: a lookup in the group's snapshot, then the add.
    void record(const std::string& name, const std::string& directory = "/dir")
    {
        ASSERT_FALSE(m_store->isCatalogued(name, CatalogueStore::Commit::Grouped)) << name;
        m_store->AddRecord(name, "Disk", "comment", directory, CatalogueStore::Commit::Grouped);
    }
    // The names in the catalogue in store order, as another program reads them.
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (const StoredRecord& s : other().records())
            out.push_back(s.record.Name);
        return out;
    }
};

TEST_P(GroupWrite, AGroupThatALockKeepsOutStaysWholeAndIsWrittenOnceTheLockIsGone)
{
    open();
    m_store->setBusyTimeout(20ms);
    record("a.txt");
    record("b.txt");
    other().hold();
    EXPECT_THROW(m_store->commitPending(), VelmoraError);
    EXPECT_TRUE(hasPending(*m_store));
    EXPECT_EQ(m_store->groupedAdds().written, 0);
    // A lookup goes on without the group rather than fail as well; the recording's own
    // lookups still see the group's names.
    m_store->FindFirst(LookupCriterion::exact(LookupField::Name, "a.txt"));
    EXPECT_TRUE(m_store->NoMatch());
    EXPECT_TRUE(m_store->isCatalogued("b.txt", CatalogueStore::Commit::Grouped));
    record("c.txt");
    other().release();

    m_store->commitPending();
    EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(m_store->groupedAdds().written, 3);
}

// Another program catalogued a name while it waited in the group (a second recording of the
// same tree): it is not written twice, and not counted as written.
TEST_P(GroupWrite, TheCountsAreWhatTheGroupWroteNotWhatWasQueued)
{
    open();
    m_store->setBusyTimeout(20ms);
    record("mine.txt");
    record("both.txt");
    other().hold();
    EXPECT_THROW(m_store->commitPending(), VelmoraError);
    other().add({"both.txt", "Other", "", "/o"});
    other().commit();
    record("later.txt");
    m_store->commitPending();
    EXPECT_EQ(names(), (std::vector<std::string>{"both.txt", "mine.txt", "later.txt"}));
    EXPECT_EQ(m_store->groupedAdds().written, 2);
    EXPECT_EQ(m_store->groupedAdds().catalogued, 1);
}

TEST_P(GroupWrite, ADiscardedGroupWritesNothing)
{
    open();
    record("a.txt");
    m_store->discardPending();
    EXPECT_FALSE(hasPending(*m_store));
    m_store.reset();
    EXPECT_EQ(names(), std::vector<std::string>{});
}

// A directory's names looked up at once (willLookUp) answer the grouped lookups that follow as
// each would alone, the group's own adds included; a name another program adds meanwhile is
// looked for again when the group is written, so it is still catalogued once.
TEST_P(GroupWrite, NamesLookedUpAtOnceAnswerAsEachAloneAndStillKeepEachNameOnce)
{
    open();
    m_store->AddRecord("Alpha.TXT", "Disk", "", "/");
    other().add({"gamma", "Other", "", "/"});
    const std::vector<std::string> listed = {"alpha.txt", "beta", "GAMMA", "delta", "beta"};
    const std::vector<std::string_view> views(listed.begin(), listed.end());
    m_store->willLookUp(views);
    EXPECT_TRUE(m_store->isCatalogued("alpha.txt", CatalogueStore::Commit::Grouped));
    EXPECT_FALSE(m_store->isCatalogued("beta", CatalogueStore::Commit::Grouped));
    m_store->AddRecord("beta", "Disk", "", "/dir", CatalogueStore::Commit::Grouped);
    EXPECT_TRUE(m_store->isCatalogued("beta", CatalogueStore::Commit::Grouped)); // the group's own
    EXPECT_TRUE(m_store->isCatalogued("GAMMA", CatalogueStore::Commit::Grouped));
    // Added by another program after the names were looked up: the answer may be the one of
    // then, but the group's writing looks again.
    other().add({"Delta", "Other", "", "/"});
    if (!m_store->isCatalogued("delta", CatalogueStore::Commit::Grouped))
        m_store->AddRecord("delta", "Disk", "", "/dir", CatalogueStore::Commit::Grouped);
    m_store->commitPending();
    EXPECT_EQ(names(), (std::vector<std::string>{"Alpha.TXT", "gamma", "Delta", "beta"}));
    // A lookup outside a group reads afresh.
    EXPECT_TRUE(m_store->isCatalogued("delta"));

    // Letter-case twins in one directory, the group written between them (its window ended):
    // the second is the first's name, catalogued by then.
    const std::vector<std::string> twins = {"twin.jpg", "TWIN.JPG"};
    m_store->willLookUp(std::vector<std::string_view>(twins.begin(), twins.end()));
    ASSERT_FALSE(m_store->isCatalogued("twin.jpg", CatalogueStore::Commit::Grouped));
    m_store->AddRecord("twin.jpg", "Disk", "", "/dir", CatalogueStore::Commit::Grouped);
    m_store->commitPending();
    EXPECT_TRUE(m_store->isCatalogued("TWIN.JPG", CatalogueStore::Commit::Grouped));

    // A name added in an earlier directory, its group unwritten when the next directory's
    // names are looked up and written before the name's own lookup there.
    m_store->AddRecord("carried.txt", "Disk", "", "/one", CatalogueStore::Commit::Grouped);
    const std::vector<std::string> next = {"Carried.TXT"};
    m_store->willLookUp(std::vector<std::string_view>(next.begin(), next.end()));
    m_store->commitPending();
    EXPECT_TRUE(m_store->isCatalogued("Carried.TXT", CatalogueStore::Commit::Grouped));
}

INSTANTIATE_TEST_SUITE_P(Engines, GroupWrite, ::testing::ValuesIn(storeEngines()), engineName);

} // namespace
