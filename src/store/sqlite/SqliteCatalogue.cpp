// The record cursor over the catalogue, its lookups and writes, and the recording's groups.
// Opening and vetting the file is in CatalogueFile.cpp, the schema in CatalogueSchema.cpp and
// the SQL text of every statement in StatementTable.cpp.

#include "SqliteCatalogue.h"

#include "BackgroundCheckpoint.h"
#include "CaseFold.h"
#include "StatementTable.h"
#include "StoreInternals.h"
#include "VelmoraError.h"

#include <sqlite3.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>

#include <sys/stat.h>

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

} // namespace

// A lookup in progress, so that FindNext with the same criterion goes on where the last
// lookup stopped instead of starting a new search.
struct SqliteCatalogue::Scan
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
class SqliteCatalogue::ReadSnapshot
{
public:
    explicit ReadSnapshot(SqliteCatalogue& store) : m_db(store.m_connection.db())
    {
        if (sqlite3_get_autocommit(m_db) == 0)
            return;
        store.m_connection.exec("BEGIN");
        m_began = true;
        try {
            store.seeWritesBeforeSnapshot();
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

SqliteCatalogue::SqliteCatalogue(std::string filePath, Access access, IntegrityCheck check)
    : m_connection(std::move(filePath), access), m_statements(m_connection),
      m_file(m_connection, check), m_schema(m_connection, m_statements, *this)
{
    try {
        open();
        // A complete schema is left as it is, before the background check's verdict too;
        // anything to add waits for the verdict.
        if (m_connection.access() == Access::ReadWrite &&
            !(m_file.checksInBackground() && m_schema.complete())) {
            awaitIntegrity();
            m_schema.ensure();
        }
        m_seenVersion = dataVersion();
        m_schema.fillMissingKeys(); // and refolds the keys of another folding
    } catch (...) {
        // A read of the opening that failed while the check still ran may have met the very
        // damage the check reports: the damage is what the caller hears of, as when the check
        // comes first.
        std::exception_ptr failure = std::current_exception();
        try {
            awaitIntegrity();
        } catch (...) {
            failure = std::current_exception();
        }
        m_file.stopCheck(); // its connection closes before the store's own
        m_statements.finalizeAll();
        const bool refusedOnceOpened = !m_connection.accepted() && m_connection.db() != nullptr;
        m_connection.close();
        // The -shm (and an empty -wal) that opening the refused file made are not left beside
        // it. A file refused before it was opened has nothing of ours beside it.
        if (refusedOnceOpened)
            m_file.removeJournalsLeftByReading();
        std::rethrow_exception(failure);
    }
}

SqliteCatalogue::~SqliteCatalogue()
{
    m_scan.reset();
    try {
        commitPending();
    } catch (...) {
        // Nothing can be reported from here; an uncommitted group is rolled back by SQLite.
    }
    // A check that has finished gives its verdict, which says whether closing may copy the
    // journal into the file; one still running stops. Its connection closes before the
    // store's own, which, the last to close, removes the journal files.
    if (integrityChecked())
        takeVerdict();
    m_file.stopCheck();
    m_checkpoint.reset();
    m_statements.finalizeAll();
    // A file refused (or not yet found sound) keeps its -wal; its -shm goes, as SQLite's own
    // closing would take it.
    const bool accepted = m_connection.accepted();
    m_connection.close();
    if (m_connection.access() == Access::ReadOnly || !accepted)
        m_file.removeJournalsLeftByReading();
}

void SqliteCatalogue::open()
{
    m_file.open(m_schema.indexesToRebuild());
    // Nothing before this changes the file: a refused file stays byte for byte as it was.
    m_schema.vet();
    m_file.markSchemaVetted();
    m_file.setUp(m_checkpointPages, [this] { awaitIntegrity(); });
    if (!m_schema.indexesToRebuild().empty()) {
        m_schema.markKeysIncomplete();
        rebuildDisagreeingIndexes();
    }
}

bool SqliteCatalogue::integrityChecked() const noexcept
{
    return m_file.integrityChecked();
}

void SqliteCatalogue::takeVerdict()
{
    if (m_file.takeVerdict(m_schema.indexesToRebuild()) && !m_schema.indexesToRebuild().empty())
        m_schema.markKeysIncomplete(); // the lookups that use the keys' indexes read the table
}

void SqliteCatalogue::rebuildDisagreeingIndexes()
{
    // Only where nothing of the store has a statement or a transaction open: a transaction of
    // ours would take the rebuild with it on a rollback, and the recording's group must see
    // its lookups looked again (below). Until then the lookups read the table.
    if (m_transactionDepth > 0)
        return;
    endScan();
    if (m_readOpen) {
        // Writing the group's adds comes here first, and looks them up again afterwards.
        if (!m_pending.empty())
            return;
        commitPending(); // ends the group's read snapshot: nothing waits to be written
    }
    if (!m_schema.rebuildDisagreeingIndexes())
        return;
    // The recording's adds waiting to be written were looked up in the damaged index: they
    // are looked up again before they are written, as after another program's write.
    if (!m_pending.empty())
        m_groupVersion = -1;
    m_seenVersion = -1; // the next command fills in the keys' state afresh
}

std::string SqliteCatalogue::takeRepairReport()
{
    return m_schema.takeRepairReport();
}

void SqliteCatalogue::awaitIntegrity()
{
    takeVerdict();
    m_file.throwIfRefused();
    if (!m_schema.indexesToRebuild().empty())
        rebuildDisagreeingIndexes();
}

int SqliteCatalogue::dataVersion()
{
    sqlite3_stmt* stmt = m_statements.get(SlotDataVersion);
    const int rc = sqlite3_step(stmt);
    const int version = rc == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
    sqlite3_reset(stmt);
    if (rc != SQLITE_ROW)
        m_connection.throwEngine(rc);
    return version;
}

void SqliteCatalogue::seeOtherWrites()
{
    // Inside a transaction or the recording's snapshot the catalogue is seen as it stood when
    // that began, by design.
    if (m_transactionDepth > 0 || m_readOpen)
        return;
    const int version = dataVersion();
    if (version == m_seenVersion && m_schema.keysComplete())
        return;
    m_schema.fillMissingKeys();
    m_seenVersion = version;
}

void SqliteCatalogue::seeWritesBeforeSnapshot()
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

void SqliteCatalogue::setBusyTimeout(std::chrono::milliseconds timeout)
{
    m_connection.setBusyTimeout(timeout);
}

void SqliteCatalogue::clearCurrent()
{
    m_currentRowId.reset();
    // Cleared, not replaced: the strings keep their buffers for the next record, so a scan
    // that visits a million records does not allocate for each one.
    m_current.Name.clear();
    m_current.Disk.clear();
    m_current.Information.clear();
    m_current.Path.clear();
}

void SqliteCatalogue::loadCurrentFromStatement(sqlite3_stmt* stmt)
{
    m_currentRowId = sqlite3_column_int64(stmt, 0);
    m_current.Name.assign(columnView(stmt, 1));
    m_current.Disk.assign(columnView(stmt, 2));
    m_current.Information.assign(columnView(stmt, 3));
    m_current.Path.assign(columnView(stmt, 4));
}

std::optional<FoundRecord> SqliteCatalogue::currentFound() const
{
    if (!m_currentRowId)
        return std::nullopt;
    return FoundRecord{*m_currentRowId, m_current};
}

bool SqliteCatalogue::fetchById(std::int64_t rowid)
{
    sqlite3_stmt* stmt = m_statements.get(SlotById);
    sqlite3_bind_int64(stmt, 1, rowid);
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        loadCurrentFromStatement(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        m_connection.throwEngine(rc);
    return rc == SQLITE_ROW;
}

void SqliteCatalogue::endScan()
{
    if (m_scan && m_scan->streamActive)
        m_statements.reset(SlotStreamFrom);
    m_scan.reset();
}

void SqliteCatalogue::beginCommandRead()
{
    endScan();
    try {
        commitPending();
    } catch (const VelmoraError& error) {
        // The recording's group, kept out by another program's lock, stays in memory for its
        // next attempt; the lookup goes on without it rather than fail as well.
        if (!isBusy(error))
            throw;
    }
    seeOtherWrites();
}

void SqliteCatalogue::FindFirst(const LookupCriterion& criterion)
{
    beginCommandRead();
    find(criterion, std::nullopt);
}

void SqliteCatalogue::FindNext(const LookupCriterion& criterion)
{
    const bool continues = m_scan && m_scan->criterion == criterion && m_currentRowId &&
                           *m_currentRowId == m_scan->lastRowId;
    if (!continues) {
        const std::optional<std::int64_t> after = m_currentRowId;
        beginCommandRead();
        find(criterion, after);
        return;
    }
    step();
}

void SqliteCatalogue::find(const LookupCriterion& criterion, std::optional<std::int64_t> afterRowId)
{
    clearCurrent();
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

void SqliteCatalogue::step()
{
    Scan& scan = *m_scan;
    clearCurrent();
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
            loadCurrentFromStatement(stmt);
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
                loadCurrentFromStatement(stmt);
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
    m_noMatch = !found;
    if (found)
        scan.lastRowId = *m_currentRowId;
    else
        endScan();
}

std::int64_t SqliteCatalogue::scanNames(const LookupCriterion& criterion,
                                        const NameReceiver& receive)
{
    beginCommandRead();
    clearCurrent();
    m_noMatch = true;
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
        const std::string& low = plan.key;
        const std::string& high = plan.keyEnd;
        sqlite3_stmt* stmt =
            name ? m_statements.get(SlotPrefixName) : m_statements.get(SlotScanPrefixDisk);
        struct Match
        {
            std::int64_t id;
            std::string name;
        };
        std::vector<Match> matches;
        {
            StatementReset reset(stmt);
            sqlite3_bind_text(stmt, 1, low.data(), int(low.size()), SQLITE_STATIC);
            sqlite3_bind_text(stmt, 2, high.data(), int(high.size()), SQLITE_STATIC);
            const int nameColumn = name ? 1 : 2;
            int rc;
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
                if (test.matches(columnView(stmt, 1)))
                    matches.push_back(
                        {sqlite3_column_int64(stmt, 0), columnText(stmt, nameColumn)});
            if (rc != SQLITE_DONE)
                m_connection.throwEngine(rc);
        }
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
    if (name && test.matcher && m_transactionDepth == 0) {
        ensureNameIndex();
        return m_names.scan(test.everything() ? nullptr : &*test.matcher, receive);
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
    StatementReset reset(stmt);
    if (!test.everything())
        sqlite3_bind_pointer(stmt, 1, const_cast<FieldTest*>(&test), FieldTestPointerType, nullptr);
    return deliverAll(stmt);
}

void SqliteCatalogue::ensureNameIndex()
{
    // Built at the first use, and again whenever another program has written since: what it
    // wrote may be anywhere in store order. This program's own writes keep it in step.
    if (m_names.built() && m_namesVersion == m_seenVersion)
        return;
    m_names.reset();
    try {
        // The folded names are in the table already, as the lookup keys; a row another program
        // added without one is folded here.
        // Keys of another folding are not this program's folded names.
        const bool keysFolded = m_schema.hasKeyColumns() && !m_schema.foldingDiffers();
        sqlite3_stmt* stmt = m_statements.get(keysFolded ? SlotScanAllNameKeys : SlotScanAll);
        StatementReset reset(stmt);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const std::int64_t id = sqlite3_column_int64(stmt, 0);
            if (keysFolded && sqlite3_column_type(stmt, 2) != SQLITE_NULL)
                m_names.append(id, columnView(stmt, 1), columnView(stmt, 2));
            else
                m_names.append(id, columnView(stmt, 1));
        }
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
    sqlite3_db_release_memory(m_connection.db());
#ifdef __GLIBC__
    // And the heap gives what they held back to the system, not only to later allocations.
    ::malloc_trim(0);
#endif
}

std::int64_t SqliteCatalogue::scanRecords(const LookupCriterion& criterion,
                                          const RecordReceiver& receive)
{
    beginCommandRead();
    clearCurrent();
    m_noMatch = true;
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
        receive(sqlite3_column_int64(stmt, 0), record);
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
            name ? m_statements.get(SlotRecordsExactName) : m_statements.get(SlotRecordsExactDisk);
        StatementReset reset(stmt);
        sqlite3_bind_text(stmt, 1, key.data(), int(key.size()), SQLITE_STATIC);
        return deliverAll(stmt);
    }

    if (plan.kind == LookupPlan::Kind::PrefixRange) {
        // Only that range of the key index is read, in key order; its matches' rowids are put
        // into store order, and each record is then read by its rowid, in the same snapshot, so
        // every one is still there. Only the rowids are held meanwhile.
        std::vector<std::int64_t> ids;
        {
            sqlite3_stmt* stmt =
                name ? m_statements.get(SlotPrefixName) : m_statements.get(SlotPrefixDisk);
            StatementReset reset(stmt);
            sqlite3_bind_text(stmt, 1, plan.key.data(), int(plan.key.size()), SQLITE_STATIC);
            sqlite3_bind_text(stmt, 2, plan.keyEnd.data(), int(plan.keyEnd.size()), SQLITE_STATIC);
            int rc;
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
                if (test.matches(columnView(stmt, 1)))
                    ids.push_back(sqlite3_column_int64(stmt, 0));
            if (rc != SQLITE_DONE)
                m_connection.throwEngine(rc);
        }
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

    // Everything else reads the table once in store order (rowid: no sort), the test inside the
    // engine, so that a row that does not match never leaves it.
    sqlite3_stmt* stmt = nullptr;
    if (test.everything()) {
        stmt = m_statements.get(SlotStreamFrom);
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
    StatementReset reset(stmt);
    if (test.everything())
        sqlite3_bind_int64(stmt, 1, std::numeric_limits<std::int64_t>::min());
    else
        sqlite3_bind_pointer(stmt, 1, const_cast<FieldTest*>(&test), FieldTestPointerType, nullptr);
    return deliverAll(stmt);
}

void SqliteCatalogue::Delete(Commit commit)
{
    if (!m_currentRowId)
        throw VelmoraError::standard(VelmoraError::NoCurrentRecord);
    const std::int64_t id = *m_currentRowId;
    beforeWrite(commit);
    deleteRow(id);
    clearCurrent();
}

void SqliteCatalogue::deleteRow(std::int64_t rowid)
{
    sqlite3_stmt* stmt = m_statements.get(SlotDelete);
    sqlite3_bind_int64(stmt, 1, rowid);
    m_connection.stepDone(stmt);
    m_names.remove(rowid);
}

bool SqliteCatalogue::holdsSame(const FoundRecord& found)
{
    // Compared byte for byte with what the lookup read then: a record another program added
    // under the rowid of a deleted one differs in some field, unless it is the same record in
    // every respect the user sees.
    clearCurrent();
    if (!fetchById(found.id))
        return false;
    if (m_current == found.values)
        return true;
    clearCurrent();
    return false;
}

bool SqliteCatalogue::DeleteSame(const FoundRecord& found)
{
    // BEGIN IMMEDIATE (inTransaction) takes the write lock before the record is read again, so
    // no other program can delete or replace it between the check and the delete.
    bool deleted = false;
    inTransaction([&] {
        if (!holdsSame(found))
            return;
        deleteRow(found.id);
        deleted = true;
    });
    clearCurrent();
    return deleted;
}

bool SqliteCatalogue::ReplaceSame(const FoundRecord& found, const CatalogueRecord& replacement)
{
    bool replaced = false;
    inTransaction([&] {
        if (!holdsSame(found))
            return;
        deleteRow(found.id);
        insertRow(replacement.Name, replacement.Disk, replacement.Information, replacement.Path,
                  CaseFold::foldUtf8(replacement.Name), CaseFold::foldUtf8(replacement.Disk));
        replaced = true;
    });
    clearCurrent();
    return replaced;
}

void SqliteCatalogue::DeleteAll()
{
    awaitIntegrity();
    endScan();
    commitPending();
    clearCurrent();
    // One statement without a condition: SQLite then empties the table and both key indexes a
    // page at a time instead of a record at a time, many times faster on a large catalogue.
    // (It only can while no trigger fires on a delete.)
    // The pages it frees are not overwritten with zeros (SQLite as Debian builds it does that
    // by default): every one would go through the journal, which would need about the
    // catalogue's size in free room, and a nearly full disk would refuse the whole delete. What
    // the records held stays in the free pages until the file is rebuilt just after, or, where
    // the disk has no room even for that, at the next Delete All or compact. FAST still clears
    // what is deleted from the pages that are written anyway.
    static constexpr const char* SecureDelete[] = {
        "PRAGMA secure_delete=OFF", "PRAGMA secure_delete=ON", "PRAGMA secure_delete=FAST"};
    sqlite3_stmt* asked = m_connection.prepareOnce("PRAGMA secure_delete");
    const int before = sqlite3_step(asked) == SQLITE_ROW ? sqlite3_column_int(asked, 0) : 1;
    sqlite3_finalize(asked);
    const auto restore = [&] {
        sqlite3_exec(m_connection.db(), SecureDelete[before >= 0 && before <= 2 ? before : 1],
                     nullptr, nullptr, nullptr);
    };
    m_connection.exec(SecureDelete[2]);
    try {
        inTransaction([this] { m_connection.exec("DELETE FROM Archive"); });
    } catch (...) {
        restore();
        throw;
    }
    restore();
    if (m_names.built())
        m_names.reset();
    giveSpaceBack();
}

Compaction SqliteCatalogue::roomToCompact()
{
    Compaction room;
    room.disk = mountPointOf(m_connection.path());
    room.bytesAvailable = freeBytesFor(m_connection.path());
    struct stat file
    {
    };
    if (::stat(m_connection.path().c_str(), &file) == 0)
        room.fileBytesBefore = room.fileBytesAfter = std::int64_t(file.st_size);
    // The rebuilt copy is made in memory (temp_store), then written through the journal page
    // by page: the disk needs room for every page in use, and a little for the journal's
    // frame headers and for SQLite's own bookkeeping.
    std::int64_t pages = 0, freePages = 0, pageSize = 0;
    const auto pragmaValue = [this](const char* sql) {
        sqlite3_stmt* stmt = m_connection.prepareOnce(sql);
        const int rc = sqlite3_step(stmt);
        const std::int64_t value = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
        const VelmoraError failure = m_connection.engineError(rc);
        sqlite3_finalize(stmt);
        if (rc != SQLITE_ROW)
            throw failure;
        return value;
    };
    pages = pragmaValue("PRAGMA page_count");
    freePages = pragmaValue("PRAGMA freelist_count");
    pageSize = pragmaValue("PRAGMA page_size");
    room.freePages = freePages;
    constexpr std::int64_t FrameHeader = 24;
    constexpr std::int64_t Margin = 256 * 1024;
    room.bytesNeeded = (pages - freePages) * (pageSize + FrameHeader) + Margin;
    room.outcome = room.bytesAvailable >= 0 && room.bytesAvailable < room.bytesNeeded
                       ? Compaction::Outcome::NoRoom
                       : Compaction::Outcome::Compacted;
    return room;
}

Compaction SqliteCatalogue::compact()
{
    awaitIntegrity();
    endScan();
    commitPending();
    clearCurrent();
    Compaction result = roomToCompact();
    if (result.outcome == Compaction::Outcome::NoRoom || result.freePages == 0)
        return result;
    // Rebuild the file without its free pages, and fold the journal back in so that both
    // shrink. VACUUM keeps every rowid (SQLite copies the rows with them), so store order and
    // every record's identity stay. It never waits: no busy timeout here.
    sqlite3_busy_timeout(m_connection.db(), 0);
    std::optional<VelmoraError> failure;
    const int rc = sqlite3_exec(m_connection.db(), "VACUUM", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        failure = m_connection.engineError(rc);
    else
        sqlite3_exec(m_connection.db(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr,
                     nullptr);
    sqlite3_busy_timeout(m_connection.db(), int(m_connection.busyTimeout().count()));
    if (failure && isBusy(*failure)) {
        result.outcome = Compaction::Outcome::InUse;
        return result;
    }
    if (failure)
        throw *failure;
    m_names.invalidate(); // every rowid is the same, but nothing else is known of the rebuild
    struct stat file
    {
    };
    if (::stat(m_connection.path().c_str(), &file) == 0)
        result.fileBytesAfter = std::int64_t(file.st_size);
    return result;
}

void SqliteCatalogue::giveSpaceBack() noexcept
{
    // The emptied pages stay in the file as free pages: rebuild it, which for an empty table
    // takes a moment and little room. The records are gone already and committed; should the
    // disk have no room for that, or another program hold the catalogue now, the space is
    // simply given back at a later Delete All or compact.
    try {
        compact();
    } catch (...) {
    }
}

void SqliteCatalogue::Refresh()
{
    endScan();
    commitPending();
    if (m_transactionDepth == 0) {
        m_seenVersion = dataVersion();
        m_schema.fillMissingKeys();
    }
    clearCurrent();
    sqlite3_stmt* stmt = m_statements.get(SlotStreamFrom);
    sqlite3_bind_int64(stmt, 1, std::numeric_limits<std::int64_t>::min());
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        loadCurrentFromStatement(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        m_connection.throwEngine(rc);
}

void SqliteCatalogue::AddRecord(const std::string& name, const std::string& disk,
                                const std::string& information, const std::string& path,
                                Commit commit)
{
    if (commit == Commit::Grouped && m_transactionDepth == 0) {
        // Held until the group is written; the recording's lookups see it meanwhile.
        endScan();
        clearCurrent();
        startGroupClock();
        // The recording looked the name up just before, and gives the same disk for every file:
        // their folded keys are those of last time.
        if (m_lastFoldedName != name) {
            m_lastFoldedName = name;
            m_lastNameKey = CaseFold::foldUtf8(name);
        }
        if (m_lastFoldedDisk != disk) {
            m_lastFoldedDisk = disk;
            m_lastDiskKey = CaseFold::foldUtf8(disk);
        }
        m_pending.add(name, m_lastNameKey, disk, m_lastDiskKey, information, path, m_readOpen);
        commitGroupIfDue();
        return;
    }
    beforeWrite(commit);
    insertRow(name, disk, information, path, CaseFold::foldUtf8(name), CaseFold::foldUtf8(disk));
    // The cursor is rebuilt lazily: every later lookup reads the file afresh and sees the new
    // record, and no record is current until the next lookup.
    clearCurrent();
}

bool SqliteCatalogue::insertRow(std::string_view name, std::string_view disk,
                                std::string_view information, std::string_view path,
                                std::string_view nameKey, std::string_view diskKey)
{
    sqlite3_stmt* stmt = m_statements.get(SlotInsert);
    sqlite3_bind_text(stmt, 1, name.data(), int(name.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, disk.data(), int(disk.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt, 3, information.data(), int(information.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt, 4, path.data(), int(path.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt, 5, nameKey.data(), int(nameKey.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt, 6, diskKey.data(), int(diskKey.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) {
        const VelmoraError failure = m_connection.engineError(rc);
        sqlite3_clear_bindings(stmt);
        sqlite3_reset(stmt);
        throw failure;
    }
    sqlite3_clear_bindings(stmt);
    sqlite3_reset(stmt);
    // A trigger of another program's may have dropped the row quietly (RAISE(IGNORE)).
    if (sqlite3_changes(m_connection.db()) == 0)
        return false;
    if (m_names.built())
        m_names.append(sqlite3_last_insert_rowid(m_connection.db()), name, nameKey);
    return true;
}

void SqliteCatalogue::beforeWrite(Commit)
{
    awaitIntegrity();
    // Every write of a command of its own comes after the recording's group, so the two never
    // interleave in the file and a failure of this write leaves the group's adds written.
    endScan();
    commitPending();
}

void SqliteCatalogue::startGroupClock()
{
    if (!m_groupTimed) {
        m_groupStarted = std::chrono::steady_clock::now();
        m_groupTimed = true;
    }
}

void SqliteCatalogue::beginReadGroup()
{
    if (m_readOpen || m_transactionDepth > 0)
        return;
    endScan();
    seeOtherWrites();
    startGroupClock();
    if (!m_recordingCache) {
        m_connection.exec(cacheSizePragma(RecordingCacheKilobytes).c_str());
        m_recordingCache = true;
        // Every few groups the journal is copied back into the file; that happens beside the
        // walk, on a connection of its own, rather than in the group's commit.
        if (!m_checkpoint) {
            auto checkpoint = std::make_unique<BackgroundCheckpoint>();
            if (checkpoint->open(m_connection.path()))
                m_checkpoint = std::move(checkpoint);
        }
        if (m_checkpoint) {
            sqlite3_wal_hook(m_connection.db(), &SqliteCatalogue::journalGrew, this);
            m_checkpointBeside = true;
        }
    }
    // A read transaction: one snapshot for all the group's lookups, so each does not open and
    // close one of its own, and no lock that keeps other writers out.
    m_connection.exec("BEGIN");
    m_readOpen = true;
    try {
        const int version = dataVersion(); // also starts the snapshot
        // Adds kept from a group that another program's lock held back were looked up in an
        // earlier snapshot: what others wrote since that one is what their writing must see.
        if (m_pending.empty())
            m_groupVersion = version;
    } catch (...) {
        m_readOpen = false;
        sqlite3_exec(m_connection.db(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

bool SqliteCatalogue::keyInCatalogue(std::string_view key)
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

bool SqliteCatalogue::nameInTable(const std::string& name)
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

bool SqliteCatalogue::isCatalogued(const std::string& name, Commit commit)
{
    m_lastFoldedName = name;
    m_lastNameKey = CaseFold::foldUtf8(name);
    const std::string& key = m_lastNameKey;
    if (commit == Commit::Grouped && m_transactionDepth == 0) {
        if (m_pending.holdsKey(key))
            return true;
        beginReadGroup();
    } else {
        beginCommandRead();
    }
    // An exact name, which planLookup plans as a probe of ArchiveNameKey whenever that index
    // answers. Asked of keyIndexAnswers alone: this is the recording's lookup of every file, and
    // building a criterion, a test and a plan for each made it about 40% slower.
    return keyIndexAnswers(LookupField::Name, m_schema.keysComplete()) ? keyInCatalogue(key)
                                                                       : nameInTable(name);
}

// The adds of one group that the catalogue refused while it was being written: marked, so that
// writing it again (after SQLite rolled a refusal back whole) leaves them out, and kept with the
// engine's reason, to be noted once the rest is committed.
struct SqliteCatalogue::GroupRefusals
{
    std::vector<bool> marked;
    std::vector<std::pair<std::size_t, VelmoraError>> found;

    bool has(std::size_t add) const { return add < marked.size() && marked[add]; }
    void add(std::size_t index, std::size_t groupSize, const VelmoraError& why)
    {
        marked.resize(groupSize, false);
        marked[index] = true;
        found.emplace_back(index, why);
    }
};

void SqliteCatalogue::writePending()
{
    // Refused, the adds stay where they are, unwritten.
    awaitIntegrity();
    PendingGroup group = std::move(m_pending);
    m_pending.clear();
    GroupRefusals refusals;
    try {
        while (!writeGroupOnce(group, refusals)) {
        }
    } catch (const VelmoraError& error) {
        // Still refused after the busy timeout: nothing was written, and the adds wait for the
        // next attempt rather than being lost. (Any other failure befalls the whole group, and
        // would befall it again.)
        if (isBusy(error))
            m_pending = std::move(group);
        throw;
    }
    for (const auto& [index, why] : refusals.found)
        noteRefusedAdd(group, group.adds()[index], why);
}

bool SqliteCatalogue::writeGroupOnce(const PendingGroup& group, GroupRefusals& refusals)
{
    m_connection.exec("BEGIN IMMEDIATE");
    std::int64_t written = 0;
    std::int64_t catalogued = 0;
    try {
        // Another program that wrote since the group's lookups began may have catalogued some
        // of these names meanwhile (a second copy recording the same files): look them up again
        // now that nobody else can write. Without such a writer this costs nothing.
        // Their rows may lack our keys: those are filled in first, inside this transaction
        // (counted as one of ours, so that nothing in it begins or commits one of its own).
        const bool othersWrote = dataVersion() != m_groupVersion;
        if (othersWrote) {
            ++m_transactionDepth;
            try {
                m_schema.fillMissingKeys();
            } catch (...) {
                --m_transactionDepth;
                throw;
            }
            --m_transactionDepth;
        }
        const std::vector<PendingGroup::Add>& adds = group.adds();
        for (std::size_t i = 0; i < adds.size(); ++i) {
            if (refusals.has(i))
                continue;
            const PendingGroup::Add& add = adds[i];
            if (othersWrote && add.lookedUp && keyInCatalogue(add.nameKey)) {
                ++catalogued;
                continue;
            }
            const PendingGroup::Context& c = group.context(add.context);
            try {
                if (insertRow(add.name, c.disk, c.information, c.path, add.nameKey, c.diskKey))
                    ++written;
            } catch (const VelmoraError& error) {
                if (error.kind() != VelmoraError::Kind::RowRefused)
                    throw;
                // Only that row is left out. SQLite undoes the one statement and goes on with
                // the transaction, unless what refused it (a trigger's RAISE(ROLLBACK)) ended
                // the transaction: then the group is written again without it.
                refusals.add(i, adds.size(), error);
                if (sqlite3_get_autocommit(m_connection.db()) != 0) {
                    m_names.invalidate(); // it followed writes that are gone now
                    return false;
                }
            }
        }
        const int rc = sqlite3_exec(m_connection.db(), "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throw m_connection.engineError(rc);
    } catch (...) {
        if (sqlite3_get_autocommit(m_connection.db()) == 0)
            sqlite3_exec(m_connection.db(), "ROLLBACK", nullptr, nullptr, nullptr);
        m_names.invalidate(); // it followed writes that are gone now
        throw;
    }
    m_groupedAdds.written += written;
    m_groupedAdds.catalogued += catalogued;
    return true;
}

void SqliteCatalogue::noteRefusedAdd(const PendingGroup& group, const PendingGroup::Add& add,
                                     const VelmoraError& why)
{
    if (!m_firstRefusal) {
        const std::string& directory = group.context(add.context).path;
        m_firstRefusal = VelmoraError(why.number(),
                                      "The file " + std::string(add.name) + " in " + directory +
                                          " could not be recorded: " + why.description(),
                                      why.kind());
    }
    ++m_refusals;
}

std::optional<VelmoraError> SqliteCatalogue::takeRefusedAdds()
{
    if (!m_firstRefusal)
        return std::nullopt;
    VelmoraError refusal = *m_firstRefusal;
    if (m_refusals > 1)
        refusal = VelmoraError(refusal.number(),
                               refusal.description() + " " + std::to_string(m_refusals - 1) +
                                   (m_refusals == 2 ? " more file" : " more files") +
                                   " could not be recorded either.",
                               refusal.kind());
    m_firstRefusal.reset();
    m_refusals = 0;
    return refusal;
}

void SqliteCatalogue::discardPending() noexcept
{
    m_groupTimed = false;
    if (m_readOpen) {
        m_readOpen = false;
        if (sqlite3_get_autocommit(m_connection.db()) == 0)
            sqlite3_exec(m_connection.db(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    m_pending.clear();
}

void SqliteCatalogue::commitGroupIfDue()
{
    if (m_groupTimed && m_transactionDepth == 0 &&
        std::chrono::steady_clock::now() - m_groupStarted >= m_groupWindow)
        commitPending();
}

void SqliteCatalogue::commitPending()
{
    m_groupTimed = false;
    if (m_readOpen) {
        // Ending a read transaction writes nothing; it can only fail if SQLite ended it already.
        m_readOpen = false;
        if (sqlite3_get_autocommit(m_connection.db()) == 0 &&
            sqlite3_exec(m_connection.db(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            sqlite3_exec(m_connection.db(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    if (!m_pending.empty())
        writePending();
}

int SqliteCatalogue::journalGrew(void* store, sqlite3*, const char*, int pages)
{
    auto* self = static_cast<SqliteCatalogue*>(store);
    if (pages >= self->m_checkpointPages)
        self->m_checkpoint->request();
    return SQLITE_OK;
}

void SqliteCatalogue::setCheckpointPages(int pages)
{
    m_checkpointPages = pages;
    if (!m_checkpointBeside && m_connection.access() == Access::ReadWrite)
        sqlite3_wal_autocheckpoint(m_connection.db(), pages);
}

void SqliteCatalogue::endRecording()
{
    // The cache and the checkpoints go back to what they were whether the last group was
    // written or not: the failure is the caller's to report.
    try {
        commitPending();
    } catch (...) {
        leaveRecordingMode();
        throw;
    }
    leaveRecordingMode();
}

void SqliteCatalogue::leaveRecordingMode() noexcept
{
    if (m_checkpointBeside) {
        m_checkpointBeside = false;
        sqlite3_wal_autocheckpoint(m_connection.db(),
                                   m_checkpointPages); // this connection's own again
    }
    if (m_recordingCache) {
        m_recordingCache = false;
        // Setting a cache size only records it; it cannot fail.
        sqlite3_exec(m_connection.db(), cacheSizePragma(CacheKilobytes).c_str(), nullptr, nullptr,
                     nullptr);
        sqlite3_db_release_memory(m_connection.db());
    }
}

void SqliteCatalogue::beginTransaction()
{
    awaitIntegrity();
    endScan();
    commitPending();
    if (m_transactionDepth++ == 0) {
        try {
            m_connection.exec("BEGIN IMMEDIATE");
        } catch (...) {
            m_transactionDepth = 0;
            throw;
        }
    }
}

void SqliteCatalogue::commitTransaction()
{
    if (--m_transactionDepth > 0)
        return;
    const int rc = sqlite3_exec(m_connection.db(), "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const VelmoraError failure = m_connection.engineError(rc);
        sqlite3_exec(m_connection.db(), "ROLLBACK", nullptr, nullptr, nullptr);
        m_names.invalidate(); // it followed writes that are gone now
        throw failure;
    }
}

void SqliteCatalogue::rollbackTransaction()
{
    if (--m_transactionDepth > 0)
        return;
    if (sqlite3_get_autocommit(m_connection.db()) == 0)
        sqlite3_exec(m_connection.db(), "ROLLBACK", nullptr, nullptr, nullptr);
    m_names.invalidate(); // it followed writes that are gone now
    clearCurrent();
}

std::int64_t SqliteCatalogue::recordCount()
{
    beginCommandRead();
    sqlite3_stmt* stmt = m_statements.get(SlotCount);
    const int rc = sqlite3_step(stmt);
    const std::int64_t n = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
    sqlite3_reset(stmt);
    if (rc != SQLITE_ROW)
        m_connection.throwEngine(rc);
    return n;
}
