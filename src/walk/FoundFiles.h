#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The found-files list of the disk checker: every file name that a walk has looked up in the
// catalogue, in the order looked up. It is never shown, so it is a plain container rather than
// a list box; names are kept end to end in one buffer, so a million of them cost tens of
// megabytes and no allocation each. Its capacity is fixed: appending to a full list fails with
// error 7, which makes the walk abandon the recording.
class FoundFiles
{
public:
    static constexpr std::int64_t Capacity = 16'777'216;

    explicit FoundFiles(std::int64_t capacity = Capacity) : m_capacity(capacity) {}

    // Throws VelmoraError 7 (out of memory) when the list is full.
    void append(std::string_view name);

    std::int64_t count() const noexcept { return std::int64_t(m_ends.size()); }
    std::int64_t capacity() const noexcept { return m_capacity; }
    std::string_view at(std::int64_t i) const;

private:
    std::int64_t m_capacity;
    std::string m_text;
    std::vector<std::uint64_t> m_ends; // end of each name in m_text
};
