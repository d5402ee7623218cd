#pragma once

#include "CatalogueQueries.h"
#include "CatalogueRecord.h"
#include "LookupCriterion.h"
#include "NameIndex.h"
#include "PendingGroup.h"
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

// The catalogue: the table Archive in one SQLite file, reached through a record cursor.
//
// Every lookup, every read of the current record and every delete goes through the cursor.
// Store order is the order of adding (rowid ascending); every lookup and scan follows it.
// The file is opened shared (WAL, busy timeout), so other processes may read and write it at
// the same time. Every lookup, scan and write that a command starts sees the catalogue as it
// stands then, other programs' adds, renames and deletes included: PRAGMA data_version tells
// cheaply whether anyone else has committed, and only then are the lookup keys of their rows
// filled in.
//
// Each add and each delete is committed before the call returns, unless it is asked to be
// grouped. The recording groups: its lookups share one read snapshot and its adds wait in
// memory, and once the group holds about half a second of work the adds are written in one
// short write transaction. So the write lock is held only while writing, other writers get in
// between groups, and a million adds do not cost a million commits. (Writing a group takes
// about as long as gathering it, since each add goes into the name index wherever its name
// belongs: with half a second, another writer waits about half a second at most, and a kill
// loses at most the adds of half a second's walk. Longer groups write faster, shorter ones
// keep both figures smaller; bench_record --group measures the choice.) A group is also written
// before any ungrouped write or lookup, by commitPending(), and when the store is destroyed.
// A group that another program's lock keeps out stays whole in memory, to be written later; a
// lookup then goes on without it. A row that the catalogue itself refuses (a constraint or a
// trigger of another program's) is left out of its group and the rest is written; the recording
// takes the refusal (takeRefusedAdds) and counts what was written (groupedAdds).
//
// The store shows no messages: failures are thrown as VelmoraError.
class CatalogueStore
{
public:
    // The catalogue file's name, in the start-up directory.
    static constexpr const char* FileName = "VelmoraData.mdb";

    enum class Commit
    {
        Now,
        Grouped
    };
    enum class Access
    {
        ReadWrite,
        ReadOnly
    };

    // When a read-write opening runs the integrity check, which reads the whole file.
    enum class IntegrityCheck
    {
        // Before the constructor returns: a damaged file is refused by the constructor.
        AtOpening,
        // On a connection and a thread of its own, while the store is already in use, where the
        // opening itself writes nothing (a shared catalogue whose schema is complete); elsewhere
        // as AtOpening. Reads run before the verdict; every write waits for it, and on a damaged
        // file throws the refusal that the constructor would have thrown, writing nothing.
        InBackground
    };

    // The journal (WAL) is copied back into the catalogue once it holds this many pages
    // (128 MB).
    static constexpr int CheckpointPagesDefault = 32768;

    // The highest catalogue version (PRAGMA user_version) this program reads and writes.
    static constexpr int SchemaVersion = 1;

    // Opens the catalogue at filePath, creating it empty (with its table) when it is missing or
    // zero-length, and adding the table to an SQLite file that lacks it. A file that is not a
    // catalogue (not SQLite, damaged, truncated, of a newer version, or whose Archive is not an
    // ordinary table) is refused with VelmoraError::NotACatalogue naming the file and the
    // problem, and is not changed. ReadOnly opens an existing catalogue without ever writing
    // to it (a missing one is refused); its lookups still see rows that lack our keys, and it
    // runs no integrity check.
    explicit CatalogueStore(std::string filePath, Access access = Access::ReadWrite,
                            IntegrityCheck check = IntegrityCheck::AtOpening);
    ~CatalogueStore();

    CatalogueStore(const CatalogueStore&) = delete;
    CatalogueStore& operator=(const CatalogueStore&) = delete;

    const std::string& filePath() const noexcept { return m_path; }

    // Whether the integrity check has given its verdict; never waits. Always true unless the
    // check runs in the background.
    bool integrityChecked() const noexcept;
    // Waits for the integrity check's verdict, and throws the refusal of a damaged file (the
    // error the constructor throws for it with IntegrityCheck::AtOpening), now and at every
    // later call. Every write of the store calls it first.
    void awaitIntegrity();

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
    // The current record as found, for a command that acts on it later (DeleteSame,
    // ReplaceSame); none when no record is current.
    std::optional<FoundRecord> currentFound() const;

    // Receives one match of scanNames: the record's identity and its Name, valid only during
    // the call. A receiver must not call the store.
    using NameReceiver = std::function<void(std::int64_t id, std::string_view name)>;

    // Visits every record that satisfies the criterion, in store order, each once: the records
    // that FindFirst and then FindNext until NoMatch would visit, in one pass and without
    // copying the other fields. Large result lists fill this way. Returns how many were visited.
    // Afterwards no record is current and NoMatch is true, as at the end of such a run of
    // lookups. An error of the engine (or of the receiver) ends the scan and is passed on.
    std::int64_t scanNames(const LookupCriterion& criterion, const NameReceiver& receive);

    // Receives one match of scanRecords: the record's identity and its four fields, valid only
    // during the call. A receiver must not call the store.
    using RecordReceiver = std::function<void(std::int64_t id, const CatalogueRecord& record)>;

    // Visits every record that satisfies the criterion, in store order, each once, with all its
    // fields: the records that FindFirst and then FindNext until NoMatch would visit. The whole
    // scan reads one snapshot of the catalogue, however slowly the receiver takes the records:
    // another program's deletes and edits meanwhile are not seen, neither halfway nor twice.
    // The snapshot is a read transaction, which keeps no other writer out, and it ends when the
    // scan returns or throws. Returns how many were visited; afterwards no record is current
    // and NoMatch is true. An error of the engine (or of the receiver) ends the scan and is
    // passed on.
    std::int64_t scanRecords(const LookupCriterion& criterion, const RecordReceiver& receive);

    // Deletes the current record; afterwards none is current. With no current record it fails
    // with 3021 and deletes nothing.
    void Delete(Commit commit = Commit::Now);

    // Deletes the record found earlier, if the catalogue still holds it: the same rowid with the
    // same four values. Another record that has taken its rowid meanwhile is left alone. The
    // check and the delete are one write transaction, so no other program's change comes
    // between them. Returns whether the record was deleted; afterwards none is current.
    bool DeleteSame(const FoundRecord& found);
    // Replaces the record found earlier, under the same condition and in one transaction: it is
    // deleted and replacement is appended (so the replacement comes last in store order).
    // Returns false, having written nothing, when the record is gone or is another record now.
    bool ReplaceSame(const FoundRecord& found, const CatalogueRecord& replacement);

    // Deletes every record, in one transaction: afterwards the catalogue is empty, or, on a
    // failure, exactly as it was. No record is current afterwards. The delete itself needs
    // little room on the disk. The file then gives its space back to the disk (compact), when
    // there is room for that and nobody else holds the file at that moment; otherwise it keeps
    // its size, and the space is given back at a later Delete All or compact.
    void DeleteAll();

    // Rebuilds the file without its free pages, so that it gives their space back to the disk,
    // when the disk has room for the rebuilt copy; says what it did. Never waits for another
    // program: one that holds the catalogue makes it InUse. Rowids stay as they are.
    Compaction compact();

    // Rebuilds the cursor: records that other programs added become visible (their lookup keys
    // are filled in), and the first record becomes current.
    void Refresh();

    // Whether a record named name (without regard to letter case) is catalogued, on any disk:
    // the rule by which the recording and the single add refuse a name. Grouped: as part of
    // the recording's group, whose adds not yet written count too.
    bool isCatalogued(const std::string& name, Commit commit = Commit::Now);

    // Appends one record and rebuilds the cursor. Checks nothing: callers decide what to refuse.
    void AddRecord(const std::string& name, const std::string& disk, const std::string& information,
                   const std::string& path, Commit commit = Commit::Now);

    // Whether a failure of the store is the disk that holds the catalogue being full: nothing
    // more can be written until the user makes room.
    static bool isDiskFull(const VelmoraError& error) noexcept;
    // Whether a failure is one after which no later write can succeed either (a full disk, an
    // I/O error): a recording stops at the first one instead of failing every directory.
    static bool endsRecording(const VelmoraError& error) noexcept;
    // Whether a write was refused because another program held the catalogue for longer than
    // the busy timeout: nothing was written, and the same write may succeed later.
    static bool isBusy(const VelmoraError& error) noexcept;

    // How long a write waits for another program's lock before it fails as busy: 5 seconds,
    // unless a test has set another default (setDefaultBusyTimeout) or this store's own.
    static std::chrono::milliseconds defaultBusyTimeout() noexcept;
    // The wait of stores opened from now on, and of their integrity check: for tests, so that
    // a lock outlasts it in a moment, and for velmora-cli's --wait, which bounds it.
    static void setDefaultBusyTimeout(std::chrono::milliseconds timeout) noexcept;
    std::chrono::milliseconds busyTimeout() const noexcept { return m_busyTimeout; }
    void setBusyTimeout(std::chrono::milliseconds timeout);

    // Writes the open group of grouped adds, if any, and ends its read snapshot.
    void commitPending();
    // The recording has ended: writes its last group and gives back the larger page cache that
    // its groups used.
    void endRecording();
    // Commits the open group once it has been open for its window.
    void commitGroupIfDue();
    bool hasPending() const noexcept { return m_readOpen || !m_pending.empty(); }
    // Forgets the grouped adds not yet written, as a recording that stops waiting for another
    // program's lock does, and ends the group's read snapshot. Writes nothing.
    void discardPending() noexcept;

    // What became of the grouped adds, counted since the store was opened: written into the
    // catalogue, or left out when their group was written because another program had
    // catalogued the name meanwhile. A recording's summary counts what its adds became.
    struct GroupedAdds
    {
        std::int64_t written = 0;
        std::int64_t catalogued = 0;
    };
    const GroupedAdds& groupedAdds() const noexcept { return m_groupedAdds; }
    // The grouped adds that the catalogue refused since the last call, as one error that names
    // the first of them, its directory and the engine's reason, and how many more there were;
    // none when every row was taken. Whoever wrote the group (a command's own write, a lookup),
    // the recording hears of it here.
    std::optional<VelmoraError> takeRefusedAdds();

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

    // Every disk of the catalogue, with its first record's comment and its number of records,
    // in the store order of each disk's first record. Read from the disk key index without
    // reading the records, bar one per disk. Afterwards no record is current.
    std::vector<DiskSummary> diskSummaries();
    // The file's integrity (PRAGMA integrity_check) and Velmora's own lookup keys: each key the
    // case-folded Name or Disk, their indexes and the trigger that clears stale keys. Reads the
    // whole file; changes nothing. Afterwards no record is current.
    CatalogueCheck checkCatalogue();

    // What the opening put right in the file, for the user to hear of once: a damaged index
    // rebuilt. Empty when nothing was, and at every call after the first that gave it.
    std::string takeRepairReport();

    // How long a group of grouped writes may stay open.
    void setGroupWindow(std::chrono::milliseconds window) { m_groupWindow = window; }
    // How many pages the journal may hold before it is copied back into the catalogue.
    void setCheckpointPages(int pages);

private:
    struct Scan;
    // One read snapshot for the whole of a scan (scanRecords, scanNames).
    class ReadSnapshot;
    // The background integrity check: its connection, its thread and its verdict.
    struct BackgroundCheck;
    struct EndBackgroundCheck
    {
        void operator()(BackgroundCheck* check) const noexcept; // stops, joins and closes
    };
    // What one checking statement said: its last result code, its first column, the engine's
    // message.
    struct CheckResult
    {
        int rc = 0;
        std::string verdict;
        std::string engineMessage;
        int systemError = 0; // the errno behind a failure of the file, where SQLite tells one
        // Indexes of Archive whose entries are not one for each row, in a file otherwise sound.
        std::vector<std::string> indexesToRebuild;
    };

    void openChecked();
    // Starts the integrity check in the background; false when it cannot be (then nothing has
    // started and the caller checks at once).
    bool startBackgroundCheck();
    static CheckResult runCheck(sqlite3* db, const char* sql, bool verdictInColumn);
    // The integrity check of a read-write opening: the file's pages and records, and each index
    // of Archive against the table (CatalogueFile.cpp says what it leaves out, and why).
    static CheckResult checkIntegrity(sqlite3* db);
    // Throws the refusal of the file that a check's result tells of, if any.
    void refuseUnlessSound(const CheckResult& result) const;
    // Joins the background check and takes its verdict, once; rebuilds nothing.
    void takeVerdict();
    // Accepts the file once it is known to be one this program may use: its schema vetted and
    // its integrity, where checked, found sound. Until then closing it must not copy its
    // journal into it (a refused file stays byte for byte as it was).
    void acceptFileIfSound() noexcept;
    // Closes the store's own connection, after everything else of the store that uses the file.
    void closeConnection() noexcept;
    // Rebuilds the indexes that the check found not to agree with the table (derived data), at
    // the first moment nothing of the store reads or writes; until then lookups read the table.
    void rebuildDisagreeingIndexes();
    // The lookup keys were folded with other Unicode tables than this program's: refolds every
    // key, where the catalogue may be written; lookups read the table until then.
    void refoldKeysIfFoldingChanged();
    // Whether the room to rebuild the file is there: the bytes it needs, and those free.
    Compaction roomToCompact();
    // Whether the schema is complete as ensureSchema makes it: nothing in it would change.
    bool schemaComplete();
    // A read-only store on a shared (WAL) catalogue whose -shm cannot be made (a read-only
    // medium or directory) reopens the file to read it as it stands (CatalogueQueries.cpp).
    void readAsItStandsWhereUnshareable();
    // After a read-only store has closed, or any store that refused its file: removes the -shm
    // and the empty -wal that its opening left, as the last connection to close a shared
    // catalogue does, when nobody else has it open (CatalogueQueries.cpp). A -wal that holds
    // commits is left, with its -shm gone: the next writer needs it.
    void removeJournalsLeftByReading() noexcept;
    void vetSchema();
    void ensureSchema();
    struct KeylessRow
    {
        std::int64_t id;
        std::string name, disk;
    };
    void fillMissingKeys();
    void fillKeys(const std::vector<KeylessRow>& rows);
    void seeOtherWrites();
    int dataVersion();
    void beginReadGroup();
    void writePending();
    // Writes the adds of group, bar those refused, in one write transaction; returns false
    // when SQLite rolled the transaction back on a refused row (the caller writes again, the
    // refused rows marked). Throws any other failure, the transaction rolled back.
    struct GroupRefusals;
    bool writeGroupOnce(const PendingGroup& group, GroupRefusals& refusals);
    void noteRefusedAdd(const PendingGroup& group, const PendingGroup::Add& add,
                        const VelmoraError& why);
    bool keyInCatalogue(std::string_view key);
    bool keylessRowExists();
    // At the start of a read snapshot: what others wrote since this command looked.
    void seeWritesBeforeSnapshot();
    void clearCurrent();
    // Searches from the record after afterRowId, or from the first one when none is given.
    void find(const LookupCriterion& criterion, std::optional<std::int64_t> afterRowId);
    void step();
    void endScan();
    VelmoraError engineError(int rc) const;
    void loadCurrentFromStatement(sqlite3_stmt* stmt);
    bool fetchById(std::int64_t rowid);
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
    bool nameInTable(const std::string& name);
    void ensureNameIndex();
    void giveSpaceBack() noexcept;
    void beginTransaction();
    void commitTransaction();
    void rollbackTransaction();
    void exec(const char* sql);
    sqlite3_stmt* prepared(int slot); // a Slot of CatalogueStatements.h
    void stepDone(sqlite3_stmt* stmt);
    // A statement for one use (the caller finalizes it): for the catalogue-wide queries.
    sqlite3_stmt* prepareOnce(const char* sql);
    [[noreturn]] void throwEngine(int rc) const;

    std::string m_path;
    Access m_access;
    IntegrityCheck m_integrityCheck;
    sqlite3* m_db = nullptr;
    // Set while the check runs in the background, and kept with its verdict once it has given it.
    std::unique_ptr<BackgroundCheck, EndBackgroundCheck> m_check;
    std::vector<sqlite3_stmt*> m_statements;
    std::unique_ptr<Scan> m_scan;

    CatalogueRecord m_current;
    std::optional<std::int64_t> m_currentRowId;
    bool m_noMatch = false;

    int m_transactionDepth = 0;
    // The recording's group: a read snapshot shared by its lookups, and adds held until written.
    bool m_readOpen = false;
    int m_groupVersion = 0; // data_version when the group's snapshot began
    PendingGroup m_pending;
    // The last texts folded for the recording, and their keys: each is asked for twice.
    std::string m_lastFoldedName, m_lastNameKey, m_lastFoldedDisk, m_lastDiskKey;
    std::chrono::steady_clock::time_point m_groupStarted;
    bool m_groupTimed = false; // m_groupStarted holds the start of the open group
    // What this connection knows of other programs' writes.
    int m_seenVersion = -1;        // data_version when keys were last filled in
    bool m_keysIncomplete = false; // rows without keys remain: lookups read the whole table
    bool m_hasKeyColumns = true;   // false in a read-only catalogue that another program made
    // The keys were folded with other Unicode tables (or unknown ones): not to be trusted.
    bool m_foldingDiffers = false;
    bool m_schemaVetted = false;
    bool m_accepted = false; // closing may checkpoint (see acceptFileIfSound)
    // Indexes the check found not to agree with the table, still to be rebuilt; and what the
    // user is to hear of the rebuilt ones.
    std::vector<std::string> m_indexesToRebuild;
    std::string m_repairReport;
    NameIndex m_names;       // every Name in store order, for patterns no key index answers
    int m_namesVersion = -1; // data_version when m_names was filled
    std::chrono::milliseconds m_groupWindow{500};
    std::chrono::milliseconds m_busyTimeout = defaultBusyTimeout();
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
