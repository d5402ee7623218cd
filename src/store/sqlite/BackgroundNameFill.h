#pragma once

#include "NameIndex.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

struct sqlite3;
struct sqlite3_stmt;

// Appends the row of a fill's statement (SlotFillNames or SlotFillNamesWithoutKeys: rowid,
// Name, its folded key or NULL, Disk, Information) to names; a name without a key is folded.
void appendFilled(NameIndex& names, sqlite3_stmt* row);

// Every name of the catalogue read into a NameIndex on a thread of its own, through a read-only
// connection of its own, while the store goes on: so that the first search that needs the names
// in memory finds them read, or half read. Its read is one snapshot of the catalogue; whether
// that snapshot is still the catalogue when the names are taken is for the store to tell
// (CatalogueLookups takes them only if nobody has written since the fill began).
class BackgroundNameFill
{
public:
    // keysFolded: the table's NameKey holds this program's folding of each name (where it is
    // not NULL), so the names need not be folded again. Null when the connection or the thread
    // cannot be had; then nothing has started.
    static std::unique_ptr<BackgroundNameFill>
    start(const std::string& path, std::chrono::milliseconds busyTimeout, bool keysFolded);
    // Stops a fill still running, joins its thread and closes its connection.
    ~BackgroundNameFill();
    BackgroundNameFill(const BackgroundNameFill&) = delete;
    BackgroundNameFill& operator=(const BackgroundNameFill&) = delete;

    bool finished() const noexcept { return m_finished.load(std::memory_order_acquire); }
    // Waits for the fill and gives its names; none when it failed (then the store reads them
    // itself, and meets the failure, if it lasts, there).
    std::optional<NameIndex> take();

private:
    BackgroundNameFill() = default;
    void run() noexcept;

    sqlite3* m_db = nullptr;
    bool m_keysFolded = false;
    std::thread m_thread;
    // The thread fills m_names and m_filled and then sets m_finished; they are read only after
    // the thread has been joined.
    std::atomic<bool> m_finished{false};
    NameIndex m_names;
    bool m_filled = false;
};
