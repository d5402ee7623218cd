
#include "CatalogueSchema.h"

#include "SqliteConnection.h"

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

namespace {

// Settings of the catalogue that are ours, one row each: the lookup keys' folding and the
// catalogue's recording choices (CatalogueSettings).
constexpr const char* SettingsTable =
    "CREATE TABLE IF NOT EXISTS VelmoraSettings (Name TEXT PRIMARY KEY NOT NULL, Value TEXT)";
constexpr const char* FoldingSetting = "KeyFolding";
// What is known of each disk besides its records (DiskFacts), by its name byte for byte.
constexpr const char* DisksTable =
    "CREATE TABLE IF NOT EXISTS VelmoraDisks (Disk TEXT PRIMARY KEY NOT NULL, "
    "FirstRecorded INTEGER, LastRecorded INTEGER, Capacity INTEGER, FreeBytes INTEGER, "
    "Label TEXT, FileSystem TEXT, Uuid TEXT)";

} // namespace

void CatalogueSchema::ensure()
{
    // The table may have been made by another program with only the four text fields; the
    // lookup keys and their indexes are ours and are added where missing.
    m_connection.exec("CREATE TABLE IF NOT EXISTS Archive ("
                      "Name TEXT NOT NULL DEFAULT '', Disk TEXT NOT NULL DEFAULT '', "
                      "Information TEXT NOT NULL DEFAULT '', Path TEXT NOT NULL DEFAULT '', "
                      "NameKey TEXT, DiskKey TEXT, Size INTEGER, Modified INTEGER)");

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
    // A file's facts: unknown (NULL) in every row that another program or an older version
    // added, and in rows of a table made before they were kept.
    if (!has("size"))
        m_connection.exec("ALTER TABLE Archive ADD COLUMN Size INTEGER");
    if (!has("modified"))
        m_connection.exec("ALTER TABLE Archive ADD COLUMN Modified INTEGER");

    m_connection.exec("CREATE INDEX IF NOT EXISTS ArchiveNameKey ON Archive(NameKey)");
    m_connection.exec("CREATE INDEX IF NOT EXISTS ArchiveDiskKey ON Archive(DiskKey)");
    // A name or disk changed by another program makes its keys stale: clear them, and the next
    // Refresh fills them in again.
    m_connection.exec(
        "CREATE TRIGGER IF NOT EXISTS ArchiveKeysStale AFTER UPDATE OF Name, Disk ON Archive "
        "BEGIN UPDATE Archive SET NameKey = NULL, DiskKey = NULL WHERE rowid = NEW.rowid; END");
    // A disk's records by place: the rule that refuses a file already recorded at its path, the
    // update of a recorded disk, and a disk's folders. It holds the facts too, so that a
    // folder's files and a disk's sizes are read from the index alone.
    m_connection.exec("CREATE INDEX IF NOT EXISTS ArchivePlace ON Archive(Disk, Path, Name, "
                      "Size, Modified)");
    // The facts belong to the file at that place: a record that another program renames or
    // moves in place no longer has them. (Our own moves write the facts again just after.)
    m_connection.exec("CREATE TRIGGER IF NOT EXISTS ArchiveFactsStale AFTER UPDATE OF Name, "
                      "Disk, Path ON Archive BEGIN UPDATE Archive SET Size = NULL, Modified = "
                      "NULL WHERE rowid = NEW.rowid; END");
    m_connection.exec(SettingsTable);
    m_connection.exec(DisksTable);
    // Written only when it changes, so that opening a catalogue leaves its file as it was.
    if (readUserVersion(m_connection.db()) != Version)
        m_connection.exec(("PRAGMA user_version=" + std::to_string(Version)).c_str());
}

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

void CatalogueSchema::refoldKeysIfFoldingChanged()
{
    // The keys are derived from Name and Disk by the folding of the Unicode tables that the
    // program was built with; another version of those tables folds some characters otherwise,
    // and a lookup folded by this program would then miss the rows keyed by the other. So the
    // catalogue records which folding made its keys, and they are made again when it is not
    // this program's. Asked whenever other programs have written: one of them may refold.
    m_foldingDiffers = recordedKeyFolding(m_connection.db()) != CaseFold::version();
    if (!m_foldingDiffers || m_connection.access() == CatalogueStore::Access::ReadOnly)
        return;
    try {
        m_transactions.inTransaction([&] {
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
        if (!CatalogueStore::isBusy(error))
            throw;
        return;
    }
    m_foldingDiffers = false;
    // The in-memory names were folded by this program already; its keys are now the same.
}

void CatalogueSchema::fillMissingKeys()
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
        if (m_connection.access() == CatalogueStore::Access::ReadOnly)
            break; // only whether there are any matters: they cannot be filled in
    }
    const VelmoraError failure = m_connection.engineError(rc);
    sqlite3_reset(find);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw failure;
    // Keys of another folding, or an index still to be rebuilt, cannot answer a lookup either.
    const bool keysUntrusted = m_foldingDiffers || !m_indexesToRebuild.empty();
    m_keysIncomplete = !rows.empty() || keysUntrusted;
    if (rows.empty() || m_connection.access() == CatalogueStore::Access::ReadOnly)
        return;

    // Until the keys are in, every lookup reads the whole table; so they are filled in as
    // soon as the catalogue can be written. Another program holding it meanwhile makes this
    // command slower, never wrong.
    try {
        fillKeys(rows);
    } catch (const VelmoraError& error) {
        if (!CatalogueStore::isBusy(error))
            throw;
        return;
    }
    m_keysIncomplete = keysUntrusted;
}

void CatalogueSchema::fillKeys(const std::vector<KeylessRow>& rows)
{
    m_transactions.inTransaction([&] {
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

bool CatalogueSchema::rebuildDisagreeingIndexes()
{
    // Only where nothing of the connection has a statement or a transaction open (the caller
    // ends what of the store's may be ended first): a transaction would take the rebuild with
    // it on a rollback.
    if (m_indexesToRebuild.empty() || !m_connection.idle())
        return false;
    // A transaction of its own, not through inTransaction: that would first write the
    // recording's group, whose lookups the damaged index answered.
    const std::vector<std::string> indexes = std::move(m_indexesToRebuild);
    m_indexesToRebuild.clear();
    try {
        m_connection.exec("BEGIN IMMEDIATE");
        for (const std::string& index : indexes)
            m_connection.exec(("REINDEX " + quotedName(index)).c_str());
        m_connection.exec("COMMIT");
    } catch (const VelmoraError&) {
        // Another program holding the catalogue, a full disk: the next write tries again, and
        // the lookups go on reading the table meanwhile. What failed is that write's to report.
        if (sqlite3_get_autocommit(m_connection.db()) == 0)
            sqlite3_exec(m_connection.db(), "ROLLBACK", nullptr, nullptr, nullptr);
        m_indexesToRebuild = indexes;
        return false;
    }
    std::string names;
    for (const std::string& index : indexes)
        names += (names.empty() ? "" : ", ") + index;
    m_repairReport = "The catalogue " + m_connection.path() + " had a damaged index (" + names +
                     "): it did not list every record, so searches and recordings could miss " +
                     "records. The index has been rebuilt from the records; none was lost.";
    return true;
}

std::string CatalogueSchema::takeRepairReport()
{
    return std::exchange(m_repairReport, std::string());
}

void CatalogueSchema::vet()
{
    auto refuse = [this](const std::string& why) {
        throw VelmoraError(VelmoraError::NotACatalogue,
                           "The catalogue file " + m_connection.path() + " cannot be used: " + why);
    };
    const int userVersion = readUserVersion(m_connection.db());
    if (userVersion > Version)
        refuse("it was written by a newer version of Velmora (catalogue version " +
               std::to_string(userVersion) + "; this version reads catalogue versions up to " +
               std::to_string(Version) + ").");

    // Archive must be an ordinary table with rowids: store order, the record identities and the
    // key columns all rest on them. A view, a virtual table or a WITHOUT ROWID table is refused.
    sqlite3_stmt* stmt = nullptr;
    std::string type;
    bool withoutRowid = false;
    bool found = false;
    if (sqlite3_prepare_v2(m_connection.db(), "PRAGMA main.table_list", -1, &stmt, nullptr) ==
        SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            if (sqlite3_stricmp(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)),
                                "Archive") != 0)
                continue;
            found = true;
            type = columnText(stmt, 2);
            withoutRowid = sqlite3_column_int(stmt, 4) != 0;
        }
    }
    sqlite3_finalize(stmt);
    if (found && type != "table")
        refuse("its Archive is a " + type + ", not a table.");
    if (found && withoutRowid)
        refuse("its table Archive is a WITHOUT ROWID table, which Velmora cannot use.");
    if (m_connection.access() == CatalogueStore::Access::ReadOnly) {
        if (!found)
            refuse("it holds no table Archive.");
        // A catalogue made by another program may lack our key columns; it is read all the same,
        // by reading the whole table for every lookup.
        bool hasName = false, hasDisk = false, hasSize = false, hasModified = false;
        stmt = nullptr;
        if (sqlite3_prepare_v2(m_connection.db(), "PRAGMA table_info(Archive)", -1, &stmt,
                               nullptr) == SQLITE_OK)
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                const std::string column = columnText(stmt, 1);
                hasName = hasName || sqlite3_stricmp(column.c_str(), "NameKey") == 0;
                hasDisk = hasDisk || sqlite3_stricmp(column.c_str(), "DiskKey") == 0;
                hasSize = hasSize || sqlite3_stricmp(column.c_str(), "Size") == 0;
                hasModified = hasModified || sqlite3_stricmp(column.c_str(), "Modified") == 0;
            }
        sqlite3_finalize(stmt);
        m_hasKeyColumns = hasName && hasDisk;
        m_hasFactColumns = hasSize && hasModified;
        m_statements.setFactColumns(m_hasFactColumns);
    }
}

bool CatalogueSchema::complete()
{
    // What ensure makes: the table with its eight columns, its three indexes and two triggers,
    // our two tables and this version's number. Read only; a read that fails throws.
    if (readUserVersion(m_connection.db()) != Version)
        return false;
    bool table = false, nameIndex = false, diskIndex = false, trigger = false;
    bool placeIndex = false, factsTrigger = false, settings = false, disks = false;
    sqlite3_stmt* stmt = m_connection.prepareOnce("SELECT type, name FROM main.sqlite_schema");
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const std::string type = columnText(stmt, 0);
        const std::string name = columnText(stmt, 1);
        const auto is = [&](const char* t, const char* n) {
            return type == t && sqlite3_stricmp(name.c_str(), n) == 0;
        };
        table = table || is("table", "Archive");
        nameIndex = nameIndex || is("index", "ArchiveNameKey");
        diskIndex = diskIndex || is("index", "ArchiveDiskKey");
        trigger = trigger || is("trigger", "ArchiveKeysStale");
        placeIndex = placeIndex || is("index", "ArchivePlace");
        factsTrigger = factsTrigger || is("trigger", "ArchiveFactsStale");
        settings = settings || is("table", "VelmoraSettings");
        disks = disks || is("table", "VelmoraDisks");
    }
    const VelmoraError failure = m_connection.engineError(rc);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        throw failure;
    if (!(table && nameIndex && diskIndex && trigger && placeIndex && factsTrigger && settings &&
          disks))
        return false;

    int columns = 0;
    stmt = m_connection.prepareOnce("PRAGMA table_info(Archive)");
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const std::string column = columnText(stmt, 1);
        for (const char* wanted :
             {"Name", "Disk", "Information", "Path", "NameKey", "DiskKey", "Size", "Modified"})
            if (sqlite3_stricmp(column.c_str(), wanted) == 0)
                ++columns;
    }
    const VelmoraError columnFailure = m_connection.engineError(rc);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        throw columnFailure;
    return columns == 8;
}

bool CatalogueSchema::keylessRowExists()
{
    if (!m_hasKeyColumns)
        return true;
    sqlite3_stmt* stmt = m_statements.get(SlotMissingKeys);
    StatementReset reset(stmt);
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        m_connection.throwEngine(rc);
    return rc == SQLITE_ROW;
}

void CatalogueSchema::noteKeylessRows()
{
    if (!m_keysIncomplete)
        m_keysIncomplete = keylessRowExists();
}
