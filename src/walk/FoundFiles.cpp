/*
 * Keeps names end to end in one buffer and finds each by where it and its predecessor end.
 */
#include "FoundFiles.h"

#include "VelmoraError.h"

#include <new>

void FoundFiles::append(std::string_view name)
{
    if (count() >= m_capacity)
        throw VelmoraError::standard(VelmoraError::OutOfMemory);
    try {
        m_text.append(name);
        m_ends.push_back(m_text.size());
    } catch (const std::bad_alloc&) {
        // Drops a name whose end could not be stored, so text and ends still agree.
        m_text.resize(m_ends.empty() ? 0 : m_ends.back());
        throw VelmoraError::standard(VelmoraError::OutOfMemory);
    }
}

std::string_view FoundFiles::at(std::int64_t i) const
{
    const std::size_t k = std::size_t(i);
    // After "ab" and "cde" the ends are 2 and 5: at(1) starts at 2.
    const std::uint64_t begin = k == 0 ? 0 : m_ends.at(k - 1);
    return std::string_view(m_text).substr(begin, m_ends.at(k) - begin);
}
