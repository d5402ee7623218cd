
#include "CatalogueFile.h"

#include "ImmutableUri.h"
#include "SqliteConnection.h"

#include "StoreInternals.h"
#include "VelmoraError.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

// What stat says of the catalogue's path: the file's size and type, or why it cannot tell.
struct PathStatus
{
    bool exists = false;
    off_t size = 0;
    mode_t mode = 0;
    int error = 0; // stat's errno when it failed
};

PathStatus statusOf(const std::string& path)
{
    PathStatus status;
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0) {
        status.error = errno;
        return status;
    }
    status.exists = true;
    status.size = st.st_size;
    status.mode = st.st_mode;
    return status;
}

// The file's first bytes, read through SQLite: a connection of its own that only reads them.
// Not through a descriptor of ours: closing any descriptor of a file drops every POSIX lock that
// this process holds on it, so a second store opened beside a first (the window program and a
// command in one process, a test) would take away the first one's locks, and another program
// could then delete the journal that the first is using. SQLite keeps the descriptors of one
// file in one process together and closes none while a lock on the file is held. Returns
// SQLITE_OK, or the failure of opening or reading.
int readHeader(const std::string& path, char* header, int size, int* systemError)
{
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_file* file = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file);
    if (rc == SQLITE_OK && (file == nullptr || file->pMethods == nullptr))
        rc = SQLITE_CANTOPEN;
    *systemError = db != nullptr ? sqlite3_system_errno(db) : 0;
    if (rc == SQLITE_OK) {
        rc = file->pMethods->xRead(file, header, size, 0);
        if (rc != SQLITE_OK)
            *systemError = errno;
    }
    sqlite3_close(db);
    return rc;
}

// One count, or the failure that kept it from being taken (rc: SQLITE_ROW when taken).
struct Count
{
    int rc = SQLITE_ROW;
    std::int64_t value = 0;
};

Count countOf(sqlite3* db, const std::string& sql)
{
    Count count;
    sqlite3_stmt* stmt = nullptr;
    // A statement that cannot be prepared (SQLITE_ERROR: the table has not what it asks for)
    // counts nothing; one that fails while it reads the file tells of the file.
    count.rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    if (count.rc != SQLITE_OK)
        count.rc = SQLITE_ERROR;
    else
        count.rc = sqlite3_step(stmt);
    if (count.rc == SQLITE_ROW)
        count.value = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return count;
}

// Whether a failure of the file is its disk being full: SQLite says so (SQLITE_FULL), or the
// system did (ENOSPC) behind an I/O error, or the disk has next to no room left.
bool fullDisk(const std::string& path, int rc, int systemError)
{
    const int primary = rc & 0xff;
    if (primary == SQLITE_FULL || (primary == SQLITE_IOERR && systemError == ENOSPC))
        return true;
    // The errno SQLite keeps is the last one of the thread, which its clean-up may have
    // replaced: a disk that may be written but has less room than one page of the
    // shared-memory file tells as well. (A read-only medium has no room either, and is not full.)
    if (primary != SQLITE_IOERR)
        return false;
    const std::string parent = std::filesystem::path(path).parent_path().string();
    struct statvfs disk
    {
    };
    if (::statvfs(parent.empty() ? "." : parent.c_str(), &disk) != 0 ||
        (disk.f_flag & ST_RDONLY) != 0)
        return false;
    constexpr std::int64_t SharedMemoryPage = 32768;
    return std::int64_t(disk.f_bavail) * std::int64_t(disk.f_frsize) < SharedMemoryPage;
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

// What the user hears of a catalogue on a network share, once.
std::string onNetworkShareText(const std::string& path, const std::string& fileSystem)
{
    return "The catalogue " + path + " lies on a network share (" + fileSystem +
           "): only one computer may use it at a time. A catalogue on a PostgreSQL server "
           "serves several computers at once.";
}

// The catalogue files whose place the user has heard of in this program run, by their real
// paths: every store of one file (the window's and the Disks window's reader, one command's
// and the next) tells it once between them.
bool firstToldOf(const std::string& path)
{
    static std::mutex mutex;
    static std::set<std::string> told;
    std::string key = path;
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
        key = resolved;
        std::free(resolved);
    }
    const std::lock_guard<std::mutex> lock(mutex);
    return told.insert(key).second;
}

// Sets the connection's journal mode; rc SQLite's result and mode the journal mode SQLite
// gives back, which is the old one where it could not change it.
struct JournalChange
{
    int rc = SQLITE_OK;
    std::string mode;
};

JournalChange setJournalMode(sqlite3* db, const char* sql)
{
    JournalChange change;
    sqlite3_stmt* stmt = nullptr;
    change.rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (change.rc == SQLITE_OK) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            change.mode = columnText(stmt, 0);
        else if (rc != SQLITE_DONE)
            change.rc = rc;
    }
    sqlite3_finalize(stmt);
    return change;
}

// Whether a descriptor of this process is open on the file at path.
bool openedElsewhereInThisProcess(const std::string& path)
{
    struct stat file
    {
    };
    if (::stat(path.c_str(), &file) != 0)
        return false;
    DIR* fds = ::opendir("/proc/self/fd");
    if (fds == nullptr)
        return true; // cannot tell: assume it is
    bool open = false;
    while (const dirent* entry = ::readdir(fds)) {
        struct stat target
        {
        };
        if (entry->d_name[0] == '.' || ::fstatat(::dirfd(fds), entry->d_name, &target, 0) != 0)
            continue;
        if (target.st_dev == file.st_dev && target.st_ino == file.st_ino) {
            open = true;
            break;
        }
    }
    ::closedir(fds);
    return open;
}

std::string directoryOf(const std::string& path)
{
    const std::string parent = std::filesystem::path(path).parent_path().string();
    return parent.empty() ? std::string(1, '.') : parent;
}

// Runs one checking statement: its verdict in its first column, or "ok" where it has a row.
IntegrityResult runCheck(sqlite3* db, const char* sql, bool verdictInColumn)
{
    IntegrityResult result;
    sqlite3_stmt* stmt = nullptr;
    result.rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (result.rc == SQLITE_OK) {
        result.rc = sqlite3_step(stmt);
        if (result.rc == SQLITE_ROW)
            result.verdict = verdictInColumn ? columnText(stmt, 0) : std::string("ok");
    }
    result.engineMessage = sqlite3_errmsg(db);
    result.systemError = sqlite3_system_errno(db);
    sqlite3_finalize(stmt);
    return result;
}

} // namespace

std::string mountPointOf(const std::string& path)
{
    std::string directory = directoryOf(path);
    if (char* resolved = ::realpath(directory.c_str(), nullptr)) {
        directory = resolved;
        std::free(resolved);
    } else {
        return directory;
    }
    // Up from the file's directory while the parent lies on the same device.
    std::filesystem::path here(directory);
    struct stat status
    {
    };
    if (::stat(here.c_str(), &status) != 0)
        return directory;
    const dev_t device = status.st_dev;
    while (here.has_parent_path() && here.parent_path() != here) {
        const std::filesystem::path parent = here.parent_path();
        if (::stat(parent.c_str(), &status) != 0 || status.st_dev != device)
            break;
        here = parent;
    }
    return here.string();
}

std::int64_t freeBytesFor(const std::string& path)
{
    struct statvfs disk
    {
    };
    if (::statvfs(directoryOf(path).c_str(), &disk) != 0)
        return -1;
    return std::int64_t(disk.f_bavail) * std::int64_t(disk.f_frsize);
}

int indexesNotMatchingTable(sqlite3* db, std::vector<std::string>* indexes)
{
    indexes->clear();
    // The indexes that hold an entry for every row: not a partial one, which holds some.
    std::vector<std::string> full;
    sqlite3_stmt* list = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_index_list('Archive') WHERE partial = 0",
                           -1, &list, nullptr) == SQLITE_OK)
        while (sqlite3_step(list) == SQLITE_ROW)
            full.push_back(columnText(list, 0));
    sqlite3_finalize(list);
    if (full.empty())
        return SQLITE_ROW;
    // A table that cannot be counted so has no rowids (a WITHOUT ROWID table, whose key is its
    // own index); such a file is refused by its schema.
    const auto uncountable = [](const Count& count) { return count.rc == SQLITE_ERROR; };
    const Count rows = countOf(db, "SELECT count(*) FROM Archive NOT INDEXED");
    if (uncountable(rows))
        return SQLITE_ROW;
    if (rows.rc != SQLITE_ROW)
        return rows.rc;
    for (const std::string& index : full) {
        // The condition holds for every row; it makes SQLite read this index, where a bare
        // count(*) would count whichever B-tree of the table is smallest.
        const Count entries = countOf(db, "SELECT count(*) FROM Archive INDEXED BY " +
                                              quotedName(index) + " WHERE rowid IS NOT NULL");
        if (uncountable(entries)) {
            indexes->clear();
            return SQLITE_ROW;
        }
        if (entries.rc != SQLITE_ROW) {
            indexes->clear();
            return entries.rc;
        }
        if (entries.value != rows.value)
            indexes->push_back(index);
    }
    return SQLITE_ROW;
}

bool CatalogueFile::startBackgroundCheck()
{
    m_check = BackgroundIntegrityCheck::start(m_connection.path(), m_connection.busyTimeout());
    return m_check != nullptr;
}

bool CatalogueFile::integrityChecked() const noexcept
{
    return !m_check || m_check->finished();
}

bool CatalogueFile::takeVerdict(std::vector<std::string>& indexesToRebuild)
{
    if (!m_check || m_check->taken())
        return false;
    const IntegrityResult& result = m_check->takeResult();
    try {
        refuseUnlessSound(result);
    } catch (const VelmoraError& refusal) {
        m_check->keepRefusal(refusal);
        return false;
    }
    indexesToRebuild = result.indexesToRebuild;
    acceptIfSound();
    return true;
}

void CatalogueFile::throwIfRefused() const
{
    if (m_check && m_check->refusal())
        throw *m_check->refusal();
}

void CatalogueFile::markSchemaVetted() noexcept
{
    m_schemaVetted = true;
    acceptIfSound();
}

void CatalogueFile::acceptIfSound() noexcept
{
    if (m_connection.accepted() || !m_schemaVetted)
        return;
    if (m_check && !m_check->foundSound())
        return;
    m_connection.accept();
}

void CatalogueFile::stopCheck() noexcept
{
    m_check.reset();
}

IntegrityResult checkIntegrity(sqlite3* db)
{
    // quick_check reads every page and every record, but does not compare an index with its
    // table: an index that lacks a row (or holds one the table no longer has) passes it, and
    // every lookup through that index then misses the row. integrity_check compares them, by
    // looking every row up in every index; on a catalogue of a million records it takes about
    // ten times as long as quick_check, and writes wait for this check. Counting the rows of
    // the table and the entries of each index adds less than half of quick_check's time (both
    // measured with the file in the system's cache), and finds every missing or extra entry.
    // What it leaves to velmora-cli check, which runs integrity_check: an entry that holds
    // the wrong key for its row.
    // One read snapshot for all of it: counts taken while another program writes agree only
    // inside one.
    const bool began = sqlite3_get_autocommit(db) != 0 &&
                       sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    IntegrityResult result = runCheck(db, "PRAGMA quick_check(1)", true);
    if (result.rc == SQLITE_ROW && result.verdict == "ok") {
        const int rc = indexesNotMatchingTable(db, &result.indexesToRebuild);
        if (rc != SQLITE_ROW) {
            result.rc = rc;
            result.engineMessage = sqlite3_errmsg(db);
        }
    }
    result.systemError = sqlite3_system_errno(db);
    if (began && sqlite3_get_autocommit(db) == 0)
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return result;
}

void CatalogueFile::refuseUnlessSound(const IntegrityResult& result) const
{
    if ((result.rc & 0xff) == SQLITE_BUSY || (result.rc & 0xff) == SQLITE_LOCKED)
        m_connection.throwEngine(result.rc);
    if (result.rc != SQLITE_ROW && fullDisk(m_connection.path(), result.rc, result.systemError))
        // Seen where the disk cannot give SQLite the shared-memory file that a shared
        // catalogue is read through: SQLite calls that an I/O error.
        throw notACatalogue(m_connection.path(),
                            "the disk that holds it (" + mountPointOf(m_connection.path()) +
                                ") is full, so it cannot be opened there. Make room on "
                                "that disk and try again.");
    if (result.rc != SQLITE_ROW)
        throw notACatalogue(m_connection.path(),
                            "it is damaged or not a catalogue (" + result.engineMessage + ").");
    if (result.verdict != "ok")
        throw notACatalogue(m_connection.path(), "it is damaged (" + result.verdict + ").");
}

std::string CatalogueFile::takeLocationNotice()
{
    if (!m_fileSystem.networkShare() || !firstToldOf(m_connection.path()))
        return {};
    return onNetworkShareText(m_connection.path(), m_fileSystem.name);
}

void CatalogueFile::open(std::vector<std::string>& indexesToRebuild)
{
    m_fileSystem = CatalogueFileSystem::holding(m_connection.path());
    const PathStatus file = statusOf(m_connection.path());
    const bool exists = file.exists;
    bool shared = false;
    auto refuse = [this](const std::string& why) {
        throw VelmoraError(VelmoraError::NotACatalogue,
                           "The catalogue file " + m_connection.path() + " cannot be used: " + why);
    };
    // Neither missing nor there: stat cannot follow the path. SQLite would say only that it is
    // unable to open the file, and a missing file is created.
    if (file.error == ELOOP)
        refuse("it is a symbolic link that leads round in a loop (" +
               std::string(std::strerror(file.error)) + ").");
    // Only an ordinary file is opened at all: reading a named pipe would wait for a writer.
    if (!exists && m_connection.access() == CatalogueStore::Access::ReadOnly)
        throw VelmoraError(VelmoraError::FileNotFound,
                           "The catalogue file " + m_connection.path() + " does not exist.");
    if (exists && S_ISDIR(file.mode))
        refuse("it is a directory, not a file.");
    if (exists && !S_ISREG(file.mode))
        refuse("it is not an ordinary file.");

    // Look at the first bytes before SQLite does anything with the file: a file that is not an
    // SQLite database must be left exactly as it is, and SQLite would otherwise be free to
    // write to it.
    if (exists && file.size > 0) {
        char header[20] = {};
        const int length = int(std::min<off_t>(file.size, off_t(sizeof header)));
        int systemError = 0;
        if (readHeader(m_connection.path(), header, length, &systemError) != SQLITE_OK)
            refuse(std::string("it cannot be read (") + std::strerror(systemError) + ").");
        if (length < 16)
            refuse("it is too short to be a catalogue.");
        if (std::memcmp(header, "SQLite format 3\0", 16) != 0)
            refuse("it is not a Velmora catalogue (not an SQLite database).");
        // The file format's read and write versions: 2 in a shared (WAL) catalogue.
        shared = length == int(sizeof header) && header[18] == 2 && header[19] == 2;
    }

    if (m_connection.access() == CatalogueStore::Access::ReadWrite) {
        // The catalogue is created in its directory, and kept shared there with its -wal and
        // -shm files beside it: without the right to write to the directory SQLite can do
        // neither, and says only that it cannot open the file, or that it was asked to write a
        // read-only one.
        const std::string parent =
            std::filesystem::path(m_connection.path()).parent_path().string();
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
            const std::string journal = m_connection.path() + suffix;
            if (::access(journal.c_str(), F_OK) == 0 && ::access(journal.c_str(), W_OK) != 0)
                refuse("its journal file " + journal + " may not be written by you (" +
                       std::strerror(errno) +
                       "). It was left by another user: ask them to open and close the "
                       "catalogue once, which removes it.");
        }
    }

    // The store is used from the user-interface thread only, so the connection takes no mutex:
    // a scan of a million rows makes several API calls per row, and each would lock one.
    const int flags = m_connection.access() == CatalogueStore::Access::ReadOnly
                          ? SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX
                          : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    // Until the file is accepted, closing it does not copy its journal into it: a refused file
    // and its -wal stay byte for byte as they were (acceptIfSound).
    int rc = m_connection.open(m_connection.path(), flags);
    if (rc != SQLITE_OK)
        refuse(m_connection.openFailureText(rc) + ".");

    if (m_connection.access() == CatalogueStore::Access::ReadWrite &&
        sqlite3_db_readonly(m_connection.db(), "main") == 1)
        refuse("it is read-only (no permission to write to it).");

    if (exists && file.size > 0 && m_connection.access() == CatalogueStore::Access::ReadOnly)
        readAsItStandsWhereUnshareable();
    if (exists && file.size > 0) {
        // A real statement and a quick integrity check: opening alone always succeeds. The
        // check reads the whole file, so a read-only opening, which can never change it, reads
        // only its schema: damage met later is reported by the read that meets it.
        // A shared catalogue may be checked in the background: opening it need not change it,
        // and every write waits for the verdict (awaitIntegrity). Not on a network share, where
        // the opening turns it out of the shared form, which needs it to itself: the check's
        // own connection would keep it from that.
        if (m_connection.access() == CatalogueStore::Access::ReadOnly)
            refuseUnlessSound(
                runCheck(m_connection.db(), "SELECT count(*) FROM sqlite_schema", false));
        else if (!(m_integrityCheck == IntegrityCheck::InBackground && shared &&
                   !m_fileSystem.networkShare() && startBackgroundCheck())) {
            const IntegrityResult result = checkIntegrity(m_connection.db());
            refuseUnlessSound(result);
            indexesToRebuild = result.indexesToRebuild;
        }
    }
}

void CatalogueFile::setUp(int checkpointPages, const std::function<void()>& awaitIntegrity)
{
    int rc;
    // Nothing before this may change the file until it is known to be a catalogue that this
    // version can use (the schema vetted, markSchemaVetted): a refused file stays byte for byte
    // as it was.
    rc = sqlite3_create_function_v2(m_connection.db(), "velmora_matches", 2,
                                    SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, matchesFunction,
                                    nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        m_connection.throwEngine(rc);
    if (m_connection.access() == CatalogueStore::Access::ReadOnly) {
        m_connection.exec("PRAGMA temp_store=MEMORY");
        m_connection.exec(cacheSizePragma(CacheKilobytes).c_str());
        return;
    }

    if (m_fileSystem.networkShare()) {
        useRollbackJournal(awaitIntegrity);
        // Every commit is synced to the server before it returns, the journal's removal
        // included: a program or a computer that stops mid-commit leaves a journal that the
        // next opening rolls back, never a file half written.
        m_connection.exec("PRAGMA synchronous=FULL");
        m_connection.exec("PRAGMA temp_store=MEMORY");
        m_connection.exec(cacheSizePragma(CacheKilobytes).c_str());
        return;
    }

    // Turning a file into the shared (WAL) form needs it to itself, and SQLite gives up on that
    // at once rather than through the busy timeout: wait as long as for any other write. A file
    // in that form already is left alone, so that nothing here writes before the background
    // check's verdict; any other file waits for it.
    if (!(m_check && journalMode(m_connection.db()) == "wal")) {
        awaitIntegrity();
        const auto waitUntil = std::chrono::steady_clock::now() + m_connection.busyTimeout();
        for (;;) {
            rc = sqlite3_exec(m_connection.db(), "PRAGMA journal_mode=WAL", nullptr, nullptr,
                              nullptr);
            if ((rc & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= waitUntil)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (rc != SQLITE_OK)
            m_connection.throwEngine(rc);
    }
    m_connection.exec("PRAGMA synchronous=NORMAL");
    m_connection.exec("PRAGMA temp_store=MEMORY");
    m_connection.exec(cacheSizePragma(CacheKilobytes).c_str());
    // A commit that takes the journal past this many pages also copies it back into the
    // catalogue (a checkpoint, with two file syncs). A half-second group of the recording
    // touches most pages of the name index of a large catalogue, so with SQLite's default of
    // 1000 pages every group is followed by a checkpoint that rewrites that index, and grouped
    // adds cost about twice what one transaction costs. At 32768 pages (128 MB of journal at
    // most) one checkpoint serves several groups.
    sqlite3_wal_autocheckpoint(m_connection.db(), checkpointPages);
}

void CatalogueFile::useRollbackJournal(const std::function<void()>& awaitIntegrity)
{
    // WAL keeps an index of its journal in shared memory (the -shm file, mapped by every
    // connection), which programs on two computers never share: each would read the catalogue
    // without the other's commits and write over them. A rollback journal needs only the
    // file's locks. A new or emptied file is in that form already.
    const std::string before = journalMode(m_connection.db());
    if (before == "delete")
        return;
    // Leaving the shared form copies the journal's commits into the file and removes the
    // journal, which SQLite does only for the one connection open on the file, and refuses at
    // once otherwise: wait as long as for any other write, for a program that is closing.
    awaitIntegrity();
    const auto waitUntil = std::chrono::steady_clock::now() + m_connection.busyTimeout();
    JournalChange change;
    for (;;) {
        change = setJournalMode(m_connection.db(), "PRAGMA journal_mode=DELETE");
        if (change.rc == SQLITE_OK && change.mode == "delete")
            return;
        const bool held = (change.rc & 0xff) == SQLITE_BUSY ||
                          (change.rc & 0xff) == SQLITE_LOCKED ||
                          (change.rc == SQLITE_OK && change.mode == "wal");
        if (!held || std::chrono::steady_clock::now() >= waitUntil)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (change.rc != SQLITE_OK && (change.rc & 0xff) != SQLITE_BUSY &&
        (change.rc & 0xff) != SQLITE_LOCKED)
        m_connection.throwEngine(change.rc);
    // Nothing was changed: the file, its journal and their commits are as they were, and
    // closing does not copy the journal in either, should the other program close first.
    sqlite3_db_config(m_connection.db(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    throw notACatalogue(
        m_connection.path(),
        "it lies on a network share (" + m_fileSystem.name +
            "), where only one computer may use it at a time, and it is in the shared form "
            "(WAL) that is not safe there. Velmora turns it into a form that is safe there, "
            "but only while nobody else has it open, and another program has it open now "
            "(here or on another computer). Close Velmora and velmora-cli wherever they use "
            "this catalogue, then try again. A catalogue on a PostgreSQL server serves several "
            "computers at once.");
}

void CatalogueFile::readAsItStandsWhereUnshareable()
{
    // The first read is where SQLite opens a shared catalogue's -wal and -shm files. A reader
    // needs the -shm, and makes it when it is missing (the last connection to close removes
    // it); where the directory or the medium may not be written it cannot, and every read
    // fails. Catalogues that are not shared, and failures of any other kind, are left to the
    // quick check that follows.
    sqlite3_stmt* probe = nullptr;
    int rc = sqlite3_prepare_v2(m_connection.db(), "SELECT count(*) FROM sqlite_schema", -1, &probe,
                                nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(probe);
    sqlite3_finalize(probe);
    if ((rc & 0xff) != SQLITE_CANTOPEN && (rc & 0xff) != SQLITE_READONLY)
        return;
    // Read as it stands, SQLite takes no lock and reads the main file alone. That is the whole
    // catalogue only while no -wal holds commits not yet copied into it; and nobody can add
    // any meanwhile, since a writer too would need the -shm.
    struct stat wal
    {
    };
    if (::stat((m_connection.path() + "-wal").c_str(), &wal) == 0 && wal.st_size > 0)
        throw VelmoraError(VelmoraError::NotACatalogue,
                           "The catalogue file " + m_connection.path() +
                               " cannot be read here: its journal " + m_connection.path() +
                               "-wal holds changes not yet written into it, and they " +
                               "can only be read where the catalogue's directory may be " +
                               "written. Open the catalogue there once, which writes them in.");
    rc = m_connection.open(immutableUri(m_connection.path()),
                           SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
    if (rc != SQLITE_OK)
        throw VelmoraError(VelmoraError::NotACatalogue,
                           "The catalogue file " + m_connection.path() +
                               " cannot be used: " + m_connection.openFailureText(rc) + ".");
}

void CatalogueFile::removeJournalsLeftByReading() noexcept
{
    // SQLite's last connection to close a shared catalogue removes its -wal and -shm, once an
    // exclusive lock on the file has shown it to be the last. A read-only connection cannot
    // take that lock, so every reading command would leave the two behind, and a -shm made by
    // one user keeps the next user's window program from writing. The same test is made here
    // with a descriptor that may lock: the write lock on the range every connection holds a
    // read lock on while it is open (SQLite's SHARED bytes, after its PENDING and RESERVED
    // bytes at 1 GiB). An open-file-description lock, because it meets the locks of other
    // connections of this very process too. Held while removing, so nobody opens meanwhile.
    constexpr off_t SharedFirst = 0x40000000 + 2;
    constexpr off_t SharedSize = 510;
    const std::string wal = m_connection.path() + "-wal";
    const std::string shm = m_connection.path() + "-shm";
    struct stat status
    {
    };
    if (::stat(shm.c_str(), &status) != 0)
        return;
#ifdef F_OFD_SETLK
    // Another connection of this process (a second store on the same file) holds its lock with
    // the descriptors SQLite keeps for the file, which this process's open descriptor shows;
    // then nothing is removed. Nor may the descriptor below be opened then: POSIX drops every
    // lock a process holds on a file when it closes any descriptor of it.
    if (openedElsewhereInThisProcess(m_connection.path()))
        return;
    const int fd = ::open(m_connection.path().c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return; // a file this user may not write: what is left stays
    struct flock lock
    {
    };
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = SharedFirst;
    lock.l_len = SharedSize;
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) {
        // A -wal that holds anything is a writer's, left by a crash or by a refused file: the
        // next writer needs it. Its -shm is rebuilt from it by whoever opens the file next.
        if (::stat(wal.c_str(), &status) != 0 || status.st_size == 0)
            ::unlink(wal.c_str());
        ::unlink(shm.c_str());
        lock.l_type = F_UNLCK;
        ::fcntl(fd, F_OFD_SETLK, &lock);
    }
    ::close(fd);
#endif
}
