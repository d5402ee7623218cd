#pragma once

#include "CatalogueStore.h"
#include "PgConnection.h"
#include "PostgresGroups.h"
#include "PostgresLookups.h"
#include "PostgresOpening.h"
#include "PostgresReports.h"
#include "PostgresTransactions.h"
#include "PostgresWrites.h"
#include "VelmoraError.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// The PostgreSQL engine of the catalogue store: the table archive in a database that several
// machines share, reached through libpq. Texts are kept as bytea, byte for byte (a name that is
// not UTF-8 included); beside each Name and Disk its folded key (text, COLLATE "C") answers
// exact and prefix lookups from a B-tree and substring patterns from a trigram index (pg_trgm),
// as a prefilter: the pattern matcher of the SQLite engine decides on every row, so both
// engines find the same records. Store order is the identity, handed out in adding order.
//
// Writers take turns through one advisory lock per catalogue, held only by write transactions,
// so that the once-per-name rule holds for two recordings on two machines. Readers never wait
// for it. A read-only store's session is read-only, so it can run on a role that may only
// SELECT. Every command reads the catalogue as it stands when it starts.
//
// It owns the engine's jobs and forwards the interface to them: the connection (PgConnection),
// opening and vetting (PostgresOpening), the write transactions and the change counter
// (PostgresTransactions), the lookups (PostgresLookups), the writes (PostgresWrites), the
// recording's groups (PostgresGroups) and the reports (PostgresReports). It holds the cursor's
// current record. It does not compact (the server's autovacuum gives room back) and has no
// integrity check of its own: the server keeps its files sound.
class PostgresCatalogue final : public CatalogueStore
{
public:
    // The highest catalogue version (table velmora_version) this program reads and writes.
    static constexpr int SchemaVersion = PostgresOpening::SchemaVersion;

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
    void Delete(Commit commit = Commit::Now) override;
    bool DeleteSame(const FoundRecord& found) override;
    bool ReplaceSame(const FoundRecord& found, const CatalogueRecord& replacement) override;
    void DeleteAll() override;
    Compaction compact() override;
    void Refresh() override;
    bool isCatalogued(const std::string& name, Commit commit = Commit::Now) override;
    void willLookUp(const std::vector<std::string_view>& names) override;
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
    void setBusyTimeout(std::chrono::milliseconds timeout) override
    {
        m_db.setBusyTimeout(timeout);
    }
    void commitPending() override { m_groups.commitPending(); }
    void endRecording() override { m_groups.commitPending(); }
    void commitGroupIfDue() override { m_groups.commitGroupIfDue(); }
    void discardPending() noexcept override { m_groups.discardPending(); }
    void setGroupWindow(std::chrono::milliseconds window) override
    {
        m_groups.setGroupWindow(window);
    }
    const GroupedAdds& groupedAdds() const noexcept override { return m_groups.groupedAdds(); }
    std::optional<VelmoraError> takeRefusedAdds() override { return m_groups.takeRefusedAdds(); }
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
    // A server serves several computers at once: nothing to tell of where it lies.
    std::string takeLocationNotice() override { return {}; }

    // For tests: whether a recording's group is open (adds waiting, or its lookups begun).
    bool hasPending() const noexcept { return m_groups.hasPending(); }

private:
    // Before a command's read: the recording's group is written first (one that another
    // program's lock keeps out stays in memory, and the read goes on without it).
    void beginCommandRead();
    // The same before a read of the whole catalogue, which leaves no record current.
    void beginWholeRead();
    // Before a command's write: the recording's group is written first, so the two never
    // interleave and a failure of this write leaves the group's adds written.
    void beginWrite();
    void beginTransaction() override;
    void commitTransaction() override { m_transactions.commit(); }
    void rollbackTransaction() override;

    void clearCurrent() noexcept;
    void setCurrent(const std::optional<PostgresRow>& row);

    std::string m_location;
    PgConnection m_db;
    PostgresOpening m_opening;
    PostgresTransactions m_transactions;
    PostgresLookups m_lookups;
    PostgresWrites m_writes;
    PostgresGroups m_groups;
    // The answers of the last willLookUp, by the folded name, for the grouped lookups that
    // follow it (a grouped add marks its name catalogued there); forgotten at the next, at any
    // lookup outside a group and at any write that is not grouped.
    std::unordered_map<std::string, bool> m_expected;
    PostgresReports m_reports;

    // The record the cursor is on: the lookups fill it in, the writes clear it.
    PostgresRow m_current;
    bool m_hasCurrent = false;
    bool m_noMatch = false;
};
