#pragma once

#include "CatalogueFile.h"
#include "CatalogueLookups.h"
#include "CatalogueSchema.h"
#include "CatalogueStore.h"
#include "PendingGroup.h"
#include "SqliteConnection.h"
#include "StatementTable.h"
#include "TransactionState.h"
#include "VelmoraError.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class BackgroundCheckpoint;
struct sqlite3;
struct sqlite3_stmt;

// The SQLite engine of the catalogue store: the table Archive in one SQLite file.
//
// The file is opened shared (WAL, busy timeout), so other processes may read and write it at
// the same time. PRAGMA data_version tells cheaply whether anyone else has committed, and only
// then are the lookup keys of their rows filled in. A recording's group is a read transaction
// shared by its lookups, and its adds are written in one short write transaction, so the write
// lock is held only while writing. (Writing a group takes about as long as gathering it, since
// each add goes into the name index wherever its name belongs: with half a second, another
// writer waits about half a second at most, and a kill loses at most the adds of half a
// second's walk. Longer groups write faster, shorter ones keep both figures smaller;
// bench_record --group measures the choice.) A row that the catalogue itself refuses (a
// constraint or a trigger of another program's) is left out of its group.
class SqliteCatalogue final : public CatalogueStore
{
public:
    // The journal (WAL) is copied back into the catalogue once it holds this many pages
    // (128 MB).
    static constexpr int CheckpointPagesDefault = 32768;

    // The highest catalogue version (PRAGMA user_version) this program reads and writes.
    static constexpr int SchemaVersion = CatalogueSchema::Version;

    // Opens the catalogue file at filePath as openCatalogue says. A read-only store's lookups
    // still see rows that lack our keys.
    explicit SqliteCatalogue(std::string filePath, Access access = Access::ReadWrite,
                             IntegrityCheck check = IntegrityCheck::AtOpening);
    ~SqliteCatalogue() override;

    // CatalogueStore.
    const std::string& filePath() const noexcept override { return m_connection.path(); }
    bool integrityChecked() const noexcept override;
    void awaitIntegrity() override;
    void FindFirst(const LookupCriterion& criterion) override;
    void FindNext(const LookupCriterion& criterion) override;
    bool NoMatch() const noexcept override { return m_current.noMatch; }
    const std::string& Name() const noexcept override { return m_current.values.Name; }
    const std::string& Disk() const noexcept override { return m_current.values.Disk; }
    const std::string& Information() const noexcept override
    {
        return m_current.values.Information;
    }
    const std::string& Path() const noexcept override { return m_current.values.Path; }
    std::optional<FoundRecord> currentFound() const override;
    std::int64_t scanNames(const LookupCriterion& criterion, const NameReceiver& receive) override;
    std::int64_t scanRecords(const LookupCriterion& criterion,
                             const RecordReceiver& receive) override;
    void Delete(Commit commit = Commit::Now) override;
    bool DeleteSame(const FoundRecord& found) override;
    bool ReplaceSame(const FoundRecord& found, const CatalogueRecord& replacement) override;
    void DeleteAll() override;
    Compaction compact() override;
    void Refresh() override;
    bool isCatalogued(const std::string& name, Commit commit = Commit::Now) override;
    void AddRecord(const std::string& name, const std::string& disk, const std::string& information,
                   const std::string& path, Commit commit = Commit::Now) override;
    std::chrono::milliseconds busyTimeout() const noexcept override
    {
        return m_connection.busyTimeout();
    }
    void setBusyTimeout(std::chrono::milliseconds timeout) override;
    void commitPending() override;
    void endRecording() override;
    void commitGroupIfDue() override;
    void discardPending() noexcept override;
    void setGroupWindow(std::chrono::milliseconds window) override { m_groupWindow = window; }
    const GroupedAdds& groupedAdds() const noexcept override { return m_groupedAdds; }
    std::optional<VelmoraError> takeRefusedAdds() override;
    std::int64_t recordCount() override;
    std::vector<DiskSummary> diskSummaries() override;
    CatalogueCheck checkCatalogue() override;
    std::string takeRepairReport() override;

    // For the engine's own tests: the cursor's record and identity, whether a group is open,
    // and the journal's size before it is copied back.
    const CatalogueRecord& currentRecord() const noexcept { return m_current.values; }
    bool hasCurrent() const noexcept { return m_current.id.has_value(); }
    std::optional<std::int64_t> currentId() const noexcept { return m_current.id; }
    bool hasPending() const noexcept { return m_transactions.groupSnapshot || !m_pending.empty(); }
    // How many pages the journal may hold before it is copied back into the catalogue.
    void setCheckpointPages(int pages);

private:
    // Opens the file through m_file, vets the schema and sets the connection up, in the order
    // that keeps a refused file as it was.
    void open();
    // Takes the background check's verdict, once.
    void takeVerdict();
    // Rebuilds the indexes that the check found not to agree with the table (derived data), at
    // the first moment nothing of the store reads or writes; until then lookups read the table.
    void rebuildDisagreeingIndexes();
    // Whether the room to rebuild the file is there: the bytes it needs, and those free.
    Compaction roomToCompact();
    void beginReadGroup();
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
    void beginCommandRead();
    void startGroupClock();
    // Whether a row went in (a trigger may drop it quietly).
    bool insertRow(std::string_view name, std::string_view disk, std::string_view information,
                   std::string_view path, std::string_view nameKey, std::string_view diskKey);
    void giveSpaceBack() noexcept;
    void beginTransaction() override;
    void commitTransaction() override;
    void rollbackTransaction() override;

    SqliteConnection m_connection;
    StatementTable m_statements;
    CatalogueFile m_file;
    CatalogueSchema m_schema;
    CursorRecord m_current;
    // The store's own transactions and the recording's group snapshot.
    TransactionState m_transactions;
    CatalogueLookups m_lookups;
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
    static int journalGrew(void* store, sqlite3* db, const char* schema, int pages);
    void leaveRecordingMode() noexcept;
};
