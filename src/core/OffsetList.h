#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Ascending offsets into one buffer (where each of its entries starts), 32 bits each instead of
// 64: a list of names of millions of entries saves 4 bytes an entry. The buffer may pass 4 GB
// all the same: the positions where the high part of the offset steps up are listed apart
// (one for each 4 GB), and only those positions' offsets are rebuilt from both parts.
class OffsetList
{
public:
    // bits: the width kept for each offset. Below 32 only to exercise offsets past that width
    // with small data.
    explicit OffsetList(unsigned bits = 32)
        : m_bits(std::clamp(bits, 1u, 32u)), m_lowMask((std::uint64_t(1) << m_bits) - 1)
    {
    }

    std::size_t size() const noexcept { return m_low.size(); }
    bool empty() const noexcept { return m_low.empty(); }

    // Gives the room back, not only the entries.
    void clear()
    {
        std::vector<std::uint32_t>().swap(m_low);
        std::vector<std::uint64_t>().swap(m_steps);
    }

    // offset: at least the last one.
    void push_back(std::uint64_t offset)
    {
        while (((std::uint64_t(m_steps.size()) + 1) << m_bits) <= offset)
            m_steps.push_back(m_low.size());
        m_low.push_back(std::uint32_t(offset & m_lowMask));
    }

    std::uint64_t operator[](std::size_t position) const noexcept
    {
        const std::uint64_t low = m_low[position];
        if (m_steps.empty())
            return low;
        const auto high = std::uint64_t(std::upper_bound(m_steps.begin(), m_steps.end(), position) -
                                        m_steps.begin());
        return (high << m_bits) | low;
    }

    // The first position whose offset is above offset (size() when none is).
    std::size_t upperBound(std::uint64_t offset) const noexcept
    {
        // Only the positions whose offset has offset's high part are compared by their low
        // part; none are when that part is skipped (a long entry spans it), and then the
        // answer is the first position of the next part.
        const std::uint64_t high = offset >> m_bits;
        if (high > m_steps.size())
            return m_low.size();
        const std::size_t first = high == 0 ? 0 : std::size_t(m_steps[high - 1]);
        const std::size_t last = high < m_steps.size() ? std::size_t(m_steps[high]) : m_low.size();
        return std::size_t(std::upper_bound(m_low.begin() + std::ptrdiff_t(first),
                                            m_low.begin() + std::ptrdiff_t(last),
                                            std::uint32_t(offset & m_lowMask)) -
                           m_low.begin());
    }

    void reserve(std::size_t positions) { m_low.reserve(positions); }
    void shrink_to_fit()
    {
        m_low.shrink_to_fit();
        m_steps.shrink_to_fit();
    }

    std::size_t memoryBytes() const noexcept
    {
        return m_low.capacity() * sizeof(std::uint32_t) +
               m_steps.capacity() * sizeof(std::uint64_t);
    }

private:
    unsigned m_bits;
    std::uint64_t m_lowMask;
    std::vector<std::uint32_t> m_low;   // each offset's low m_bits
    std::vector<std::uint64_t> m_steps; // [k - 1]: the first position at or past k << m_bits
};
