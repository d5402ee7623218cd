#pragma once

#include "CatalogueStore.h"
#include "Place.h"
#include "TextHash.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A file held by two or more disks: every record of one name (byte for byte) and one known size
// that lies on at least two disks. Disks are told apart as the disk list tells them: names
// that differ only in letter case are one disk. Copies on one disk alone (the same file in two
// of its folders) do not make a group, but are listed with the group where other disks hold it
// too.
struct CopyGroup
{
    std::string name;
    std::int64_t size = 0;
    std::int64_t disks = 0;   // how many disks hold it
    std::vector<Place> files; // each record of it, by disk, then path (the lists' order), then id

    bool operator==(const CopyGroup&) const = default;
};

// Finds the copies among records given to it one at a time, as CatalogueStore::scanPlaces
// gives them: it keeps each record with a known size compactly (its name once, its folder and
// disk shared with the others of theirs, about 50 bytes and its name), and groups them when
// asked. A record whose size is unknown is left out: nothing tells it from another file of its
// name. Neither reads the store itself nor shows anything, save find, which reads it once.
class Copies
{
public:
    // Takes one record; the texts are copied.
    void add(std::int64_t id, std::string_view disk, std::string_view path, std::string_view name,
             const FileFacts& facts);
    // A receiver for scanPlaces that adds each record here; valid while this lives.
    CatalogueStore::PlaceReceiver receiver();

    // Records taken (those with a known size).
    std::size_t size() const noexcept { return m_entries.size(); }
    // The copies among them, in the lists' order of their names, then by size.
    std::vector<CopyGroup> groups() const;

    // Every copy in the catalogue, from one read of it (one snapshot).
    static std::vector<CopyGroup> find(CatalogueStore& store);

private:
    struct Entry
    {
        std::int64_t id;
        std::int64_t size;
        std::int64_t modified;
        std::size_t nameAt; // in m_names
        std::uint32_t nameLength;
        std::uint32_t path; // in m_paths
        std::uint32_t disk; // in m_disks
        bool hasModified;
    };
    std::string_view nameOf(const Entry& entry) const
    {
        return std::string_view(m_names).substr(entry.nameAt, entry.nameLength);
    }
    std::uint32_t pathId(std::string_view path);
    std::uint32_t diskId(std::string_view disk);

    std::vector<Entry> m_entries;
    std::string m_names;
    std::vector<std::string> m_paths;
    TextMap<std::uint32_t> m_pathIds;
    std::vector<std::string> m_disks;       // each spelling, byte for byte
    std::vector<std::uint32_t> m_diskGroup; // of each spelling: its disk, letter case aside
    TextMap<std::uint32_t> m_diskIds;
    TextMap<std::uint32_t> m_groupIds; // by folded name
    // The records come grouped by disk and folder, as the place index holds them: the last
    // ones looked up are most often the next record's too.
    std::uint32_t m_lastPath = UINT32_MAX;
    std::uint32_t m_lastDisk = UINT32_MAX;
};
