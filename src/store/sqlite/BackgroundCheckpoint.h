#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

// Copies the catalogue's journal (WAL) back into the file on a thread and a connection of its
// own, so that a recording goes on walking while it runs. The journal grows by every group a
// recording writes; copying a hundred megabytes of it back, with its two file syncs, takes
// about half a second, which the committing connection would otherwise spend waiting.
//
// A passive checkpoint: it never waits for a lock and never keeps readers or writers out; what
// it cannot copy yet (frames after a reader's snapshot) waits for the next one. Used by the
// store only.
class BackgroundCheckpoint
{
public:
    // Opens a connection to the catalogue at path; false when it cannot (the store then leaves
    // checkpoints to its own connection).
    bool open(const std::string& path);
    // Asks for a checkpoint; one already running or asked for serves.
    void request();
    // Stops the thread once its checkpoint (if any) has ended, and closes the connection.
    void close() noexcept;
    ~BackgroundCheckpoint() { close(); }

private:
    void run();

    sqlite3* m_db = nullptr;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_asked = false;
    bool m_stop = false;
};
