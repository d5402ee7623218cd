#pragma once

#include "CatalogueStore.h"
#include "PendingGroup.h"
#include "PgConnection.h"
#include "VelmoraError.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The PostgreSQL engine of the catalogue store: the table archive in a database that several
// machines share, reached through libpq. Texts are kept as bytea, byte for byte (a name that is
// not UTF-8 included); beside each Name and Disk its folded key (text, COLLATE "C") answers
// exact and prefix lookups from a B-tree and substring patterns from a trigram index (pg_trgm),
// as a prefilter: the pattern matcher of the SQLite engine decides on every row, so both
// engines find the same records. Store order is the identity, handed out in adding order.
//
// Writers take turns through one advisory lock per catalogue, held only by write transactions,
// so that the once-per-name rule holds for two recordings on two machines: each group checks
// its names again inside its transaction when another program wrote since it looked. Readers
// never wait for it. A read-only store's session is read-only, so it can run on a role that may
// only SELECT.
//
// It does not compact (PostgreSQL's autovacuum gives space back) and has no integrity check
// of its own: the server keeps its files sound.
class PostgresCatalogue final : public CatalogueStore
{
public:
    // The highest catalogue version (table velmora_version) this program reads and writes.
    static constexpr int SchemaVersion = 1;

    PostgresCatalogue(const std::string& location, Access access = Access::ReadWrite);
    ~PostgresCatalogue() override;

    const std::string& filePath() const noexcept override { return m_db.shownLocation(); }
    const std::string& location() const noexcept override { return m_location; }
    bool integrityChecked() const noexcept override { return true; }
    void awaitIntegrity() override {}
    void FindFirst(const LookupCriterion& criterion) override;
    void FindNext(const LookupCriterion& criterion) override;
    void findEntry(std::int64_t id, const std::string& name) override;
    bool NoMatch() const noexcept override { return m_noMatch; }
    const std::string& Name() const noexcept override { return m_values.Name; }
    const std::string& Disk() const noexcept override { return m_values.Disk; }
    const std::string& Information() const noexcept override { return m_values.Information; }
    const std::string& Path() const noexcept override { return m_values.Path; }
    std::optional<FoundRecord> currentFound() const override;
    std::int64_t scanNames(const LookupCriterion& criterion, const NameReceiver& receive) override;
    std::int64_t scanRecords(const LookupCriterion& criterion,
                             const RecordReceiver& receive) override;
    std::int64_t scanFiles(const LookupCriterion& criterion, const FileReceiver& receive) override;
    void Delete(Commit commit = Commit::Now) override;
    bool DeleteSame(const FoundRecord& found) override;
    bool ReplaceSame(const FoundRecord& found, const CatalogueRecord& replacement) override;
    void DeleteAll() override;
    Compaction compact() override;
    void Refresh() override;
    bool isCatalogued(const std::string& name, Commit commit = Commit::Now) override;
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
    std::chrono::milliseconds busyTimeout() const noexcept override { return m_db.busyTimeout(); }
    void setBusyTimeout(std::chrono::milliseconds timeout) override;
    void commitPending() override;
    void endRecording() override { commitPending(); }
    void commitGroupIfDue() override;
    void discardPending() noexcept override;
    void setGroupWindow(std::chrono::milliseconds window) override { m_groupWindow = window; }
    const GroupedAdds& groupedAdds() const noexcept override { return m_groupedAdds; }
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
    CatalogueCheck checkCatalogue() override;
    std::string takeRepairReport() override { return {}; }

    // For tests: whether a recording's group is open (adds waiting, or its lookups begun).
    bool hasPending() const noexcept { return m_groupLookups || !m_pending.empty(); }

private:
    struct Row
    {
        std::int64_t id = 0;
        CatalogueRecord values;
        FileFacts facts;
    };
    using RowReceiver = std::function<void(const Row&)>;

    void open();
    void vet(bool& archiveExists);
    void ensureSchema();
    void fillMissingKeys();

    // Before a command's read: the recording's group is written first (one that another
    // program's lock keeps out stays in memory), and no search goes on.
    void beginCommandRead();
    void beginWholeRead();
    // A write of its own: inside the store's transaction, or in one of its own with the
    // writers' lock.
    void writeTransaction(const std::function<void()>& body);
    void lockForWriting();
    void beginTransaction() override;
    void commitTransaction() override;
    void rollbackTransaction() override;

    // The count of other programs' writes to archive, as the catalogue's change counter gives
    // it less this store's own.
    std::int64_t othersWrites();

    // The columns of a row, in Row's order.
    std::string rowColumns() const;
    // Visits the rows of one query in one snapshot, in batches through a cursor.
    std::int64_t forEachRow(const std::string& sql, const PgParams& params,
                            const RowReceiver& receive);
    void find(const LookupCriterion& criterion, std::optional<std::int64_t> after);
    std::int64_t scan(const LookupCriterion& criterion, const RowReceiver& receive);
    bool fetchById(std::int64_t id, Row& row, bool forUpdate);
    bool holdsSame(const FoundRecord& found, Row* now);
    bool nameCatalogued(const std::string& name);
    bool recordedAt(std::string_view disk, std::string_view path, std::string_view name);
    bool insertRow(std::string_view name, std::string_view disk, std::string_view information,
                   std::string_view path, const FileFacts& facts);
    void deleteRow(std::int64_t id);
    void clearCurrent() noexcept;
    void setCurrent(const Row& row);

    // The adds of one group that the catalogue refused while it was being written (marked, so
    // that writing it again leaves them out), with the engine's reasons, and whether it is
    // written a row at a time to find them.
    struct GroupWrite
    {
        std::vector<bool> refused;
        std::vector<std::pair<std::size_t, VelmoraError>> refusals;
        bool rowByRow = false;
    };
    void writePending();
    // Writes the group bar the refused adds in one write transaction; false when a refused row
    // rolled it back (the caller writes again). Throws any other failure, rolled back.
    bool writeGroupOnce(const PendingGroup& group, GroupWrite& write);
    // Which adds of the group are left out because the catalogue holds them now.
    std::vector<bool> catalogued(const PendingGroup& group, bool othersWrote,
                                 const std::vector<bool>& refused);
    void noteRefusedAdd(const PendingGroup& group, const PendingGroup::Add& add,
                        const VelmoraError& why);

    std::string m_location;
    PgConnection m_db;
    // Whether archive has the store's own columns (keys and facts): a table another program
    // made with the four fields alone has not, until a store that may write adds them.
    bool m_ours = false;
    bool m_hasSettings = false;
    bool m_hasDisks = false;
    bool m_hasChanges = false;

    CatalogueRecord m_values;
    FileFacts m_facts;
    std::optional<std::int64_t> m_currentId;
    bool m_noMatch = false;

    int m_depth = 0; // the store's own transactions open (inTransaction)
    // What the change counter (velmora_changes) was stepped by this store's own commits, and
    // its value when the store's open transaction began.
    std::int64_t m_ownWrites = 0;
    std::int64_t m_counterAtBegin = 0;

    PendingGroup m_pending;
    bool m_groupLookups = false; // the group's lookups have begun
    std::int64_t m_groupVersion = 0;
    std::int64_t m_placesVersion = -1;
    bool m_placesStale = false;
    std::chrono::steady_clock::time_point m_groupStarted;
    bool m_groupTimed = false;
    std::chrono::milliseconds m_groupWindow{500};
    GroupedAdds m_groupedAdds;
    std::optional<VelmoraError> m_firstRefusal;
    std::int64_t m_refusals = 0;
};
