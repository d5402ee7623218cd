#pragma once

#include "CatalogueFacts.h"
#include "CatalogueRecord.h"
#include "FileFacts.h"
#include "LookupCriterion.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class PgConnection;
class PgParams;
class PostgresOpening;
class PostgresTransactions;

// One record as the engine reads it: its identity, its four fields and its facts.
struct PostgresRow
{
    std::int64_t id = 0;
    CatalogueRecord values;
    FileFacts facts;
};

// Compares two texts without regard to case, as the SQLite engine's lookups do.
bool equalFolded(std::string_view a, std::string_view b);

// The engine's lookups. The server narrows each down by the field's folded key (a B-tree probe
// or range, or the trigram index for a substring), and the pattern matcher of the SQLite engine
// decides on every row it gives, so both engines find the same records; rows another program
// added without keys are read as well. Reads of many rows go through a cursor in one snapshot.
// It reads and never writes.
class PostgresLookups
{
public:
    using RowReceiver = std::function<void(const PostgresRow&)>;

    PostgresLookups(PgConnection& db, const PostgresOpening& opening,
                    const PostgresTransactions& transactions);

    // The columns of a row, in PostgresRow's order, and "FROM archive".
    std::string rowColumns() const;
    // Visits the rows of one query in one snapshot, however slowly receive takes them, in
    // batches through a cursor, so a million records are never all in memory; returns how
    // many. Inside a transaction of the store's, in that one's.
    std::int64_t forEachRow(const std::string& sql, const PgParams& params,
                            const RowReceiver& receive);

    // The first match in store order after the record with identity after (from the first
    // when none is given).
    std::optional<PostgresRow> find(const LookupCriterion& criterion,
                                    std::optional<std::int64_t> after);
    // Every match in store order, in one snapshot; returns how many.
    std::int64_t scan(const LookupCriterion& criterion, const RowReceiver& receive);
    std::optional<PostgresRow> first();
    // The record with this identity; locked until the transaction ends with forUpdate.
    std::optional<PostgresRow> byId(std::int64_t id, bool forUpdate);
    std::int64_t count();

    // Whether a record of this name is catalogued, on any disk, in any letter case.
    bool isCatalogued(std::string_view name);
    // The same for many names at once, a thousand to a statement.
    std::vector<bool> areCatalogued(const std::vector<std::string_view>& names);
    // Whether disk holds a record at path called name, byte for byte (archive_place).
    bool isRecordedAt(std::string_view disk, std::string_view path, std::string_view name);

private:
    bool ownSnapshot() const;

    PgConnection& m_db;
    const PostgresOpening& m_opening;
    const PostgresTransactions& m_transactions;
};
