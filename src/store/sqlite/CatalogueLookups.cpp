#include "CatalogueLookups.h"

#include "CaseFold.h"
#include "CatalogueSchema.h"
#include "SqliteConnection.h"
#include "StoreInternals.h"
#include "TransactionState.h"
#include "VelmoraError.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

int columnOf(LookupField field)
{
    switch (field) {
    case LookupField::Name:
        return 1;
    case LookupField::Disk:
        return 2;
    case LookupField::Information:
        return 3;
    }
    return 1;
}

// Where a lookup that goes on after the record last (none: from the start) begins: the smallest
// rowid there is when it starts afresh, since another program may write a record with a rowid
// of 0 or below, and nowhere after the largest rowid.
std::optional<std::int64_t> firstRowIdAfter(std::optional<std::int64_t> last)
{
    if (!last)
        return std::numeric_limits<std::int64_t>::min();
    if (*last == std::numeric_limits<std::int64_t>::max())
        return std::nullopt;
    return *last + 1;
}

// Reads the range [plan.key, plan.keyEnd) of a key index through stmt, whose first two columns
// are the rowid and the field the range is of, and hands each row whose field passes the test to
// keep, in key order. A template, so that keep is inlined: a scan of a wide range pays no call
// through a function object per row.
template <typename Keep>
void readPrefixRange(SqliteConnection& connection, sqlite3_stmt* stmt, const LookupPlan& plan,
                     const FieldTest& test, Keep&& keep)
{
    StatementReset reset(stmt);
    sqlite3_bind_text(stmt, 1, plan.key.data(), int(plan.key.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, plan.keyEnd.data(), int(plan.keyEnd.size()), SQLITE_STATIC);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        if (test.matches(columnView(stmt, 1)))
            keep(stmt);
    if (rc != SQLITE_DONE)
        connection.throwEngine(rc);
}

// SQLite's page cache, in kilobytes, while a scan reads the table of a catalogue larger than
// the cache in store order (StreamingCache).
constexpr int StreamingCacheKilobytes = 2048;

// The page cache cut down for a scan that reads the table in store order (every row, or the
// rows of one key, which the key index gives in rowid order), when the table cannot stay in
// the cache anyway (the file holds more pages than the cache): such a scan reads each page of
// the table once, so it would fill the cache with pages it never reads again, and each page of
// fresh memory so filled costs the system a page fault (about 15 ms for the 32 MB cache at the
// first whole-table scan of a process, a fifth of such a scan of a million records). Never
// inside a write transaction, so that no page waiting to be written is pushed out by it; the
// cache is given its size back after.
class StreamingCache
{
public:
    explicit StreamingCache(sqlite3* db) : m_db(db)
    {
        if (sqlite3_txn_state(m_db, "main") == SQLITE_TXN_WRITE)
            return;
        const std::int64_t cacheSize = pragmaValue("PRAGMA cache_size");
        const std::int64_t pageSize = pragmaValue("PRAGMA page_size");
        const std::int64_t pages = pragmaValue("PRAGMA page_count");
        // A negative size is in kilobytes, a positive one in pages.
        const std::int64_t cachePages =
            cacheSize < 0 && pageSize > 0 ? -cacheSize * 1024 / pageSize : cacheSize;
        if (pages <= cachePages || cacheSize == 0 ||
            (cacheSize < 0 && -cacheSize <= StreamingCacheKilobytes))
            return;
        m_restore = "PRAGMA cache_size=" + std::to_string(cacheSize);
        if (sqlite3_exec(m_db, cacheSizePragma(StreamingCacheKilobytes).c_str(), nullptr, nullptr,
                         nullptr) != SQLITE_OK)
            m_restore.clear();
    }
    ~StreamingCache()
    {
        if (!m_restore.empty())
            sqlite3_exec(m_db, m_restore.c_str(), nullptr, nullptr, nullptr);
    }
    StreamingCache(const StreamingCache&) = delete;
    StreamingCache& operator=(const StreamingCache&) = delete;

private:
    std::int64_t pragmaValue(const char* sql) const
    {
        sqlite3_stmt* stmt = nullptr;
        std::int64_t value = 0;
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            value = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return value;
    }

    sqlite3* m_db;
    std::string m_restore;
};

} // namespace

// A lookup in progress, so that FindNext with the same criterion goes on where the last
// lookup stopped instead of starting a new search.
struct CatalogueLookups::Scan
{
    LookupCriterion criterion;
    FieldTest test;
    LookupPlan plan;
    std::optional<std::int64_t> lastRowId; // the last record visited; none before the first
    std::vector<std::int64_t> ids;         // PrefixRange: the matching rowids in store order
    std::size_t nextIndex = 0;
    bool streamActive = false; // WholeTable: SlotStreamFrom is open between FindNext calls

    Scan(const LookupCriterion& c, bool keysComplete)
        : criterion(c), test(c), plan(planLookup(criterion, test, keysComplete))
    {
    }
};

// A read transaction held for the whole of one scan, so that every row it delivers comes from
// one snapshot of the file, whether the scan is one statement or a statement and a probe per
// match, and however long its receiver takes. BEGIN takes no lock: the snapshot starts at the
// first read and keeps no other program from writing (in WAL a reader never blocks a writer),
// and reading inside it does not lock and unlock the file for every row. Ended on every way out,
// a receiver's exception included. Inside a transaction of the store's own it does nothing:
// that transaction is one snapshot already.
class CatalogueLookups::ReadSnapshot
{
public:
    explicit ReadSnapshot(CatalogueLookups& lookups) : m_db(lookups.m_connection.db())
    {
        if (sqlite3_get_autocommit(m_db) == 0)
            return;
        lookups.m_connection.exec("BEGIN");
        m_began = true;
        try {
            lookups.seeWritesBeforeSnapshot();
        } catch (...) {
            end();
            throw;
        }
    }
    ~ReadSnapshot() { end(); }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    void end() noexcept
    {
        // A read transaction writes nothing: ending it cannot lose anything.
        if (m_began && sqlite3_get_autocommit(m_db) == 0 &&
            sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        m_began = false;
    }

    sqlite3* m_db;
    bool m_began = false;
};

int CatalogueLookups::dataVersion()
{
    sqlite3_stmt* stmt = m_statements.get(SlotDataVersion);
    const int rc = sqlite3_step(stmt);
    const int version = rc == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
    sqlite3_reset(stmt);
    if (rc != SQLITE_ROW)
        m_connection.throwEngine(rc);
    return version;
}

void CatalogueLookups::seeOtherWrites()
{
    // Inside a transaction or the recording's snapshot the catalogue is seen as it stood when
    // that began, by design.
    if (m_transactions.depth > 0 || m_transactions.groupSnapshot)
        return;
    const int version = dataVersion();
    if (version == m_seenVersion && m_schema.keysComplete())
        return;
    m_schema.fillMissingKeys();
    m_seenVersion = version;
}

void CatalogueLookups::seeWritesBeforeSnapshot()
{
    // The first read of the snapshot, which begins it. Another program may have written between
    // the keys' filling in (seeOtherWrites) and here; rows it added without keys cannot be
    // filled in inside a read, so until they are, this snapshot's lookups read the whole table
    // rather than miss them. The names held in memory are read afresh too (ensureNameIndex).
    const int version = dataVersion();
    if (version == m_seenVersion)
        return;
    m_schema.noteKeylessRows();
    m_seenVersion = version;
}

void CatalogueLookups::loadCurrent(sqlite3_stmt* stmt)
{
    m_current.id = sqlite3_column_int64(stmt, 0);
    m_current.values.Name.assign(columnView(stmt, 1));
    m_current.values.Disk.assign(columnView(stmt, 2));
    m_current.values.Information.assign(columnView(stmt, 3));
    m_current.values.Path.assign(columnView(stmt, 4));
    m_current.facts = {columnOptional(stmt, 5), columnOptional(stmt, 6)};
}

bool CatalogueLookups::fetchById(std::int64_t rowid)
{
    sqlite3_stmt* stmt = m_statements.get(SlotById);
    sqlite3_bind_int64(stmt, 1, rowid);
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        loadCurrent(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        m_connection.throwEngine(rc);
    return rc == SQLITE_ROW;
}

void CatalogueLookups::endScan()
{
    if (m_scan && m_scan->streamActive)
        m_statements.reset(SlotStreamFrom);
    m_scan.reset();
}

void CatalogueLookups::find(const LookupCriterion& criterion,
                            std::optional<std::int64_t> afterRowId)
{
    m_current.clear();
    auto scan = std::make_unique<Scan>(criterion, m_schema.keysComplete());
    scan->lastRowId = afterRowId;

    // Exact, or a pattern without wildcards: each step is a probe of the key index. Entries with
    // equal keys are in rowid order inside the index, so no sort is needed.
    if (scan->plan.kind == LookupPlan::Kind::PrefixRange) {
        // A literal prefix: read only that range of the key index, then visit its matches in
        // store order.
        const std::string& low = scan->plan.key;
        const std::string& high = scan->plan.keyEnd;
        const bool name = criterion.field == LookupField::Name;
        sqlite3_stmt* stmt =
            name ? m_statements.get(SlotPrefixName) : m_statements.get(SlotPrefixDisk);
        sqlite3_bind_text(stmt, 1, low.data(), int(low.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, high.data(), int(high.size()), SQLITE_TRANSIENT);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const std::int64_t id = sqlite3_column_int64(stmt, 0);
            if ((!afterRowId || id > *afterRowId) && scan->test.matches(columnView(stmt, 1)))
                scan->ids.push_back(id);
        }
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE)
            m_connection.throwEngine(rc);
        std::sort(scan->ids.begin(), scan->ids.end());
    }
    m_scan = std::move(scan);
    step();
}

void CatalogueLookups::step()
{
    Scan& scan = *m_scan;
    m_current.clear();
    bool found = false;
    switch (scan.plan.kind) {
    case LookupPlan::Kind::Exact: {
        const bool name = scan.criterion.field == LookupField::Name;
        // ArchiveNameKey / ArchiveDiskKey: equal keys are visited in rowid order.
        sqlite3_stmt* stmt =
            name ? m_statements.get(SlotFindExactName) : m_statements.get(SlotFindExactDisk);
        const std::optional<std::int64_t> from = firstRowIdAfter(scan.lastRowId);
        if (!from)
            break;
        const std::string& key = scan.plan.key;
        sqlite3_bind_text(stmt, 1, key.data(), int(key.size()), SQLITE_STATIC);
        sqlite3_bind_int64(stmt, 2, *from);
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            loadCurrent(stmt);
            found = true;
        }
        sqlite3_reset(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            m_connection.throwEngine(rc);
        break;
    }
    case LookupPlan::Kind::PrefixRange:
        while (scan.nextIndex < scan.ids.size() && !found)
            found = fetchById(scan.ids[scan.nextIndex++]);
        break;
    case LookupPlan::Kind::WholeTable: {
        // Rows stream in store order through one statement that stays open between FindNext
        // calls; only the matches are copied out.
        sqlite3_stmt* stmt = m_statements.get(SlotStreamFrom);
        if (!scan.streamActive) {
            const std::optional<std::int64_t> from = firstRowIdAfter(scan.lastRowId);
            if (!from)
                break;
            sqlite3_reset(stmt);
            sqlite3_bind_int64(stmt, 1, *from);
            scan.streamActive = true;
        }
        const int column = columnOf(scan.criterion.field);
        const bool everything = scan.test.everything();
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (everything || scan.test.matches(columnView(stmt, column))) {
                loadCurrent(stmt);
                found = true;
                break;
            }
        }
        if (!found) {
            sqlite3_reset(stmt);
            scan.streamActive = false;
            if (rc != SQLITE_DONE)
                m_connection.throwEngine(rc);
        }
        break;
    }
    }
    m_current.noMatch = !found;
    if (found)
        scan.lastRowId = *m_current.id;
    else
        endScan();
}

std::int64_t CatalogueLookups::scanNames(const LookupCriterion& criterion,
                                         const NameReceiver& receive)
{
    const ReadSnapshot snapshot(*this);
    const FieldTest test(criterion);
    const LookupPlan plan = planLookup(criterion, test, m_schema.keysComplete());
    const bool name = criterion.field == LookupField::Name;
    std::int64_t visited = 0;
    // Hands every row of a statement that yields (rowid, Name) in store order to the receiver.
    const auto deliverAll = [&](sqlite3_stmt* stmt) {
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            receive(sqlite3_column_int64(stmt, 0), columnView(stmt, 1));
            ++visited;
        }
        if (rc != SQLITE_DONE)
            m_connection.throwEngine(rc);
        return visited;
    };

    if (plan.kind == LookupPlan::Kind::Exact) {
        // Exact, or a pattern without wildcards: one probe of the key index, whose equal keys
        // come in rowid order (ArchiveNameKey / ArchiveDiskKey), so no sort is needed.
        const std::string& key = plan.key;
        sqlite3_stmt* stmt =
            name ? m_statements.get(SlotScanExactName) : m_statements.get(SlotScanExactDisk);
        StatementReset reset(stmt);
        sqlite3_bind_text(stmt, 1, key.data(), int(key.size()), SQLITE_STATIC);
        return deliverAll(stmt);
    }

    if (plan.kind == LookupPlan::Kind::PrefixRange) {
        // A literal prefix: only that range of the key index is read. The index gives the
        // range in key order, so the matches are put back into store order before they go out;
        // only the matches are held meanwhile.
        sqlite3_stmt* stmt =
            name ? m_statements.get(SlotPrefixName) : m_statements.get(SlotScanPrefixDisk);
        struct Match
        {
            std::int64_t id;
            std::string name;
        };
        std::vector<Match> matches;
        const int nameColumn = name ? 1 : 2;
        readPrefixRange(m_connection, stmt, plan, test, [&](sqlite3_stmt* row) {
            matches.push_back({sqlite3_column_int64(row, 0), columnText(row, nameColumn)});
        });
        std::sort(matches.begin(), matches.end(),
                  [](const Match& a, const Match& b) { return a.id < b.id; });
        for (const Match& match : matches) {
            receive(match.id, match.name);
            ++visited;
        }
        return visited;
    }

    // A pattern on Name that no key index answers: the names held in memory, kept in step with
    // the file (see NameIndex), not the table.
    if (name && test.matcher && m_transactions.depth == 0) {
        ensureNameIndex();
        return m_names.scan(test.everything() ? nullptr : &*test.matcher, receive);
    }
    // A pattern on the disk or the comment: the same names, each of the few distinct values
    // tried once (see NameIndex).
    if (!name && test.matcher && m_transactions.depth == 0) {
        ensureNameIndex();
        if (m_names.valuesHeld())
            return m_names.scanByValue(criterion.field == LookupField::Disk
                                           ? NameIndex::Value::Disk
                                           : NameIndex::Value::Comment,
                                       test.everything() ? nullptr : &*test.matcher, receive);
    }

    // Everything else reads the table once in store order (rowid: no sort). The test runs
    // inside the engine, as a function of ours given the compiled pattern, so a row that does
    // not match never leaves it: only the matches come back, with their Name.
    sqlite3_stmt* stmt = nullptr;
    if (test.everything()) {
        stmt = m_statements.get(SlotScanAll);
    } else {
        switch (criterion.field) {
        case LookupField::Name:
            stmt = m_statements.get(SlotScanMatchName);
            break;
        case LookupField::Disk:
            stmt = m_statements.get(SlotScanMatchDisk);
            break;
        case LookupField::Information:
            stmt = m_statements.get(SlotScanMatchInformation);
            break;
        }
    }
    const StreamingCache cache(m_connection.db());
    StatementReset reset(stmt);
    if (!test.everything())
        sqlite3_bind_pointer(stmt, 1, const_cast<FieldTest*>(&test), FieldTestPointerType, nullptr);
    return deliverAll(stmt);
}

void CatalogueLookups::ensureNameIndex()
{
    // Built at the first use, and again whenever another program has written since: what it
    // wrote may be anywhere in store order. This program's own writes keep it in step.
    if (m_names.built() && m_namesVersion == m_seenVersion)
        return;
    if (takeFilledNames())
        return;
    m_names.reset();
    try {
        // The folded names are in the table already, as the lookup keys; a row another program
        // added without one is folded here.
        // Keys of another folding are not this program's folded names.
        const bool keysFolded = m_schema.hasKeyColumns() && !m_schema.foldingDiffers();
        sqlite3_stmt* stmt =
            m_statements.get(keysFolded ? SlotFillNames : SlotFillNamesWithoutKeys);
        const StreamingCache cache(m_connection.db());
        StatementReset reset(stmt);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            appendFilled(m_names, stmt);
        if (rc != SQLITE_DONE)
            m_connection.throwEngine(rc);
    } catch (...) {
        m_names.invalidate();
        throw;
    }
    m_names.compact();
    m_namesVersion = m_seenVersion;
    // The pages that reading every name brought into SQLite's cache are not needed again: the
    // names are held here now.
    m_connection.releaseCache(true);
}

CatalogueLookups::FillStamp CatalogueLookups::fillStamp()
{
    return {dataVersion(), sqlite3_total_changes64(m_connection.db())};
}

void CatalogueLookups::startNameFill()
{
    if (m_fill || m_transactions.depth > 0 ||
        (m_names.built() && m_namesVersion == m_seenVersion && dataVersion() == m_seenVersion))
        return;
    // A catalogue whose names the first search reads in a moment is left to it: a fill
    // beside the window would cost more than it saves.
    {
        sqlite3_stmt* ends = m_statements.get(SlotRowidEnds);
        StatementReset reset(ends);
        if (sqlite3_step(ends) != SQLITE_ROW ||
            sqlite3_column_int64(ends, 1) - sqlite3_column_int64(ends, 0) + 1 < m_fillLeastRecords)
            return;
    }
    // Taken before the fill's read begins: if it still holds when the names are taken, nobody
    // wrote between it and then, so the fill's snapshot, which lies between, is the catalogue
    // as it stands.
    m_fillStamp = fillStamp();
    const bool keysFolded = m_schema.hasKeyColumns() && !m_schema.foldingDiffers();
    m_fill = BackgroundNameFill::start(m_connection.path(), m_connection.busyTimeout(), keysFolded,
                                       m_fillPartRecords);
}

bool CatalogueLookups::takeFilledNames()
{
    if (!m_fill)
        return false;
    const std::unique_ptr<BackgroundNameFill> fill = std::move(m_fill);
    // Called inside the read's snapshot, whose data_version the stamp reads.
    if (!(fillStamp() == m_fillStamp))
        return false; // the fill, stopped as it goes, is of an earlier catalogue
    std::optional<NameIndex> names = fill->take();
    if (!names)
        return false;
    m_names = std::move(*names);
    m_namesVersion = m_seenVersion;
    ++m_fillsTaken;
    return true;
}

void CatalogueLookups::prepareNameSearch()
{
    // What scanNames does before it scans the names held in memory, and no more.
    if (m_transactions.depth > 0)
        return;
    const ReadSnapshot snapshot(*this);
    ensureNameIndex();
}

std::int64_t CatalogueLookups::scanRecords(const LookupCriterion& criterion,
                                           const RecordReceiver& receive)
{
    return scanFiles(criterion, [&](std::int64_t id, const CatalogueRecord& record,
                                    const FileFacts&) { receive(id, record); });
}

std::int64_t CatalogueLookups::scanFiles(const LookupCriterion& criterion,
                                         const FileReceiver& receive, Columns columns)
{
    const bool places = columns == Columns::Places;
    const ReadSnapshot snapshot(*this);
    const FieldTest test(criterion);
    const LookupPlan plan = planLookup(criterion, test, m_schema.keysComplete());
    const bool name = criterion.field == LookupField::Name;
    std::int64_t visited = 0;
    // One record reused for every row: its strings keep their capacity between rows.
    CatalogueRecord record;
    const auto deliver = [&](sqlite3_stmt* stmt) {
        record.Name.assign(columnView(stmt, 1));
        record.Disk.assign(columnView(stmt, 2));
        record.Information.assign(columnView(stmt, 3));
        record.Path.assign(columnView(stmt, 4));
        const FileFacts facts{columnOptional(stmt, 5), columnOptional(stmt, 6)};
        receive(sqlite3_column_int64(stmt, 0), record, facts);
        ++visited;
    };
    const auto deliverAll = [&](sqlite3_stmt* stmt) {
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            deliver(stmt);
        if (rc != SQLITE_DONE)
            m_connection.throwEngine(rc);
        return visited;
    };

    if (plan.kind == LookupPlan::Kind::Exact) {
        // One probe of the key index, whose equal keys come in rowid order (ArchiveNameKey /
        // ArchiveDiskKey), so no sort is needed.
        const std::string& key = plan.key;
        sqlite3_stmt* stmt =
            m_statements.get(name ? (places ? SlotPlacesExactName : SlotRecordsExactName)
                                  : (places ? SlotPlacesExactDisk : SlotRecordsExactDisk));
        const StreamingCache cache(m_connection.db());
        StatementReset reset(stmt);
        sqlite3_bind_text(stmt, 1, key.data(), int(key.size()), SQLITE_STATIC);
        return deliverAll(stmt);
    }

    if (plan.kind == LookupPlan::Kind::PrefixRange) {
        // Only that range of the key index is read, in key order; its matches' rowids are put
        // into store order, and each record is then read by its rowid, in the same snapshot, so
        // every one is still there. Only the rowids are held meanwhile.
        std::vector<std::int64_t> ids;
        readPrefixRange(m_connection,
                        name ? m_statements.get(SlotPrefixName) : m_statements.get(SlotPrefixDisk),
                        plan, test,
                        [&](sqlite3_stmt* row) { ids.push_back(sqlite3_column_int64(row, 0)); });
        std::sort(ids.begin(), ids.end());
        sqlite3_stmt* stmt = m_statements.get(SlotById);
        for (const std::int64_t id : ids) {
            StatementReset reset(stmt);
            sqlite3_bind_int64(stmt, 1, id);
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_ROW)
                deliver(stmt);
            else if (rc != SQLITE_DONE)
                m_connection.throwEngine(rc);
        }
        return visited;
    }

    // A pattern on Name with a literal run ("*abc*"): every match holds the run in its folded
    // name, its key, so the name key index, read whole, tells which rows can match, and only
    // those are read from the table, in store order. Only while every row has its key folded as
    // this program folds: a row without one would be missed.
    const std::string run =
        name && test.matcher ? test.matcher->longestLiteralRun() : std::string();
    if (!run.empty() && m_schema.keysComplete() && m_schema.hasKeyColumns() &&
        !m_schema.foldingDiffers()) {
        const FieldTest holding(FieldTest::Holding{run});
        sqlite3_stmt* stmt =
            m_statements.get(places ? SlotPlacesMatchNameByKeys : SlotRecordsMatchNameByKeys);
        const StreamingCache cache(m_connection.db());
        StatementReset reset(stmt);
        sqlite3_bind_pointer(stmt, 1, const_cast<FieldTest*>(&test), FieldTestPointerType, nullptr);
        sqlite3_bind_pointer(stmt, 2, const_cast<FieldTest*>(&holding), FieldTestPointerType,
                             nullptr);
        return deliverAll(stmt);
    }

    // Everything else reads the table once in store order (rowid: no sort), the test inside the
    // engine, so that a row that does not match never leaves it.
    sqlite3_stmt* stmt = nullptr;
    if (test.everything()) {
        stmt = m_statements.get(places ? SlotPlacesFrom : SlotStreamFrom);
    } else {
        switch (criterion.field) {
        case LookupField::Name:
            stmt = m_statements.get(SlotRecordsMatchName);
            break;
        case LookupField::Disk:
            stmt = m_statements.get(SlotRecordsMatchDisk);
            break;
        case LookupField::Information:
            stmt = m_statements.get(SlotRecordsMatchInformation);
            break;
        }
    }
    const StreamingCache cache(m_connection.db());
    StatementReset reset(stmt);
    if (test.everything())
        sqlite3_bind_int64(stmt, 1, std::numeric_limits<std::int64_t>::min());
    else
        sqlite3_bind_pointer(stmt, 1, const_cast<FieldTest*>(&test), FieldTestPointerType, nullptr);
    return deliverAll(stmt);
}

bool CatalogueLookups::keyInCatalogue(std::string_view key)
{
    // ArchiveNameKey answers it alone: the row itself is never read.
    sqlite3_stmt* stmt = m_statements.get(SlotHasNameKey);
    sqlite3_bind_text(stmt, 1, key.data(), int(key.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        const VelmoraError failure = m_connection.engineError(rc);
        sqlite3_reset(stmt);
        throw failure;
    }
    sqlite3_reset(stmt);
    return rc == SQLITE_ROW;
}

bool CatalogueLookups::nameInTable(const std::string& name)
{
    // Without complete keys: the whole table, the test inside the engine.
    const FieldTest test(LookupCriterion::exact(LookupField::Name, name));
    sqlite3_stmt* stmt = m_statements.get(SlotHasNameMatch);
    StatementReset reset(stmt);
    sqlite3_bind_pointer(stmt, 1, const_cast<FieldTest*>(&test), FieldTestPointerType, nullptr);
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        m_connection.throwEngine(rc);
    return rc == SQLITE_ROW;
}

CatalogueLookups::CatalogueLookups(SqliteConnection& connection, StatementTable& statements,
                                   CatalogueSchema& schema, const TransactionState& transactions,
                                   CursorRecord& current)
    : m_connection(connection), m_statements(statements), m_schema(schema),
      m_transactions(transactions), m_current(current)
{
}

CatalogueLookups::~CatalogueLookups() = default;

void CatalogueLookups::markSeen()
{
    m_seenVersion = dataVersion();
}

bool CatalogueLookups::continues(const LookupCriterion& criterion) const noexcept
{
    return m_scan && m_scan->criterion == criterion && m_current.id &&
           *m_current.id == m_scan->lastRowId;
}

void CatalogueLookups::loadFirst()
{
    sqlite3_stmt* stmt = m_statements.get(SlotStreamFrom);
    sqlite3_bind_int64(stmt, 1, std::numeric_limits<std::int64_t>::min());
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        loadCurrent(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        m_connection.throwEngine(rc);
}

std::int64_t CatalogueLookups::count()
{
    sqlite3_stmt* stmt = m_statements.get(SlotCount);
    const int rc = sqlite3_step(stmt);
    const std::int64_t n = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
    sqlite3_reset(stmt);
    if (rc != SQLITE_ROW)
        m_connection.throwEngine(rc);
    return n;
}

bool CatalogueLookups::isCatalogued(const std::string& name, std::string_view nameKey)
{
    // An exact name, which planLookup plans as a probe of ArchiveNameKey whenever that index
    // answers. Asked of keyIndexAnswers alone: this is the recording's lookup of every file, and
    // building a criterion, a test and a plan for each made it about 40% slower.
    return keyIndexAnswers(LookupField::Name, m_schema.keysComplete()) ? keyInCatalogue(nameKey)
                                                                       : nameInTable(name);
}

std::int64_t CatalogueLookups::scanDisk(const std::string& disk, const FileReceiver& receive)
{
    const ReadSnapshot snapshot(*this);
    sqlite3_stmt* stmt = m_statements.get(SlotDiskFiles);
    StatementReset reset(stmt);
    sqlite3_bind_text(stmt, 1, disk.data(), int(disk.size()), SQLITE_STATIC);
    CatalogueRecord record;
    std::int64_t visited = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // The column's collation may be another program's looser one: the bytes decide.
        if (columnView(stmt, 2) != disk)
            continue;
        record.Name.assign(columnView(stmt, 1));
        record.Disk.assign(disk);
        record.Information.assign(columnView(stmt, 3));
        record.Path.assign(columnView(stmt, 4));
        receive(sqlite3_column_int64(stmt, 0), record,
                FileFacts{columnOptional(stmt, 5), columnOptional(stmt, 6)});
        ++visited;
    }
    if (rc != SQLITE_DONE)
        m_connection.throwEngine(rc);
    return visited;
}

bool CatalogueLookups::isRecordedAt(std::string_view disk, std::string_view path,
                                    std::string_view name)
{
    sqlite3_stmt* stmt = m_statements.get(SlotAtPlace);
    StatementReset reset(stmt);
    sqlite3_bind_text(stmt, 1, disk.data(), int(disk.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, path.data(), int(path.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt, 3, name.data(), int(name.size()), SQLITE_STATIC);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        if (columnView(stmt, 0) == disk && columnView(stmt, 1) == path &&
            columnView(stmt, 2) == name)
            return true;
    if (rc != SQLITE_DONE)
        m_connection.throwEngine(rc);
    return false;
}
