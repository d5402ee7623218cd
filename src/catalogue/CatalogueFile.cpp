// Opening the catalogue file: what is checked before SQLite may touch it, how the connection is
// set up, and the vetting of its schema before anything in it is changed.

#include "CatalogueStore.h"

#include "StoreInternals.h"
#include "VelmoraError.h"

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

bool fileExists(const std::string& path, off_t* size, mode_t* mode)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return false;
    *size = st.st_size;
    *mode = st.st_mode;
    return true;
}

VelmoraError notACatalogue(const std::string& path, const std::string& why)
{
    return VelmoraError(VelmoraError::NotACatalogue,
                        "The catalogue file " + path + " cannot be used: " + why);
}

// The connection's journal mode as SQLite reports it ("wal" for a shared catalogue); asking
// changes nothing.
std::string journalMode(sqlite3* db)
{
    sqlite3_stmt* stmt = nullptr;
    std::string mode;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        mode = columnText(stmt, 0);
    sqlite3_finalize(stmt);
    return mode;
}

} // namespace

// The integrity check run in the background: a read-only connection of its own, used only by
// its thread while that runs, and the verdict the thread leaves. The thread writes result and
// then sets finished; the store reads result only after joining the thread.
struct CatalogueStore::BackgroundCheck
{
    sqlite3* db = nullptr;
    std::thread thread;
    std::atomic<bool> finished{false};
    CheckResult result;
    std::optional<VelmoraError> refusal; // once joined: the refusal of a damaged file, if any

    void run() noexcept
    {
        try {
            result = runCheck(db, "PRAGMA quick_check(1)", true);
        } catch (...) {
            // Only the verdict's text can fail (out of memory): the file was not checked.
            result.rc = SQLITE_NOMEM;
        }
        finished.store(true, std::memory_order_release);
    }
};

void CatalogueStore::EndBackgroundCheck::operator()(BackgroundCheck* check) const noexcept
{
    // The store is going while the check still runs (the window closed during it): the check
    // stops rather than read the rest of the file for nobody. Interrupting from another thread
    // is allowed while the connection stays open, which it does until the thread has been
    // joined. An interrupt that comes before the check's statement has begun is forgotten when
    // it begins, so it is repeated until the thread has finished.
    if (check->thread.joinable()) {
        while (!check->finished.load(std::memory_order_acquire)) {
            sqlite3_interrupt(check->db);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        check->thread.join();
    }
    sqlite3_close(check->db);
    delete check;
}

bool CatalogueStore::startBackgroundCheck()
{
    // Two connections on two threads at once need an SQLite built for threads.
    if (sqlite3_threadsafe() == 0)
        return false;
    std::unique_ptr<BackgroundCheck, EndBackgroundCheck> check(new BackgroundCheck);
    // Read-only: whatever the check meets, it cannot change the file.
    if (sqlite3_open_v2(m_path.c_str(), &check->db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        return false;
    sqlite3_extended_result_codes(check->db, 1);
    sqlite3_busy_timeout(check->db, int(m_busyTimeout.count()));
    try {
        check->thread = std::thread([running = check.get()] { running->run(); });
    } catch (const std::system_error&) {
        return false;
    }
    m_check = std::move(check);
    return true;
}

bool CatalogueStore::integrityChecked() const noexcept
{
    return !m_check || m_check->finished.load(std::memory_order_acquire);
}

void CatalogueStore::awaitIntegrity()
{
    if (!m_check)
        return;
    BackgroundCheck& check = *m_check;
    if (check.thread.joinable()) {
        check.thread.join();
        // Closed before the store's own connection: the last connection to close a shared
        // catalogue removes its journal files, and a read-only one cannot.
        sqlite3_close(check.db);
        check.db = nullptr;
        try {
            refuseUnlessSound(check.result);
        } catch (const VelmoraError& refusal) {
            check.refusal = refusal;
        }
    }
    if (check.refusal)
        throw *check.refusal;
}

CatalogueStore::CheckResult CatalogueStore::runCheck(sqlite3* db, const char* sql,
                                                     bool verdictInColumn)
{
    CheckResult result;
    sqlite3_stmt* stmt = nullptr;
    result.rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (result.rc == SQLITE_OK) {
        result.rc = sqlite3_step(stmt);
        if (result.rc == SQLITE_ROW)
            result.verdict = verdictInColumn ? columnText(stmt, 0) : std::string("ok");
    }
    result.engineMessage = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    return result;
}

void CatalogueStore::refuseUnlessSound(const CheckResult& result) const
{
    if ((result.rc & 0xff) == SQLITE_BUSY || (result.rc & 0xff) == SQLITE_LOCKED)
        throwEngine(result.rc);
    if (result.rc != SQLITE_ROW)
        throw notACatalogue(m_path,
                            "it is damaged or not a catalogue (" + result.engineMessage + ").");
    if (result.verdict != "ok")
        throw notACatalogue(m_path, "it is damaged (" + result.verdict + ").");
}

void CatalogueStore::openChecked()
{
    off_t size = 0;
    mode_t mode = 0;
    const bool exists = fileExists(m_path, &size, &mode);
    bool shared = false;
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
        char header[20] = {};
        in.read(header, sizeof header);
        if (in.gcount() < 16)
            refuse("it is too short to be a catalogue.");
        if (std::memcmp(header, "SQLite format 3\0", 16) != 0)
            refuse("it is not a Velmora catalogue (not an SQLite database).");
        // The file format's read and write versions: 2 in a shared (WAL) catalogue.
        shared =
            in.gcount() == std::streamsize(sizeof header) && header[18] == 2 && header[19] == 2;
    }

    if (m_access == Access::ReadWrite) {
        // The catalogue is created in its directory, and kept shared there with its -wal and
        // -shm files beside it: without the right to write to the directory SQLite can do
        // neither, and says only that it cannot open the file, or that it was asked to write a
        // read-only one.
        const std::string parent = std::filesystem::path(m_path).parent_path().string();
        const std::string directory = parent.empty() ? std::string(1, '.') : parent;
        if (::access(directory.c_str(), W_OK | X_OK) != 0) {
            const int cause = errno;
            if (cause == ENOENT || cause == ENOTDIR)
                refuse("the directory " + directory + " does not exist.");
            refuse("the directory " + directory + " is read-only (" + std::strerror(cause) +
                   "); the catalogue and its journal must be written there.");
        }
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
    sqlite3_busy_timeout(m_db, int(m_busyTimeout.count()));

    if (m_access == Access::ReadWrite && sqlite3_db_readonly(m_db, "main") == 1)
        refuse("it is read-only (no permission to write to it).");

    if (exists && size > 0 && m_access == Access::ReadOnly)
        readAsItStandsWhereUnshareable();
    if (exists && size > 0) {
        // A real statement and a quick integrity check: opening alone always succeeds. The
        // check reads the whole file, so a read-only opening, which can never change it, reads
        // only its schema: damage met later is reported by the read that meets it.
        // A shared catalogue may be checked in the background: opening it need not change it,
        // and every write waits for the verdict (awaitIntegrity).
        if (m_access == Access::ReadOnly)
            refuseUnlessSound(runCheck(m_db, "SELECT count(*) FROM sqlite_schema", false));
        else if (!(m_integrityCheck == IntegrityCheck::InBackground && shared &&
                   startBackgroundCheck()))
            refuseUnlessSound(runCheck(m_db, "PRAGMA quick_check(1)", true));
    }

    // Nothing below may change the file until it is known to be a catalogue that this version
    // can use: a refused file stays byte for byte as it was.
    vetSchema();

    rc = sqlite3_create_function_v2(m_db, "velmora_matches", 2, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                    nullptr, matchesFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throwEngine(rc);
    if (m_access == Access::ReadOnly) {
        exec("PRAGMA temp_store=MEMORY");
        exec(cacheSizePragma(CacheKilobytes).c_str());
        return;
    }

    // Turning a file into the shared (WAL) form needs it to itself, and SQLite gives up on that
    // at once rather than through the busy timeout: wait as long as for any other write. A file
    // in that form already is left alone, so that nothing here writes before the background
    // check's verdict; any other file waits for it.
    if (!(m_check && journalMode(m_db) == "wal")) {
        awaitIntegrity();
        const auto waitUntil = std::chrono::steady_clock::now() + m_busyTimeout;
        for (;;) {
            rc = sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
            if ((rc & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= waitUntil)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (rc != SQLITE_OK)
            throwEngine(rc);
    }
    exec("PRAGMA synchronous=NORMAL");
    exec("PRAGMA temp_store=MEMORY");
    exec(cacheSizePragma(CacheKilobytes).c_str());
    // A commit that takes the journal past this many pages also copies it back into the
    // catalogue (a checkpoint, with two file syncs). A half-second group of the recording
    // touches most pages of the name index of a large catalogue, so with SQLite's default of
    // 1000 pages every group is followed by a checkpoint that rewrites that index, and grouped
    // adds cost about twice what one transaction costs. At 32768 pages (128 MB of journal at
    // most) one checkpoint serves several groups.
    sqlite3_wal_autocheckpoint(m_db, m_checkpointPages);
}

void CatalogueStore::vetSchema()
{
    auto refuse = [this](const std::string& why) {
        throw VelmoraError(VelmoraError::NotACatalogue,
                           "The catalogue file " + m_path + " cannot be used: " + why);
    };
    const int userVersion = readUserVersion(m_db);
    if (userVersion > SchemaVersion)
        refuse("it was written by a newer version of Velmora (catalogue version " +
               std::to_string(userVersion) + "; this version reads catalogue versions up to " +
               std::to_string(SchemaVersion) + ").");

    // Archive must be an ordinary table with rowids: store order, the record identities and the
    // key columns all rest on them. A view, a virtual table or a WITHOUT ROWID table is refused.
    sqlite3_stmt* stmt = nullptr;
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

bool CatalogueStore::schemaComplete()
{
    // What ensureSchema makes: the table with its six columns, both key indexes, the trigger and
    // this version's number. Read only; a read that fails throws.
    if (readUserVersion(m_db) != SchemaVersion)
        return false;
    bool table = false, nameIndex = false, diskIndex = false, trigger = false;
    sqlite3_stmt* stmt = prepareOnce("SELECT type, name FROM main.sqlite_schema");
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
    }
    const VelmoraError failure = engineError(rc);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        throw failure;
    if (!(table && nameIndex && diskIndex && trigger))
        return false;

    int columns = 0;
    stmt = prepareOnce("PRAGMA table_info(Archive)");
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const std::string column = columnText(stmt, 1);
        for (const char* wanted : {"Name", "Disk", "Information", "Path", "NameKey", "DiskKey"})
            if (sqlite3_stricmp(column.c_str(), wanted) == 0)
                ++columns;
    }
    const VelmoraError columnFailure = engineError(rc);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        throw columnFailure;
    return columns == 6;
}
