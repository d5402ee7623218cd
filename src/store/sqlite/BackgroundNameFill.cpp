#include "BackgroundNameFill.h"

#include "CaseFold.h"
#include "StatementTable.h"
#include "StoreInternals.h"

#include <sqlite3.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <system_error>

void appendFilled(NameIndex& names, sqlite3_stmt* row)
{
    const std::int64_t id = sqlite3_column_int64(row, 0);
    const std::string_view name = columnView(row, 1);
    const auto value = [row](int column) -> std::optional<std::string_view> {
        if (sqlite3_column_type(row, column) == SQLITE_NULL)
            return std::nullopt;
        return columnView(row, column);
    };
    if (sqlite3_column_type(row, 2) != SQLITE_NULL)
        names.append(id, name, columnView(row, 2), value(3), value(4));
    else
        names.append(id, name, CaseFold::foldUtf8(name), value(3), value(4));
}

std::unique_ptr<BackgroundNameFill> BackgroundNameFill::start(const std::string& path,
                                                              std::chrono::milliseconds busyTimeout,
                                                              bool keysFolded)
{
    // Two connections on two threads at once need an SQLite built for threads.
    if (sqlite3_threadsafe() == 0)
        return nullptr;
    std::unique_ptr<BackgroundNameFill> fill(new BackgroundNameFill);
    fill->m_keysFolded = keysFolded;
    // Read-only, and its closing leaves the journal as it is: it only reads.
    if (sqlite3_open_v2(path.c_str(), &fill->m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        return nullptr; // the destructor closes the handle SQLite gave even so
    sqlite3_db_config(fill->m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_extended_result_codes(fill->m_db, 1);
    sqlite3_busy_timeout(fill->m_db, int(busyTimeout.count()));
    // One pass over the table in rowid order: a page is never read twice, so a small cache
    // does, and the fill does not hold the table's pages beside the names.
    sqlite3_exec(fill->m_db, "PRAGMA cache_size = -2048", nullptr, nullptr, nullptr);
    try {
        fill->m_thread = std::thread([running = fill.get()] { running->run(); });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return fill;
}

BackgroundNameFill::~BackgroundNameFill()
{
    // The store is going, or has no use for the fill any more: the fill stops rather than read
    // the rest of the table for nobody. An interrupt that comes before the statement has begun
    // is forgotten when it begins, so it is repeated until the thread has finished.
    if (m_thread.joinable()) {
        while (!finished()) {
            sqlite3_interrupt(m_db);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        m_thread.join();
    }
    sqlite3_close(m_db);
}

std::optional<NameIndex> BackgroundNameFill::take()
{
    if (m_thread.joinable())
        m_thread.join();
    if (!m_filled)
        return std::nullopt;
    m_filled = false;
    return std::move(m_names);
}

void BackgroundNameFill::run() noexcept
{
    try {
        sqlite3_stmt* stmt = nullptr;
        const char* sql =
            StatementTable::sqlText(m_keysFolded ? SlotFillNames : SlotFillNamesWithoutKeys);
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
            // The statement alone is one read transaction: one snapshot of the catalogue.
            m_names.reset();
            int rc;
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
                appendFilled(m_names, stmt);
            if (rc == SQLITE_DONE && m_names.built()) {
                m_names.compact();
                m_filled = true;
            }
        }
        sqlite3_finalize(stmt);
    } catch (...) {
        m_filled = false; // out of memory: the store reads the names itself
    }
    if (!m_filled)
        m_names.invalidate();
    sqlite3_db_release_memory(m_db);
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
    m_finished.store(true, std::memory_order_release);
}
