#include "CatalogueStore.h"

#include "CaseFold.h"
#include "PatternMatcher.h"
#include "VelmoraError.h"

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

namespace {

// How long a write waits for another program's lock before it reports the catalogue in use.
constexpr std::chrono::milliseconds BusyTimeout{5000};

// Prepared statements, kept for the life of the store and reset after each use.
enum Slot
{
    SlotFindExactName,
    SlotFindExactDisk,
    SlotStreamAfter,
    SlotPrefixName,
    SlotPrefixDisk,
    SlotById,
    SlotDelete,
    SlotInsert,
    SlotMissingKeys,
    SlotSetKeys,
    SlotCount,
    SlotScanAll,
    SlotScanMatchName,
    SlotScanMatchDisk,
    SlotScanMatchInformation,
    SlotScanExactName,
    SlotScanExactDisk,
    SlotScanPrefixDisk,
    SlotDataVersion,
    SlotHasNameKey,
    SlotHasNameMatch,
    SlotTotal
};

// Columns of every row-returning statement: rowid, Name, Disk, Information, Path. A macro so
// that each statement's text is one literal, not rebuilt on every call that reuses it.
#define VELMORA_ROW_COLUMNS "SELECT rowid, Name, Disk, Information, Path FROM Archive "

std::string columnText(sqlite3_stmt* stmt, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    if (text == nullptr)
        return {};
    return std::string(text, std::size_t(sqlite3_column_bytes(stmt, column)));
}

std::string_view columnView(sqlite3_stmt* stmt, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    if (text == nullptr)
        return {};
    return std::string_view(text, std::size_t(sqlite3_column_bytes(stmt, column)));
}

int columnOf(LookupField field)
{
    switch (field) {
    case LookupField::Name: return 1;
    case LookupField::Disk: return 2;
    case LookupField::Information: return 3;
    }
    return 1;
}

// Compares two texts without regard to case, without building folded copies.
bool equalFolded(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (CaseFold::foldCodePoint(CaseFold::decodeUtf8(a, i)) !=
            CaseFold::foldCodePoint(CaseFold::decodeUtf8(b, j)))
            return false;
    }
    return i == a.size() && j == b.size();
}

// An upper bound for every text that starts with prefix: the prefix followed by a byte that
// no UTF-8 text holds. SQLite compares text as bytes, so [prefix, bound) is exactly the range.
std::string prefixBound(const std::string& prefix) { return prefix + "\xF5"; }

bool fileExists(const std::string& path, off_t* size, mode_t* mode)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    *size = st.st_size;
    *mode = st.st_mode;
    return true;
}

// Resets a statement on every way out of a scan, an exception from a receiver included, so
// that no read transaction stays open behind it.
class StatementReset
{
public:
    explicit StatementReset(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    ~StatementReset() { sqlite3_reset(m_stmt); }
    StatementReset(const StatementReset&) = delete;
    StatementReset& operator=(const StatementReset&) = delete;

private:
    sqlite3_stmt* m_stmt;
};

} // namespace

// What a lookup compares a field with.
struct FieldTest
{
    explicit FieldTest(const LookupCriterion& c)
    {
        if (c.match == MatchKind::Pattern) {
            matcher.emplace(c.value);
            if (matcher->isLiteral()) {
                literal = matcher->literalText();
                matcher.reset();
            }
        } else {
            literal = c.value;
        }
    }
    bool matches(std::string_view text) const
    {
        if (matcher)
            return matcher->matches(text);
        return equalFolded(text, literal);
    }
    bool everything() const { return matcher && matcher->matchesEverything(); }

    std::optional<PatternMatcher> matcher;
    std::string literal; // for an exact test (or a pattern without wildcards)
};

namespace {

// The type tag under which a scan hands its FieldTest to velmora_matches.
constexpr const char* FieldTestPointerType = "velmora-field-test";

// velmora_matches(test, text): whether text passes the FieldTest bound as a pointer. Only a
// statement of the store can bind one; from anywhere else the pointer reads as null and
// nothing matches.
void matchesFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    const auto* test = static_cast<const FieldTest*>(sqlite3_value_pointer(argv[0], FieldTestPointerType));
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    if (test == nullptr || text == nullptr) {
        sqlite3_result_int(context, 0);
        return;
    }
    const std::string_view view(text, std::size_t(sqlite3_value_bytes(argv[1])));
    sqlite3_result_int(context, test->matches(view) ? 1 : 0);
}

} // namespace

// A lookup in progress, so that FindNext with the same criterion goes on where the last
// lookup stopped instead of starting a new search.
struct CatalogueStore::Scan
{
    enum class Kind { Stream, IdList, Exact };
    LookupCriterion criterion;
    FieldTest test;
    Kind kind;
    std::int64_t lastRowId = 0;
    std::vector<std::int64_t> ids; // IdList: the matching rowids in store order
    std::size_t nextIndex = 0;
    std::string literal; // Exact: the folded key probed
    bool streamActive = false;

    Scan(const LookupCriterion& c, Kind k) : criterion(c), test(c), kind(k) {}
};

CatalogueStore::CatalogueStore(std::string filePath, Access access)
    : m_path(std::move(filePath)), m_access(access)
{
    m_statements.assign(SlotTotal, nullptr);
    try {
        openChecked();
        if (m_access == Access::ReadWrite)
            ensureSchema();
        m_seenVersion = dataVersion();
        fillMissingKeys();
    } catch (...) {
        for (auto* s : m_statements)
            sqlite3_finalize(s);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

CatalogueStore::~CatalogueStore()
{
    m_scan.reset();
    try {
        commitPending();
    } catch (...) {
        // Nothing can be reported from here; an uncommitted group is rolled back by SQLite.
    }
    for (auto* s : m_statements)
        sqlite3_finalize(s);
    sqlite3_close(m_db);
}

void CatalogueStore::openChecked()
{
    off_t size = 0;
    mode_t mode = 0;
    const bool exists = fileExists(m_path, &size, &mode);
    auto refuse = [this](const std::string& why) {
        throw VelmoraError(VelmoraError::NotACatalogue,
                           "The catalogue file " + m_path + " cannot be used: " + why);
    };
    // Only an ordinary file is opened at all: reading a named pipe would wait for a writer.
    if (!exists && m_access == Access::ReadOnly)
        throw VelmoraError(VelmoraError::FileNotFound,
                           "The catalogue file " + m_path + " does not exist.");
    if (exists && S_ISDIR(mode))
        refuse("it is a directory, not a file.");
    if (exists && !S_ISREG(mode))
        refuse("it is not an ordinary file.");

    // Look at the first bytes before SQLite does: a file that is not an SQLite database must
    // be left exactly as it is, and SQLite would otherwise be free to write to it.
    if (exists && size > 0) {
        std::ifstream in(m_path, std::ios::binary);
        if (!in.is_open())
            refuse(std::string("it cannot be read (") + std::strerror(errno) + ").");
        char header[16] = {};
        if (!in.read(header, sizeof header))
            refuse("it is too short to be a catalogue.");
        if (std::memcmp(header, "SQLite format 3\0", 16) != 0)
            refuse("it is not a Velmora catalogue (not an SQLite database).");
    }

    if (m_access == Access::ReadWrite) {
        // The catalogue is created in its directory, and kept shared there with its -wal and
        // -shm files beside it: without the right to write to the directory SQLite can do
        // neither, and says only that it cannot open the file, or that it was asked to write a
        // read-only one.
        const std::string parent = std::filesystem::path(m_path).parent_path().string();
        const std::string directory = parent.empty() ? std::string(1, '.') : parent;
        if (::access(directory.c_str(), W_OK | X_OK) != 0)
            refuse("the directory " + directory + " is read-only (" + std::strerror(errno) +
                   "); the catalogue and its journal must be written there.");
        // Journal files left behind by another user, which this user may not write: SQLite
        // would open the catalogue read-only and then say only "attempt to write a readonly
        // database" at the first write.
        for (const char* suffix : {"-wal", "-shm"}) {
            const std::string journal = m_path + suffix;
            if (::access(journal.c_str(), F_OK) == 0 && ::access(journal.c_str(), W_OK) != 0)
                refuse("its journal file " + journal + " may not be written by you (" +
                       std::strerror(errno) +
                       "). It was left by another user: ask them to open and close the "
                       "catalogue once, which removes it.");
        }
    }

    // The store is used from the user-interface thread only, so the connection takes no mutex:
    // a scan of a million rows makes several API calls per row, and each would lock one.
    const int flags = m_access == Access::ReadOnly
                          ? SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX
                          : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(m_path.c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK)
        refuse(std::string(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc)) + ".");
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, int(BusyTimeout.count()));

    if (m_access == Access::ReadWrite && sqlite3_db_readonly(m_db, "main") == 1)
        refuse("it is read-only (no permission to write to it).");

    if (exists && size > 0) {
        // A real statement and a quick integrity check: opening alone always succeeds.
        sqlite3_stmt* stmt = nullptr;
        rc = sqlite3_prepare_v2(m_db, "PRAGMA quick_check(1)", -1, &stmt, nullptr);
        std::string verdict;
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(stmt);
            if (rc == SQLITE_ROW)
                verdict = columnText(stmt, 0);
        }
        std::string engineMessage = sqlite3_errmsg(m_db);
        sqlite3_finalize(stmt);
        if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
            throwEngine(rc);
        if (rc != SQLITE_ROW)
            refuse("it is damaged or not a catalogue (" + engineMessage + ").");
        if (verdict != "ok")
            refuse("it is damaged (" + verdict + ").");
    }

    // Nothing below may change the file until it is known to be a catalogue that this version
    // can use: a refused file stays byte for byte as it was.
    vetSchema();

    rc = sqlite3_create_function_v2(m_db, "velmora_matches", 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr,
                                    matchesFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throwEngine(rc);
    if (m_access == Access::ReadOnly) {
        exec("PRAGMA temp_store=MEMORY");
        exec("PRAGMA cache_size=-32768");
        return;
    }

    // Turning a file into the shared (WAL) form needs it to itself, and SQLite gives up on that
    // at once rather than through the busy timeout: wait as long as for any other write.
    const auto waitUntil = std::chrono::steady_clock::now() + BusyTimeout;
    for (;;) {
        rc = sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if ((rc & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= waitUntil)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (rc != SQLITE_OK)
        throwEngine(rc);
    exec("PRAGMA synchronous=NORMAL");
    exec("PRAGMA temp_store=MEMORY");
    exec("PRAGMA cache_size=-32768");
    // A commit that takes the journal past this many pages also copies it back into the
    // catalogue (a checkpoint, with two file syncs). A quarter-second group of the recording
    // touches most pages of the name index of a large catalogue, so with SQLite's default of
    // 1000 pages every group is followed by a checkpoint that rewrites that index, and grouped
    // adds cost about twice what one transaction costs. At 32768 pages (128 MB of journal at
    // most) one checkpoint serves several groups.
    exec("PRAGMA wal_autocheckpoint=32768");
}

void CatalogueStore::vetSchema()
{
    auto refuse = [this](const std::string& why) {
        throw VelmoraError(VelmoraError::NotACatalogue,
                           "The catalogue file " + m_path + " cannot be used: " + why);
    };
    sqlite3_stmt* stmt = nullptr;
    int userVersion = 0;
    if (sqlite3_prepare_v2(m_db, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        userVersion = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    if (userVersion > SchemaVersion)
        refuse("it was written by a newer version of Velmora (catalogue version " +
               std::to_string(userVersion) + "; this version reads catalogue versions up to " +
               std::to_string(SchemaVersion) + ").");

    // Archive must be an ordinary table with rowids: store order, the record identities and the
    // key columns all rest on them. A view, a virtual table or a WITHOUT ROWID table is refused.
    stmt = nullptr;
    std::string type;
    bool withoutRowid = false;
    bool found = false;
    if (sqlite3_prepare_v2(m_db, "PRAGMA main.table_list", -1, &stmt, nullptr) == SQLITE_OK) {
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
    if (m_access == Access::ReadOnly) {
        if (!found)
            refuse("it holds no table Archive.");
        // A catalogue made by another program may lack our key columns; it is read all the same,
        // by reading the whole table for every lookup.
        bool hasName = false, hasDisk = false;
        stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, "PRAGMA table_info(Archive)", -1, &stmt, nullptr) == SQLITE_OK)
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                const std::string column = columnText(stmt, 1);
                hasName = hasName || sqlite3_stricmp(column.c_str(), "NameKey") == 0;
                hasDisk = hasDisk || sqlite3_stricmp(column.c_str(), "DiskKey") == 0;
            }
        sqlite3_finalize(stmt);
        m_hasKeyColumns = hasName && hasDisk;
    }
}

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
                  " TEXT NOT NULL DEFAULT ''").c_str());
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
    sqlite3_stmt* version = nullptr;
    int userVersion = 0;
    if (sqlite3_prepare_v2(m_db, "PRAGMA user_version", -1, &version, nullptr) == SQLITE_OK &&
        sqlite3_step(version) == SQLITE_ROW)
        userVersion = sqlite3_column_int(version, 0);
    sqlite3_finalize(version);
    if (userVersion != SchemaVersion)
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
    sqlite3_stmt* find = prepared(SlotMissingKeys,
                                  "SELECT rowid, Name, Disk FROM Archive "
                                  "WHERE NameKey IS NULL OR DiskKey IS NULL");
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
        sqlite3_stmt* set = prepared(SlotSetKeys,
                                     "UPDATE Archive SET NameKey = ?1, DiskKey = ?2 WHERE rowid = ?3");
        for (const KeylessRow& row : rows) {
            const std::string nameKey = CaseFold::foldUtf8(row.name);
            const std::string diskKey = CaseFold::foldUtf8(row.disk);
            sqlite3_bind_text(set, 1, nameKey.data(), int(nameKey.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(set, 2, diskKey.data(), int(diskKey.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(set, 3, row.id);
            const int step = sqlite3_step(set);
            if (step != SQLITE_DONE) {
                const VelmoraError failure = engineError(step);
                sqlite3_reset(set);
                throw failure;
            }
            sqlite3_reset(set);
        }
    });
}

int CatalogueStore::dataVersion()
{
    sqlite3_stmt* stmt = prepared(SlotDataVersion, "PRAGMA data_version");
    const int rc = sqlite3_step(stmt);
    const int version = rc == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
    sqlite3_reset(stmt);
    if (rc != SQLITE_ROW)
        throwEngine(rc);
    return version;
}

void CatalogueStore::seeOtherWrites()
{
    // Inside a transaction or the recording's snapshot the catalogue is seen as it stood when
    // that began, by design.
    if (m_transactionDepth > 0 || m_readOpen)
        return;
    const int version = dataVersion();
    if (version == m_seenVersion && !m_keysIncomplete)
        return;
    fillMissingKeys();
    m_seenVersion = version;
}

sqlite3_stmt* CatalogueStore::prepared(int slot, const char* sql)
{
    sqlite3_stmt*& stmt = m_statements[std::size_t(slot)];
    if (stmt == nullptr) {
        const int rc = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        if (rc != SQLITE_OK)
            throwEngine(rc);
    }
    return stmt;
}

void CatalogueStore::exec(const char* sql)
{
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &error);
    sqlite3_free(error);
    if (rc != SQLITE_OK)
        throwEngine(rc);
}

namespace {
int primaryEngineCode(const VelmoraError& error) noexcept
{
    return error.isEngineError() ? (error.number() - VelmoraError::EngineBase) & 0xff : -1;
}
} // namespace

bool CatalogueStore::isDiskFull(const VelmoraError& error) noexcept
{
    return primaryEngineCode(error) == SQLITE_FULL;
}

bool CatalogueStore::endsRecording(const VelmoraError& error) noexcept
{
    const int primary = primaryEngineCode(error);
    return primary == SQLITE_FULL || primary == SQLITE_IOERR || primary == SQLITE_READONLY;
}

bool CatalogueStore::isBusy(const VelmoraError& error) noexcept
{
    const int primary = primaryEngineCode(error);
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

void CatalogueStore::throwEngine(int rc) const
{
    throw engineError(rc);
}

VelmoraError CatalogueStore::engineError(int rc) const
{
    // Read at once, from the call that failed: a later call (a rollback, a reset) replaces
    // SQLite's message with its own.
    const int primary = rc & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return VelmoraError(VelmoraError::EngineBase + rc,
                            "The catalogue " + m_path +
                                " is in use by another program. Try again when it has finished.");
    if (primary == SQLITE_FULL)
        return VelmoraError(VelmoraError::EngineBase + rc,
                            "The disk that holds the catalogue " + m_path + " is full.");
    std::string message = sqlite3_errstr(rc);
    if (m_db != nullptr && sqlite3_extended_errcode(m_db) == rc)
        message = sqlite3_errmsg(m_db);
    if (primary == SQLITE_IOERR) {
        const int system = m_db ? sqlite3_system_errno(m_db) : 0;
        return VelmoraError(
            VelmoraError::EngineBase + rc,
            "The catalogue " + m_path + " could not be read or written: " + message +
                (system != 0 ? " (" + std::string(std::strerror(system)) + ")" : std::string()) +
                ".");
    }
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
        message = "The catalogue " + m_path + " is damaged: " + message;
    return VelmoraError(VelmoraError::EngineBase + rc, message);
}

void CatalogueStore::clearCurrent()
{
    m_currentRowId.reset();
    // Cleared, not replaced: the strings keep their buffers for the next record, so a scan
    // that visits a million records does not allocate for each one.
    m_current.Name.clear();
    m_current.Disk.clear();
    m_current.Information.clear();
    m_current.Path.clear();
}

void CatalogueStore::loadCurrentFromStatement(sqlite3_stmt* stmt)
{
    m_currentRowId = sqlite3_column_int64(stmt, 0);
    m_current.Name.assign(columnView(stmt, 1));
    m_current.Disk.assign(columnView(stmt, 2));
    m_current.Information.assign(columnView(stmt, 3));
    m_current.Path.assign(columnView(stmt, 4));
}

bool CatalogueStore::fetchById(std::int64_t rowid)
{
    sqlite3_stmt* stmt =
        prepared(SlotById, VELMORA_ROW_COLUMNS "WHERE rowid = ?1");
    sqlite3_bind_int64(stmt, 1, rowid);
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        loadCurrentFromStatement(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throwEngine(rc);
    return rc == SQLITE_ROW;
}

void CatalogueStore::endScan()
{
    if (m_scan && m_scan->streamActive)
        sqlite3_reset(m_statements[SlotStreamAfter]);
    m_scan.reset();
}

void CatalogueStore::beginCommandRead()
{
    endScan();
    commitPending();
    seeOtherWrites();
}

void CatalogueStore::FindFirst(const LookupCriterion& criterion)
{
    beginCommandRead();
    find(criterion, 0);
}

void CatalogueStore::FindNext(const LookupCriterion& criterion)
{
    const bool continues = m_scan && m_scan->criterion == criterion && m_currentRowId &&
                           *m_currentRowId == m_scan->lastRowId;
    if (!continues) {
        const std::int64_t after = m_currentRowId.value_or(0);
        beginCommandRead();
        find(criterion, after);
        return;
    }
    step();
}

void CatalogueStore::find(const LookupCriterion& criterion, std::int64_t afterRowId)
{
    clearCurrent();
    const bool indexed = criterion.field != LookupField::Information && !m_keysIncomplete;
    auto scan = std::make_unique<Scan>(criterion, Scan::Kind::Stream);
    scan->lastRowId = afterRowId;

    if (indexed && !scan->test.matcher) {
        // Exact, or a pattern without wildcards: a probe of the key index. Entries with equal
        // keys are in rowid order inside the index, so no sort is needed.
        scan->kind = Scan::Kind::Exact;
        scan->literal = CaseFold::foldUtf8(scan->test.literal);
    } else if (indexed && !scan->test.matcher->literalPrefix().empty()) {
        // A literal prefix: read only that range of the key index, then visit its matches in
        // store order.
        scan->kind = Scan::Kind::IdList;
        const std::string low = CaseFold::foldUtf8(scan->test.matcher->literalPrefix());
        const std::string high = prefixBound(low);
        const bool name = criterion.field == LookupField::Name;
        sqlite3_stmt* stmt = name
            ? prepared(SlotPrefixName, "SELECT rowid, Name FROM Archive "
                                       "WHERE NameKey >= ?1 AND NameKey < ?2") // ArchiveNameKey
            : prepared(SlotPrefixDisk, "SELECT rowid, Disk FROM Archive "
                                       "WHERE DiskKey >= ?1 AND DiskKey < ?2"); // ArchiveDiskKey
        sqlite3_bind_text(stmt, 1, low.data(), int(low.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, high.data(), int(high.size()), SQLITE_TRANSIENT);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const std::int64_t id = sqlite3_column_int64(stmt, 0);
            if (id > afterRowId && scan->test.matches(columnView(stmt, 1)))
                scan->ids.push_back(id);
        }
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE)
            throwEngine(rc);
        std::sort(scan->ids.begin(), scan->ids.end());
    }
    m_scan = std::move(scan);
    step();
}

void CatalogueStore::step()
{
    Scan& scan = *m_scan;
    clearCurrent();
    bool found = false;
    switch (scan.kind) {
    case Scan::Kind::Exact: {
        const bool name = scan.criterion.field == LookupField::Name;
        // ArchiveNameKey / ArchiveDiskKey: equal keys are visited in rowid order.
        sqlite3_stmt* stmt = name
            ? prepared(SlotFindExactName, VELMORA_ROW_COLUMNS
                                          "WHERE NameKey = ?1 AND rowid > ?2 ORDER BY rowid LIMIT 1")
            : prepared(SlotFindExactDisk, VELMORA_ROW_COLUMNS
                                          "WHERE DiskKey = ?1 AND rowid > ?2 ORDER BY rowid LIMIT 1");
        sqlite3_bind_text(stmt, 1, scan.literal.data(), int(scan.literal.size()), SQLITE_STATIC);
        sqlite3_bind_int64(stmt, 2, scan.lastRowId);
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            loadCurrentFromStatement(stmt);
            found = true;
        }
        sqlite3_reset(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throwEngine(rc);
        break;
    }
    case Scan::Kind::IdList:
        while (scan.nextIndex < scan.ids.size() && !found)
            found = fetchById(scan.ids[scan.nextIndex++]);
        break;
    case Scan::Kind::Stream: {
        // Rows stream in store order through one statement that stays open between FindNext
        // calls; only the matches are copied out.
        sqlite3_stmt* stmt = prepared(SlotStreamAfter,
                                      VELMORA_ROW_COLUMNS "WHERE rowid > ?1 ORDER BY rowid");
        if (!scan.streamActive) {
            sqlite3_reset(stmt);
            sqlite3_bind_int64(stmt, 1, scan.lastRowId);
            scan.streamActive = true;
        }
        const int column = columnOf(scan.criterion.field);
        const bool everything = scan.test.everything();
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (everything || scan.test.matches(columnView(stmt, column))) {
                loadCurrentFromStatement(stmt);
                found = true;
                break;
            }
        }
        if (!found) {
            sqlite3_reset(stmt);
            scan.streamActive = false;
            if (rc != SQLITE_DONE)
                throwEngine(rc);
        }
        break;
    }
    }
    m_noMatch = !found;
    if (found)
        scan.lastRowId = *m_currentRowId;
    else
        endScan();
}

std::int64_t CatalogueStore::scanNames(const LookupCriterion& criterion, const NameReceiver& receive)
{
    beginCommandRead();
    clearCurrent();
    m_noMatch = true;
    const FieldTest test(criterion);
    const bool indexed = criterion.field != LookupField::Information && !m_keysIncomplete;
    const bool name = criterion.field == LookupField::Name;
    std::int64_t visited = 0;
    // Hands every row of a statement that yields (rowid, Name) in store order to the receiver.
    const auto deliverAll = [&](sqlite3_stmt* stmt) {
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            receive(sqlite3_column_int64(stmt, 0), columnView(stmt, 1));
            ++visited;
        }
        if (rc != SQLITE_DONE)
            throwEngine(rc);
        return visited;
    };

    if (indexed && !test.matcher) {
        // Exact, or a pattern without wildcards: one probe of the key index, whose equal keys
        // come in rowid order (ArchiveNameKey / ArchiveDiskKey), so no sort is needed.
        const std::string key = CaseFold::foldUtf8(test.literal);
        sqlite3_stmt* stmt = name
            ? prepared(SlotScanExactName, "SELECT rowid, Name FROM Archive WHERE NameKey = ?1 ORDER BY rowid")
            : prepared(SlotScanExactDisk, "SELECT rowid, Name FROM Archive WHERE DiskKey = ?1 ORDER BY rowid");
        StatementReset reset(stmt);
        sqlite3_bind_text(stmt, 1, key.data(), int(key.size()), SQLITE_STATIC);
        return deliverAll(stmt);
    }

    if (indexed && !test.matcher->literalPrefix().empty()) {
        // A literal prefix: only that range of the key index is read. The index gives the
        // range in key order, so the matches are put back into store order before they go out;
        // only the matches are held meanwhile.
        const std::string low = CaseFold::foldUtf8(test.matcher->literalPrefix());
        const std::string high = prefixBound(low);
        sqlite3_stmt* stmt = name
            ? prepared(SlotPrefixName, "SELECT rowid, Name FROM Archive "
                                       "WHERE NameKey >= ?1 AND NameKey < ?2") // ArchiveNameKey
            : prepared(SlotScanPrefixDisk, "SELECT rowid, Disk, Name FROM Archive "
                                           "WHERE DiskKey >= ?1 AND DiskKey < ?2"); // ArchiveDiskKey
        struct Match {
            std::int64_t id;
            std::string name;
        };
        std::vector<Match> matches;
        {
            StatementReset reset(stmt);
            sqlite3_bind_text(stmt, 1, low.data(), int(low.size()), SQLITE_STATIC);
            sqlite3_bind_text(stmt, 2, high.data(), int(high.size()), SQLITE_STATIC);
            const int nameColumn = name ? 1 : 2;
            int rc;
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
                if (test.matches(columnView(stmt, 1)))
                    matches.push_back({sqlite3_column_int64(stmt, 0), columnText(stmt, nameColumn)});
            if (rc != SQLITE_DONE)
                throwEngine(rc);
        }
        std::sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) { return a.id < b.id; });
        for (const Match& match : matches) {
            receive(match.id, match.name);
            ++visited;
        }
        return visited;
    }

    // Everything else reads the table once in store order (rowid: no sort). The test runs
    // inside the engine, as a function of ours given the compiled pattern, so a row that does
    // not match never leaves it: only the matches come back, with their Name.
    sqlite3_stmt* stmt = nullptr;
    if (test.everything()) {
        stmt = prepared(SlotScanAll, "SELECT rowid, Name FROM Archive ORDER BY rowid");
    } else {
        switch (criterion.field) {
        case LookupField::Name:
            stmt = prepared(SlotScanMatchName, "SELECT rowid, Name FROM Archive "
                                               "WHERE velmora_matches(?1, Name) ORDER BY rowid");
            break;
        case LookupField::Disk:
            stmt = prepared(SlotScanMatchDisk, "SELECT rowid, Name FROM Archive "
                                               "WHERE velmora_matches(?1, Disk) ORDER BY rowid");
            break;
        case LookupField::Information:
            stmt = prepared(SlotScanMatchInformation, "SELECT rowid, Name FROM Archive "
                                                      "WHERE velmora_matches(?1, Information) ORDER BY rowid");
            break;
        }
    }
    StatementReset reset(stmt);
    if (!test.everything())
        sqlite3_bind_pointer(stmt, 1, const_cast<FieldTest*>(&test), FieldTestPointerType, nullptr);
    return deliverAll(stmt);
}

void CatalogueStore::FindById(std::int64_t id)
{
    beginCommandRead();
    clearCurrent();
    m_noMatch = !fetchById(id);
}

void CatalogueStore::Delete(Commit commit)
{
    if (!m_currentRowId)
        throw VelmoraError::standard(VelmoraError::NoCurrentRecord);
    const std::int64_t id = *m_currentRowId;
    beforeWrite(commit);
    sqlite3_stmt* stmt = prepared(SlotDelete, "DELETE FROM Archive WHERE rowid = ?1");
    sqlite3_bind_int64(stmt, 1, id);
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) {
        const VelmoraError failure = engineError(rc);
        sqlite3_reset(stmt);
        throw failure;
    }
    sqlite3_reset(stmt);
    clearCurrent();
}

void CatalogueStore::DeleteAll()
{
    endScan();
    commitPending();
    clearCurrent();
    // One statement without a condition: SQLite then empties the table and both key indexes a
    // page at a time instead of a record at a time, many times faster on a large catalogue.
    // (It only can while no trigger fires on a delete.)
    inTransaction([this] { exec("DELETE FROM Archive"); });
}

void CatalogueStore::Refresh()
{
    endScan();
    commitPending();
    if (m_transactionDepth == 0) {
        m_seenVersion = dataVersion();
        fillMissingKeys();
    }
    clearCurrent();
    sqlite3_stmt* stmt = prepared(SlotStreamAfter,
                                  VELMORA_ROW_COLUMNS "WHERE rowid > ?1 ORDER BY rowid");
    sqlite3_bind_int64(stmt, 1, 0);
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        loadCurrentFromStatement(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throwEngine(rc);
}

void CatalogueStore::AddRecord(const std::string& name, const std::string& disk,
                               const std::string& information, const std::string& path,
                               Commit commit)
{
    if (commit == Commit::Grouped && m_transactionDepth == 0) {
        // Held until the group is written; the recording's lookups see it meanwhile.
        endScan();
        clearCurrent();
        startGroupClock();
        PendingAdd add{
            {name, disk, information, path}, CaseFold::foldUtf8(name), CaseFold::foldUtf8(disk)};
        m_pendingKeys.insert(add.nameKey);
        m_pending.push_back(std::move(add));
        commitGroupIfDue();
        return;
    }
    beforeWrite(commit);
    insertRow(name, disk, information, path, CaseFold::foldUtf8(name), CaseFold::foldUtf8(disk));
    // The cursor is rebuilt lazily: every later lookup reads the file afresh and sees the new
    // record, and no record is current until the next lookup.
    clearCurrent();
}

void CatalogueStore::insertRow(const std::string& name, const std::string& disk,
                               const std::string& information, const std::string& path,
                               const std::string& nameKey, const std::string& diskKey)
{
    sqlite3_stmt* stmt = prepared(SlotInsert,
                                  "INSERT INTO Archive (Name, Disk, Information, Path, NameKey, DiskKey) "
                                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    sqlite3_bind_text(stmt, 1, name.data(), int(name.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, disk.data(), int(disk.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt, 3, information.data(), int(information.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt, 4, path.data(), int(path.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt, 5, nameKey.data(), int(nameKey.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt, 6, diskKey.data(), int(diskKey.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) {
        const VelmoraError failure = engineError(rc);
        sqlite3_clear_bindings(stmt);
        sqlite3_reset(stmt);
        throw failure;
    }
    sqlite3_clear_bindings(stmt);
    sqlite3_reset(stmt);
}

void CatalogueStore::beforeWrite(Commit)
{
    // Every write of a command of its own comes after the recording's group, so the two never
    // interleave in the file and a failure of this write leaves the group's adds written.
    endScan();
    commitPending();
}

void CatalogueStore::startGroupClock()
{
    if (!m_groupTimed) {
        m_groupStarted = std::chrono::steady_clock::now();
        m_groupTimed = true;
    }
}

void CatalogueStore::beginReadGroup()
{
    if (m_readOpen || m_transactionDepth > 0)
        return;
    endScan();
    seeOtherWrites();
    startGroupClock();
    // A read transaction: one snapshot for all the group's lookups, so each does not open and
    // close one of its own, and no lock that keeps other writers out.
    exec("BEGIN");
    m_readOpen = true;
    try {
        m_groupVersion = dataVersion(); // also starts the snapshot
    } catch (...) {
        m_readOpen = false;
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

bool CatalogueStore::keyInCatalogue(const std::string& key)
{
    // ArchiveNameKey answers it alone: the row itself is never read.
    sqlite3_stmt* stmt =
        prepared(SlotHasNameKey, "SELECT 1 FROM Archive WHERE NameKey = ?1 LIMIT 1");
    sqlite3_bind_text(stmt, 1, key.data(), int(key.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        const VelmoraError failure = engineError(rc);
        sqlite3_reset(stmt);
        throw failure;
    }
    sqlite3_reset(stmt);
    return rc == SQLITE_ROW;
}

bool CatalogueStore::nameInTable(const std::string& name)
{
    // Without complete keys: the whole table, the test inside the engine.
    const FieldTest test(LookupCriterion::exact(LookupField::Name, name));
    sqlite3_stmt* stmt =
        prepared(SlotHasNameMatch, "SELECT 1 FROM Archive WHERE velmora_matches(?1, Name) LIMIT 1");
    StatementReset reset(stmt);
    sqlite3_bind_pointer(stmt, 1, const_cast<FieldTest*>(&test), FieldTestPointerType, nullptr);
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throwEngine(rc);
    return rc == SQLITE_ROW;
}

bool CatalogueStore::isCatalogued(const std::string& name, Commit commit)
{
    const std::string key = CaseFold::foldUtf8(name);
    if (commit == Commit::Grouped && m_transactionDepth == 0) {
        if (m_pendingKeys.count(key) != 0)
            return true;
        beginReadGroup();
    } else {
        beginCommandRead();
    }
    return m_keysIncomplete ? nameInTable(name) : keyInCatalogue(key);
}

void CatalogueStore::writePending()
{
    std::vector<PendingAdd> adds = std::move(m_pending);
    m_pending.clear();
    m_pendingKeys.clear();
    try {
        exec("BEGIN IMMEDIATE");
    } catch (...) {
        // Still refused after the busy timeout: nothing was written, and the adds wait for the
        // next attempt rather than being lost.
        for (PendingAdd& add : adds)
            m_pendingKeys.insert(add.nameKey);
        m_pending = std::move(adds);
        throw;
    }
    try {
        // Another program that wrote since the group's lookups began may have catalogued some
        // of these names meanwhile (a second copy recording the same files): look them up again
        // now that nobody else can write. Without such a writer this costs nothing.
        const bool othersWrote = dataVersion() != m_groupVersion;
        for (const PendingAdd& add : adds) {
            if (othersWrote && keyInCatalogue(add.nameKey))
                continue;
            const CatalogueRecord& r = add.record;
            insertRow(r.Name, r.Disk, r.Information, r.Path, add.nameKey, add.diskKey);
        }
        const int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throw engineError(rc);
    } catch (...) {
        if (sqlite3_get_autocommit(m_db) == 0)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void CatalogueStore::commitGroupIfDue()
{
    if (m_groupTimed && m_transactionDepth == 0 &&
        std::chrono::steady_clock::now() - m_groupStarted >= m_groupWindow)
        commitPending();
}

void CatalogueStore::commitPending()
{
    m_groupTimed = false;
    if (m_readOpen) {
        // Ending a read transaction writes nothing; it can only fail if SQLite ended it already.
        m_readOpen = false;
        if (sqlite3_get_autocommit(m_db) == 0 &&
            sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    if (!m_pending.empty())
        writePending();
}

void CatalogueStore::beginTransaction()
{
    endScan();
    commitPending();
    if (m_transactionDepth++ == 0) {
        try {
            exec("BEGIN IMMEDIATE");
        } catch (...) {
            m_transactionDepth = 0;
            throw;
        }
    }
}

void CatalogueStore::commitTransaction()
{
    if (--m_transactionDepth > 0)
        return;
    const int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const VelmoraError failure = engineError(rc);
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw failure;
    }
}

void CatalogueStore::rollbackTransaction()
{
    if (--m_transactionDepth > 0)
        return;
    if (sqlite3_get_autocommit(m_db) == 0)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    clearCurrent();
}

std::int64_t CatalogueStore::recordCount()
{
    beginCommandRead();
    sqlite3_stmt* stmt = prepared(SlotCount, "SELECT count(*) FROM Archive");
    const int rc = sqlite3_step(stmt);
    const std::int64_t n = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
    sqlite3_reset(stmt);
    if (rc != SQLITE_ROW)
        throwEngine(rc);
    return n;
}
