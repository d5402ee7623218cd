#pragma once

#include "CaseFold.h"
#include "CatalogueStore.h"
#include "VelmoraError.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CatalogueFile;
class CatalogueLookups;
class CatalogueSchema;
class GroupedWrites;
class SqliteConnection;
class StatementTable;
struct CursorRecord;
struct TransactionState;
struct sqlite3;

// The engine's writes: adding, deleting and replacing records, Delete All and the rebuild of the
// file (compact), and the store's own transactions; each row of a recording's group goes in
// through insertRow too, the group itself being GroupedWrites'. Every write waits for the file's
// integrity verdict first (awaitIntegrity), and a disagreeing index is rebuilt here at the first
// moment nothing is open. It leaves reading to the lookups (whose names in memory it keeps in
// step), the schema's keys to the schema, and the file to CatalogueFile; the store's own
// transactions run through the store (transactions) so that a nested one is one transaction.
class CatalogueWrites
{
public:
    using Commit = CatalogueStore::Commit;

    CatalogueWrites(SqliteConnection& connection, StatementTable& statements, CatalogueFile& file,
                    CatalogueSchema& schema, CatalogueLookups& lookups,
                    TransactionState& transactions, CursorRecord& current, GroupedWrites& groups,
                    CatalogueStore& store);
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
                   const std::string& path, Commit commit, const FileFacts& facts);
    std::int64_t updateFacts(const std::vector<FactUpdate>& updates);
    std::int64_t moveRecords(const std::vector<RecordMove>& moves);
    std::int64_t deleteRecords(const std::vector<FoundRecord>& records);
    void setSettings(const CatalogueSettings& settings);
    void noteDiskRecorded(const DiskFacts& facts);

    void beginTransaction();
    void commitTransaction();
    void rollbackTransaction();

    // Whether a row went in (a trigger may drop it quietly).
    bool insertRow(std::string_view name, std::string_view disk, std::string_view information,
                   std::string_view path, std::string_view nameKey, std::string_view diskKey,
                   const FileFacts& facts = {});

private:
    // Whether the room to rebuild the file is there: the bytes it needs, and those free.
    Compaction roomToCompact();
    // Inside a write transaction: whether the record found earlier is still in the catalogue,
    // as it was; it is current then.
    bool holdsSame(const FoundRecord& found);
    void deleteRow(std::int64_t rowid);
    void beforeWrite(Commit commit);
    void giveSpaceBack() noexcept;

    SqliteConnection& m_connection;
    StatementTable& m_statements;
    CatalogueFile& m_file;
    CatalogueSchema& m_schema;
    CatalogueLookups& m_lookups;
    TransactionState& m_transactions;
    CursorRecord& m_current;
    GroupedWrites& m_groups;
    CatalogueStore& m_store;
};
