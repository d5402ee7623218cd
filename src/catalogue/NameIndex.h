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
// as stored beside it, for the pattern and for the caller; others are served from the folded
// buffer. About the size of the names once, plus 12 bytes a record.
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

    // Appends a record; ids must come in ascending order (store order).
    void append(std::int64_t id, std::string_view name);
    // Removes the record with this id, if held.
    void remove(std::int64_t id);

    // Visits every held record that matcher accepts, in store order. A null matcher visits
    // every record. Returns how many were visited.
    std::int64_t scan(const PatternMatcher* matcher, const Receiver& receive) const;

    std::int64_t size() const noexcept { return std::int64_t(m_ids.size()); }
    std::size_t memoryBytes() const noexcept;

private:
    std::string_view folded(std::size_t entry) const;
    std::string_view stored(std::size_t entry) const;
    std::string_view changedName(std::size_t k) const;

    bool m_built = false;
    std::string m_folded;               // every name folded, back to back
    std::vector<std::uint64_t> m_start; // entry i is m_folded[m_start[i], m_start[i + 1])
    std::vector<std::int64_t> m_ids;    // ascending
    std::vector<bool> m_removed;
    // Names that folding changes, as stored: (entry, offset in m_stored), entries ascending.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_changed;
    std::string m_stored;
    std::vector<std::uint64_t> m_storedEnd; // end of each m_changed name in m_stored
};
