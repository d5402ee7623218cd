#pragma once

#include <array>
#include <cstddef>

class SqliteConnection;
struct sqlite3_stmt;

// The engine's kept statements, one slot each. Every slot's SQL text is written once, in
// StatementTable.cpp, next to the index that answers it. Private to the engine.
enum Slot
{
    SlotFindExactName,
    SlotFindExactDisk,
    SlotStreamFrom,
    SlotPrefixName,
    SlotPrefixDisk,
    SlotById,
    SlotDelete,
    SlotInsert,
    SlotMissingKeys,
    SlotSetKeys,
    SlotCount,
    SlotScanAll,
    SlotFillNames,
    SlotFillNamesWithoutKeys,
    SlotFillNamePart,
    SlotFillNamePartWithoutKeys,
    SlotRowidEnds,
    SlotScanMatchName,
    SlotScanMatchDisk,
    SlotScanMatchInformation,
    SlotScanExactName,
    SlotScanExactDisk,
    SlotScanPrefixDisk,
    SlotRecordsExactName,
    SlotRecordsExactDisk,
    SlotRecordsMatchName,
    SlotRecordsMatchDisk,
    SlotRecordsMatchInformation,
    SlotDataVersion,
    SlotHasNameKey,
    SlotHasNameMatch,
    SlotAtPlace,
    SlotDiskFiles,
    SlotSetFacts,
    SlotSetPath,
    SlotRecordsMatchNameByKeys,
    SlotPlacesFrom,
    SlotPlacesExactName,
    SlotPlacesExactDisk,
    SlotPlacesMatchNameByKeys,
    SlotTotal
};

// The table of the engine's kept statements: each is prepared at its first use, kept for the
// life of the store and reset after each use by whoever stepped it. It owns the statements
// and their texts; when they run, and what their rows mean, is left to the engine's other
// classes. Finalized before the connection closes (finalizeAll).
class StatementTable
{
public:
    explicit StatementTable(SqliteConnection& connection) : m_connection(connection) {}
    ~StatementTable() { finalizeAll(); }
    StatementTable(const StatementTable&) = delete;
    StatementTable& operator=(const StatementTable&) = delete;

    // The statement of a slot, prepared at its first use. Inline: the recording asks for one
    // per file, the lookups for one per step.
    sqlite3_stmt* get(Slot slot)
    {
        sqlite3_stmt* stmt = m_statements[std::size_t(slot)];
        return stmt != nullptr ? stmt : prepare(slot);
    }
    // Resets the statement of a slot if it has been prepared: a stream left open ends.
    void reset(Slot slot) noexcept;
    void finalizeAll() noexcept;
    // Whether Archive has the facts' columns; where it has not (a read-only catalogue of
    // another program's), the statements read the facts as unknown. Set before any is prepared.
    void setFactColumns(bool present) noexcept { m_factColumns = present; }

    // The SQL text of a slot.
    static const char* sqlText(Slot slot);

private:
    sqlite3_stmt* prepare(Slot slot);

    SqliteConnection& m_connection;
    std::array<sqlite3_stmt*, SlotTotal> m_statements{};
    bool m_factColumns = true;
};
