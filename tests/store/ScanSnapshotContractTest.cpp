// A scan reads one snapshot of the catalogue from its first record to its last, however slowly
// its receiver takes them (a pager behind velmora-cli, a long result list): another program that
// deletes or edits records meanwhile is seen neither halfway nor twice, by every kind of lookup,
// in the window program's store and in a read-only one, and the snapshot ends with the scan.
#include "CatalogueStore.h"
#include "ContractFixture.h"
#include "StoreProbe.h"
#include "VelmoraError.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Rowid i + 1 holds Rows[i].
const std::vector<CatalogueRecord> Rows = {
    {"file1.dat", "BIG", "big disk", "/big"}, {"copy.dat", "BIG", "big disk", "/big/a"},
    {"file2.dat", "BIG", "big disk", "/big"}, {"copy.dat", "SMALL", "", "/small"},
    {"file3.dat", "BIG", "big disk", "/big"}, {"copy.dat", "BIG", "big disk", "/big/b"},
    {"file4.dat", "BIG", "big disk", "/big"}, {"notes.doc", "SMALL", "", "/small"},
    {"file5.dat", "BIG", "big disk", "/big"}, {"copy.dat", "BIG", "big disk", "/big/c"},
};

// One kind of lookup (each reads the file its own way: a probe, a range of a key index, the
// whole table, the names held in memory); every one matches at least four records.
struct ScanCase
{
    const char* what;
    LookupCriterion criterion;
};

std::ostream& operator<<(std::ostream& out, const ScanCase& c)
{
    return out << c.what;
}

// The store that scans: the window program's, or velmora-cli's read-only one, on a catalogue
// of its own or on one another program made with the four fields only (no lookup keys).
struct StoreKind
{
    const char* what;
    CatalogueStore::Access access;
    bool keys;
};
const StoreKind StoreKinds[] = {
    {"window program", CatalogueStore::Access::ReadWrite, true},
    {"read-only", CatalogueStore::Access::ReadOnly, true},
    {"read-only, another program's catalogue", CatalogueStore::Access::ReadOnly, false},
};

// What another program does while the scan has taken two records. Keys (when the catalogue has
// them) are written as Velmora writes them, so that every kind of lookup would see the rows.
struct Interference
{
    const char* what;
    void (*change)(OtherProgram& other, OtherProgram::Keys keys);
};

const Interference Interferences[] = {
    {"deletes every record", [](OtherProgram& other, OtherProgram::Keys) { other.removeAll(); }},
    // As Edit does: the record goes and its replacement comes last in store order, so a scan
    // that read each record afresh would list both records it had passed once more.
    {"edits two records it has passed",
     [](OtherProgram& other, OtherProgram::Keys keys) {
         other.remove(1);
         other.remove(2);
         other.add({"file1.dat", "BIG", "big disk, edited", "/big"}, keys);
         other.add({"copy.dat", "BIG", "big disk, edited", "/big/a"}, keys);
     }},
    {"replaces the records it has not reached",
     [](OtherProgram& other, OtherProgram::Keys keys) {
         for (const StoredRecord& s : other.records())
             if (s.id > 2)
                 other.remove(s.id);
         other.add({"file9.dat", "BIG", "big disk", "/big"}, keys);
         other.add({"copy.dat", "BIG", "big disk", "/big/z"}, keys);
     }},
};

class ScanSnapshotFixture : public ContractFixture
{
protected:
    // A fresh catalogue holding Rows, then the store of this kind on it.
    CatalogueStore& openFilled(const StoreKind& kind)
    {
        m_store.reset();
        other().removeCatalogue();
        if (kind.keys) {
            const auto writer = openStore(path(), CatalogueStore::Access::ReadWrite);
            for (const CatalogueRecord& r : Rows)
                writer->AddRecord(r.Name, r.Disk, r.Information, r.Path);
        } else {
            other().makeCatalogue(Rows);
        }
        m_store = openStore(path(), kind.access);
        return *m_store;
    }

    // What FindFirst and FindNext visit, each record as the lookup read it.
    std::vector<StoredRecord> byLookups(const LookupCriterion& c)
    {
        std::vector<StoredRecord> out;
        m_store->FindFirst(c);
        while (!m_store->NoMatch()) {
            out.push_back({*currentId(*m_store), currentRecord(*m_store)});
            m_store->FindNext(c);
        }
        return out;
    }

    // A scan of full records whose receiver lets another program act once it has taken two.
    // The other program does not wait for a lock: a scan that held the write lock would make
    // it fail.
    std::vector<StoredRecord> recordsWhile(const LookupCriterion& c,
                                           const std::function<void()>& change)
    {
        std::vector<StoredRecord> out;
        const std::int64_t n =
            m_store->scanRecords(c, [&](std::int64_t id, const CatalogueRecord& r) {
                out.push_back({id, r});
                if (out.size() == 2)
                    change();
            });
        EXPECT_EQ(n, std::int64_t(out.size()));
        return out;
    }

    // The same with the scan of names that fills the result list.
    std::vector<StoredRecord> namesWhile(const LookupCriterion& c,
                                         const std::function<void()>& change)
    {
        std::vector<StoredRecord> out;
        const std::int64_t n = m_store->scanNames(c, [&](std::int64_t id, std::string_view name) {
            out.push_back({id, {std::string(name), {}, {}, {}}});
            if (out.size() == 2)
                change();
        });
        EXPECT_EQ(n, std::int64_t(out.size()));
        return out;
    }

    static std::vector<StoredRecord> namesOnly(std::vector<StoredRecord> found)
    {
        for (StoredRecord& f : found)
            f.record = {f.record.Name, {}, {}, {}};
        return found;
    }
};

class ScanSnapshotTest : public ScanSnapshotFixture,
                         public ::testing::WithParamInterface<std::tuple<StoreEngine, ScanCase>>
{
protected:
    const StoreEngine& engine() const override { return std::get<0>(GetParam()); }
};

TEST_P(ScanSnapshotTest, DeliversTheCatalogueAsItStoodWhenTheScanBegan)
{
    const LookupCriterion& criterion = std::get<1>(GetParam()).criterion;
    for (const StoreKind& kind : StoreKinds) {
        for (const Interference& interference : Interferences) {
            for (const bool fullRecords : {true, false}) {
                SCOPED_TRACE(std::string(kind.what) + ", another program " + interference.what +
                             (fullRecords ? ", records" : ", names"));
                openFilled(kind);
                const std::vector<StoredRecord> before = byLookups(criterion);
                ASSERT_GE(before.size(), 4u);
                const auto change = [&] {
                    interference.change(other(), kind.keys ? OtherProgram::Keys::AsTheStoreWrites
                                                           : OtherProgram::Keys::None);
                };

                if (fullRecords)
                    EXPECT_EQ(recordsWhile(criterion, change), before);
                else
                    EXPECT_EQ(namesWhile(criterion, change), namesOnly(before));

                // The snapshot ended with the scan: the next one sees what the other program
                // did, as the lookups do.
                const std::vector<StoredRecord> after = byLookups(criterion);
                EXPECT_NE(after, before);
                EXPECT_EQ(recordsWhile(criterion, [] {}), after);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryKindOfLookup, ScanSnapshotTest,
    ::testing::Combine(
        ::testing::ValuesIn(storeEngines()),
        ::testing::Values(
            ScanCase{"ExactName", LookupCriterion::exact(LookupField::Name, "COPY.DAT")},
            ScanCase{"NameWithoutWildcards",
                     LookupCriterion::pattern(LookupField::Name, "copy.dat")},
            ScanCase{"LiteralStartOfAName", LookupCriterion::pattern(LookupField::Name, "file*")},
            ScanCase{"NamePatternNoIndexAnswers",
                     LookupCriterion::pattern(LookupField::Name, "*.dat")},
            ScanCase{"EveryRecord", LookupCriterion::pattern(LookupField::Name, "*")},
            ScanCase{"DiskWithoutWildcards", LookupCriterion::pattern(LookupField::Disk, "big")},
            ScanCase{"LiteralStartOfADisk", LookupCriterion::pattern(LookupField::Disk, "B*")},
            ScanCase{"Comment", LookupCriterion::pattern(LookupField::Information, "big*")})),
    [](const auto& info) {
        return std::get<0>(info.param).name + "_" + std::get<1>(info.param).what;
    });

class ScanSnapshot : public ScanSnapshotFixture, public ::testing::WithParamInterface<StoreEngine>
{
protected:
    const StoreEngine& engine() const override { return GetParam(); }
};

// A receiver that fails ends the scan with its error, and the snapshot with it: the store's next
// command sees the catalogue as it stands.
TEST_P(ScanSnapshot, AReceiverThatThrowsEndsTheSnapshotWithTheScan)
{
    for (const StoreKind& kind : StoreKinds) {
        SCOPED_TRACE(kind.what);
        for (const LookupCriterion& c : {LookupCriterion::pattern(LookupField::Disk, "B*"),
                                         LookupCriterion::exact(LookupField::Name, "copy.dat")}) {
            CatalogueStore& store = openFilled(kind);
            int taken = 0;
            EXPECT_THROW(store.scanRecords(c,
                                           [&](std::int64_t, const CatalogueRecord&) {
                                               if (++taken == 2)
                                                   throw std::runtime_error("the reader went");
                                           }),
                         std::runtime_error);
            for (const StoredRecord& s : other().records())
                if (s.id > 1)
                    other().remove(s.id);
            EXPECT_EQ(byLookups(LookupCriterion::pattern(LookupField::Name, "*")),
                      (std::vector<StoredRecord>{{1, Rows[0]}}));
            other().removeAll();
            EXPECT_EQ(store.scanRecords(c, [](std::int64_t, const CatalogueRecord&) {}), 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ScanSnapshot, ::testing::ValuesIn(storeEngines()), engineName);

} // namespace
