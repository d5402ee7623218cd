#include "GroupedWrites.h"

#include "BackgroundCheckpoint.h"
#include "CatalogueLookups.h"
#include "CatalogueSchema.h"
#include "CatalogueWrites.h"
#include "CursorRecord.h"
#include "SqliteConnection.h"
#include "StoreInternals.h"
#include "TransactionState.h"

#include <sqlite3.h>

GroupedWrites::GroupedWrites(SqliteConnection& connection, CatalogueSchema& schema,
                             CatalogueLookups& lookups, TransactionState& transactions,
                             CursorRecord& current, CatalogueWrites& writes)
    : m_connection(connection), m_schema(schema), m_lookups(lookups), m_transactions(transactions),
      m_current(current), m_writes(writes)
{
}

GroupedWrites::~GroupedWrites() = default;

void GroupedWrites::add(const std::string& name, const std::string& disk,
                        const std::string& information, const std::string& path,
                        const FileFacts& facts, CatalogueStore::Placement placement)
{
    // Held until the group is written; the recording's lookups see it meanwhile.
    m_lookups.endScan();
    m_current.clear();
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
    const bool byPlace = placement == CatalogueStore::Placement::OncePerPlace;
    m_pending.add(name, m_lastNameKey, disk, m_lastDiskKey, information, path,
                  byPlace || m_transactions.groupSnapshot, byPlace, facts);
    commitGroupIfDue();
}

bool GroupedWrites::hasPending() const noexcept
{
    return m_transactions.groupSnapshot || !m_pending.empty();
}

void GroupedWrites::closeCheckpoint() noexcept
{
    m_checkpoint.reset();
}

void GroupedWrites::startGroupClock()
{
    if (!m_groupTimed) {
        m_groupStarted = std::chrono::steady_clock::now();
        m_groupTimed = true;
    }
}

void GroupedWrites::beginReadGroup()
{
    if (m_transactions.groupSnapshot || m_transactions.depth > 0)
        return;
    m_lookups.endScan();
    m_lookups.seeOtherWrites();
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
            sqlite3_wal_hook(m_connection.db(), &GroupedWrites::journalGrew, this);
            m_checkpointBeside = true;
        }
    }
    // A read transaction: one snapshot for all the group's lookups, so each does not open and
    // close one of its own, and no lock that keeps other writers out.
    m_connection.exec("BEGIN");
    m_transactions.groupSnapshot = true;
    try {
        const int version = m_lookups.dataVersion(); // also starts the snapshot
        // Adds kept from a group that another program's lock held back were looked up in an
        // earlier snapshot: what others wrote since that one is what their writing must see.
        if (m_pending.empty())
            m_groupVersion = version;
    } catch (...) {
        m_transactions.groupSnapshot = false;
        sqlite3_exec(m_connection.db(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// The adds of one group that the catalogue refused while it was being written: marked, so that
// writing it again (after SQLite rolled a refusal back whole) leaves them out, and kept with the
// engine's reason, to be noted once the rest is committed.
struct GroupedWrites::GroupRefusals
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

void GroupedWrites::writePending()
{
    // Refused, the adds stay where they are, unwritten.
    m_writes.awaitIntegrity();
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
        if (CatalogueStore::isBusy(error))
            m_pending = std::move(group);
        throw;
    }
    for (const auto& [index, why] : refusals.found)
        m_refused.note(group, group.adds()[index], why);
}

bool GroupedWrites::writeGroupOnce(const PendingGroup& group, GroupRefusals& refusals)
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
        const int version = m_lookups.dataVersion();
        const bool othersWrote = version != m_groupVersion;
        // Adds by place were decided on the recording's reading of its disk.
        m_placesStale = m_placesStale || version != m_placesVersion;
        if (othersWrote) {
            ++m_transactions.depth;
            try {
                m_schema.fillMissingKeys();
            } catch (...) {
                --m_transactions.depth;
                throw;
            }
            --m_transactions.depth;
        }
        const std::vector<PendingGroup::Add>& adds = group.adds();
        for (std::size_t i = 0; i < adds.size(); ++i) {
            if (refusals.has(i))
                continue;
            const PendingGroup::Add& add = adds[i];
            const PendingGroup::Context& c = group.context(add.context);
            if (add.byPlace
                    ? m_placesStale && m_lookups.isRecordedAt(c.disk, c.path, add.name)
                    : othersWrote && add.lookedUp && m_lookups.keyInCatalogue(add.nameKey)) {
                ++catalogued;
                continue;
            }
            try {
                if (m_writes.insertRow(add.name, c.disk, c.information, c.path, add.nameKey,
                                       c.diskKey, add.facts))
                    ++written;
            } catch (const VelmoraError& error) {
                if (error.kind() != VelmoraError::Kind::RowRefused)
                    throw;
                // Only that row is left out. SQLite undoes the one statement and goes on with
                // the transaction, unless what refused it (a trigger's RAISE(ROLLBACK)) ended
                // the transaction: then the group is written again without it.
                refusals.add(i, adds.size(), error);
                if (sqlite3_get_autocommit(m_connection.db()) != 0) {
                    m_lookups.names().invalidate(); // it followed writes that are gone now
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
        m_lookups.names().invalidate(); // it followed writes that are gone now
        throw;
    }
    m_groupedAdds.written += written;
    m_groupedAdds.catalogued += catalogued;
    return true;
}

std::optional<VelmoraError> GroupedWrites::takeRefusedAdds()
{
    return m_refused.take();
}

void GroupedWrites::discardPending() noexcept
{
    m_groupTimed = false;
    if (m_transactions.groupSnapshot) {
        m_transactions.groupSnapshot = false;
        if (sqlite3_get_autocommit(m_connection.db()) == 0)
            sqlite3_exec(m_connection.db(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    m_pending.clear();
}

void GroupedWrites::commitGroupIfDue()
{
    if (m_groupTimed && m_transactions.depth == 0 &&
        std::chrono::steady_clock::now() - m_groupStarted >= m_groupWindow)
        commitPending();
}

void GroupedWrites::commitPending()
{
    m_groupTimed = false;
    if (m_transactions.groupSnapshot) {
        // Ending a read transaction writes nothing; it can only fail if SQLite ended it already.
        m_transactions.groupSnapshot = false;
        if (sqlite3_get_autocommit(m_connection.db()) == 0 &&
            sqlite3_exec(m_connection.db(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            sqlite3_exec(m_connection.db(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    if (!m_pending.empty())
        writePending();
}

int GroupedWrites::journalGrew(void* groups, sqlite3*, const char*, int pages)
{
    auto* self = static_cast<GroupedWrites*>(groups);
    if (pages >= self->m_checkpointPages)
        self->m_checkpoint->request();
    return SQLITE_OK;
}

void GroupedWrites::setCheckpointPages(int pages)
{
    m_checkpointPages = pages;
    if (!m_checkpointBeside && m_connection.access() == CatalogueStore::Access::ReadWrite)
        sqlite3_wal_autocheckpoint(m_connection.db(), pages);
}

void GroupedWrites::endRecording()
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

void GroupedWrites::leaveRecordingMode() noexcept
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
