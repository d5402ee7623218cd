// A record is the rowid with the values a lookup found there: a command that acts on a record
// found earlier leaves alone another record that has taken its rowid since (an engine may hand
// the rowid of a deleted record out again, as SQLite does, and after a Delete All every rowid
// starts at 1 again). And every record is seen by every lookup, whatever its rowid: another
// program may write one of 0 or below, or the largest there is.
#include "CatalogueStore.h"
#include "ContractFixture.h"
#include "StoreProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::vector<StoredRecord> ThreeRecords = {{1, {"a.txt", "D1", "first", "/a"}},
                                                {2, {"b.txt", "D2", "second", "/b"}},
                                                {3, {"c.txt", "D3", "third", "/c"}}};

class RecordIdentityTest : public EngineContract
{
protected:
    CatalogueStore& open(CatalogueStore::Access access = CatalogueStore::Access::ReadWrite)
    {
        m_store.reset();
        m_store = openStore(path(), access);
        return *m_store;
    }

    // Every record in the catalogue with its rowid, in store order, as another program reads it.
    std::vector<StoredRecord> inFile() { return other().records(); }

    // A store on a catalogue of ThreeRecords, rowids 1 to 3.
    CatalogueStore& openOnThreeRecords()
    {
        CatalogueStore& store = open();
        other().removeAll();
        for (const StoredRecord& s : ThreeRecords)
            store.AddRecord(s.record.Name, s.record.Disk, s.record.Information, s.record.Path);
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
};

// What another program did after the record was found, and what the catalogue then holds.
struct Change
{
    const char* what;
    const char* name; // the record found
    void (*change)(OtherProgram& other);
    std::vector<StoredRecord> afterChange;
};

const Change Changes[] = {
    {"deleted it",
     "b.txt",
     [](OtherProgram& other) { other.remove(2); },
     {ThreeRecords[0], ThreeRecords[2]}},
    {"put a record of the same name under its rowid",
     "b.txt",
     [](OtherProgram& other) {
         other.remove(2);
         other.addAt(2, {"b.txt", "New disk", "newcomer", "/n"});
     },
     {ThreeRecords[0], {2, {"b.txt", "New disk", "newcomer", "/n"}}, ThreeRecords[2]}},
    // SQLite hands the last rowid out again, and every rowid from 1 after a Delete All; the
    // newcomers are put there by hand, so that an engine that numbers otherwise meets the same
    // takeover.
    {"deleted the last record and added one under its rowid, as SQLite hands it out again",
     "c.txt",
     [](OtherProgram& other) {
         other.remove(3);
         other.addAt(3, {"d.txt", "D4", "newcomer", "/d"});
     },
     {ThreeRecords[0], ThreeRecords[1], {3, {"d.txt", "D4", "newcomer", "/d"}}}},
    {"changed its comment",
     "b.txt",
     [](OtherProgram& other) { other.setInformation(2, "changed"); },
     {ThreeRecords[0], {2, {"b.txt", "D2", "changed", "/b"}}, ThreeRecords[2]}},
    {"deleted every record and recorded a new disk",
     "b.txt",
     [](OtherProgram& other) {
         other.removeAll();
         std::int64_t id = 1;
         for (const char* name : {"x.txt", "b.txt", "y.txt"})
             other.addAt(id++, {name, "New", "n", "/x"});
     },
     {{1, {"x.txt", "New", "n", "/x"}},
      {2, {"b.txt", "New", "n", "/x"}},
      {3, {"y.txt", "New", "n", "/x"}}}},
};

TEST_P(RecordIdentityTest, DeleteSameDeletesOnlyTheVeryRecordFoundEarlier)
{
    for (const Change& change : Changes) {
        SCOPED_TRACE(change.what);
        CatalogueStore& store = openOnThreeRecords();

        const FoundRecord found = find(change.name);
        change.change(other());
        EXPECT_FALSE(store.DeleteSame(found));
        EXPECT_FALSE(hasCurrent(store));
        EXPECT_EQ(inFile(), change.afterChange);
    }

    // Unchanged, it is deleted.
    CatalogueStore& store = openOnThreeRecords();
    EXPECT_TRUE(store.DeleteSame(find("b.txt")));
    EXPECT_EQ(inFile(), (std::vector<StoredRecord>{ThreeRecords[0], ThreeRecords[2]}));
}

TEST_P(RecordIdentityTest, ReplaceSameReplacesOnlyTheVeryRecordFoundEarlier)
{
    const CatalogueRecord replacement{"b.txt", "D2 edited", "second", "/b"};
    for (const Change& change : Changes) {
        SCOPED_TRACE(change.what);
        CatalogueStore& store = openOnThreeRecords();

        const FoundRecord found = find(change.name);
        change.change(other());
        EXPECT_FALSE(store.ReplaceSame(found, replacement));
        EXPECT_EQ(inFile(), change.afterChange);
    }

    // Unchanged, it goes and the replacement comes last in store order.
    CatalogueStore& store = openOnThreeRecords();
    EXPECT_TRUE(store.ReplaceSame(find("b.txt"), replacement));
    EXPECT_EQ(inFile(),
              (std::vector<StoredRecord>{
                  ThreeRecords[0], ThreeRecords[2], {4, {"b.txt", "D2 edited", "second", "/b"}}}));
    store.FindFirst(LookupCriterion::exact(LookupField::Disk, "d2 EDITED"));
    EXPECT_FALSE(store.NoMatch()); // its lookup keys were written with it
}

// Rowids another program may give: the smallest and the largest there are, 0 and below, beside
// the store's own.
const std::int64_t Smallest = std::numeric_limits<std::int64_t>::min();
const std::int64_t Largest = std::numeric_limits<std::int64_t>::max();
const std::vector<StoredRecord> EveryRowid = {{Smallest, {"edge-least.txt", "Edge", "low", "/l"}},
                                              {-5, {"edge-below.txt", "Edge", "low", "/b"}},
                                              {0, {"edge-zero.txt", "Edge", "low", "/z"}},
                                              {1, {"one.txt", "Mine", "", "/o"}},
                                              {Largest, {"edge-most.txt", "Edge", "high", "/m"}}};

TEST_P(RecordIdentityTest, EveryLookupSeesRecordsWhateverTheirRowid)
{
    {
        const auto maker = openStore(path(), CatalogueStore::Access::ReadWrite);
    }
    for (const StoredRecord& s : EveryRowid)
        other().addAt(s.id, s.record);

    const auto at = [](std::initializer_list<std::size_t> indexes) {
        std::vector<StoredRecord> out;
        for (std::size_t i : indexes)
            out.push_back(EveryRowid[i]);
        return out;
    };
    const struct
    {
        const char* what;
        LookupCriterion criterion;
        std::vector<StoredRecord> found;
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
            std::vector<StoredRecord> byLookups;
            store.FindFirst(c.criterion);
            while (!store.NoMatch()) {
                byLookups.push_back({*currentId(store), currentRecord(store)});
                store.FindNext(c.criterion);
            }
            EXPECT_EQ(byLookups, c.found);

            std::vector<StoredRecord> byScan;
            store.scanRecords(c.criterion, [&](std::int64_t id, const CatalogueRecord& r) {
                byScan.push_back({id, r});
            });
            EXPECT_EQ(byScan, c.found);

            std::vector<StoredRecord> names;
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
    std::vector<CatalogueRecord> rows;
    for (const StoredRecord& s : inFile())
        rows.push_back(s.record);
    EXPECT_EQ(rows.size(), 4u);
    EXPECT_EQ(std::count(rows.begin(), rows.end(),
                         CatalogueRecord{"edge-below.txt", "Edge", "edited", "/b"}),
              1);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), EveryRowid[2].record), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, RecordIdentityTest, ::testing::ValuesIn(storeEngines()),
                         engineName);

} // namespace
