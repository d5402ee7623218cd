/*
 * Turns each catalogue command into a sequence of steps: deal with the recording's waiting group,
 * settle the cursor, then hand the work to the lookups, writes, groups or reports. A read normally
 * starts with beginCommandRead or beginWholeRead and goes on when another program's lock keeps the
 * group out; a write starts with beginWrite and fails in that case. Grouped adds and grouped
 * lookups outside a transaction skip this step, because they are what fills the group. Two things
 * outlive a command: the current record with its flags, and m_expected, the answers fetched ahead,
 * which grouped adds must keep up to date.
 */
#include "PostgresCatalogue.h"

#include "CaseFold.h"

// Each job is handed the ones constructed before it, so the order in which the header declares
// these members is part of the design: moving one above a job it is given would hand it an object
// not yet constructed.
PostgresCatalogue::PostgresCatalogue(const std::string& location, Access access)
    : m_location(location), m_db(location, access), m_opening(m_db),
      m_transactions(m_db, m_opening), m_lookups(m_db, m_opening, m_transactions),
      m_writes(m_db, m_opening, m_transactions, m_lookups),
      m_groups(m_db, m_transactions, m_lookups, m_writes),
      m_reports(m_db, m_opening, m_transactions)
{
    // Opening needs m_transactions, which is constructed after m_opening, so it has to wait for
    // the constructor's body.
    m_opening.open(m_transactions);
}

PostgresCatalogue::~PostgresCatalogue()
{
    // An exception leaving a destructor would end the program, so the last attempt to write the
    // group swallows every failure; adds that cannot be written now are lost with this object.
    try {
        m_groups.commitPending();
    } catch (...) {
        // Nothing can be reported from here; the server rolled the group's transaction back.
    }
}

// ---- the cursor ----

void PostgresCatalogue::clearCurrent() noexcept
{
    // The id in m_current keeps its old value, so m_hasCurrent has to be tested before the id is
    // used. NoMatch is left to the caller.
    m_hasCurrent = false;
    // Cleared, not replaced: the strings keep their buffers for the next record.
    m_current.values.Name.clear();
    m_current.values.Disk.clear();
    m_current.values.Information.clear();
    m_current.values.Path.clear();
    m_current.facts = {};
}

// Without a row the cursor ends up empty and NoMatch true, so the name, disk, information and path
// then read as empty texts rather than those of the record before.
void PostgresCatalogue::setCurrent(const std::optional<PostgresRow>& row)
{
    clearCurrent();
    m_noMatch = !row.has_value();
    if (row) {
        m_current = *row;
        m_hasCurrent = true;
    }
}

std::optional<FoundRecord> PostgresCatalogue::currentFound() const
{
    if (!m_hasCurrent)
        return std::nullopt;
    return FoundRecord{m_current.id, m_current.values};
}

void PostgresCatalogue::beginCommandRead()
{
    // Inside a transaction of ours commitPending would write nothing, yet still reset the group's
    // clock and its begun lookups.
    if (m_transactions.depth() > 0)
        return;
    try {
        m_groups.commitPending();
    } catch (const VelmoraError& error) {
        // Only a busy failure leaves the adds in memory for another attempt. After any other they
        // are gone, so the caller has to hear of it.
        if (!isBusy(error))
            throw;
    }
}

void PostgresCatalogue::beginWholeRead()
{
    beginCommandRead();
    clearCurrent();
    m_noMatch = true;
}

void PostgresCatalogue::beginWrite()
{
    // Forgotten before the group is written, so that no old answer survives even when
    // commitPending throws. A busy group is not swallowed here: the write that follows is then not
    // attempted.
    m_expected.clear();
    m_groups.commitPending();
}

void PostgresCatalogue::beginTransaction()
{
    beginWrite();
    m_transactions.begin();
}

void PostgresCatalogue::rollbackTransaction()
{
    m_transactions.rollback();
    // The current record may have been read inside the transaction that was just undone.
    clearCurrent();
}

// ---- lookups ----

void PostgresCatalogue::FindFirst(const LookupCriterion& criterion)
{
    beginCommandRead();
    setCurrent(m_lookups.find(criterion, std::nullopt));
}

void PostgresCatalogue::FindNext(const LookupCriterion& criterion)
{
    // The position is taken from the cursor before setCurrent replaces it. With record 7 current,
    // find is given 7; with none, it is given nullopt and searches as FindFirst does, so a
    // FindNext after a failed search begins again from the start.
    const std::optional<std::int64_t> after =
        m_hasCurrent ? std::optional<std::int64_t>(m_current.id) : std::nullopt;
    beginCommandRead();
    setCurrent(m_lookups.find(criterion, after));
}

void PostgresCatalogue::findEntry(std::int64_t id, const std::string& name)
{
    beginCommandRead();
    std::optional<PostgresRow> row = m_lookups.byId(id, false);
    // The name must agree byte for byte, not by its folded key: an id that now belongs to a record
    // of another name counts as no match.
    if (row && row->values.Name != name)
        row.reset();
    setCurrent(row);
}

void PostgresCatalogue::Refresh()
{
    // Called directly rather than through beginCommandRead, so a group kept out by a lock makes
    // Refresh fail instead of being passed over.
    m_groups.commitPending();
    m_opening.fillMissingKeys(m_transactions);
    setCurrent(m_lookups.first());
}

std::int64_t PostgresCatalogue::scanNames(const LookupCriterion& criterion,
                                          const NameReceiver& receive)
{
    beginWholeRead();
    return m_lookups.scan(criterion,
                          [&](const PostgresRow& row) { receive(row.id, row.values.Name); });
}

std::int64_t PostgresCatalogue::scanRecords(const LookupCriterion& criterion,
                                            const RecordReceiver& receive)
{
    beginWholeRead();
    return m_lookups.scan(criterion, [&](const PostgresRow& row) { receive(row.id, row.values); });
}

std::int64_t PostgresCatalogue::scanFiles(const LookupCriterion& criterion,
                                          const FileReceiver& receive)
{
    beginWholeRead();
    return m_lookups.scan(criterion,
                          [&](const PostgresRow& row) { receive(row.id, row.values, row.facts); });
}

bool PostgresCatalogue::isCatalogued(const std::string& name, Commit commit)
{
    // A grouped lookup asks the cheapest source first: the adds still in memory, then the answers
    // of willLookUp, and only then the server. It does not call commitPending, or each lookup
    // would cut the group short.
    if (commit == Commit::Grouped && m_transactions.depth() == 0) {
        if (m_groups.holdsName(name))
            return true;
        // Must come before any answer is used: it fixes the point from which other programs'
        // writes make the group look its names up again.
        m_groups.beginLookups();
        if (!m_expected.empty())
            if (const auto expected = m_expected.find(CaseFold::foldUtf8(name));
                expected != m_expected.end())
                return expected->second;
        return m_lookups.isCatalogued(name);
    }
    // A lookup outside a group must see the catalogue as it stands, so the answers fetched ahead
    // are dropped and the server is asked.
    m_expected.clear();
    beginCommandRead();
    return m_lookups.isCatalogued(name);
}

void PostgresCatalogue::willLookUp(const std::vector<std::string_view>& names)
{
    m_expected.clear();
    // Within a transaction isCatalogued does not use m_expected, so fetching answers would be
    // wasted.
    if (names.empty() || m_transactions.depth() > 0)
        return;
    // The group's lookups begin before the names are read, so that whatever another program
    // adds from then on is looked for again when the group is written.
    m_groups.beginLookups();
    const std::vector<bool> found = m_lookups.areCatalogued(names);
    // By the folded name: a letter-case twin of a name is the same name, and one the group
    // adds is catalogued from then on, whether or not the group has been written since.
    // A name the group holds unwritten is catalogued too, though the server does not have it
    // yet: the group may be written before the name's lookup comes.
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool held = m_groups.holdsName(std::string(names[i]));
        // emplace leaves an existing entry alone, so twins are merged by "or". If "Readme" comes
        // first and is unknown, its key gets false; if "README" follows and is held, the same key
        // turns true and stays so.
        const auto [at, added] = m_expected.emplace(CaseFold::foldUtf8(names[i]), found[i] || held);
        if (!added)
            at->second = at->second || found[i] || held;
    }
}

bool PostgresCatalogue::isRecordedAt(const std::string& disk, const std::string& path,
                                     const std::string& name)
{
    beginCommandRead();
    return m_lookups.isRecordedAt(disk, path, name);
}

std::int64_t PostgresCatalogue::recordCount()
{
    beginCommandRead();
    return m_lookups.count();
}

std::int64_t PostgresCatalogue::scanDisk(const std::string& disk, const FileReceiver& receive)
{
    beginWholeRead();
    // Others' writes before the reading's snapshot: a write after it makes the adds by place
    // look again (archive_place answers the reading).
    const std::int64_t version = m_transactions.othersWrites();
    const std::int64_t visited = m_lookups.forEachRow(
        m_lookups.rowColumns() + " WHERE disk = $1", PgParams().bytes(disk),
        [&](const PostgresRow& row) { receive(row.id, row.values, row.facts); });
    // Reached only when the whole disk was read. If the statement or the receiver throws, the
    // groups keep the version they had and do not rely on a partial reading.
    m_groups.notePlacesRead(version);
    return visited;
}

std::int64_t PostgresCatalogue::scanFolder(const std::string& disk, const std::string& path,
                                           const FileReceiver& receive)
{
    // Both values are compared whole and byte for byte, so records in folders below this path are
    // not included.
    beginWholeRead();
    // archive_place.
    return m_lookups.forEachRow(m_lookups.rowColumns() + " WHERE disk = $1 AND path = $2",
                                PgParams().bytes(disk).bytes(path), [&](const PostgresRow& row) {
                                    receive(row.id, row.values, row.facts);
                                });
}

std::int64_t PostgresCatalogue::scanPlaces(const std::optional<std::string>& disk,
                                           const PlaceReceiver& receive)
{
    beginWholeRead();
    PgParams params;
    std::string sql = m_lookups.rowColumns();
    // Only nullopt means every disk; an empty text is still a value to compare with.
    if (disk) {
        sql += " WHERE disk = $1";
        params.bytes(*disk);
    }
    return m_lookups.forEachRow(sql, params, [&](const PostgresRow& row) {
        receive(row.id, row.values.Disk, row.values.Path, row.values.Name, row.facts);
    });
}

std::optional<FoundFile> PostgresCatalogue::fileById(std::int64_t id)
{
    // Although just one record is read, the cursor is given up as for a whole reading, whether or
    // not the id exists.
    beginWholeRead();
    const std::optional<PostgresRow> row = m_lookups.byId(id, false);
    if (!row)
        return std::nullopt;
    return FoundFile{{row->id, row->values}, row->facts};
}

// ---- writes ----

void PostgresCatalogue::AddRecord(const std::string& name, const std::string& disk,
                                  const std::string& information, const std::string& path,
                                  Commit commit, const FileFacts& facts, Placement placement)
{
    clearCurrent();
    // A grouped add outside a transaction of ours waits for its group; any other is written
    // now.
    if (commit == Commit::Grouped && m_transactions.depth() == 0) {
        // Without this a stale answer could return: willLookUp says false for a name, the name is
        // added, the group is written and no longer holds it, and isCatalogued would find the old
        // false. It is set before the add, since that may write the group at once. An empty map
        // has no old answer to correct.
        if (!m_expected.empty())
            m_expected[CaseFold::foldUtf8(name)] = true;
        m_groups.add(name, disk, information, path, facts, placement);
        return;
    }
    beginWrite();
    m_writes.add(name, disk, information, path, facts);
}

void PostgresCatalogue::Delete(Commit)
{
    // Tested first, so that a call without a current record leaves the waiting group untouched.
    if (!m_hasCurrent)
        throw VelmoraError::standard(VelmoraError::NoCurrentRecord);
    const std::int64_t id = m_current.id;
    beginWrite();
    m_writes.remove(id);
    // Cleared only after the removal succeeded; a refused delete leaves the cursor on its record.
    clearCurrent();
}

bool PostgresCatalogue::DeleteSame(const FoundRecord& found)
{
    beginWrite();
    // Cleared before the attempt, unlike in Delete: no record is current afterwards, whether the
    // row was deleted, had changed or the statement failed.
    clearCurrent();
    return m_writes.deleteSame(found);
}

bool PostgresCatalogue::ReplaceSame(const FoundRecord& found, const CatalogueRecord& replacement)
{
    beginWrite();
    clearCurrent();
    return m_writes.replaceSame(found, replacement);
}

void PostgresCatalogue::DeleteAll()
{
    beginWrite();
    clearCurrent();
    m_writes.deleteAll();
}

Compaction PostgresCatalogue::compact()
{
    // The server gives the room of deleted rows back itself (autovacuum), without keeping
    // other programs out; there is nothing for the store to rebuild.
    beginWrite();
    // The group was written by beginWrite, and no further statement is sent from here on.
    clearCurrent();
    Compaction result;
    result.outcome = Compaction::Outcome::Compacted;
    result.disk = filePath();
    result.bytesAvailable = -1;
    return result;
}

std::int64_t PostgresCatalogue::updateFacts(const std::vector<FactUpdate>& updates)
{
    beginWrite();
    clearCurrent();
    return m_writes.updateFacts(updates);
}

std::int64_t PostgresCatalogue::moveRecords(const std::vector<RecordMove>& moves)
{
    beginWrite();
    clearCurrent();
    return m_writes.moveRecords(moves);
}

std::int64_t PostgresCatalogue::deleteRecords(const std::vector<FoundRecord>& records)
{
    beginWrite();
    clearCurrent();
    return m_writes.deleteRecords(records);
}

void PostgresCatalogue::setSettings(const CatalogueSettings& settings)
{
    // The cursor stays where it is, because no record of the archive is changed.
    beginWrite();
    m_writes.setSettings(settings);
}

void PostgresCatalogue::noteDiskRecorded(const DiskFacts& facts)
{
    beginWrite();
    m_writes.noteDiskRecorded(facts);
}

// ---- reports ----

CatalogueSettings PostgresCatalogue::settings()
{
    // The cursor is kept, so settings can be read in the middle of a FindNext loop; the summaries
    // below end such a loop.
    beginCommandRead();
    return m_reports.settings();
}

std::vector<DiskFacts> PostgresCatalogue::diskFacts()
{
    beginCommandRead();
    return m_reports.diskFacts();
}

std::vector<DiskSummary> PostgresCatalogue::diskSummaries()
{
    beginWholeRead();
    return m_reports.diskSummaries();
}

std::vector<DiskOverview> PostgresCatalogue::diskOverviews()
{
    beginWholeRead();
    return m_reports.diskOverviews();
}

std::vector<FolderSummary> PostgresCatalogue::folderSummaries(const std::string& disk)
{
    beginWholeRead();
    return m_reports.folderSummaries(disk);
}

CatalogueCheck PostgresCatalogue::checkCatalogue()
{
    beginWholeRead();
    return m_reports.checkCatalogue();
}
