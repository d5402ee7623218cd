// The catalogue's schema: the table Archive, our lookup keys with their indexes and trigger, and
// the filling in of keys that rows added by other programs lack.

#include "SqliteCatalogue.h"

#include "CaseFold.h"
#include "StatementTable.h"
#include "StoreInternals.h"
#include "VelmoraError.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

void SqliteCatalogue::ensureSchema()
{
    // The table may have been made by another program with only the four text fields; the
    // lookup keys and their indexes are ours and are added where missing.
    m_connection.exec("CREATE TABLE IF NOT EXISTS Archive ("
                      "Name TEXT NOT NULL DEFAULT '', Disk TEXT NOT NULL DEFAULT '', "
                      "Information TEXT NOT NULL DEFAULT '', Path TEXT NOT NULL DEFAULT '', "
                      "NameKey TEXT, DiskKey TEXT)");

    std::vector<std::string> columns;
    sqlite3_stmt* stmt = nullptr;
    int rc =
        sqlite3_prepare_v2(m_connection.db(), "PRAGMA table_info(Archive)", -1, &stmt, nullptr);
    if (rc != SQLITE_OK)
        m_connection.throwEngine(rc);
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        std::string name = columnText(stmt, 1);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        columns.push_back(name);
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        m_connection.throwEngine(rc);
    auto has = [&](const char* name) {
        return std::find(columns.begin(), columns.end(), name) != columns.end();
    };
    for (const char* field : {"Name", "Disk", "Information", "Path"}) {
        std::string lower = field;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (!has(lower.c_str()))
            m_connection.exec(("ALTER TABLE Archive ADD COLUMN " + std::string(field) +
                               " TEXT NOT NULL DEFAULT ''")
                                  .c_str());
    }
    if (!has("namekey"))
        m_connection.exec("ALTER TABLE Archive ADD COLUMN NameKey TEXT");
    if (!has("diskkey"))
        m_connection.exec("ALTER TABLE Archive ADD COLUMN DiskKey TEXT");

    m_connection.exec("CREATE INDEX IF NOT EXISTS ArchiveNameKey ON Archive(NameKey)");
    m_connection.exec("CREATE INDEX IF NOT EXISTS ArchiveDiskKey ON Archive(DiskKey)");
    // A name or disk changed by another program makes its keys stale: clear them, and the next
    // Refresh fills them in again.
    m_connection.exec(
        "CREATE TRIGGER IF NOT EXISTS ArchiveKeysStale AFTER UPDATE OF Name, Disk ON Archive "
        "BEGIN UPDATE Archive SET NameKey = NULL, DiskKey = NULL WHERE rowid = NEW.rowid; END");
    // Written only when it changes, so that opening a catalogue leaves its file as it was.
    if (readUserVersion(m_connection.db()) != SchemaVersion)
        m_connection.exec(("PRAGMA user_version=" + std::to_string(SchemaVersion)).c_str());
}

namespace {

// Settings of the catalogue that are ours, one row each: the lookup keys' folding.
constexpr const char* SettingsTable =
    "CREATE TABLE IF NOT EXISTS VelmoraSettings (Name TEXT PRIMARY KEY NOT NULL, Value TEXT)";
constexpr const char* FoldingSetting = "KeyFolding";

} // namespace

std::string recordedKeyFolding(sqlite3* db)
{
    // A catalogue that has no such table (made before the folding was recorded, or by another
    // program) records none: its keys' folding is unknown.
    sqlite3_stmt* stmt = nullptr;
    std::string folding;
    if (sqlite3_prepare_v2(db, "SELECT Value FROM VelmoraSettings WHERE Name = ?1", -1, &stmt,
                           nullptr) == SQLITE_OK) {
        sqlite3_bind_text(stmt, 1, FoldingSetting, -1, SQLITE_STATIC);
        if (sqlite3_step(stmt) == SQLITE_ROW)
            folding = columnText(stmt, 0);
    }
    sqlite3_finalize(stmt);
    return folding;
}

void SqliteCatalogue::refoldKeysIfFoldingChanged()
{
    // The keys are derived from Name and Disk by the folding of the Unicode tables that the
    // program was built with; another version of those tables folds some characters otherwise,
    // and a lookup folded by this program would then miss the rows keyed by the other. So the
    // catalogue records which folding made its keys, and they are made again when it is not
    // this program's. Asked whenever other programs have written: one of them may refold.
    m_foldingDiffers = recordedKeyFolding(m_connection.db()) != CaseFold::version();
    if (!m_foldingDiffers || m_connection.access() == Access::ReadOnly)
        return;
    try {
        inTransaction([&] {
            m_connection.exec(SettingsTable);
            // Every row is folded again; only the keys that come out otherwise are written.
            std::vector<KeylessRow> changed;
            {
                const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(
                    m_connection.prepareOnce(
                        "SELECT rowid, Name, Disk, NameKey, DiskKey FROM Archive"),
                    sqlite3_finalize);
                sqlite3_stmt* rows = statement.get();
                int rc;
                while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
                    const std::string_view name = columnView(rows, 1);
                    const std::string_view disk = columnView(rows, 2);
                    if (sqlite3_column_type(rows, 3) == SQLITE_NULL ||
                        sqlite3_column_type(rows, 4) == SQLITE_NULL ||
                        CaseFold::foldUtf8(name) != columnView(rows, 3) ||
                        CaseFold::foldUtf8(disk) != columnView(rows, 4))
                        changed.push_back(
                            {sqlite3_column_int64(rows, 0), std::string(name), std::string(disk)});
                }
                if (rc != SQLITE_DONE)
                    m_connection.throwEngine(rc);
            }
            fillKeys(changed);
            const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> record(
                m_connection.prepareOnce(
                    "INSERT INTO VelmoraSettings (Name, Value) VALUES (?1, ?2) "
                    "ON CONFLICT (Name) DO UPDATE SET Value = excluded.Value"),
                sqlite3_finalize);
            const std::string folding = CaseFold::version();
            sqlite3_bind_text(record.get(), 1, FoldingSetting, -1, SQLITE_STATIC);
            sqlite3_bind_text(record.get(), 2, folding.data(), int(folding.size()), SQLITE_STATIC);
            m_connection.stepDone(record.get());
        });
    } catch (const VelmoraError& error) {
        // Held by another program: lookups read the whole table until the next command that
        // finds it free. Anything else is the opening's failure.
        if (!isBusy(error))
            throw;
        return;
    }
    m_foldingDiffers = false;
    // The in-memory names were folded by this program already; its keys are now the same.
}

void SqliteCatalogue::fillMissingKeys()
{
    if (!m_hasKeyColumns) {
        m_keysIncomplete = true;
        return;
    }
    refoldKeysIfFoldingChanged();
    // Rows added by other programs carry no keys. Both key indexes hold NULLs, so finding
    // them is two index probes when there are none.
    sqlite3_stmt* find = m_statements.get(SlotMissingKeys);
    std::vector<KeylessRow> rows;
    int rc;
    while ((rc = sqlite3_step(find)) == SQLITE_ROW) {
        rows.push_back({sqlite3_column_int64(find, 0), columnText(find, 1), columnText(find, 2)});
        if (m_connection.access() == Access::ReadOnly)
            break; // only whether there are any matters: they cannot be filled in
    }
    const VelmoraError failure = m_connection.engineError(rc);
    sqlite3_reset(find);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw failure;
    // Keys of another folding, or an index still to be rebuilt, cannot answer a lookup either.
    const bool keysUntrusted = m_foldingDiffers || !m_indexesToRebuild.empty();
    m_keysIncomplete = !rows.empty() || keysUntrusted;
    if (rows.empty() || m_connection.access() == Access::ReadOnly)
        return;

    // Until the keys are in, every lookup reads the whole table; so they are filled in as
    // soon as the catalogue can be written. Another program holding it meanwhile makes this
    // command slower, never wrong.
    try {
        fillKeys(rows);
    } catch (const VelmoraError& error) {
        if (!isBusy(error))
            throw;
        return;
    }
    m_keysIncomplete = keysUntrusted;
}

void SqliteCatalogue::fillKeys(const std::vector<KeylessRow>& rows)
{
    inTransaction([&] {
        sqlite3_stmt* set = m_statements.get(SlotSetKeys);
        for (const KeylessRow& row : rows) {
            const std::string nameKey = CaseFold::foldUtf8(row.name);
            const std::string diskKey = CaseFold::foldUtf8(row.disk);
            sqlite3_bind_text(set, 1, nameKey.data(), int(nameKey.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(set, 2, diskKey.data(), int(diskKey.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(set, 3, row.id);
            m_connection.stepDone(set);
        }
    });
}
