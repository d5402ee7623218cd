#pragma once

#include "FileFacts.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The recording's adds that wait in memory until their group is written: each name and its
// folded key once, in blocks that never move (so the set of keys can point into them), and the
// disk, the comment and the directory once for each run of adds that share them (a
// directory's files). A group of a second's adds is a few hundred thousand names: one
// allocation each for six copies of a record, as a vector of records would make, cost more than
// the lookups of the names.
class PendingGroup
{
public:
    // What the adds of one directory share.
    struct Context
    {
        std::string disk, diskKey, information, path;
    };
    struct Add
    {
        std::string_view name, nameKey;
        std::uint32_t context; // index into contexts()
        // Added because the group's snapshot did not hold the name: looked up again when it
        // is written, should another program have written meanwhile.
        bool lookedUp;
        // Looked up by its place (disk, path and name) rather than by its name.
        bool byPlace;
        FileFacts facts;
    };

    void add(std::string_view name, std::string_view nameKey, std::string_view disk,
             std::string_view diskKey, std::string_view information, std::string_view path,
             bool lookedUp, bool byPlace = false, const FileFacts& facts = {});

    // Whether an add of the group has this folded name.
    bool holdsKey(std::string_view nameKey) const;

    bool empty() const noexcept { return m_adds.empty(); }
    std::size_t size() const noexcept { return m_adds.size(); }
    const std::vector<Add>& adds() const noexcept { return m_adds; }
    const Context& context(std::uint32_t index) const { return m_contexts[index]; }

    // Forgets every add and gives back the room they took.
    void clear();

private:
    std::string_view keep(std::string_view text);
    void growKeys();

    // The folded names as an open-addressed table: each slot holds a name's hash (high half)
    // and its add's index plus one (low half), 0 when free; at most half the slots are used.
    // The recording asks it of every file it meets, so it is kept flat rather than a node per
    // name.
    static std::uint64_t hashOf(std::string_view key);

    static constexpr std::size_t BlockSize = 256 * 1024;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::size_t m_blockUsed = BlockSize; // in the last block; a full one makes the next
    std::vector<Add> m_adds;
    std::vector<Context> m_contexts;
    std::vector<std::uint64_t> m_keySlots;
};
