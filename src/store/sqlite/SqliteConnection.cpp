#include "SqliteConnection.h"

#include <sqlite3.h>

#include <cstring>
#include <utility>

#include <sys/stat.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// What kind of failure an SQLite result code is, for the program to act on without knowing
// SQLite's codes (CatalogueStore::isBusy and the others).
VelmoraError::Kind kindOf(int rc) noexcept
{
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return VelmoraError::Kind::Busy;
    case SQLITE_FULL:
        return VelmoraError::Kind::DiskFull;
    case SQLITE_IOERR:
        return VelmoraError::Kind::IoFailure;
    case SQLITE_READONLY:
        return VelmoraError::Kind::ReadOnly;
    // A row the catalogue itself refuses, whatever else is in its group: a constraint or a
    // trigger (RAISE) of another program's, a text too long for it. Any other failure (a full
    // disk, an I/O error, another program's lock) would befall every row of the group alike.
    case SQLITE_CONSTRAINT:
    case SQLITE_TOOBIG:
    case SQLITE_MISMATCH:
        return VelmoraError::Kind::RowRefused;
    default:
        return VelmoraError::Kind::Other;
    }
}

} // namespace

SqliteConnection::SqliteConnection(std::string path, Access access)
    : m_path(std::move(path)), m_access(access)
{
}

SqliteConnection::~SqliteConnection()
{
    close();
}

int SqliteConnection::open(const std::string& name, int flags)
{
    if (m_db != nullptr) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
    const int rc = sqlite3_open_v2(name.c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    // Until the file is accepted, closing it must not copy its journal into it: a refused file
    // and its -wal stay byte for byte as they were.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, int(m_busyTimeout.count()));
    return rc;
}

std::string SqliteConnection::openFailureText(int rc) const
{
    return m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
}

void SqliteConnection::accept() noexcept
{
    if (m_accepted)
        return;
    m_accepted = true;
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
}

void SqliteConnection::close() noexcept
{
    if (m_db == nullptr)
        return;
    // A file not accepted (refused, or closed before the check's verdict) is closed without a
    // checkpoint, so that its journal's commits stay where they are. An empty journal has
    // nothing to copy: closing as usual then changes nothing in the file and removes the empty
    // -wal and the -shm.
    if (!m_accepted) {
        struct stat wal
        {
        };
        const bool empty = ::stat((m_path + "-wal").c_str(), &wal) != 0 || wal.st_size == 0;
        if (empty)
            sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    }
    sqlite3_close(m_db);
    m_db = nullptr;
}

bool SqliteConnection::idle() const noexcept
{
    for (sqlite3_stmt* stmt = sqlite3_next_stmt(m_db, nullptr); stmt != nullptr;
         stmt = sqlite3_next_stmt(m_db, stmt))
        if (sqlite3_stmt_busy(stmt))
            return false;
    return sqlite3_get_autocommit(m_db) != 0;
}

void SqliteConnection::setBusyTimeout(std::chrono::milliseconds timeout)
{
    m_busyTimeout = timeout;
    if (m_db != nullptr)
        sqlite3_busy_timeout(m_db, int(timeout.count()));
}

VelmoraError SqliteConnection::engineError(int rc) const
{
    // Read at once, from the call that failed: a later call (a rollback, a reset) replaces
    // SQLite's message with its own.
    const int primary = rc & 0xff;
    const VelmoraError::Kind kind = kindOf(rc);
    const int number = VelmoraError::EngineBase + rc;
    if (kind == VelmoraError::Kind::Busy)
        return VelmoraError(number,
                            "The catalogue " + m_path +
                                " is in use by another program. Try again when it has finished.",
                            kind);
    if (kind == VelmoraError::Kind::DiskFull)
        return VelmoraError(number, "The disk that holds the catalogue " + m_path + " is full.",
                            kind);
    std::string message = sqlite3_errstr(rc);
    if (m_db != nullptr && sqlite3_extended_errcode(m_db) == rc)
        message = sqlite3_errmsg(m_db);
    if (kind == VelmoraError::Kind::IoFailure) {
        const int system = m_db ? sqlite3_system_errno(m_db) : 0;
        return VelmoraError(
            number,
            "The catalogue " + m_path + " could not be read or written: " + message +
                (system != 0 ? " (" + std::string(std::strerror(system)) + ")" : std::string()) +
                ".",
            kind);
    }
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
        message = "The catalogue " + m_path + " is damaged: " + message;
    return VelmoraError(number, message, kind);
}

void SqliteConnection::throwEngine(int rc) const
{
    throw engineError(rc);
}

void SqliteConnection::exec(const char* sql)
{
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &error);
    sqlite3_free(error);
    if (rc != SQLITE_OK)
        throwEngine(rc);
}

void SqliteConnection::stepDone(sqlite3_stmt* stmt)
{
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) {
        const VelmoraError failure = engineError(rc);
        sqlite3_reset(stmt);
        throw failure;
    }
    sqlite3_reset(stmt);
}

sqlite3_stmt* SqliteConnection::prepareOnce(const char* sql)
{
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throwEngine(rc);
    }
    return stmt;
}

void SqliteConnection::releaseCache(bool trim) noexcept
{
    sqlite3_db_release_memory(m_db);
#ifdef __GLIBC__
    if (trim)
        ::malloc_trim(0);
#else
    (void)trim;
#endif
}
