#pragma once

#include "CatalogueRecord.h"
#include "LookupCriterion.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class VelmoraError;
struct sqlite3;
struct sqlite3_stmt;

// The catalogue: the table Archive in one SQLite file, reached through a record cursor.
//
// Every lookup, every read of the current record and every delete goes through the cursor.
// Store order is the order of adding (rowid ascending); every lookup and scan follows it.
// The file is opened shared (WAL, busy timeout), so other processes may read and write it at
// the same time; their additions are seen after the next Refresh.
//
// Each add and each delete is committed before the call returns, unless it is asked to be
// grouped: grouped writes share one transaction that is committed once it holds about a
// quarter second of work, before any ungrouped write, by commitPending(), and when the store is
// destroyed. The recording uses grouping so that a million adds do not cost a million commits.
//
// The store shows no messages: failures are thrown as VelmoraError.
class CatalogueStore
{
public:
    // The catalogue file's name, in the start-up directory.
    static constexpr const char* FileName = "VelmoraData.mdb";

    enum class Commit { Now, Grouped };

    // Opens the catalogue at filePath, creating it empty (with its table) when it is missing or
    // zero-length, and adding the table to an SQLite file that lacks it. A file that is not a
    // catalogue (not SQLite, damaged, truncated) is refused with VelmoraError::NotACatalogue
    // naming the file and the problem, and is not changed.
    explicit CatalogueStore(std::string filePath);
    ~CatalogueStore();

    CatalogueStore(const CatalogueStore&) = delete;
    CatalogueStore& operator=(const CatalogueStore&) = delete;

    const std::string& filePath() const noexcept { return m_path; }

    // Searches from the first record in store order; the first match becomes current.
    void FindFirst(const LookupCriterion& criterion);
    // Searches from the record after the current one (from the first if none is current).
    void FindNext(const LookupCriterion& criterion);
    // Whether the last FindFirst / FindNext found nothing.
    bool NoMatch() const noexcept { return m_noMatch; }

    // The current record's fields; empty text when no record is current.
    const std::string& Name() const noexcept { return m_current.Name; }
    const std::string& Disk() const noexcept { return m_current.Disk; }
    const std::string& Information() const noexcept { return m_current.Information; }
    const std::string& Path() const noexcept { return m_current.Path; }
    const CatalogueRecord& currentRecord() const noexcept { return m_current; }
    bool hasCurrent() const noexcept { return m_currentRowId.has_value(); }
    // The identity of the current record (its rowid), for lists that hold records by position.
    std::optional<std::int64_t> currentId() const noexcept { return m_currentRowId; }

    // Receives one match of scanNames: the record's identity and its Name, valid only during
    // the call. A receiver must not call the store.
    using NameReceiver = std::function<void(std::int64_t id, std::string_view name)>;

    // Visits every record that satisfies the criterion, in store order, each once: the records
    // that FindFirst and then FindNext until NoMatch would visit, in one pass and without
    // copying the other fields. Large result lists fill this way. Returns how many were visited.
    // Afterwards no record is current and NoMatch is true, as at the end of such a run of
    // lookups. An error of the engine (or of the receiver) ends the scan and is passed on.
    std::int64_t scanNames(const LookupCriterion& criterion, const NameReceiver& receive);

    // Makes the record with this identity current (NoMatch when it is gone).
    void FindById(std::int64_t id);

    // Deletes the current record; afterwards none is current. With no current record it fails
    // with 3021 and deletes nothing.
    void Delete(Commit commit = Commit::Now);

    // Deletes every record, in one transaction: afterwards the catalogue is empty, or, on a
    // failure, exactly as it was. No record is current afterwards.
    void DeleteAll();

    // Rebuilds the cursor: records that other programs added become visible (their lookup keys
    // are filled in), and the first record becomes current.
    void Refresh();

    // Appends one record and rebuilds the cursor. Checks nothing: callers decide what to refuse.
    void AddRecord(const std::string& name, const std::string& disk, const std::string& information,
                   const std::string& path, Commit commit = Commit::Now);

    // Whether a failure of the store is the disk that holds the catalogue being full: nothing
    // more can be written until the user makes room.
    static bool isDiskFull(const VelmoraError& error) noexcept;

    // Commits the open group of grouped writes, if any.
    void commitPending();
    // Opens a group now if none is open, so that the lookups before the next grouped write
    // share its transaction rather than each taking the file's locks on its own (a recording
    // of files that are all catalogued already writes nothing for a long time).
    void openGroup();
    // Commits the open group once it has been open for its window.
    void commitGroupIfDue();
    bool hasPending() const noexcept { return m_groupOpen; }

    // Runs fn inside one transaction: every write in it is committed together or not at all.
    // Throws what fn throws, after rolling back.
    template <typename Fn> void inTransaction(Fn&& fn)
    {
        beginTransaction();
        try {
            fn();
        } catch (...) {
            rollbackTransaction();
            throw;
        }
        commitTransaction();
    }

    // Number of records (for tests and benchmarks).
    std::int64_t recordCount();

    // How long a group of grouped writes may stay open.
    void setGroupWindow(std::chrono::milliseconds window) { m_groupWindow = window; }

private:
    struct Scan;

    void openChecked();
    void ensureSchema();
    void fillMissingKeys();
    void clearCurrent();
    void find(const LookupCriterion& criterion, std::int64_t afterRowId);
    void step();
    void endScan();
    [[noreturn]] void writeFailed(int rc);
    void loadCurrentFromStatement(sqlite3_stmt* stmt);
    bool fetchById(std::int64_t rowid);
    void beforeWrite(Commit commit);
    void afterWrite(Commit commit);
    void beginTransaction();
    void commitTransaction();
    void rollbackTransaction();
    void exec(const char* sql);
    sqlite3_stmt* prepared(int slot, const char* sql);
    [[noreturn]] void throwEngine(int rc) const;

    std::string m_path;
    sqlite3* m_db = nullptr;
    std::vector<sqlite3_stmt*> m_statements;
    std::unique_ptr<Scan> m_scan;

    CatalogueRecord m_current;
    std::optional<std::int64_t> m_currentRowId;
    bool m_noMatch = false;

    int m_transactionDepth = 0;
    bool m_groupOpen = false;
    std::chrono::steady_clock::time_point m_groupStarted;
    std::chrono::milliseconds m_groupWindow{250};
};
