// Opening the catalogue file: what is checked before SQLite may touch it, how the connection is
// set up, and the vetting of its schema before anything in it is changed.

#include "CatalogueStore.h"

#include "StoreInternals.h"
#include "VelmoraError.h"

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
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

} // namespace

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
    sqlite3_busy_timeout(m_db, int(BusyTimeout.count()));

    if (m_access == Access::ReadWrite && sqlite3_db_readonly(m_db, "main") == 1)
        refuse("it is read-only (no permission to write to it).");

    if (exists && size > 0 && m_access == Access::ReadOnly)
        readAsItStandsWhereUnshareable();
    if (exists && size > 0) {
        // A real statement and a quick integrity check: opening alone always succeeds. The
        // check reads the whole file, so a read-only opening, which can never change it, reads
        // only its schema: damage met later is reported by the read that meets it.
        const bool check = m_access == Access::ReadWrite;
        sqlite3_stmt* stmt = nullptr;
        rc = sqlite3_prepare_v2(
            m_db, check ? "PRAGMA quick_check(1)" : "SELECT count(*) FROM sqlite_schema", -1, &stmt,
            nullptr);
        std::string verdict;
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(stmt);
            if (rc == SQLITE_ROW)
                verdict = check ? columnText(stmt, 0) : std::string("ok");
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

    rc = sqlite3_create_function_v2(m_db, "velmora_matches", 2, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                    nullptr, matchesFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throwEngine(rc);
    if (m_access == Access::ReadOnly) {
        exec("PRAGMA temp_store=MEMORY");
        exec(("PRAGMA cache_size=-" + std::to_string(CacheKilobytes)).c_str());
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
    exec(("PRAGMA cache_size=-" + std::to_string(CacheKilobytes)).c_str());
    // A commit that takes the journal past this many pages also copies it back into the
    // catalogue (a checkpoint, with two file syncs). A half-second group of the recording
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
