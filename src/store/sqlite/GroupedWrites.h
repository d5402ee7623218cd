#pragma once

#include "CaseFold.h"
#include "CatalogueStore.h"
#include "PendingGroup.h"
#include "RefusedAdds.h"
#include "VelmoraError.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class BackgroundCheckpoint;
class CatalogueLookups;
class CatalogueSchema;
class CatalogueWrites;
class SqliteConnection;
struct CursorRecord;
struct TransactionState;
struct sqlite3;

// The recording's groups: the group waiting to be written with its read snapshot, its window
// and clock, its writing (with the refused adds and the written counts), the recording's page
// cache and the checkpoint beside the walk. Each row goes in through CatalogueWrites, which
// also gives the file's integrity verdict before a group is written; the store's own writes,
// and their transactions, are CatalogueWrites' alone.
//
// A group is a read transaction shared by its lookups, and its adds are written in one short
// write transaction, so the write lock is held only while writing. (Writing a group takes about
// as long as gathering it, since each add goes into the name index wherever its name belongs:
// with half a second, another writer waits about half a second at most, and a kill loses at
// most the adds of half a second's walk. Longer groups write faster, shorter ones keep both
// figures smaller; bench_record --group measures the choice.) A row that the catalogue itself
// refuses (a constraint or a trigger of another program's) is left out of its group.
class GroupedWrites
{
public:
    using GroupedAdds = CatalogueStore::GroupedAdds;

    // The journal (WAL) is copied back into the catalogue once it holds this many pages
    // (128 MB).
    static constexpr int CheckpointPagesDefault = 32768;

    GroupedWrites(SqliteConnection& connection, CatalogueSchema& schema, CatalogueLookups& lookups,
                  TransactionState& transactions, CursorRecord& current, CatalogueWrites& writes);
    ~GroupedWrites();
    GroupedWrites(const GroupedWrites&) = delete;
    GroupedWrites& operator=(const GroupedWrites&) = delete;

    // The recording's lookup of name: its folded key, kept for the add that follows.
    const std::string& foldName(const std::string& name)
    {
        m_lastFoldedName = name;
        m_lastNameKey = CaseFold::foldUtf8(name);
        return m_lastNameKey;
    }
    // The same for a name whose key the caller folded already.
    const std::string& takeFoldedName(const std::string& name, const std::string& nameKey)
    {
        m_lastFoldedName = name;
        m_lastNameKey = nameKey;
        return m_lastNameKey;
    }
    // Whether the group waiting to be written holds the folded name key.
    bool pendingHoldsKey(std::string_view key) const { return m_pending.holdsKey(key); }
    // Opens the recording's group snapshot, where none is open (nor a transaction of ours).
    void beginReadGroup();
    // Holds the add until its group is written; the recording's lookups see it meanwhile.
    void add(const std::string& name, const std::string& disk, const std::string& information,
             const std::string& path, const FileFacts& facts = {},
             CatalogueStore::Placement placement = CatalogueStore::Placement::OncePerName);
    // A recording read its disk's records (diskFiles) at this data_version: its adds by place
    // are looked up again when written if another program wrote since. Adds still waiting
    // (another program's lock kept their group out) were decided on the reading before: a
    // write of another program's between the two readings still makes them look again.
    void notePlacesRead(int version) noexcept
    {
        m_placesStale = holdsAdds() && (m_placesStale || version != m_placesVersion);
        m_placesVersion = version;
    }
    // Whether a group snapshot is open or adds wait to be written.
    bool hasPending() const noexcept;
    // Whether adds wait to be written.
    bool holdsAdds() const noexcept { return !m_pending.empty(); }
    // The adds waiting were looked up in an index since rebuilt: they are looked up again when
    // written, as after another program's write.
    void lookUpAgainBeforeWriting() noexcept
    {
        if (!m_pending.empty())
            m_groupVersion = -1;
    }

    void commitPending();
    void endRecording();
    void commitGroupIfDue();
    void discardPending() noexcept;
    void setGroupWindow(std::chrono::milliseconds window) noexcept { m_groupWindow = window; }
    const GroupedAdds& groupedAdds() const noexcept { return m_groupedAdds; }
    std::optional<VelmoraError> takeRefusedAdds();

    int checkpointPages() const noexcept { return m_checkpointPages; }
    // How many pages the journal may hold before it is copied back into the catalogue.
    void setCheckpointPages(int pages);
    // Closes the checkpoint's connection beside the walk, before the store's own closes.
    void closeCheckpoint() noexcept;

private:
    void writePending();
    // Writes the adds of group, bar those refused, in one write transaction; returns false
    // when SQLite rolled the transaction back on a refused row (the caller writes again, the
    // refused rows marked). Throws any other failure, the transaction rolled back.
    struct GroupRefusals;
    bool writeGroupOnce(const PendingGroup& group, GroupRefusals& refusals);
    void startGroupClock();
    static int journalGrew(void* groups, sqlite3* db, const char* schema, int pages);
    void leaveRecordingMode() noexcept;

    SqliteConnection& m_connection;
    CatalogueSchema& m_schema;
    CatalogueLookups& m_lookups;
    TransactionState& m_transactions;
    CursorRecord& m_current;
    CatalogueWrites& m_writes;

    // The recording's group: adds held until written.
    int m_groupVersion = 0; // data_version when the group's snapshot began
    // data_version when the recording read its disk's records, and whether another program has
    // written since (then every later add by place is looked up again: the recording's reading
    // is never refreshed).
    int m_placesVersion = -1;
    bool m_placesStale = false;
    PendingGroup m_pending;
    // The last texts folded for the recording, and their keys: each is asked for twice.
    std::string m_lastFoldedName, m_lastNameKey, m_lastFoldedDisk, m_lastDiskKey;
    std::chrono::steady_clock::time_point m_groupStarted;
    bool m_groupTimed = false; // m_groupStarted holds the start of the open group
    std::chrono::milliseconds m_groupWindow{500};
    GroupedAdds m_groupedAdds;
    RefusedAdds m_refused;         // since takeRefusedAdds was last called
    bool m_recordingCache = false; // the page cache is the recording's larger one
    // While a recording runs, the journal is copied back by this, beside the walk.
    std::unique_ptr<BackgroundCheckpoint> m_checkpoint;
    bool m_checkpointBeside = false; // this store's commits ask m_checkpoint instead
    int m_checkpointPages = CheckpointPagesDefault;
};
