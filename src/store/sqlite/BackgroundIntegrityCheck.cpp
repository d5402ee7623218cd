#include "BackgroundIntegrityCheck.h"

#include <sqlite3.h>

#include <system_error>

std::unique_ptr<BackgroundIntegrityCheck>
BackgroundIntegrityCheck::start(const std::string& path, std::chrono::milliseconds busyTimeout)
{
    // Two connections on two threads at once need an SQLite built for threads.
    if (sqlite3_threadsafe() == 0)
        return nullptr;
    std::unique_ptr<BackgroundIntegrityCheck> check(new BackgroundIntegrityCheck);
    // Read-only: whatever the check meets, it cannot change the file. Nor may its closing: a
    // refused file's journal stays as it is.
    if (sqlite3_open_v2(path.c_str(), &check->m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        return nullptr;
    sqlite3_db_config(check->m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_extended_result_codes(check->m_db, 1);
    sqlite3_busy_timeout(check->m_db, int(busyTimeout.count()));
    try {
        check->m_thread = std::thread([running = check.get()] { running->run(); });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return check;
}

BackgroundIntegrityCheck::~BackgroundIntegrityCheck()
{
    // The store is going while the check still runs (the window closed during it): the check
    // stops rather than read the rest of the file for nobody. Interrupting from another thread
    // is allowed while the connection stays open, which it does until the thread has been
    // joined. An interrupt that comes before the check's statement has begun is forgotten when
    // it begins, so it is repeated until the thread has finished.
    if (m_thread.joinable()) {
        while (!finished()) {
            sqlite3_interrupt(m_db);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        m_thread.join();
    }
    sqlite3_close(m_db);
}

const IntegrityResult& BackgroundIntegrityCheck::takeResult()
{
    if (m_thread.joinable())
        m_thread.join();
    sqlite3_close(m_db);
    m_db = nullptr;
    m_taken = true;
    return m_result;
}

void BackgroundIntegrityCheck::run() noexcept
{
    try {
        m_result = checkIntegrity(m_db);
    } catch (...) {
        // Only the verdict's text can fail (out of memory): the file was not checked.
        m_result.rc = SQLITE_NOMEM;
    }
    m_finished.store(true, std::memory_order_release);
}
