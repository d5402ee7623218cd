#pragma once

#include "CatalogueBrowsing.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CatalogueStore;

// A disk's folders as a tree, built from its records' paths (CatalogueStore::folderSummaries):
// each folder with the files that lie in it and, as du counts them, the totals of everything
// below it, itself included. A path implies its ancestors: "/a/b/c" holds "/a" and "/a/b" even
// where no file lies in them. The disk's top folders are the children of its root, the deepest
// folder that holds every file of the disk (its mount point, as a recording names it). What it
// shows and how is the window's and velmora-cli's; it reads the store only in ofDisk.
//
// Paths are split at "/": a path that begins with "/" lies below "/", and the parent of any
// other path is the text before its last "/". A path with no "/" at all (another program's
// record, a Windows path) has no parent; where the tree has several folders without a parent,
// they are the children of a root of their own, which no record names (its path is empty and
// find does not find it).
class FolderTree
{
public:
    using Index = std::size_t;
    static constexpr Index None = static_cast<Index>(-1);

    struct Totals
    {
        std::int64_t files = 0;
        std::int64_t knownBytes = 0;    // the total of the sizes that are known
        std::int64_t filesWithSize = 0; // files whose size is known

        // Whether every file's size is known, so that knownBytes is the whole size.
        bool sizesComplete() const noexcept { return filesWithSize == files; }
        bool operator==(const Totals&) const = default;
    };

    struct Folder
    {
        std::string path; // as the records spell it, or as their paths begin for a folder implied
        std::string name; // the last part of the path; a root's is its path
        Index parent = None;
        std::vector<Index> children; // in the lists' order of their names
        Totals own;                  // the files that lie in the folder itself
        Totals total;                // with everything below it
    };

    enum class Order
    {
        ByName,      // the lists' order (ListingOrder)
        LargestFirst // by total known size, then by total files, then by name
    };

    FolderTree() = default;
    // Each folder named once or several times (the summaries of several spellings of one disk:
    // their counts are added up), in any order.
    explicit FolderTree(const std::vector<FolderSummary>& folders);

    // The folders of a disk of the disk list: of each of its spellings, in one tree.
    static FolderTree ofDisk(CatalogueStore& store, const DiskOverview& disk);

    bool empty() const noexcept { return m_folders.empty(); }
    std::size_t size() const noexcept { return m_folders.size(); }
    const Folder& folder(Index index) const { return m_folders.at(index); }
    // The deepest folder that holds every file; None when the tree is empty.
    Index root() const noexcept { return m_root; }
    // The folder's children in that order.
    std::vector<Index> children(Index index, Order order = Order::ByName) const;
    // The disk's top folders: the root's children.
    std::vector<Index> topFolders(Order order = Order::ByName) const;
    // The folder with this path, byte for byte.
    std::optional<Index> find(std::string_view path) const;
    // The whole disk: the root's totals.
    Totals total() const;

private:
    Index ensure(const std::string& path);

    std::vector<Folder> m_folders;
    std::unordered_map<std::string, Index> m_byPath;
    Index m_root = None;
};
