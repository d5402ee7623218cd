#pragma once

#include "CatalogueFacts.h"
#include "CatalogueRecord.h"
#include "FileFacts.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class PgConnection;
class PostgresLookups;
class PostgresOpening;
class PostgresTransactions;
struct DiskFacts;
struct PostgresRow;

// The engine's writes of single records and of the catalogue's own data (its settings, a disk's
// facts), each in one write transaction of PostgresTransactions. A record found earlier is acted
// on only while the catalogue still holds it as it was found, read again under a row lock inside
// the transaction, so no other program's change comes between the check and the write. The
// recording's groups are PostgresGroups'; the cursor is the store's.
class PostgresWrites
{
public:
    PostgresWrites(PgConnection& db, const PostgresOpening& opening,
                   PostgresTransactions& transactions, PostgresLookups& lookups);
    ~PostgresWrites();
    PostgresWrites(const PostgresWrites&) = delete;
    PostgresWrites& operator=(const PostgresWrites&) = delete;

    // Inserts one row under the next identity (velmora_next_id); false when a trigger of
    // another program's dropped it quietly.
    bool insertRow(std::string_view name, std::string_view disk, std::string_view information,
                   std::string_view path, const FileFacts& facts);

    // Inside a transaction of the store's the row is held and sent with others, many to a
    // statement, before the connection's next statement of any other kind (the transaction's
    // commit among them): a copy or an import of a million records then makes a few thousand
    // round trips, not a million. A row the server refuses then fails the statement that sent
    // it, and with it the transaction, which was to be written whole or not at all.
    void add(std::string_view name, std::string_view disk, std::string_view information,
             std::string_view path, const FileFacts& facts);
    void remove(std::int64_t id);
    bool deleteSame(const FoundRecord& found);
    bool replaceSame(const FoundRecord& found, const CatalogueRecord& replacement);
    void deleteAll();
    std::int64_t updateFacts(const std::vector<FactUpdate>& updates);
    std::int64_t moveRecords(const std::vector<RecordMove>& moves);
    std::int64_t deleteRecords(const std::vector<FoundRecord>& records);
    void setSettings(const CatalogueSettings& settings);
    void noteDiskRecorded(const DiskFacts& facts);

private:
    struct HeldRow
    {
        std::string name, disk, information, path;
        FileFacts facts;
    };
    // Sends the held rows, their identities handed out under the writers' lock that the
    // transaction holds.
    void writeHeld();

    void deleteRow(std::int64_t id);
    // Whether the catalogue holds found as it was found; its row (with its facts) in now.
    bool holdsSame(const FoundRecord& found, PostgresRow* now);

    PgConnection& m_db;
    const PostgresOpening& m_opening;
    PostgresTransactions& m_transactions;
    PostgresLookups& m_lookups;
    std::vector<HeldRow> m_held;
};
