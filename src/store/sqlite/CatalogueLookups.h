#pragma once

#include "BackgroundNameFill.h"
#include "CatalogueStore.h"
#include "CursorRecord.h"
#include "NameIndex.h"
#include "StatementTable.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CatalogueSchema;
class SqliteConnection;
struct TransactionState;
struct sqlite3_stmt;

// The engine's lookups and their plan: the cursor's search (find, then step for each FindNext
// of the same criterion), the scans of names and records in one read snapshot, the lookup of
// one name that the recording makes for every file, and the names held in memory for patterns
// that no key index answers. It also knows what this connection has seen of other programs'
// writes (data_version), and fills in their keys through the schema before a command reads.
// It fills in the cursor's record that the store holds; it writes no record, and leaves the
// recording's group and every write to the writes (which keep the names in memory in step
// through names()).
class CatalogueLookups
{
public:
    using NameReceiver = CatalogueStore::NameReceiver;
    using RecordReceiver = CatalogueStore::RecordReceiver;
    using FileReceiver = CatalogueStore::FileReceiver;

    CatalogueLookups(SqliteConnection& connection, StatementTable& statements,
                     CatalogueSchema& schema, const TransactionState& transactions,
                     CursorRecord& current);
    ~CatalogueLookups();
    CatalogueLookups(const CatalogueLookups&) = delete;
    CatalogueLookups& operator=(const CatalogueLookups&) = delete;

    // PRAGMA data_version: the connection's count of other connections' commits.
    int dataVersion();
    // What others wrote since this command looked: their keys are filled in (outside the
    // store's transactions and the recording's snapshot, which see the catalogue as it stood).
    void seeOtherWrites();
    // The writes of others are known up to now (after the keys were filled in by the caller).
    void markSeen();
    // Nothing is known of others' writes: the next command looks afresh.
    void forgetSeen() noexcept { m_seenVersion = -1; }

    // Searches from the record after afterRowId, or from the first one when none is given;
    // the record found is current, or none and NoMatch.
    void find(const LookupCriterion& criterion, std::optional<std::int64_t> afterRowId);
    // Whether FindNext with criterion goes on with the search in progress.
    bool continues(const LookupCriterion& criterion) const noexcept;
    // The next match of the search in progress.
    void step();
    // Ends the search in progress, and the statement it keeps open.
    void endScan();
    // The first record in store order becomes current (Refresh).
    void loadFirst();
    // Reads a record by its rowid into the cursor's record; false when it is gone.
    bool fetchById(std::int64_t rowid);

    std::int64_t scanNames(const LookupCriterion& criterion, const NameReceiver& receive);
    std::int64_t scanRecords(const LookupCriterion& criterion, const RecordReceiver& receive);
    // What a scan of files reads of each record: everything, or its place alone (Name, Disk
    // and Path; the comment read as empty and the facts as unknown), where a statement of the
    // plan reads so.
    enum class Columns
    {
        All,
        Places
    };
    std::int64_t scanFiles(const LookupCriterion& criterion, const FileReceiver& receive,
                           Columns columns = Columns::All);
    // Fills the names held in memory now, as the first scanNames that needs them would.
    void prepareNameSearch();
    // Starts filling them on a thread of their own (BackgroundNameFill); the first scanNames
    // that needs them takes them, waiting for the rest of the fill, unless anybody has written
    // since the fill began. Nothing when they are held already or a fill is under way.
    void startNameFill();
    // Stops a fill under way: before the store's own connection closes (the last connection
    // to close removes the journal files, which the fill's read-only one cannot).
    void stopNameFill() noexcept { m_fill.reset(); }
    // For the engine's tests: whether a fill is held, and how many fills' names were taken.
    bool nameFillHeld() const noexcept { return m_fill != nullptr; }
    bool nameFillFinished() const noexcept { return m_fill && m_fill->finished(); }
    int nameFillsTaken() const noexcept { return m_fillsTaken; }
    void setNameFillPartRecords(std::int64_t records) noexcept { m_fillPartRecords = records; }
    void setNameFillLeastRecords(std::int64_t records) noexcept { m_fillLeastRecords = records; }
    // A catalogue of fewer records (by the span of its rowids) gets no fill beside the store.
    static constexpr std::int64_t NameFillLeastRecords = 50000;
    // Every record of disk, byte for byte, in one read snapshot.
    std::int64_t scanDisk(const std::string& disk, const FileReceiver& receive);
    // Whether disk holds a record at path called name, byte for byte (ArchivePlace).
    bool isRecordedAt(std::string_view disk, std::string_view path, std::string_view name);
    std::int64_t count();

    // Whether a record of this name is in the catalogue; nameKey is its folded key.
    bool isCatalogued(const std::string& name, std::string_view nameKey);
    // Whether a record has this folded name key (ArchiveNameKey, read alone).
    bool keyInCatalogue(std::string_view key);

    // Every Name in store order, held for patterns no key index answers; the writes keep it
    // in step with their rows.
    NameIndex& names() noexcept { return m_names; }

private:
    struct Scan;
    // One read snapshot for the whole of a scan (scanRecords, scanNames).
    class ReadSnapshot;

    // At the start of a read snapshot: what others wrote since this command looked.
    void seeWritesBeforeSnapshot();
    void loadCurrent(sqlite3_stmt* stmt);
    bool nameInTable(const std::string& name);
    void ensureNameIndex();

    SqliteConnection& m_connection;
    StatementTable& m_statements;
    CatalogueSchema& m_schema;
    const TransactionState& m_transactions;
    CursorRecord& m_current;
    std::unique_ptr<Scan> m_scan;
    int m_seenVersion = -1;  // data_version when keys were last filled in
    NameIndex m_names;       // every Name in store order, for patterns no key index answers
    int m_namesVersion = -1; // data_version when m_names was filled
    // How the catalogue stood when it began: other connections' commits, the own changes.
    struct FillStamp
    {
        int version = -1;
        std::int64_t changes = -1;
        bool operator==(const FillStamp&) const = default;
    };
    FillStamp fillStamp();
    // Takes the background fill's names if they are the catalogue's as it stands now.
    bool takeFilledNames();
    std::unique_ptr<BackgroundNameFill> m_fill;
    FillStamp m_fillStamp;
    int m_fillsTaken = 0;
    std::int64_t m_fillPartRecords = BackgroundNameFill::PartRecords;
    std::int64_t m_fillLeastRecords = NameFillLeastRecords;
};
