#pragma once

#include "NameIndex.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Appends the row of a fill's statement (SlotFillNames and its kin: rowid, Name, its folded
// key or NULL, Disk, Information) to names; a name without a key is folded.
void appendFilled(NameIndex& names, sqlite3_stmt* row);

// Every name of the catalogue read into a NameIndex on threads of its own, through read-only
// connections of its own, while the store goes on: so that the first search that needs the
// names in memory finds them read, or half read. A large catalogue is read in parts of store
// order at once, one a thread, and the parts are joined in order as they finish. Each part's
// read is one snapshot; whether the snapshots are the catalogue when the names are taken is for
// the store to tell (CatalogueLookups takes them only if nobody has written since the fill
// began, so every part read the same catalogue).
class BackgroundNameFill
{
public:
    // keysFolded: the table's NameKey holds this program's folding of each name (where it is
    // not NULL), so the names need not be folded again. Null when no connection or thread can
    // be had; then nothing has started.
    // partRecords: the least part a thread of its own reads (below PartRecords only to
    // exercise the parts with small catalogues).
    static std::unique_ptr<BackgroundNameFill> start(const std::string& path,
                                                     std::chrono::milliseconds busyTimeout,
                                                     bool keysFolded,
                                                     std::int64_t partRecords = PartRecords);
    // Stops a fill still running, joins its threads and closes its connections.
    ~BackgroundNameFill();
    BackgroundNameFill(const BackgroundNameFill&) = delete;
    BackgroundNameFill& operator=(const BackgroundNameFill&) = delete;

    bool finished() const noexcept { return m_finished.load(std::memory_order_acquire); }
    // Waits for the fill and gives its names; none when it failed (then the store reads them
    // itself, and meets the failure, if it lasts, there).
    std::optional<NameIndex> take();

    // A catalogue of at least twice so many records is read in parts, on at most so many
    // threads. Parts cost memory (each thread's heap keeps some of what it held, some 20 MB at
    // a million records), so only a catalogue whose single read would keep the first search
    // waiting for seconds is read in parts.
    static constexpr std::int64_t PartRecords = 2000000;
    static constexpr std::size_t MaxParts = 4;

private:
    struct Part
    {
        sqlite3* db = nullptr;
        std::int64_t first = 0, last = 0; // the rowids it reads
        NameIndex names;
        bool filled = false;
        std::thread thread;
    };

    BackgroundNameFill() = default;
    void readPart(Part& part) noexcept;
    // The first part's thread: reads its part, then joins the others' in order.
    void run() noexcept;

    bool m_keysFolded = false;
    std::vector<std::unique_ptr<Part>> m_parts;
    // The connections close as soon as the fill is done; interrupting one that is closing
    // waits for this.
    std::mutex m_connections;
    // The threads fill the parts and m_filled and then set m_finished; they are read only after
    // the threads have been joined.
    std::atomic<bool> m_finished{false};
    bool m_filled = false;
};
