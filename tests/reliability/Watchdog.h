/*
 * Runs a timer thread beside the guarded work: the destructor sets m_finished under the mutex and
 * wakes the thread, which otherwise aborts the whole process once the bound has passed.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

// Ends the test program when the guarded work takes longer than the bound.
class Watchdog
{
public:
    Watchdog(std::chrono::seconds bound, std::string what)
        : m_thread([this, bound, what = std::move(what)] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, bound, [this] { return m_finished; })) {
                  std::fprintf(stderr, "hung: %s did not end within %lld s\n", what.c_str(),
                               static_cast<long long>(bound.count()));
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    // Declared last, so that the mutex, the condition variable and the flag exist before the
    // constructor starts the thread using them.
    std::thread m_thread;
};
