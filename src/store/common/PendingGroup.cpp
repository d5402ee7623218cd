#include "PendingGroup.h"

#include <cstring>
#include <functional>

std::string_view PendingGroup::keep(std::string_view text)
{
    if (text.empty())
        return {};
    if (text.size() > BlockSize / 4) {
        // A long text gets a block of its own, placed before the one being filled.
        auto block = std::make_unique<char[]>(text.size());
        std::memcpy(block.get(), text.data(), text.size());
        const std::string_view kept(block.get(), text.size());
        m_blocks.insert(m_blocks.empty() ? m_blocks.end() : m_blocks.end() - 1, std::move(block));
        return kept;
    }
    if (BlockSize - m_blockUsed < text.size()) {
        m_blocks.push_back(std::make_unique<char[]>(BlockSize));
        m_blockUsed = 0;
    }
    char* at = m_blocks.back().get() + m_blockUsed;
    std::memcpy(at, text.data(), text.size());
    m_blockUsed += text.size();
    return std::string_view(at, text.size());
}

void PendingGroup::add(std::string_view name, std::string_view nameKey, std::string_view disk,
                       std::string_view diskKey, std::string_view information,
                       std::string_view path, bool lookedUp, bool byPlace, const FileFacts& facts)
{
    if (m_contexts.empty() || m_contexts.back().path != path || m_contexts.back().disk != disk ||
        m_contexts.back().information != information || m_contexts.back().diskKey != diskKey)
        m_contexts.push_back(Context{std::string(disk), std::string(diskKey),
                                     std::string(information), std::string(path)});
    const std::string_view keptName = keep(name);
    // The key of a name that folding leaves as it is, the name itself.
    const std::string_view keptKey = nameKey == name ? keptName : keep(nameKey);
    if ((m_adds.size() + 1) * 2 > m_keySlots.size())
        growKeys();
    m_adds.push_back(
        Add{keptName, keptKey, std::uint32_t(m_contexts.size() - 1), lookedUp, byPlace, facts});
    const std::uint64_t hash = hashOf(keptKey);
    const std::size_t mask = m_keySlots.size() - 1;
    std::size_t at = std::size_t(hash) & mask;
    while (m_keySlots[at] != 0)
        at = (at + 1) & mask;
    m_keySlots[at] = (hash & ~std::uint64_t(0xffffffff)) | std::uint64_t(m_adds.size());
}

std::uint64_t PendingGroup::hashOf(std::string_view key)
{
    // The low bits place a name's slot; the high half, kept in the slot, tells names apart
    // before their texts are compared.
    return std::hash<std::string_view>()(key);
}

bool PendingGroup::holdsKey(std::string_view nameKey) const
{
    if (m_keySlots.empty())
        return false;
    const std::uint64_t hash = hashOf(nameKey);
    const std::uint64_t tag = hash & ~std::uint64_t(0xffffffff);
    const std::size_t mask = m_keySlots.size() - 1;
    for (std::size_t at = std::size_t(hash) & mask; m_keySlots[at] != 0; at = (at + 1) & mask) {
        const std::uint64_t slot = m_keySlots[at];
        if ((slot & ~std::uint64_t(0xffffffff)) == tag &&
            m_adds[std::size_t(slot & 0xffffffff) - 1].nameKey == nameKey)
            return true;
    }
    return false;
}

void PendingGroup::growKeys()
{
    std::vector<std::uint64_t> slots(m_keySlots.empty() ? 1024 : m_keySlots.size() * 2);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = 0; i < m_adds.size(); ++i) {
        const std::uint64_t hash = hashOf(m_adds[i].nameKey);
        std::size_t at = std::size_t(hash) & mask;
        while (slots[at] != 0)
            at = (at + 1) & mask;
        slots[at] = (hash & ~std::uint64_t(0xffffffff)) | std::uint64_t(i + 1);
    }
    m_keySlots = std::move(slots);
}

void PendingGroup::clear()
{
    std::vector<std::uint64_t>().swap(m_keySlots);
    std::vector<Add>().swap(m_adds);
    std::vector<Context>().swap(m_contexts);
    std::vector<std::unique_ptr<char[]>>().swap(m_blocks);
    m_blockUsed = BlockSize;
}
