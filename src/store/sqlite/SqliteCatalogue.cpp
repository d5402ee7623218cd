#include "SqliteCatalogue.h"

#include "StoreInternals.h"
#include "VelmoraError.h"

#include <sqlite3.h>

#include <exception>

SqliteCatalogue::SqliteCatalogue(std::string filePath, Access access, IntegrityCheck check)
    : m_connection(std::move(filePath), access), m_statements(m_connection),
      m_file(m_connection, check), m_schema(m_connection, m_statements, *this),
      m_lookups(m_connection, m_statements, m_schema, m_transactions, m_current),
      m_groups(m_connection, m_schema, m_lookups, m_transactions, m_current, m_writes),
      m_writes(m_connection, m_statements, m_file, m_schema, m_lookups, m_transactions, m_current,
               m_groups, *this),
      m_queries(m_connection, m_schema), m_browse(m_connection, m_schema, m_queries)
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
        m_lookups.markSeen();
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
    m_lookups.endScan();
    try {
        m_groups.commitPending();
    } catch (...) {
        // Nothing can be reported from here; an uncommitted group is rolled back by SQLite.
    }
    // A check that has finished gives its verdict, which says whether closing may copy the
    // journal into the file; one still running stops. Its connection closes before the
    // store's own, which, the last to close, removes the journal files.
    if (integrityChecked())
        m_writes.takeVerdict();
    m_lookups.stopNameFill();
    m_file.stopCheck();
    m_groups.closeCheckpoint();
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
    m_file.setUp(m_groups.checkpointPages(), [this] { m_writes.awaitIntegrity(); });
    if (!m_schema.indexesToRebuild().empty()) {
        m_schema.markKeysIncomplete();
        m_writes.rebuildDisagreeingIndexes();
    }
}

bool SqliteCatalogue::integrityChecked() const noexcept
{
    return m_file.integrityChecked();
}

std::string SqliteCatalogue::takeRepairReport()
{
    return m_schema.takeRepairReport();
}

std::string SqliteCatalogue::takeLocationNotice()
{
    return m_file.takeLocationNotice();
}

std::string SqliteCatalogue::journalMode()
{
    sqlite3_stmt* stmt = m_connection.prepareOnce("PRAGMA journal_mode");
    const std::string mode = sqlite3_step(stmt) == SQLITE_ROW ? columnText(stmt, 0) : "";
    sqlite3_finalize(stmt);
    return mode;
}

int SqliteCatalogue::synchronousLevel()
{
    sqlite3_stmt* stmt = m_connection.prepareOnce("PRAGMA synchronous");
    const int level = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    return level;
}

void SqliteCatalogue::setBusyTimeout(std::chrono::milliseconds timeout)
{
    m_connection.setBusyTimeout(timeout);
}

std::optional<FoundRecord> SqliteCatalogue::currentFound() const
{
    if (!m_current.id)
        return std::nullopt;
    return FoundRecord{*m_current.id, m_current.values};
}

void SqliteCatalogue::FindFirst(const LookupCriterion& criterion)
{
    m_writes.beginCommandRead();
    m_lookups.find(criterion, std::nullopt);
}

void SqliteCatalogue::FindNext(const LookupCriterion& criterion)
{
    if (!m_lookups.continues(criterion)) {
        const std::optional<std::int64_t> after = m_current.id;
        m_writes.beginCommandRead();
        m_lookups.find(criterion, after);
        return;
    }
    m_lookups.step();
}

void SqliteCatalogue::Refresh()
{
    m_lookups.endScan();
    m_groups.commitPending();
    if (m_transactions.depth == 0) {
        m_lookups.markSeen();
        m_schema.fillMissingKeys();
    }
    m_current.clear();
    m_lookups.loadFirst();
}

bool SqliteCatalogue::isCatalogued(const std::string& name, Commit commit)
{
    return isCataloguedByKey(name, m_groups.foldName(name), commit);
}

bool SqliteCatalogue::isCataloguedFolded(const std::string& name, const std::string& nameKey,
                                         Commit commit)
{
    return isCataloguedByKey(name, m_groups.takeFoldedName(name, nameKey), commit);
}

bool SqliteCatalogue::isCataloguedByKey(const std::string& name, const std::string& key,
                                        Commit commit)
{
    if (commit == Commit::Grouped && m_transactions.depth == 0) {
        if (m_groups.pendingHoldsKey(key))
            return true;
        m_groups.beginReadGroup();
    } else {
        m_writes.beginCommandRead();
    }
    return m_lookups.isCatalogued(name, key);
}

std::int64_t SqliteCatalogue::recordCount()
{
    m_writes.beginCommandRead();
    return m_lookups.count();
}

std::int64_t SqliteCatalogue::scanNames(const LookupCriterion& criterion,
                                        const NameReceiver& receive)
{
    beginWholeRead();
    return m_lookups.scanNames(criterion, receive);
}

std::int64_t SqliteCatalogue::scanRecords(const LookupCriterion& criterion,
                                          const RecordReceiver& receive)
{
    beginWholeRead();
    return m_lookups.scanRecords(criterion, receive);
}

std::int64_t SqliteCatalogue::scanFiles(const LookupCriterion& criterion,
                                        const FileReceiver& receive)
{
    beginWholeRead();
    return m_lookups.scanFiles(criterion, receive);
}

std::int64_t SqliteCatalogue::scanFilePlaces(const LookupCriterion& criterion,
                                             const FileReceiver& receive)
{
    beginWholeRead();
    return m_lookups.scanFiles(criterion, receive, CatalogueLookups::Columns::Places);
}

void SqliteCatalogue::Delete(Commit commit)
{
    m_writes.deleteCurrent(commit);
}

bool SqliteCatalogue::DeleteSame(const FoundRecord& found)
{
    return m_writes.deleteSame(found);
}

bool SqliteCatalogue::ReplaceSame(const FoundRecord& found, const CatalogueRecord& replacement)
{
    return m_writes.replaceSame(found, replacement);
}

void SqliteCatalogue::DeleteAll()
{
    m_writes.deleteAll();
}

Compaction SqliteCatalogue::compact()
{
    return m_writes.compact();
}

void SqliteCatalogue::AddRecord(const std::string& name, const std::string& disk,
                                const std::string& information, const std::string& path,
                                Commit commit, const FileFacts& facts, Placement placement)
{
    // A grouped add outside a transaction of ours waits for its group; any other is written
    // now.
    if (commit == Commit::Grouped && m_transactions.depth == 0)
        m_groups.add(name, disk, information, path, facts, placement);
    else
        m_writes.addRecord(name, disk, information, path, commit, facts);
}

void SqliteCatalogue::findEntry(std::int64_t id, const std::string& name)
{
    m_writes.beginCommandRead();
    m_current.clear();
    m_current.noMatch = !m_lookups.fetchById(id) || m_current.values.Name != name;
    if (m_current.noMatch)
        m_current.clear();
}

bool SqliteCatalogue::isRecordedAt(const std::string& disk, const std::string& path,
                                   const std::string& name)
{
    m_writes.beginCommandRead();
    return m_lookups.isRecordedAt(disk, path, name);
}

std::int64_t SqliteCatalogue::scanDisk(const std::string& disk, const FileReceiver& receive)
{
    beginWholeRead();
    // The version before the reading's snapshot: a write of another program's after it makes
    // the adds by place look again (a write before it is in the reading).
    const int version = m_lookups.dataVersion();
    const std::int64_t visited = m_lookups.scanDisk(disk, receive);
    m_groups.notePlacesRead(version);
    return visited;
}

std::int64_t SqliteCatalogue::updateFacts(const std::vector<FactUpdate>& updates)
{
    return m_writes.updateFacts(updates);
}

std::int64_t SqliteCatalogue::moveRecords(const std::vector<RecordMove>& moves)
{
    return m_writes.moveRecords(moves);
}

std::int64_t SqliteCatalogue::deleteRecords(const std::vector<FoundRecord>& records)
{
    return m_writes.deleteRecords(records);
}

CatalogueSettings SqliteCatalogue::settings()
{
    m_writes.beginCommandRead();
    return m_queries.settings();
}

void SqliteCatalogue::setSettings(const CatalogueSettings& settings)
{
    m_writes.setSettings(settings);
}

void SqliteCatalogue::noteDiskRecorded(const DiskFacts& facts)
{
    m_writes.noteDiskRecorded(facts);
}

std::vector<DiskFacts> SqliteCatalogue::diskFacts()
{
    m_writes.beginCommandRead();
    return m_queries.diskFacts();
}

void SqliteCatalogue::awaitIntegrity()
{
    m_writes.awaitIntegrity();
}

void SqliteCatalogue::commitPending()
{
    m_groups.commitPending();
}

void SqliteCatalogue::endRecording()
{
    m_groups.endRecording();
}

void SqliteCatalogue::commitGroupIfDue()
{
    m_groups.commitGroupIfDue();
}

void SqliteCatalogue::discardPending() noexcept
{
    m_groups.discardPending();
}

std::optional<VelmoraError> SqliteCatalogue::takeRefusedAdds()
{
    return m_groups.takeRefusedAdds();
}

void SqliteCatalogue::rollbackTransaction()
{
    m_writes.rollbackTransaction();
}

void SqliteCatalogue::beginWholeRead()
{
    m_writes.beginCommandRead();
    m_current.clear();
    m_current.noMatch = true;
}

std::vector<DiskSummary> SqliteCatalogue::diskSummaries()
{
    beginWholeRead();
    return m_queries.diskSummaries();
}

std::vector<DiskOverview> SqliteCatalogue::diskOverviews()
{
    beginWholeRead();
    std::vector<DiskOverview> disks = m_browse.diskOverviews();
    // The browsing reads come one to an action of the user's, each over its own part of the
    // file (the whole place index for the disks' totals): the pages they bring into SQLite's
    // cache are seldom the next one's, which the system's cache of the file serves as fast.
    // So the window that browses holds the rows it shows, not the pages they came from.
    m_connection.releaseCache(true);
    return disks;
}

std::vector<FolderSummary> SqliteCatalogue::folderSummaries(const std::string& disk)
{
    beginWholeRead();
    std::vector<FolderSummary> folders = m_browse.folderSummaries(disk);
    m_connection.releaseCache(false); // as after the disks' totals; a small part of the file
    return folders;
}

std::int64_t SqliteCatalogue::scanFolder(const std::string& disk, const std::string& path,
                                         const FileReceiver& receive)
{
    beginWholeRead();
    const std::int64_t visited = m_browse.scanFolder(disk, path, receive);
    m_connection.releaseCache(false); // as after the folders
    return visited;
}

std::int64_t SqliteCatalogue::scanPlaces(const std::optional<std::string>& disk,
                                         const PlaceReceiver& receive)
{
    beginWholeRead();
    const std::int64_t visited = m_browse.scanPlaces(disk, receive);
    m_connection.releaseCache(!disk); // as after the disks' totals
    return visited;
}

std::optional<FoundFile> SqliteCatalogue::fileById(std::int64_t id)
{
    beginWholeRead();
    return m_browse.fileById(id);
}

std::vector<std::optional<FoundFile>>
SqliteCatalogue::filesById(const std::vector<std::int64_t>& ids)
{
    beginWholeRead();
    std::vector<std::optional<FoundFile>> files = m_browse.filesById(ids);
    m_connection.releaseCache(false); // as after the folders
    return files;
}

void SqliteCatalogue::prepareNameSearch()
{
    beginWholeRead();
    m_lookups.prepareNameSearch();
}

void SqliteCatalogue::prepareNameSearchInBackground()
{
    m_lookups.startNameFill();
}

std::optional<CatalogueStore::ChangeStamp> SqliteCatalogue::changeStamp()
{
    // data_version moves with every other connection's commit, this process's other stores'
    // included; the connection's own changes are counted apart.
    return ChangeStamp{m_lookups.dataVersion(), sqlite3_total_changes64(m_connection.db())};
}

CatalogueCheck SqliteCatalogue::checkCatalogue()
{
    beginWholeRead();
    return m_queries.checkCatalogue();
}
