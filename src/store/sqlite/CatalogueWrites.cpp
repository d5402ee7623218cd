#include "CatalogueWrites.h"

#include "CatalogueFile.h"
#include "CatalogueLookups.h"
#include "CatalogueSchema.h"
#include "CursorRecord.h"
#include "GroupedWrites.h"
#include "SqliteConnection.h"
#include "StatementTable.h"
#include "StoreInternals.h"
#include "TransactionState.h"

#include <sqlite3.h>

#include <memory>
#include <utility>

#include <sys/stat.h>

CatalogueWrites::CatalogueWrites(SqliteConnection& connection, StatementTable& statements,
                                 CatalogueFile& file, CatalogueSchema& schema,
                                 CatalogueLookups& lookups, TransactionState& transactions,
                                 CursorRecord& current, GroupedWrites& groups,
                                 CatalogueStore& store)
    : m_connection(connection), m_statements(statements), m_file(file), m_schema(schema),
      m_lookups(lookups), m_transactions(transactions), m_current(current), m_groups(groups),
      m_store(store)
{
}

CatalogueWrites::~CatalogueWrites() = default;

void CatalogueWrites::takeVerdict()
{
    if (m_file.takeVerdict(m_schema.indexesToRebuild()) && !m_schema.indexesToRebuild().empty())
        m_schema.markKeysIncomplete(); // the lookups that use the keys' indexes read the table
}

void CatalogueWrites::rebuildDisagreeingIndexes()
{
    // Only where nothing of the store has a statement or a transaction open: a transaction of
    // ours would take the rebuild with it on a rollback, and the recording's group must see
    // its lookups looked again (below). Until then the lookups read the table.
    if (m_transactions.depth > 0)
        return;
    m_lookups.endScan();
    if (m_transactions.groupSnapshot) {
        // Writing the group's adds comes here first, and looks them up again afterwards.
        if (m_groups.holdsAdds())
            return;
        m_groups.commitPending(); // ends the group's read snapshot: nothing waits to be written
    }
    if (!m_schema.rebuildDisagreeingIndexes())
        return;
    // The recording's adds waiting to be written were looked up in the damaged index: they
    // are looked up again before they are written, as after another program's write.
    m_groups.lookUpAgainBeforeWriting();
    m_lookups.forgetSeen(); // the next command fills in the keys' state afresh
}

void CatalogueWrites::awaitIntegrity()
{
    takeVerdict();
    m_file.throwIfRefused();
    if (!m_schema.indexesToRebuild().empty())
        rebuildDisagreeingIndexes();
}

void CatalogueWrites::beginCommandRead()
{
    m_lookups.endScan();
    try {
        m_groups.commitPending();
    } catch (const VelmoraError& error) {
        // The recording's group, kept out by another program's lock, stays in memory for its
        // next attempt; the lookup goes on without it rather than fail as well.
        if (!CatalogueStore::isBusy(error))
            throw;
    }
    m_lookups.seeOtherWrites();
}

void CatalogueWrites::deleteCurrent(Commit commit)
{
    if (!m_current.id)
        throw VelmoraError::standard(VelmoraError::NoCurrentRecord);
    const std::int64_t id = *m_current.id;
    beforeWrite(commit);
    deleteRow(id);
    m_current.clear();
}

void CatalogueWrites::deleteRow(std::int64_t rowid)
{
    sqlite3_stmt* stmt = m_statements.get(SlotDelete);
    sqlite3_bind_int64(stmt, 1, rowid);
    m_connection.stepDone(stmt);
    m_lookups.names().remove(rowid);
}

bool CatalogueWrites::holdsSame(const FoundRecord& found)
{
    // Compared byte for byte with what the lookup read then: a record another program added
    // under the rowid of a deleted one differs in some field, unless it is the same record in
    // every respect the user sees.
    m_current.clear();
    if (!m_lookups.fetchById(found.id))
        return false;
    if (m_current.values == found.values)
        return true;
    m_current.clear();
    return false;
}

bool CatalogueWrites::deleteSame(const FoundRecord& found)
{
    // BEGIN IMMEDIATE (inTransaction) takes the write lock before the record is read again, so
    // no other program can delete or replace it between the check and the delete.
    bool deleted = false;
    m_store.inTransaction([&] {
        if (!holdsSame(found))
            return;
        deleteRow(found.id);
        deleted = true;
    });
    m_current.clear();
    return deleted;
}

bool CatalogueWrites::replaceSame(const FoundRecord& found, const CatalogueRecord& replacement)
{
    bool replaced = false;
    m_store.inTransaction([&] {
        if (!holdsSame(found))
            return;
        // A new comment leaves the file what it was: its facts stay with it. A record that now
        // names another file, or another place, knows none of that file's.
        const CatalogueRecord& was = m_current.values;
        const FileFacts facts = replacement.Name == was.Name && replacement.Disk == was.Disk &&
                                        replacement.Path == was.Path
                                    ? m_current.facts
                                    : FileFacts{};
        deleteRow(found.id);
        insertRow(replacement.Name, replacement.Disk, replacement.Information, replacement.Path,
                  CaseFold::foldUtf8(replacement.Name), CaseFold::foldUtf8(replacement.Disk),
                  facts);
        replaced = true;
    });
    m_current.clear();
    return replaced;
}

void CatalogueWrites::deleteAll()
{
    awaitIntegrity();
    m_lookups.endScan();
    m_groups.commitPending();
    m_current.clear();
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
        m_store.inTransaction([this] {
            m_connection.exec("DELETE FROM Archive");
            // What was known of the disks goes with their records.
            m_connection.exec("DELETE FROM VelmoraDisks");
        });
    } catch (...) {
        restore();
        throw;
    }
    restore();
    if (m_lookups.names().built())
        m_lookups.names().reset();
    giveSpaceBack();
}

Compaction CatalogueWrites::roomToCompact()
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

Compaction CatalogueWrites::compact()
{
    awaitIntegrity();
    m_lookups.endScan();
    m_groups.commitPending();
    m_current.clear();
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
    if (failure && CatalogueStore::isBusy(*failure)) {
        result.outcome = Compaction::Outcome::InUse;
        return result;
    }
    if (failure)
        throw *failure;
    m_lookups.names()
        .invalidate(); // every rowid is the same, but nothing else is known of the rebuild
    struct stat file
    {
    };
    if (::stat(m_connection.path().c_str(), &file) == 0)
        result.fileBytesAfter = std::int64_t(file.st_size);
    return result;
}

void CatalogueWrites::giveSpaceBack() noexcept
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

void CatalogueWrites::addRecord(const std::string& name, const std::string& disk,
                                const std::string& information, const std::string& path,
                                Commit commit, const FileFacts& facts)
{
    beforeWrite(commit);
    insertRow(name, disk, information, path, CaseFold::foldUtf8(name), CaseFold::foldUtf8(disk),
              facts);
    // The cursor is rebuilt lazily: every later lookup reads the file afresh and sees the new
    // record, and no record is current until the next lookup.
    m_current.clear();
}

bool CatalogueWrites::insertRow(std::string_view name, std::string_view disk,
                                std::string_view information, std::string_view path,
                                std::string_view nameKey, std::string_view diskKey,
                                const FileFacts& facts)
{
    sqlite3_stmt* stmt = m_statements.get(SlotInsert);
    sqlite3_bind_text(stmt, 1, name.data(), int(name.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, disk.data(), int(disk.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt, 3, information.data(), int(information.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt, 4, path.data(), int(path.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt, 5, nameKey.data(), int(nameKey.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt, 6, diskKey.data(), int(diskKey.size()), SQLITE_STATIC);
    bindOptional(stmt, 7, facts.size);
    bindOptional(stmt, 8, facts.modified);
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
    if (m_lookups.names().built())
        m_lookups.names().append(sqlite3_last_insert_rowid(m_connection.db()), name, nameKey, disk,
                                 information);
    return true;
}

void CatalogueWrites::beforeWrite(Commit)
{
    awaitIntegrity();
    // Every write of a command of its own comes after the recording's group, so the two never
    // interleave in the file and a failure of this write leaves the group's adds written.
    m_lookups.endScan();
    m_groups.commitPending();
}

void CatalogueWrites::beginTransaction()
{
    awaitIntegrity();
    m_lookups.endScan();
    m_groups.commitPending();
    if (m_transactions.depth++ == 0) {
        try {
            m_connection.exec("BEGIN IMMEDIATE");
        } catch (...) {
            m_transactions.depth = 0;
            throw;
        }
    }
}

void CatalogueWrites::commitTransaction()
{
    if (--m_transactions.depth > 0)
        return;
    const int rc = sqlite3_exec(m_connection.db(), "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const VelmoraError failure = m_connection.engineError(rc);
        sqlite3_exec(m_connection.db(), "ROLLBACK", nullptr, nullptr, nullptr);
        m_lookups.names().invalidate(); // it followed writes that are gone now
        throw failure;
    }
}

void CatalogueWrites::rollbackTransaction()
{
    if (--m_transactions.depth > 0)
        return;
    if (sqlite3_get_autocommit(m_connection.db()) == 0)
        sqlite3_exec(m_connection.db(), "ROLLBACK", nullptr, nullptr, nullptr);
    m_lookups.names().invalidate(); // it followed writes that are gone now
    m_current.clear();
}

std::int64_t CatalogueWrites::updateFacts(const std::vector<FactUpdate>& updates)
{
    std::int64_t updated = 0;
    m_store.inTransaction([&] {
        updated = 0;
        sqlite3_stmt* set = m_statements.get(SlotSetFacts);
        for (const FactUpdate& update : updates) {
            if (!holdsSame(update.record))
                continue;
            bindOptional(set, 1, update.facts.size);
            bindOptional(set, 2, update.facts.modified);
            sqlite3_bind_int64(set, 3, update.record.id);
            m_connection.stepDone(set);
            ++updated;
        }
    });
    m_current.clear();
    return updated;
}

std::int64_t CatalogueWrites::moveRecords(const std::vector<RecordMove>& moves)
{
    std::int64_t moved = 0;
    m_store.inTransaction([&] {
        moved = 0;
        sqlite3_stmt* setPath = m_statements.get(SlotSetPath);
        sqlite3_stmt* setFacts = m_statements.get(SlotSetFacts);
        for (const RecordMove& move : moves) {
            // A record is never moved onto itself: that would delete it.
            if (move.from.id == move.arrived.id || !holdsSame(move.arrived) ||
                !holdsSame(move.from))
                continue;
            deleteRow(move.arrived.id);
            const std::string& path = move.arrived.values.Path;
            sqlite3_bind_text(setPath, 1, path.data(), int(path.size()), SQLITE_STATIC);
            sqlite3_bind_int64(setPath, 2, move.from.id);
            m_connection.stepDone(setPath);
            // The new path cleared the facts (ArchiveFactsStale): they are the file's still.
            bindOptional(setFacts, 1, move.facts.size);
            bindOptional(setFacts, 2, move.facts.modified);
            sqlite3_bind_int64(setFacts, 3, move.from.id);
            m_connection.stepDone(setFacts);
            ++moved;
        }
    });
    m_current.clear();
    return moved;
}

std::int64_t CatalogueWrites::deleteRecords(const std::vector<FoundRecord>& records)
{
    std::int64_t deleted = 0;
    m_store.inTransaction([&] {
        deleted = 0;
        for (const FoundRecord& record : records) {
            if (!holdsSame(record))
                continue;
            deleteRow(record.id);
            ++deleted;
        }
    });
    m_current.clear();
    return deleted;
}

void CatalogueWrites::setSettings(const CatalogueSettings& settings)
{
    m_store.inTransaction([&] {
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> set(
            m_connection.prepareOnce("INSERT INTO VelmoraSettings (Name, Value) VALUES (?1, ?2) "
                                     "ON CONFLICT (Name) DO UPDATE SET Value = excluded.Value"),
            sqlite3_finalize);
        for (const auto& [name, on] : {std::pair{EveryFileSetting, settings.everyFile},
                                       std::pair{HiddenFilesSetting, settings.hiddenFiles}}) {
            sqlite3_bind_text(set.get(), 1, name, -1, SQLITE_STATIC);
            sqlite3_bind_text(set.get(), 2, on ? "1" : "0", -1, SQLITE_STATIC);
            m_connection.stepDone(set.get());
        }
    });
}

void CatalogueWrites::noteDiskRecorded(const DiskFacts& facts)
{
    m_store.inTransaction([&] {
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> note(
            m_connection.prepareOnce(
                "INSERT INTO VelmoraDisks (Disk, FirstRecorded, LastRecorded, Capacity, FreeBytes, "
                "Label, FileSystem, Uuid) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
                "ON CONFLICT (Disk) DO UPDATE SET FirstRecorded = coalesce(FirstRecorded, "
                "excluded.FirstRecorded), LastRecorded = excluded.LastRecorded, Capacity = "
                "excluded.Capacity, FreeBytes = excluded.FreeBytes, Label = excluded.Label, "
                "FileSystem = excluded.FileSystem, Uuid = excluded.Uuid"),
            sqlite3_finalize);
        sqlite3_stmt* stmt = note.get();
        const auto text = [stmt](int parameter, const std::string& value) {
            sqlite3_bind_text(stmt, parameter, value.data(), int(value.size()), SQLITE_STATIC);
        };
        text(1, facts.disk);
        bindOptional(stmt, 2, facts.firstRecorded ? facts.firstRecorded : facts.lastRecorded);
        bindOptional(stmt, 3, facts.lastRecorded);
        bindOptional(stmt, 4, facts.capacity);
        bindOptional(stmt, 5, facts.freeBytes);
        text(6, facts.label);
        text(7, facts.fileSystem);
        text(8, facts.uuid);
        m_connection.stepDone(stmt);
    });
}
