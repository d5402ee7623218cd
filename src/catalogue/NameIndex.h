#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class PatternMatcher;

// The catalogue's file names held in memory, in store order, folded into one buffer, so that a
// pattern on Name that no key index can answer ("*abc*", "*") is matched without reading the
// table: the pattern's longest literal run is looked for in the folded buffer (memmem), and only
// the names that hold it are tried with the whole pattern. A name that folding changes is kept
// as stored too, for the pattern and for the caller; others are served from the folded buffer.
// About the size of the names once or twice, plus 16 bytes a record.
//
// It knows nothing of the file: the store fills it, keeps it in step with its own writes, and
// rebuilds it when another program has written. Removed entries stay as gaps until a rebuild.
class NameIndex
{
public:
    using Receiver = std::function<void(std::int64_t id, std::string_view name)>;

    bool built() const noexcept { return m_built; }
    // Empties the index and marks it built (an empty catalogue, or the start of a fill).
    void reset();
    // Forgets everything: the next use must fill it afresh.
    void invalidate();

    // Appends a record; ids must come in ascending order (store order). folded: the name as
    // CaseFold::foldUtf8 folds it, when the caller has it already.
    void append(std::int64_t id, std::string_view name);
    void append(std::int64_t id, std::string_view name, std::string_view folded);
    // Removes the record with this id, if held.
    void remove(std::int64_t id);
    // Gives back the room that growing by appends left unused (after a fill).
    void compact();

    // Visits every held record that matcher accepts, in store order. A null matcher visits
    // every record. Returns how many were visited.
    std::int64_t scan(const PatternMatcher* matcher, const Receiver& receive) const;

    std::int64_t size() const noexcept { return std::int64_t(m_ids.size()); }
    std::size_t memoryBytes() const noexcept;

private:
    std::string_view folded(std::size_t entry) const;
    std::string_view stored(std::size_t entry) const;

    bool m_built = false;
    std::string m_folded;               // every name folded, back to back
    std::vector<std::uint64_t> m_start; // entry i is m_folded[m_start[i], m_start[i + 1])
    std::vector<std::int64_t> m_ids;    // ascending
    std::vector<bool> m_removed;
    // The names that folding changes, as stored, back to back: entry i's is
    // m_stored[m_storedStart[i], m_storedStart[i + 1]), empty when folding left it as it was
    // (an empty name is the same folded).
    std::string m_stored;
    std::vector<std::uint64_t> m_storedStart;
};
