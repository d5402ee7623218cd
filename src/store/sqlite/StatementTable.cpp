#include "StatementTable.h"

#include "SqliteConnection.h"

#include <sqlite3.h>

#include <cstddef>
#include <iterator>
#include <string>

// Columns of every statement that loads the current record: rowid, Name, Disk, Information,
// Path. A macro so that each statement's text is one literal, not built at run time.
// A file's facts, read beside its fields: where the table lacks them (a catalogue that another
// program or an older version made, opened to read only) they read as unknown.
#define VELMORA_FACT_COLUMNS "Size, Modified"
#define VELMORA_ROW_COLUMNS                                                                        \
    "SELECT rowid, Name, Disk, Information, Path, " VELMORA_FACT_COLUMNS " FROM Archive "
// The same columns for a reader of places alone: the comment and the facts are not read (each
// column read costs the engine work on every row).
#define VELMORA_PLACE_COLUMNS "SELECT rowid, Name, Disk, NULL, Path, NULL, NULL FROM Archive "

namespace {

struct StatementText
{
    Slot slot;
    const char* sql;
};

// Every statement of the store, in the order of Slot, each with the index that answers it:
// ArchiveNameKey and ArchiveDiskKey hold the folded Name and Disk, with equal keys in rowid
// order; rowid is the table's own B-tree, which is store order.
constexpr StatementText Statements[] = {
    // ArchiveNameKey: the first record with the key from a rowid on, one probe (no sort). The
    // rowid is where the lookup goes on (the one after the last visited), or the smallest
    // rowid there is: another program may give a record a rowid of 0 or below.
    {SlotFindExactName,
     VELMORA_ROW_COLUMNS "WHERE NameKey = ?1 AND rowid >= ?2 ORDER BY rowid LIMIT 1"},
    // ArchiveDiskKey: likewise for the disk.
    {SlotFindExactDisk,
     VELMORA_ROW_COLUMNS "WHERE DiskKey = ?1 AND rowid >= ?2 ORDER BY rowid LIMIT 1"},
    // rowid: the records from a rowid on in store order; kept open between FindNext calls.
    {SlotStreamFrom, VELMORA_ROW_COLUMNS "WHERE rowid >= ?1 ORDER BY rowid"},
    // ArchiveNameKey: the range of keys that start with a prefix, in key order.
    {SlotPrefixName, "SELECT rowid, Name FROM Archive WHERE NameKey >= ?1 AND NameKey < ?2"},
    // ArchiveDiskKey: likewise for the disk.
    {SlotPrefixDisk, "SELECT rowid, Disk FROM Archive WHERE DiskKey >= ?1 AND DiskKey < ?2"},
    // rowid.
    {SlotById, VELMORA_ROW_COLUMNS "WHERE rowid = ?1"},
    // rowid.
    {SlotDelete, "DELETE FROM Archive WHERE rowid = ?1"},
    // No lookup: a row at the end of the rowid B-tree and an entry in each key index.
    {SlotInsert, "INSERT INTO Archive (Name, Disk, Information, Path, NameKey, DiskKey, Size, "
                 "Modified) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"},
    // ArchiveNameKey and ArchiveDiskKey: both hold the NULL keys, so this is two index probes,
    // which find nothing when every row has its keys.
    {SlotMissingKeys,
     "SELECT rowid, Name, Disk FROM Archive WHERE NameKey IS NULL OR DiskKey IS NULL"},
    // rowid.
    {SlotSetKeys, "UPDATE Archive SET NameKey = ?1, DiskKey = ?2 WHERE rowid = ?3"},
    // Every row, counted in the smallest B-tree that holds them all: a key index.
    {SlotCount, "SELECT count(*) FROM Archive"},
    // rowid: the whole table in store order (no sort).
    {SlotScanAll, "SELECT rowid, Name FROM Archive ORDER BY rowid"},
    // rowid: every name with its folded key (to hold them in memory without folding again),
    // its disk and its comment (held as runs of records that share one).
    {SlotFillNames, "SELECT rowid, Name, NameKey, Disk, Information FROM Archive ORDER BY rowid"},
    // The same where the table has no keys of this program's folding.
    {SlotFillNamesWithoutKeys,
     "SELECT rowid, Name, NULL, Disk, Information FROM Archive ORDER BY rowid"},
    // rowid: one part of them, from ?1 to ?2, for a fill read in parts at once.
    {SlotFillNamePart, "SELECT rowid, Name, NameKey, Disk, Information FROM Archive "
                       "WHERE rowid BETWEEN ?1 AND ?2 ORDER BY rowid"},
    {SlotFillNamePartWithoutKeys, "SELECT rowid, Name, NULL, Disk, Information FROM Archive "
                                  "WHERE rowid BETWEEN ?1 AND ?2 ORDER BY rowid"},
    // rowid: the ends of store order, for the parts' bounds.
    {SlotRowidEnds, "SELECT min(rowid), max(rowid) FROM Archive"},
    // rowid: the whole table in store order, the test inside the engine; only matches leave it.
    {SlotScanMatchName,
     "SELECT rowid, Name FROM Archive WHERE velmora_matches(?1, Name) ORDER BY rowid"},
    // rowid: likewise on the disk.
    {SlotScanMatchDisk,
     "SELECT rowid, Name FROM Archive WHERE velmora_matches(?1, Disk) ORDER BY rowid"},
    // rowid: likewise on the information, which no key index holds.
    {SlotScanMatchInformation,
     "SELECT rowid, Name FROM Archive WHERE velmora_matches(?1, Information) ORDER BY rowid"},
    // ArchiveNameKey: every record with the key, in rowid order (no sort).
    {SlotScanExactName, "SELECT rowid, Name FROM Archive WHERE NameKey = ?1 ORDER BY rowid"},
    // ArchiveDiskKey: likewise for the disk.
    {SlotScanExactDisk, "SELECT rowid, Name FROM Archive WHERE DiskKey = ?1 ORDER BY rowid"},
    // ArchiveDiskKey: the range of keys that start with a prefix, with the Disk to test and the
    // Name to deliver.
    {SlotScanPrefixDisk,
     "SELECT rowid, Disk, Name FROM Archive WHERE DiskKey >= ?1 AND DiskKey < ?2"},
    // ArchiveNameKey: every record with the key, all its fields, in rowid order (no sort).
    {SlotRecordsExactName, VELMORA_ROW_COLUMNS "WHERE NameKey = ?1 ORDER BY rowid"},
    // ArchiveDiskKey: likewise for the disk.
    {SlotRecordsExactDisk, VELMORA_ROW_COLUMNS "WHERE DiskKey = ?1 ORDER BY rowid"},
    // rowid: the whole table in store order, the test inside the engine; only matches leave it.
    {SlotRecordsMatchName, VELMORA_ROW_COLUMNS "WHERE velmora_matches(?1, Name) ORDER BY rowid"},
    // rowid: likewise on the disk.
    {SlotRecordsMatchDisk, VELMORA_ROW_COLUMNS "WHERE velmora_matches(?1, Disk) ORDER BY rowid"},
    // rowid: likewise on the information, which no key index holds.
    {SlotRecordsMatchInformation,
     VELMORA_ROW_COLUMNS "WHERE velmora_matches(?1, Information) ORDER BY rowid"},
    // No table: the connection's count of other connections' commits.
    {SlotDataVersion, "PRAGMA data_version"},
    // ArchiveNameKey alone (a covering index): the row itself is never read.
    {SlotHasNameKey, "SELECT 1 FROM Archive WHERE NameKey = ?1 LIMIT 1"},
    // rowid: the whole table, the test inside the engine, for rows that may lack their keys.
    {SlotHasNameMatch, "SELECT 1 FROM Archive WHERE velmora_matches(?1, Name) LIMIT 1"},
    // ArchivePlace. Equal by the columns' collation, which another program may have made
    // looser: the caller compares the bytes.
    {SlotAtPlace,
     "SELECT Disk, Path, Name FROM Archive WHERE Disk = ?1 AND Path = ?2 AND Name = ?3"},
    // ArchivePlace: a disk's records, put into store order by the caller.
    {SlotDiskFiles, VELMORA_ROW_COLUMNS "WHERE Disk = ?1"},
    {SlotSetFacts, "UPDATE Archive SET Size = ?1, Modified = ?2 WHERE rowid = ?3"},
    {SlotSetPath, "UPDATE Archive SET Path = ?1 WHERE rowid = ?2"},
    // ArchiveNameKey read whole as a covering index (far fewer pages than the table) for the
    // rows whose folded name passes the quick test ?2, then each of those by rowid, in rowid
    // order (the IN list is kept sorted), the whole pattern ?1 tried on its Name.
    {SlotRecordsMatchNameByKeys,
     VELMORA_ROW_COLUMNS "WHERE rowid IN (SELECT rowid FROM Archive WHERE velmora_matches(?2, "
                         "NameKey)) AND velmora_matches(?1, Name) ORDER BY rowid"},
    // The places alone, read as SlotStreamFrom, SlotRecordsExactName, SlotRecordsExactDisk and
    // SlotRecordsMatchNameByKeys read the records.
    {SlotPlacesFrom, VELMORA_PLACE_COLUMNS "WHERE rowid >= ?1 ORDER BY rowid"},
    {SlotPlacesExactName, VELMORA_PLACE_COLUMNS "WHERE NameKey = ?1 ORDER BY rowid"},
    {SlotPlacesExactDisk, VELMORA_PLACE_COLUMNS "WHERE DiskKey = ?1 ORDER BY rowid"},
    {SlotPlacesMatchNameByKeys,
     VELMORA_PLACE_COLUMNS "WHERE rowid IN (SELECT rowid FROM Archive WHERE velmora_matches(?2, "
                           "NameKey)) AND velmora_matches(?1, Name) ORDER BY rowid"},
};

#undef VELMORA_ROW_COLUMNS
#undef VELMORA_PLACE_COLUMNS

// One text for every slot, at the slot's own place: a slot added without its text, or a text
// out of order, does not compile.
constexpr bool everySlotInOrder()
{
    if (std::size(Statements) != std::size_t(SlotTotal))
        return false;
    for (std::size_t i = 0; i < std::size(Statements); ++i)
        if (Statements[i].slot != Slot(i))
            return false;
    return true;
}
static_assert(everySlotInOrder(), "Statements holds one text for each Slot, in Slot's order");

} // namespace

const char* StatementTable::sqlText(Slot slot)
{
    return Statements[slot].sql;
}

sqlite3_stmt* StatementTable::prepare(Slot slot)
{
    sqlite3_stmt*& stmt = m_statements[std::size_t(slot)];
    std::string sql = sqlText(slot);
    if (!m_factColumns) {
        const std::string facts = VELMORA_FACT_COLUMNS;
        if (const std::size_t at = sql.find(facts); at != std::string::npos)
            sql.replace(at, facts.size(), "NULL, NULL");
    }
    const int rc = sqlite3_prepare_v3(m_connection.db(), sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT,
                                      &stmt, nullptr);
    if (rc != SQLITE_OK)
        m_connection.throwEngine(rc);
    return stmt;
}

void StatementTable::reset(Slot slot) noexcept
{
    if (m_statements[std::size_t(slot)] != nullptr)
        sqlite3_reset(m_statements[std::size_t(slot)]);
}

void StatementTable::finalizeAll() noexcept
{
    for (sqlite3_stmt*& stmt : m_statements) {
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
}
