#pragma once

#include "CatalogueStore.h"
#include "VelmoraError.h"

#include <chrono>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

// The engine's connection to its catalogue file: the SQLite handle, the file's path and how it
// is opened, the busy timeout, and the one place where SQLite's result codes become the errors
// the user sees. The engine's other classes run their SQL through it. What the file must be
// before SQLite may open it, its schema and the kept statements are left to CatalogueFile,
// CatalogueSchema and StatementTable.
class SqliteConnection
{
public:
    using Access = CatalogueStore::Access;

    SqliteConnection(std::string path, Access access);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    sqlite3* db() const noexcept { return m_db; }
    const std::string& path() const noexcept { return m_path; }
    Access access() const noexcept { return m_access; }
    bool readOnly() const noexcept { return m_access == Access::ReadOnly; }

    // Opens the file with flags (or a URI, with SQLITE_OPEN_URI among them) and sets the
    // connection up as the engine uses it: extended result codes and the busy timeout. Until
    // accept, closing does not copy the journal into the file. Returns SQLite's result; on a
    // failure the message is in refusalText.
    int open(const std::string& name, int flags);
    // SQLite's message for a failed open, from the handle when there is one.
    std::string openFailureText(int rc) const;

    // The file is one this program may use: from now on the last connection to close it copies
    // its journal into it and removes both journal files, as SQLite does by default.
    void accept() noexcept;
    bool accepted() const noexcept { return m_accepted; }
    // Closes the connection, after everything else of the engine that uses it. A file not
    // accepted keeps the commits of its journal where they are.
    void close() noexcept;

    // Whether no statement is stepping and no transaction is open on the connection.
    bool idle() const noexcept;

    std::chrono::milliseconds busyTimeout() const noexcept { return m_busyTimeout; }
    void setBusyTimeout(std::chrono::milliseconds timeout);

    // What a failure of SQLite (an extended result code) is, as the user hears of it. Read at
    // once after the call that failed: a later call replaces SQLite's message with its own.
    VelmoraError engineError(int rc) const;
    [[noreturn]] void throwEngine(int rc) const;

    void exec(const char* sql);
    // Steps a statement that returns no row, and resets it; a failure is thrown with the error
    // of that step.
    void stepDone(sqlite3_stmt* stmt);
    // A statement for one use (the caller finalizes it): for the catalogue-wide queries.
    sqlite3_stmt* prepareOnce(const char* sql);
    // Gives back the memory of the cache's pages that no statement holds, after a read whose
    // pages the next reads do not need. trim: to the system as well, not only to the heap's
    // later allocations (after a read of the whole catalogue; it costs a walk of the heap).
    void releaseCache(bool trim) noexcept;

private:
    std::string m_path;
    Access m_access;
    sqlite3* m_db = nullptr;
    bool m_accepted = false;
    std::chrono::milliseconds m_busyTimeout = CatalogueStore::defaultBusyTimeout();
};
