#pragma once

#include "CatalogueStore.h"
#include "Place.h"
#include "TextHash.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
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
    std::int64_t disks = 0; // how many disks hold it
    // Its files: CopyList::files.
    std::size_t firstFile = 0;
    std::size_t fileCount = 0;

    bool operator==(const CopyGroup&) const = default;
};

// One record of a group: its disk and folder are named in its CopyList, which holds each once.
struct CopyFile
{
    std::int64_t id = 0;
    std::optional<std::int64_t> modified;
    std::uint32_t disk = 0; // CopyList::disk
    std::uint32_t path = 0; // CopyList::path

    bool operator==(const CopyFile&) const = default;
};

// The copies found, as compact as a list of a few hundred thousand files allows: the groups in
// the lists' order of their names (one name of several sizes by size), the files of each by
// disk, then folder (the lists' order), then id; each disk's and folder's name kept once.
class CopyList
{
public:
    const std::vector<CopyGroup>& groups() const noexcept { return m_groups; }
    std::span<const CopyFile> files(const CopyGroup& group) const
    {
        return std::span<const CopyFile>(m_files).subspan(group.firstFile, group.fileCount);
    }
    // Every file of every group.
    std::size_t fileCount() const noexcept { return m_files.size(); }
    // The disk's name as the record spells it, and the record's folder.
    const std::string& disk(const CopyFile& file) const { return m_disks.at(file.disk); }
    const std::string& path(const CopyFile& file) const { return m_paths.at(file.path); }
    // The file as a whole record's place, for a command that acts on it.
    Place place(const CopyGroup& group, const CopyFile& file) const
    {
        return {file.id, disk(file), path(file), group.name, FileFacts{group.size, file.modified}};
    }

private:
    friend class Copies;

    std::vector<CopyGroup> m_groups;
    std::vector<CopyFile> m_files;
    std::vector<std::string> m_disks;
    std::vector<std::string> m_paths;
};

// Finds the copies among records given to it one at a time, as CatalogueStore::scanPlaces
// gives them: it keeps each record with a known size compactly (40 bytes and its name; its
// folder and disk named once for all their records), and groups them when asked. A record
// whose size is unknown is left out: nothing tells it from another file of its name. Neither
// reads the store itself nor shows anything, save find, which reads it once.
class Copies
{
public:
    // Room for this many records, given beforehand, so that the kept records are not moved as
    // they grow, nor take twice the room they need (their names about as many bytes as a
    // catalogue's names take on average).
    void reserve(std::size_t records)
    {
        m_entries.reserve(records);
        m_names.reserve(records * 24);
    }
    // Takes one record; the texts are copied.
    void add(std::int64_t id, std::string_view disk, std::string_view path, std::string_view name,
             const FileFacts& facts);
    // A receiver for scanPlaces that adds each record here; valid while this lives.
    CatalogueStore::PlaceReceiver receiver();

    // Records taken (those with a known size).
    std::size_t size() const noexcept { return m_entries.size(); }
    // The copies among them.
    CopyList groups() const;

    // Every copy in the catalogue, from one read of it (one snapshot).
    static CopyList find(CatalogueStore& store);

private:
    struct Entry
    {
        std::int64_t id;
        std::int64_t size;
        std::int64_t modified;
        std::uint32_t nameAt; // in m_names
        std::uint32_t nameLength;
        std::uint32_t path;      // in m_paths
        std::uint32_t disk : 31; // in m_disks
        std::uint32_t hasModified : 1;
    };
    static_assert(sizeof(Entry) == 40, "a kept record takes 40 bytes besides its name");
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
