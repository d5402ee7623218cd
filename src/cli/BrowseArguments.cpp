#include "BrowseArguments.h"

#include "DiskChoice.h"
#include "FsPath.h"
#include "OutputText.h"

namespace {

// What the user may mean by a typed text: the catalogue text it shows as, then the text itself
// where that differs (a name given to record with a literal "\x09" in it).
std::vector<std::string> readings(const std::string& typed)
{
    const std::string text = OutputText::asText(typed);
    std::vector<std::string> meant{textTypedAsShown(text)};
    if (meant.front() != text)
        meant.push_back(text);
    return meant;
}

std::string withoutSlashAtEnd(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The folder whose path is path, byte for byte, or, for a path another program wrote as bytes
// that are not UTF-8, as it shows.
std::optional<FolderTree::Index> folderAt(const FolderTree& tree, const std::string& path)
{
    if (const std::optional<FolderTree::Index> found = tree.find(path))
        return found;
    for (FolderTree::Index i = 0; i < tree.size(); ++i)
        if (OutputText::asText(tree.folder(i).path) == path)
            return i;
    return std::nullopt;
}

// The path that path (not "/") names below the folder at folder.
std::string below(const std::string& folder, const std::string& path)
{
    const std::size_t start = path.find_first_not_of('/');
    const std::string relative = start == std::string::npos ? path : path.substr(start);
    if (folder.empty())
        return relative;
    return folder == "/" ? "/" + relative : folder + "/" + relative;
}

} // namespace

namespace BrowseArguments {

const DiskOverview* typedDisk(const std::vector<DiskOverview>& disks, const std::string& typed)
{
    const std::vector<std::string> meant = readings(typed);
    for (const std::string& name : meant)
        if (const DiskOverview* disk = chooseDisk(disks, name))
            return disk;
    for (const DiskOverview& disk : disks)
        for (const std::string& spelling : disk.spellings)
            if (OutputText::asText(spelling) == meant.front())
                return &disk;
    return nullptr;
}

std::optional<FolderTree::Index> typedFolder(const FolderTree& tree, const std::string& typed)
{
    if (tree.empty())
        return std::nullopt;
    const std::vector<std::string> meant = readings(typed);
    // "/" is the disk's top, as the disk's name alone is, whatever folders lie above it (the
    // mount point's parents, which hold nothing but it).
    if (withoutSlashAtEnd(meant.front()) == "/" || meant.front().empty())
        return tree.root();
    for (const std::string& path : meant)
        if (const auto found = folderAt(tree, withoutSlashAtEnd(path)))
            return found;
    // Below the top, then below each folder above it: a path on the disk, without the mount
    // point, whether the disk was recorded from there or from a folder inside it, and whether
    // the top is where it was recorded or, that holding nothing but one folder, lies deeper.
    // Every such path inside the tree lies inside the disk's folders.
    for (FolderTree::Index at = tree.root(); at != FolderTree::None; at = tree.folder(at).parent)
        for (const std::string& path : meant)
            if (const auto found =
                    folderAt(tree, below(tree.folder(at).path, withoutSlashAtEnd(path))))
                return found;
    return std::nullopt;
}

} // namespace BrowseArguments
