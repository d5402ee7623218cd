#pragma once

#include "IntegrityResult.h"
#include "VelmoraError.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

struct sqlite3;

// The integrity check of a shared catalogue run in the background: a read-only connection of
// its own, used only by its thread while that runs, and the verdict the thread leaves. Whether
// the verdict refuses the file, and what the store does meanwhile, is CatalogueFile's.
class BackgroundIntegrityCheck
{
public:
    // Opens the connection and starts the thread; null when either cannot be (then nothing has
    // started and the caller checks at once).
    static std::unique_ptr<BackgroundIntegrityCheck> start(const std::string& path,
                                                           std::chrono::milliseconds busyTimeout);
    // Stops a check still running, joins its thread and closes its connection.
    ~BackgroundIntegrityCheck();
    BackgroundIntegrityCheck(const BackgroundIntegrityCheck&) = delete;
    BackgroundIntegrityCheck& operator=(const BackgroundIntegrityCheck&) = delete;

    bool finished() const noexcept { return m_finished.load(std::memory_order_acquire); }
    // Joins the thread, closes the connection and gives the check's result: the verdict is
    // taken. Closed before the store's own connection: the last connection to close a shared
    // catalogue removes its journal files, and a read-only one cannot.
    const IntegrityResult& takeResult();
    bool taken() const noexcept { return m_taken; }
    // Keeps the refusal of a damaged file that the taken result told of.
    void keepRefusal(const VelmoraError& refusal) { m_refusal = refusal; }
    const std::optional<VelmoraError>& refusal() const noexcept { return m_refusal; }
    // The verdict has been taken and found the file sound.
    bool foundSound() const noexcept { return m_taken && !m_refusal; }

private:
    BackgroundIntegrityCheck() = default;
    void run() noexcept;

    sqlite3* m_db = nullptr;
    std::thread m_thread;
    // The thread writes m_result and then sets m_finished; the store reads m_result only after
    // joining the thread.
    std::atomic<bool> m_finished{false};
    IntegrityResult m_result;
    bool m_taken = false;
    std::optional<VelmoraError> m_refusal; // once taken: the refusal of a damaged file, if any
};
