// A scan reads one snapshot of the catalogue from its first record to its last, however slowly
// its receiver takes them (a pager behind velmora-cli, a long result list): another program that
// deletes or edits records meanwhile is seen neither halfway nor twice, by every kind of lookup,
// in the window program's store and in a read-only one, and the snapshot ends with the scan.
#include "CatalogueStore.h"
#include "OpenCatalogue.h"
#include "StoreProbe.h"
#include "VelmoraError.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Row = std::array<std::string, 4>; // Name, Disk, Information, Path

struct Found
{
    std::int64_t id;
    Row row;
    bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Found& f)
{
    return out << f.id << ":" << f.row[0] << "|" << f.row[1] << "|" << f.row[2] << "|" << f.row[3];
}

// Rowid i + 1 holds Rows[i].
const std::vector<Row> Rows = {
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
    std::string (*sql)(bool keys);
};

std::string insertSql(const Row& r, bool keys)
{
    std::string sql = "INSERT INTO Archive (Name, Disk, Information, Path";
    sql += keys ? ", NameKey, DiskKey) VALUES (" : ") VALUES (";
    sql += "'" + r[0] + "', '" + r[1] + "', '" + r[2] + "', '" + r[3] + "'";
    if (keys)
        sql += ", lower('" + r[0] + "'), lower('" + r[1] + "')";
    return sql + ");";
}

const Interference Interferences[] = {
    {"deletes every record", [](bool) { return std::string("DELETE FROM Archive;"); }},
    // As Edit does: the record goes and its replacement comes last in store order, so a scan
    // that read each record afresh would list both records it had passed once more.
    {"edits two records it has passed",
     [](bool keys) {
         return "DELETE FROM Archive WHERE rowid IN (1, 2);" +
                insertSql({"file1.dat", "BIG", "big disk, edited", "/big"}, keys) +
                insertSql({"copy.dat", "BIG", "big disk, edited", "/big/a"}, keys);
     }},
    {"replaces the records it has not reached",
     [](bool keys) {
         return "DELETE FROM Archive WHERE rowid > 2;" +
                insertSql({"file9.dat", "BIG", "big disk", "/big"}, keys) +
                insertSql({"copy.dat", "BIG", "big disk", "/big/z"}, keys);
     }},
};

class ScanSnapshotTest : public ::testing::TestWithParam<ScanCase>
{
protected:
    std::string path() const
    {
        return m_dir.filePath(QStringLiteral("VelmoraData.mdb")).toStdString();
    }

    // A fresh catalogue holding Rows, then the store of this kind on it.
    CatalogueStore& openFilled(const StoreKind& kind)
    {
        m_store.reset();
        for (const char* suffix : {"", "-wal", "-shm"})
            std::remove((path() + suffix).c_str());
        if (kind.keys) {
            const auto writer = openCatalogue(path());
            for (const Row& r : Rows)
                writer->AddRecord(r[0], r[1], r[2], r[3]);
        } else {
            std::string sql = "PRAGMA journal_mode=WAL; CREATE TABLE Archive (Name TEXT, Disk "
                              "TEXT, Information TEXT, Path TEXT);";
            for (const Row& r : Rows)
                sql += insertSql(r, false);
            otherProgram(sql);
        }
        m_store = openCatalogue(path(), kind.access);
        return *m_store;
    }

    // Runs SQL through a connection of its own, as another program would, without waiting for
    // a lock: a scan that held the write lock would make it fail.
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

    // What FindFirst and FindNext visit, each record as the lookup read it.
    std::vector<Found> byLookups(const LookupCriterion& c)
    {
        std::vector<Found> out;
        m_store->FindFirst(c);
        while (!m_store->NoMatch()) {
            const CatalogueRecord& r = currentRecord(*m_store);
            out.push_back({*currentId(*m_store), {r.Name, r.Disk, r.Information, r.Path}});
            m_store->FindNext(c);
        }
        return out;
    }

    // A scan of full records whose receiver runs sql as another program once it has taken two.
    std::vector<Found> recordsWhile(const LookupCriterion& c, const std::string& sql)
    {
        std::vector<Found> out;
        const std::int64_t n =
            m_store->scanRecords(c, [&](std::int64_t id, const CatalogueRecord& r) {
                out.push_back({id, {r.Name, r.Disk, r.Information, r.Path}});
                if (out.size() == 2)
                    otherProgram(sql);
            });
        EXPECT_EQ(n, std::int64_t(out.size()));
        return out;
    }

    // The same with the scan of names that fills the result list.
    std::vector<Found> namesWhile(const LookupCriterion& c, const std::string& sql)
    {
        std::vector<Found> out;
        const std::int64_t n = m_store->scanNames(c, [&](std::int64_t id, std::string_view name) {
            out.push_back({id, {std::string(name), {}, {}, {}}});
            if (out.size() == 2)
                otherProgram(sql);
        });
        EXPECT_EQ(n, std::int64_t(out.size()));
        return out;
    }

    static std::vector<Found> namesOnly(std::vector<Found> found)
    {
        for (Found& f : found)
            f.row = {f.row[0], {}, {}, {}};
        return found;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<CatalogueStore> m_store;
};

TEST_P(ScanSnapshotTest, DeliversTheCatalogueAsItStoodWhenTheScanBegan)
{
    const LookupCriterion& criterion = GetParam().criterion;
    for (const StoreKind& kind : StoreKinds) {
        for (const Interference& interference : Interferences) {
            for (const bool fullRecords : {true, false}) {
                SCOPED_TRACE(std::string(kind.what) + ", another program " + interference.what +
                             (fullRecords ? ", records" : ", names"));
                openFilled(kind);
                const std::vector<Found> before = byLookups(criterion);
                ASSERT_GE(before.size(), 4u);
                const std::string sql = interference.sql(kind.keys);

                if (fullRecords)
                    EXPECT_EQ(recordsWhile(criterion, sql), before);
                else
                    EXPECT_EQ(namesWhile(criterion, sql), namesOnly(before));

                // The snapshot ended with the scan: the next one sees what the other program
                // did, as the lookups do.
                const std::vector<Found> after = byLookups(criterion);
                EXPECT_NE(after, before);
                EXPECT_EQ(recordsWhile(criterion, ";"), after);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryKindOfLookup, ScanSnapshotTest,
    ::testing::Values(
        ScanCase{"ExactName", LookupCriterion::exact(LookupField::Name, "COPY.DAT")},
        ScanCase{"NameWithoutWildcards", LookupCriterion::pattern(LookupField::Name, "copy.dat")},
        ScanCase{"LiteralStartOfAName", LookupCriterion::pattern(LookupField::Name, "file*")},
        ScanCase{"NamePatternNoIndexAnswers", LookupCriterion::pattern(LookupField::Name, "*.dat")},
        ScanCase{"EveryRecord", LookupCriterion::pattern(LookupField::Name, "*")},
        ScanCase{"DiskWithoutWildcards", LookupCriterion::pattern(LookupField::Disk, "big")},
        ScanCase{"LiteralStartOfADisk", LookupCriterion::pattern(LookupField::Disk, "B*")},
        ScanCase{"Comment", LookupCriterion::pattern(LookupField::Information, "big*")}),
    [](const auto& info) { return std::string(info.param.what); });

// A receiver that fails ends the scan with its error, and the snapshot with it: the store's next
// command sees the catalogue as it stands.
TEST_F(ScanSnapshotTest, AReceiverThatThrowsEndsTheSnapshotWithTheScan)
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
            otherProgram("DELETE FROM Archive WHERE rowid > 1;");
            EXPECT_EQ(byLookups(LookupCriterion::pattern(LookupField::Name, "*")),
                      (std::vector<Found>{{1, Rows[0]}}));
            otherProgram("DELETE FROM Archive;");
            EXPECT_EQ(store.scanRecords(c, [](std::int64_t, const CatalogueRecord&) {}), 0);
        }
    }
}

} // namespace
