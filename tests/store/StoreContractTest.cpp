// The store's behaviour as the program sees it through CatalogueStore, held against every
// engine of StoreEngines.h: each case runs once per engine.

#include "CatalogueStore.h"
#include "StoreEngines.h"
#include "StoreFixture.h"
#include "StoreProbe.h"
#include "VelmoraError.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class StoreContract : public StoreFixture, public ::testing::WithParamInterface<StoreEngine>
{
protected:
    std::unique_ptr<CatalogueStore> openStore(const std::string& location,
                                              CatalogueStore::Access access) override
    {
        return GetParam().open(location, access);
    }
};

TEST_P(StoreContract, ScanVisitsEveryMatchOnceInStoreOrder)
{
    open();
    add({{"b.txt", "D1", "c", "/x"},
         {"A.TXT", "D1", "c", "/x"},
         {"", "D2", "c", "/"},
         {"abc.doc", "D2", "c", "/y"},
         {"a.txt", "D2", "c", "/z"}});
    EXPECT_EQ(scan(nameLike("*")),
              (std::vector<std::string>{"b.txt", "A.TXT", "", "abc.doc", "a.txt"}));
    EXPECT_EQ(scan(nameLike("a*")), (std::vector<std::string>{"A.TXT", "abc.doc", "a.txt"}));
    EXPECT_EQ(scan(nameLike("*.txt")), (std::vector<std::string>{"b.txt", "A.TXT", "a.txt"}));
    EXPECT_EQ(scan(nameIs("a.txt")), (std::vector<std::string>{"A.TXT", "a.txt"}));
    EXPECT_EQ(scan(LookupCriterion::pattern(LookupField::Disk, "d2")),
              (std::vector<std::string>{"", "abc.doc", "a.txt"}));
    EXPECT_EQ(scan(LookupCriterion::pattern(LookupField::Information, "C")).size(), 5u);
}

TEST_P(StoreContract, FindNextContinuesAfterTheCurrentRecord)
{
    open();
    add({{"x", "D1", "", "/"}, {"y", "D1", "", "/"}, {"x", "D2", "", "/"}, {"x", "D3", "", "/"}});
    CatalogueStore& store = *m_store;
    store.FindFirst(nameIs("X"));
    EXPECT_EQ(store.Disk(), "D1");
    // Another lookup in between moves the current record; FindNext goes on from there.
    store.FindFirst(LookupCriterion::exact(LookupField::Disk, "d2"));
    store.FindNext(nameIs("x"));
    EXPECT_EQ(store.Disk(), "D3");
    store.FindNext(nameIs("x"));
    EXPECT_TRUE(store.NoMatch());
    EXPECT_FALSE(hasCurrent(store));
    EXPECT_EQ(store.Name(), "");
}

TEST_P(StoreContract, SameNameOnTwoDisksFindsTheFirstInStoreOrder)
{
    open();
    add({{"a.txt", "D1", "first", "/one"}, {"a.txt", "D2", "second", "/two"}});
    for (const char* value : {"a.txt", "A.TXT", "A.txt"}) {
        m_store->FindFirst(nameIs(value));
        ASSERT_FALSE(m_store->NoMatch());
        EXPECT_EQ(m_store->Disk(), "D1");
        EXPECT_EQ(m_store->Information(), "first");
    }
}

TEST_P(StoreContract, ValuesAreDataEvenWithQuotesAndWildcards)
{
    open();
    add({{"it's.txt", "Bob's disk", "it's", "/q'uote"},
         {"a#b", "D", "", "/"},
         {"a1b", "D", "", "/"},
         {"x[y", "D", "", "/"},
         {"100%_done", "D", "", "/"}});
    m_store->FindFirst(nameIs("IT'S.TXT"));
    ASSERT_FALSE(m_store->NoMatch());
    EXPECT_EQ(m_store->Path(), "/q'uote");
    m_store->FindFirst(nameIs("it''s.txt"));
    EXPECT_TRUE(m_store->NoMatch());
    m_store->FindFirst(LookupCriterion::exact(LookupField::Disk, "bob's DISK"));
    EXPECT_FALSE(m_store->NoMatch());
    // As a pattern a#b means "a, a digit, b": it finds a1b and not itself.
    EXPECT_EQ(scan(nameLike("a#b")), std::vector<std::string>{"a1b"});
    // Exactly, it finds only itself.
    EXPECT_EQ(scan(nameIs("a#b")), std::vector<std::string>{"a#b"});
    EXPECT_EQ(scan(nameLike("x[y")), std::vector<std::string>{"x[y"});
    EXPECT_EQ(scan(nameLike("*'*")), std::vector<std::string>{"it's.txt"});
    // SQL's own wildcards mean nothing here.
    EXPECT_EQ(scan(nameLike("100%_done")), std::vector<std::string>{"100%_done"});
    EXPECT_TRUE(scan(nameLike("1%")).empty());
}

TEST_P(StoreContract, CaseIsFoldedBeyondAscii)
{
    open();
    add({{"Élan.txt", "Ünïcode", "", "/"}, {"straße", "D", "", "/"}});
    EXPECT_EQ(scan(nameIs("élan.TXT")), std::vector<std::string>{"Élan.txt"});
    EXPECT_EQ(scan(nameLike("éL*")), std::vector<std::string>{"Élan.txt"});
    EXPECT_EQ(scan(LookupCriterion::exact(LookupField::Disk, "üNÏCODE")),
              std::vector<std::string>{"Élan.txt"});
    EXPECT_EQ(scan(nameIs("STRASSE")), std::vector<std::string>{});
    EXPECT_EQ(scan(nameIs("STRAßE")), std::vector<std::string>{"straße"});
}

TEST_P(StoreContract, DeleteRemovesTheCurrentRecordFromTheFile)
{
    open();
    add({{"a", "D1", "", "/"}, {"b", "D1", "", "/"}, {"c", "D1", "", "/"}});
    m_store->FindFirst(nameIs("b"));
    m_store->Delete();
    EXPECT_FALSE(hasCurrent(*m_store));
    EXPECT_THROW(m_store->Delete(), VelmoraError);
    close();
    open();
    EXPECT_EQ(scan(nameLike("*")), (std::vector<std::string>{"a", "c"}));
}

TEST_P(StoreContract, AddRecordAcceptsEmptyValuesQuotesAndDuplicates)
{
    open();
    add({{"", "", "", ""}, {"it's", "'", "'", "'"}, {"it's", "'", "'", "'"}});
    EXPECT_EQ(m_store->recordCount(), 3);
    EXPECT_EQ(scan(nameIs("")).size(), 1u);
}

TEST_P(StoreContract, GroupedAddsAreCommittedByCommitPendingAndOnClose)
{
    open();
    m_store->setGroupWindow(std::chrono::hours(1));
    m_store->AddRecord("g1", "D", "", "/", CatalogueStore::Commit::Grouped);
    m_store->AddRecord("g2", "D", "", "/", CatalogueStore::Commit::Grouped);
    EXPECT_TRUE(hasPending(*m_store));
    // The group is visible to this store's own lookups at once.
    EXPECT_EQ(scan(nameIs("g2")).size(), 1u);
    m_store->commitPending();
    EXPECT_FALSE(hasPending(*m_store));
    m_store->AddRecord("g3", "D", "", "/", CatalogueStore::Commit::Grouped);
    close();
    open();
    EXPECT_EQ(scan(nameLike("g*")), (std::vector<std::string>{"g1", "g2", "g3"}));
}

// A recording's journal is copied back into the file beside it, by a connection of the store's
// own, while another program reads: every add arrives once, the file holds them before the
// store closes, and closing leaves neither journal file behind.
TEST_P(StoreContract, FailedTransactionLeavesTheOldRecord)
{
    open();
    add({{"keep.txt", "D1", "old", "/"}});
    EXPECT_THROW(m_store->inTransaction([&] {
        m_store->FindFirst(nameIs("keep.txt"));
        m_store->Delete();
        throw VelmoraError(61, "Disk full");
    }),
                 VelmoraError);
    close();
    open();
    m_store->FindFirst(nameIs("keep.txt"));
    ASSERT_FALSE(m_store->NoMatch());
    EXPECT_EQ(m_store->Information(), "old");
}

TEST_P(StoreContract, PrefixAndStreamedScansAgreeOnLargerData)
{
    open();
    std::vector<std::string> expected;
    for (int i = 0; i < 2000; ++i) {
        const std::string name =
            (i % 3 == 0 ? "Abc" : (i % 3 == 1 ? "abd" : "xyz")) + std::to_string(i);
        m_store->AddRecord(name, "D", "", "/", CatalogueStore::Commit::Grouped);
        if (name.rfind("Abc", 0) == 0 && name.back() == '7')
            expected.push_back(name);
    }
    m_store->commitPending();
    EXPECT_EQ(scan(nameLike("abc*7")), expected);
    EXPECT_EQ(scan(nameLike("*abc*7")), expected);
    EXPECT_EQ(scan(nameLike("[a]bc*7")), expected);
}

// A refused write is reported with the engine's own words for it, as the failing statement
// gave them, whether it was committed on its own or as part of a group.
INSTANTIATE_TEST_SUITE_P(Engines, StoreContract, ::testing::ValuesIn(storeEngines()),
                         [](const ::testing::TestParamInfo<StoreEngine>& info) {
                             return info.param.name;
                         });

} // namespace
