// The catalogue's schema: the table Archive, our lookup keys with their indexes and trigger, and
// the filling in of keys that rows added by other programs lack.

#include "CatalogueStore.h"

#include "CaseFold.h"
#include "CatalogueStatements.h"
#include "StoreInternals.h"
#include "VelmoraError.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

void CatalogueStore::ensureSchema()
{
    // The table may have been made by another program with only the four text fields; the
    // lookup keys and their indexes are ours and are added where missing.
    exec("CREATE TABLE IF NOT EXISTS Archive ("
         "Name TEXT NOT NULL DEFAULT '', Disk TEXT NOT NULL DEFAULT '', "
         "Information TEXT NOT NULL DEFAULT '', Path TEXT NOT NULL DEFAULT '', "
         "NameKey TEXT, DiskKey TEXT)");

    std::vector<std::string> columns;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(m_db, "PRAGMA table_info(Archive)", -1, &stmt, nullptr);
    if (rc != SQLITE_OK)
        throwEngine(rc);
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        std::string name = columnText(stmt, 1);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        columns.push_back(name);
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        throwEngine(rc);
    auto has = [&](const char* name) {
        return std::find(columns.begin(), columns.end(), name) != columns.end();
    };
    for (const char* field : {"Name", "Disk", "Information", "Path"}) {
        std::string lower = field;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (!has(lower.c_str()))
            exec(("ALTER TABLE Archive ADD COLUMN " + std::string(field) +
                  " TEXT NOT NULL DEFAULT ''")
                     .c_str());
    }
    if (!has("namekey"))
        exec("ALTER TABLE Archive ADD COLUMN NameKey TEXT");
    if (!has("diskkey"))
        exec("ALTER TABLE Archive ADD COLUMN DiskKey TEXT");

    exec("CREATE INDEX IF NOT EXISTS ArchiveNameKey ON Archive(NameKey)");
    exec("CREATE INDEX IF NOT EXISTS ArchiveDiskKey ON Archive(DiskKey)");
    // A name or disk changed by another program makes its keys stale: clear them, and the next
    // Refresh fills them in again.
    exec("CREATE TRIGGER IF NOT EXISTS ArchiveKeysStale AFTER UPDATE OF Name, Disk ON Archive "
         "BEGIN UPDATE Archive SET NameKey = NULL, DiskKey = NULL WHERE rowid = NEW.rowid; END");
    // Written only when it changes, so that opening a catalogue leaves its file as it was.
    if (readUserVersion(m_db) != SchemaVersion)
        exec(("PRAGMA user_version=" + std::to_string(SchemaVersion)).c_str());
}

void CatalogueStore::fillMissingKeys()
{
    if (!m_hasKeyColumns) {
        m_keysIncomplete = true;
        return;
    }
    // Rows added by other programs carry no keys. Both key indexes hold NULLs, so finding
    // them is two index probes when there are none.
    sqlite3_stmt* find = prepared(SlotMissingKeys);
    std::vector<KeylessRow> rows;
    int rc;
    while ((rc = sqlite3_step(find)) == SQLITE_ROW) {
        rows.push_back({sqlite3_column_int64(find, 0), columnText(find, 1), columnText(find, 2)});
        if (m_access == Access::ReadOnly)
            break; // only whether there are any matters: they cannot be filled in
    }
    const VelmoraError failure = engineError(rc);
    sqlite3_reset(find);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw failure;
    m_keysIncomplete = !rows.empty();
    if (rows.empty() || m_access == Access::ReadOnly)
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
    m_keysIncomplete = false;
}

void CatalogueStore::fillKeys(const std::vector<KeylessRow>& rows)
{
    inTransaction([&] {
        sqlite3_stmt* set = prepared(SlotSetKeys);
        for (const KeylessRow& row : rows) {
            const std::string nameKey = CaseFold::foldUtf8(row.name);
            const std::string diskKey = CaseFold::foldUtf8(row.disk);
            sqlite3_bind_text(set, 1, nameKey.data(), int(nameKey.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(set, 2, diskKey.data(), int(diskKey.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(set, 3, row.id);
            stepDone(set);
        }
    });
}
