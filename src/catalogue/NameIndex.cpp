/*
 * Packs names back to back in a folded buffer and answers pattern scans from it. Entry numbers tie
 * the parallel vectors together, so an append extends them all and a removal only sets a flag,
 * leaving later offsets valid. A scan takes the matcher's literal run: without one it walks the
 * entries, otherwise it searches the buffer and maps hits back to entries. The names handed to the
 * receiver are views into these buffers, so appending or invalidating during a scan would leave
 * them dangling.
 */
#include "NameIndex.h"

#include "CaseFold.h"
#include "PatternMatcher.h"

#include <algorithm>
#include <cstring>

void NameIndex::reset()
{
    invalidate();
    m_built = true;
}

void NameIndex::invalidate()
{
    m_built = false;
    // Given back, not only cleared: a catalogue of millions holds tens of megabytes here.
    std::string().swap(m_folded);
    // The leading 0 keeps the offsets one longer than m_ids, so entry + 1 can be read for the last
    // entry too.
    std::vector<std::uint64_t>{0}.swap(m_start);
    std::vector<std::int64_t>().swap(m_ids);
    std::vector<bool>().swap(m_removed);
    std::string().swap(m_stored);
    std::vector<std::uint64_t>{0}.swap(m_storedStart);
}

void NameIndex::append(std::int64_t id, std::string_view name)
{
    append(id, name, CaseFold::foldUtf8(name));
}

void NameIndex::append(std::int64_t id, std::string_view name, std::string_view folded)
{
    // A newly constructed index has no leading 0 until reset or invalidate has run.
    if (m_start.empty())
        m_start.push_back(0);
    if (m_storedStart.empty())
        m_storedStart.push_back(0);
    m_folded.append(folded);
    if (folded != name)
        m_stored.append(name);
    // Pushed even when nothing was stored: "Ab" folded to "ab", then an unchanged "cd", give {0,
    // 2, 2}, and the equal pair sends stored() to the folded buffer.
    m_storedStart.push_back(m_stored.size());
    m_ids.push_back(id);
    m_removed.push_back(false);
    m_start.push_back(m_folded.size());
}

void NameIndex::remove(std::int64_t id)
{
    // The binary search relies on ascending ids. The entry stays in m_ids, so size() still counts
    // it.
    const auto it = std::lower_bound(m_ids.begin(), m_ids.end(), id);
    if (it != m_ids.end() && *it == id)
        m_removed[std::size_t(it - m_ids.begin())] = true;
}

void NameIndex::compact()
{
    m_folded.shrink_to_fit();
    m_start.shrink_to_fit();
    m_ids.shrink_to_fit();
    m_removed.shrink_to_fit();
    m_stored.shrink_to_fit();
    m_storedStart.shrink_to_fit();
}

std::string_view NameIndex::folded(std::size_t entry) const
{
    return std::string_view(m_folded).substr(m_start[entry], m_start[entry + 1] - m_start[entry]);
}

std::string_view NameIndex::stored(std::size_t entry) const
{
    const std::uint64_t start = m_storedStart[entry];
    const std::uint64_t end = m_storedStart[entry + 1];
    if (start == end)
        return folded(entry);
    return std::string_view(m_stored).substr(start, end - start);
}

std::int64_t NameIndex::scan(const PatternMatcher* matcher, const Receiver& receive) const
{
    std::int64_t visited = 0;
    const std::size_t entries = m_ids.size();
    const std::string run = matcher ? matcher->longestLiteralRun() : std::string();
    if (run.empty()) {
        for (std::size_t i = 0; i < entries; ++i) {
            if (m_removed[i])
                continue;
            const std::string_view name = stored(i);
            if (matcher && !matcher->matches(name))
                continue;
            receive(m_ids[i], name);
            ++visited;
        }
        return visited;
    }
    // Only the entries whose folded name holds the run can match: find each occurrence in the
    // whole buffer, then the entry it lies in. An occurrence that spans two entries is none.
    const char* const base = m_folded.data();
    const std::size_t total = m_folded.size();
    std::size_t from = 0;
    while (from + run.size() <= total) {
        const void* hit = ::memmem(base + from, total - from, run.data(), run.size());
        if (hit == nullptr)
            break;
        const std::size_t at = std::size_t(static_cast<const char*>(hit) - base);
        // The last start not past the hit; among equal starts this skips empty names.
        const std::size_t entry =
            std::size_t(std::upper_bound(m_start.begin(), m_start.end(), at) - m_start.begin()) - 1;
        // Moves on by one byte, since a real hit may overlap this one: for "aa" in "a", "aa", the
        // hit at 0 spans both, the one at 1 fits.
        if (at + run.size() > m_start[entry + 1]) {
            from = at + 1;
            continue;
        }
        // Skipping to the next entry visits a name once, however often it holds the run.
        from = m_start[entry + 1];
        if (m_removed[entry])
            continue;
        const std::string_view name = stored(entry);
        if (!matcher->matches(name))
            continue;
        receive(m_ids[entry], name);
        ++visited;
    }
    return visited;
}

std::size_t NameIndex::memoryBytes() const noexcept
{
    return m_folded.capacity() + m_start.capacity() * sizeof(std::uint64_t) +
           m_ids.capacity() * sizeof(std::int64_t) + m_removed.capacity() / 8 +
           m_stored.capacity() + m_storedStart.capacity() * sizeof(std::uint64_t);
}
