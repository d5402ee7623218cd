#pragma once

#include "CaseFold.h"
#include "CatalogueStore.h"
#include "PendingGroup.h"
#include "VelmoraError.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class BackgroundCheckpoint;
class CatalogueFile;
class CatalogueLookups;
class CatalogueSchema;
class SqliteConnection;
class StatementTable;
struct CursorRecord;
struct TransactionState;
struct sqlite3;

// The engine's writes and the recording's groups: adding, deleting and replacing records, Delete
// All and the rebuild of the file (compact), the store's own transactions, and the recording's
// group with its read snapshot, its window and clock, its writing (with the refused adds and the
// written counts), the recording's page cache and the checkpoint beside the walk. Every write
// waits for the file's integrity verdict first (awaitIntegrity), and a disagreeing index is
// rebuilt here at the first moment nothing is open. It leaves reading to the lookups (whose
// names in memory it keeps in step), the schema's keys to the schema, and the file to
// CatalogueFile; the store's own transactions run through the store (transactions) so that a
// nested one is one transaction.
//
// A group is a read transaction shared by its lookups, and its adds are written in one short
// write transaction, so the write lock is held only while writing. (Writing a group takes about
// as long as gathering it, since each add goes into the name index wherever its name belongs:
// with half a second, another writer waits about half a second at most, and a kill loses at
// most the adds of half a second's walk. Longer groups write faster, shorter ones keep both
// figures smaller; bench_record --group measures the choice.) A row that the catalogue itself
// refuses (a constraint or a trigger of another program's) is left out of its group.
class CatalogueWrites
{
public:
    using Commit = CatalogueStore::Commit;
    using GroupedAdds = CatalogueStore::GroupedAdds;

    // The journal (WAL) is copied back into the catalogue once it holds this many pages
    // (128 MB).
    static constexpr int CheckpointPagesDefault = 32768;

    CatalogueWrites(SqliteConnection& connection, StatementTable& statements, CatalogueFile& file,
                    CatalogueSchema& schema, CatalogueLookups& lookups,
                    TransactionState& transactions, CursorRecord& current, CatalogueStore& store);
    ~CatalogueWrites();
    CatalogueWrites(const CatalogueWrites&) = delete;
    CatalogueWrites& operator=(const CatalogueWrites&) = delete;

    // Takes the background check's verdict, once.
    void takeVerdict();
    // Waits for the verdict, throws the refusal of a damaged file, and rebuilds the indexes
    // found disagreeing where nothing is open.
    void awaitIntegrity();
    // Rebuilds the indexes that the check found not to agree with the table (derived data), at
    // the first moment nothing of the store reads or writes; until then lookups read the table.
    void rebuildDisagreeingIndexes();
    // Before a command reads: the search in progress ends, the recording's group is written (a
    // group held back by another program's lock waits), and others' writes are seen.
    void beginCommandRead();

    void deleteCurrent(Commit commit);
    bool deleteSame(const FoundRecord& found);
    bool replaceSame(const FoundRecord& found, const CatalogueRecord& replacement);
    void deleteAll();
    Compaction compact();
    void addRecord(const std::string& name, const std::string& disk, const std::string& information,
                   const std::string& path, Commit commit);

    // The recording's lookup of name: its folded key, kept for the add that follows.
    const std::string& foldName(const std::string& name)
    {
        m_lastFoldedName = name;
        m_lastNameKey = CaseFold::foldUtf8(name);
        return m_lastNameKey;
    }
    // Whether the group waiting to be written holds the folded name key.
    bool pendingHoldsKey(std::string_view key) const { return m_pending.holdsKey(key); }
    // Opens the recording's group snapshot, where none is open (nor a transaction of ours).
    void beginReadGroup();
    bool hasPending() const noexcept;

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

    void beginTransaction();
    void commitTransaction();
    void rollbackTransaction();

private:
    // Whether the room to rebuild the file is there: the bytes it needs, and those free.
    Compaction roomToCompact();
    void writePending();
    // Writes the adds of group, bar those refused, in one write transaction; returns false
    // when SQLite rolled the transaction back on a refused row (the caller writes again, the
    // refused rows marked). Throws any other failure, the transaction rolled back.
    struct GroupRefusals;
    bool writeGroupOnce(const PendingGroup& group, GroupRefusals& refusals);
    void noteRefusedAdd(const PendingGroup& group, const PendingGroup::Add& add,
                        const VelmoraError& why);
    // Inside a write transaction: whether the record found earlier is still in the catalogue,
    // as it was; it is current then.
    bool holdsSame(const FoundRecord& found);
    void deleteRow(std::int64_t rowid);
    void beforeWrite(Commit commit);
    void startGroupClock();
    // Whether a row went in (a trigger may drop it quietly).
    bool insertRow(std::string_view name, std::string_view disk, std::string_view information,
                   std::string_view path, std::string_view nameKey, std::string_view diskKey);
    void giveSpaceBack() noexcept;
    static int journalGrew(void* writes, sqlite3* db, const char* schema, int pages);
    void leaveRecordingMode() noexcept;

    SqliteConnection& m_connection;
    StatementTable& m_statements;
    CatalogueFile& m_file;
    CatalogueSchema& m_schema;
    CatalogueLookups& m_lookups;
    TransactionState& m_transactions;
    CursorRecord& m_current;
    CatalogueStore& m_store;

    // The recording's group: adds held until written.
    int m_groupVersion = 0; // data_version when the group's snapshot began
    PendingGroup m_pending;
    // The last texts folded for the recording, and their keys: each is asked for twice.
    std::string m_lastFoldedName, m_lastNameKey, m_lastFoldedDisk, m_lastDiskKey;
    std::chrono::steady_clock::time_point m_groupStarted;
    bool m_groupTimed = false; // m_groupStarted holds the start of the open group
    std::chrono::milliseconds m_groupWindow{500};
    GroupedAdds m_groupedAdds;
    // The first grouped add refused since takeRefusedAdds was last called, and how many were.
    std::optional<VelmoraError> m_firstRefusal;
    std::int64_t m_refusals = 0;
    bool m_recordingCache = false; // the page cache is the recording's larger one
    // While a recording runs, the journal is copied back by this, beside the walk.
    std::unique_ptr<BackgroundCheckpoint> m_checkpoint;
    bool m_checkpointBeside = false; // this store's commits ask m_checkpoint instead
    int m_checkpointPages = CheckpointPagesDefault;
};
