#include "BackgroundCheckpoint.h"

#include <sqlite3.h>

bool BackgroundCheckpoint::open(const std::string& path)
{
    if (m_db != nullptr)
        return true;
    if (sqlite3_threadsafe() == 0)
        return false;
    // Used by the checkpoint's thread alone, from its opening here until it is closed after
    // that thread has ended.
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    // This connection itself never commits, so it would never checkpoint by itself; and when
    // the store closes, it must not be this one that is last. A first read makes it see the
    // file as the shared (WAL) file it is: until then a checkpoint would do nothing.
    sqlite3_wal_autocheckpoint(m_db, 0);
    if (sqlite3_exec(m_db, "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    try {
        m_thread = std::thread([this] { run(); });
    } catch (...) {
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    return true;
}

void BackgroundCheckpoint::request()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_asked = true;
    }
    m_wake.notify_one();
}

void BackgroundCheckpoint::close() noexcept
{
    if (m_thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    if (m_db != nullptr) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

void BackgroundCheckpoint::run()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_asked || m_stop; });
            if (m_stop)
                return;
            m_asked = false;
        }
        // A failure (the file busy in a way a passive checkpoint does not wait out, an I/O
        // error) loses nothing: the frames stay in the journal for the next checkpoint, and
        // the store's own writes report their own failures.
        sqlite3_wal_checkpoint_v2(m_db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
}
