#pragma once

#include "CatalogueBrowse.h"
#include "CatalogueFile.h"
#include "CatalogueLookups.h"
#include "CatalogueQueries.h"
#include "CatalogueSchema.h"
#include "CatalogueStore.h"
#include "CatalogueWrites.h"
#include "CursorRecord.h"
#include "GroupedWrites.h"
#include "SqliteConnection.h"
#include "StatementTable.h"
#include "TransactionState.h"
#include "VelmoraError.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The SQLite engine of the catalogue store: the table Archive in one SQLite file, opened shared
// (WAL, busy timeout), so other processes may read and write it at the same time; on a network
// share with a rollback journal instead, where one computer at a time may use it.
//
// It owns the engine's jobs and forwards the interface to them: the connection and its error
// mapping (SqliteConnection), opening and vetting the file (CatalogueFile), the schema and its
// keys (CatalogueSchema), the kept statements (StatementTable), the lookups (CatalogueLookups)
// the writes (CatalogueWrites), the recording's groups (GroupedWrites), the catalogue-wide
// reports (CatalogueQueries) and the browsing reads (CatalogueBrowse). It holds the cursor's
// current record, and keeps the order in which the jobs open and close the file; it reads and
// writes nothing itself.
class SqliteCatalogue final : public CatalogueStore
{
public:
    // The journal (WAL) is copied back into the catalogue once it holds this many pages
    // (128 MB).
    static constexpr int CheckpointPagesDefault = GroupedWrites::CheckpointPagesDefault;

    // The highest catalogue version (PRAGMA user_version) this program reads and writes.
    static constexpr int SchemaVersion = CatalogueSchema::Version;

    // Opens the catalogue file at filePath as openCatalogue says. A read-only store's lookups
    // still see rows that lack our keys.
    explicit SqliteCatalogue(std::string filePath, Access access = Access::ReadWrite,
                             IntegrityCheck check = IntegrityCheck::AtOpening);
    ~SqliteCatalogue() override;

    // CatalogueStore.
    const std::string& filePath() const noexcept override { return m_connection.path(); }
    const std::string& location() const noexcept override { return m_connection.path(); }
    bool integrityChecked() const noexcept override;
    void awaitIntegrity() override;
    void FindFirst(const LookupCriterion& criterion) override;
    void FindNext(const LookupCriterion& criterion) override;
    void findEntry(std::int64_t id, const std::string& name) override;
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
    std::int64_t scanFiles(const LookupCriterion& criterion, const FileReceiver& receive) override;
    std::int64_t scanFilePlaces(const LookupCriterion& criterion,
                                const FileReceiver& receive) override;
    void Delete(Commit commit = Commit::Now) override;
    bool DeleteSame(const FoundRecord& found) override;
    bool ReplaceSame(const FoundRecord& found, const CatalogueRecord& replacement) override;
    void DeleteAll() override;
    Compaction compact() override;
    void Refresh() override;
    bool isCatalogued(const std::string& name, Commit commit = Commit::Now) override;
    bool isCataloguedFolded(const std::string& name, const std::string& nameKey,
                            Commit commit) override;
    void AddRecord(const std::string& name, const std::string& disk, const std::string& information,
                   const std::string& path, Commit commit = Commit::Now,
                   const FileFacts& facts = {},
                   Placement placement = Placement::OncePerName) override;
    bool isRecordedAt(const std::string& disk, const std::string& path,
                      const std::string& name) override;
    std::int64_t scanDisk(const std::string& disk, const FileReceiver& receive) override;
    std::int64_t updateFacts(const std::vector<FactUpdate>& updates) override;
    std::int64_t moveRecords(const std::vector<RecordMove>& moves) override;
    std::int64_t deleteRecords(const std::vector<FoundRecord>& records) override;
    CatalogueSettings settings() override;
    void setSettings(const CatalogueSettings& settings) override;
    void noteDiskRecorded(const DiskFacts& facts) override;
    std::vector<DiskFacts> diskFacts() override;
    std::chrono::milliseconds busyTimeout() const noexcept override
    {
        return m_connection.busyTimeout();
    }
    void setBusyTimeout(std::chrono::milliseconds timeout) override;
    void commitPending() override;
    void endRecording() override;
    void commitGroupIfDue() override;
    void discardPending() noexcept override;
    void setGroupWindow(std::chrono::milliseconds window) override
    {
        m_groups.setGroupWindow(window);
    }
    const GroupedAdds& groupedAdds() const noexcept override { return m_groups.groupedAdds(); }
    std::optional<VelmoraError> takeRefusedAdds() override;
    std::int64_t recordCount() override;
    std::vector<DiskSummary> diskSummaries() override;
    std::vector<DiskOverview> diskOverviews() override;
    std::vector<FolderSummary> folderSummaries(const std::string& disk) override;
    std::int64_t scanFolder(const std::string& disk, const std::string& path,
                            const FileReceiver& receive) override;
    std::int64_t scanPlaces(const std::optional<std::string>& disk,
                            const PlaceReceiver& receive) override;
    std::optional<FoundFile> fileById(std::int64_t id) override;
    std::vector<std::optional<FoundFile>> filesById(const std::vector<std::int64_t>& ids) override;
    void prepareNameSearch() override;
    void prepareNameSearchInBackground() override;
    std::optional<ChangeStamp> changeStamp() override;
    CatalogueCheck checkCatalogue() override;
    std::string takeRepairReport() override;
    std::string takeLocationNotice() override;

    // For the engine's own tests: the cursor's record and identity, whether a group is open,
    // and the journal's size before it is copied back.
    const CatalogueRecord& currentRecord() const noexcept { return m_current.values; }
    bool hasCurrent() const noexcept { return m_current.id.has_value(); }
    std::optional<std::int64_t> currentId() const noexcept { return m_current.id; }
    bool hasPending() const noexcept { return m_groups.hasPending(); }
    // The background fill of the names in memory (prepareNameSearchInBackground).
    bool nameFillHeld() const noexcept { return m_lookups.nameFillHeld(); }
    bool nameFillFinished() const noexcept { return m_lookups.nameFillFinished(); }
    int nameFillsTaken() const noexcept { return m_lookups.nameFillsTaken(); }
    // For the tests of the fill: every catalogue read in parts of so many records, and read
    // beside the store however small.
    void setNameFillPartRecords(std::int64_t records) noexcept
    {
        m_lookups.setNameFillPartRecords(records);
        m_lookups.setNameFillLeastRecords(0);
    }
    // How many pages the journal may hold before it is copied back into the catalogue.
    void setCheckpointPages(int pages) { m_groups.setCheckpointPages(pages); }
    // The connection's journal mode ("wal", "delete") and synchronous level (1 NORMAL, 2 FULL).
    std::string journalMode();
    int synchronousLevel();

private:
    // isCatalogued with the name's folded key in hand.
    bool isCataloguedByKey(const std::string& name, const std::string& key, Commit commit);
    // Opens the file through m_file, vets the schema and sets the connection up, in the order
    // that keeps a refused file as it was.
    void open();
    // Before a read of the whole catalogue: what is pending is written, and no record is
    // current afterwards.
    void beginWholeRead();
    void beginTransaction() override { m_writes.beginTransaction(); }
    void commitTransaction() override { m_writes.commitTransaction(); }
    void rollbackTransaction() override;

    SqliteConnection m_connection;
    StatementTable m_statements;
    CatalogueFile m_file;
    CatalogueSchema m_schema;
    // The record the cursor is on: the lookups fill it in, the writes clear it.
    CursorRecord m_current;
    // The store's own transactions and the recording's group snapshot.
    TransactionState m_transactions;
    CatalogueLookups m_lookups;
    GroupedWrites m_groups;
    CatalogueWrites m_writes;
    CatalogueQueries m_queries;
    CatalogueBrowse m_browse;
};
