#pragma once

#include "OffsetList.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class PatternMatcher;

// The catalogue's file names held in memory, in store order, folded into one buffer, so that a
// pattern on Name that no key index can answer ("*abc*", "*") is matched without reading the
// table: the pattern's longest literal run is looked for in the folded buffer (memmem), and only
// the names that hold it are tried with the whole pattern.
//
// Held compactly, since a catalogue of millions is held whole:
// - each entry's start in the folded buffer is 32 bits (see OffsetList);
// - the ids are runs of consecutive rowids, 16 bytes a run, not 8 bytes an entry (deletes
//   leave few gaps: a disk's records were added together);
// - a name that folding changes only by ASCII letter case (most mixed-case names) is one bit a
//   byte over the folded buffer, set where the stored byte is the upper-case letter; only the
//   names that folding changes otherwise are kept as stored.
// About the size of the names once, plus about 7 bytes a record at a million generated names
// (4 for the start, a bit for each byte of name, the few names kept as stored).
//
// Beside each name it holds the record's disk and comment, as runs of consecutive entries that
// share one (a recording gives every file of a disk one disk name and one comment): a pattern on
// the disk or the comment is then tried once for each distinct value, not once a record. A
// few hundred runs at a million generated records; at worst one a record.
//
// It knows nothing of the file: the store fills it, keeps it in step with its own writes, and
// rebuilds it when another program has written. Removed entries stay as gaps until a rebuild.
class NameIndex
{
public:
    // The name is valid only during the call (it may be restored into a buffer of the scan).
    using Receiver = std::function<void(std::int64_t id, std::string_view name)>;

    // offsetBits: the width of each entry's start kept; the buffer's size is not limited by it.
    // Below 32 only to exercise buffers past that width with small data.
    explicit NameIndex(unsigned offsetBits = 32);

    bool built() const noexcept { return m_built; }
    // Empties the index and marks it built (an empty catalogue, or the start of a fill).
    void reset();
    // Forgets everything: the next use must fill it afresh.
    void invalidate();

    // Appends a record in store order (ascending ids); a record out of that order cannot be
    // placed, so the index forgets everything instead and is filled afresh at its next use.
    // folded: the name as CaseFold::foldUtf8 folds it, when the caller has it already.
    void append(std::int64_t id, std::string_view name);
    void append(std::int64_t id, std::string_view name, std::string_view folded);
    // The same with the record's disk and comment. The values are held (valuesHeld) only while
    // every entry appended since the last reset came with them.
    // A value of none is SQL's NULL (a row of another program's), which no pattern matches.
    void append(std::int64_t id, std::string_view name, std::string_view folded,
                std::optional<std::string_view> disk, std::optional<std::string_view> comment);
    // Appends every entry of part, as if each had been appended here in turn: a fill read in
    // parts at once (BackgroundNameFill). Forgets everything, as an append out of order does,
    // when part's first id is not above the last held, or when either is not built.
    void appendIndex(NameIndex&& part);
    // Makes room for the parts to be appended, so that appending them does not grow the
    // buffers step by step (each step a copy, and the heap left in pieces).
    void reserveFor(const std::vector<const NameIndex*>& parts);
    // Removes the record with this id, if held.
    void remove(std::int64_t id);
    // Gives back the room that growing by appends left unused (after a fill).
    void compact();

    // Visits every held record that matcher accepts, in store order. A null matcher visits
    // every record. Returns how many were visited.
    std::int64_t scan(const PatternMatcher* matcher, const Receiver& receive) const;

    enum class Value
    {
        Disk,
        Comment
    };
    // Whether every held entry's disk and comment are held too.
    bool valuesHeld() const noexcept { return m_built && m_valuesHeld; }
    // Visits every held record whose disk (or comment) matcher accepts, in store order, with
    // its name; a null matcher visits every record. Only while valuesHeld().
    std::int64_t scanByValue(Value value, const PatternMatcher* matcher,
                             const Receiver& receive) const;

    // The least part of the buffer that a scan gives a thread of its own: only for tests to
    // exercise the parts with small data.
    void setScanPartBytes(std::uint64_t bytes) noexcept
    {
        m_scanPartBytes = std::max<std::uint64_t>(bytes, 1);
    }

    std::int64_t size() const noexcept { return std::int64_t(m_removed.size()); }
    std::size_t memoryBytes() const noexcept;

private:
    // The first entry of a run of consecutive ids, and its id: entry e of the run has
    // id + (e - entry).
    struct Run
    {
        std::uint64_t entry;
        std::int64_t id;
    };
    // An entry whose name is kept as stored, from start in m_stored to the next one's start.
    struct Kept
    {
        std::uint64_t entry;
        std::uint64_t start;
    };
    // Where a scan going through the entries in ascending order is in m_runs and m_kept.
    struct Cursor
    {
        std::size_t run = 0;
        std::size_t kept = 0;
    };

    void appendName(std::int64_t id, std::string_view name, std::string_view folded);
    std::uint64_t start(std::size_t entry) const noexcept { return m_start[entry]; }
    // The held entries in m_folded[from, to) (both entries' starts) whose folded name holds
    // run and whose name matcher accepts, in order. Safe to run on several threads at once.
    // stop: checked now and then; once set, the search ends with what it has.
    std::vector<std::size_t> matchesIn(std::uint64_t from, std::uint64_t to, const std::string& run,
                                       const PatternMatcher& matcher,
                                       const std::atomic<bool>* stop) const;
    // Calls take(entry) for each such entry, in order.
    template <typename Take>
    void forEachMatchIn(std::uint64_t from, std::uint64_t to, const std::string& run,
                        const PatternMatcher& matcher, const std::atomic<bool>* stop,
                        const Take& take) const;
    // A buffer is searched on several threads in parts of at least this many bytes (a few
    // milliseconds' worth of memmem), on at most so many threads.
    static constexpr std::uint64_t ScanPartBytes = 16 << 20;
    static constexpr std::size_t MaxScanThreads = 8;
    // The entry whose folded name holds the byte at offset of m_folded.
    std::size_t entryAt(std::uint64_t offset) const noexcept;
    std::int64_t idOf(std::size_t entry, Cursor& cursor) const noexcept;
    // The name as stored: from the folded buffer, in scratch when letters must be raised.
    std::string_view stored(std::size_t entry, Cursor& cursor, std::string& scratch) const;

    // The distinct values of a field, and the runs of entries that share one.
    struct ValueRuns
    {
        struct Run
        {
            std::uint64_t entry; // the run's first entry; it lasts until the next run's
            std::uint32_t value;
        };
        std::vector<std::string> values;
        std::vector<bool> nulls;                                // values[i] stands for NULL
        std::unordered_map<std::string, std::uint32_t> numbers; // value -> its place in values
        std::optional<std::uint32_t> nullNumber;
        std::vector<Run> runs;

        void add(std::uint64_t entry, std::optional<std::string_view> value);
        // Appends other's runs, their entries moved on by base.
        void appendRuns(const ValueRuns& other, std::uint64_t base);
        void clear();
        std::size_t memoryBytes() const noexcept;
    };

    std::uint64_t m_scanPartBytes = ScanPartBytes;
    bool m_built = false;
    bool m_valuesHeld = false;
    ValueRuns m_disks;
    ValueRuns m_comments;
    std::string m_folded; // every name folded, back to back
    OffsetList m_start;   // entry i is m_folded[m_start[i], m_start[i + 1])
    std::vector<Run> m_runs;
    std::vector<bool> m_removed;
    // Bit p set: the stored byte at m_folded[p] is its ASCII upper-case letter.
    std::vector<std::uint64_t> m_upper;
    // The names that folding changes other than by ASCII letter case, as stored, back to back.
    std::string m_stored;
    std::vector<Kept> m_kept;
};
