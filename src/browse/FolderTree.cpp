#include "FolderTree.h"

#include "CatalogueStore.h"
#include "ListingOrder.h"

#include <algorithm>

namespace {

// The parent of a path as the records write paths ("/" for the root, no "/" at the end of any
// other): the text before its last "/", or "/" for a folder of the root. None for the root and
// for a path without any "/".
std::optional<std::string> parentOf(const std::string& path)
{
    if (path == "/")
        return std::nullopt;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::nullopt;
    if (slash == 0)
        return std::string("/");
    return path.substr(0, slash);
}

std::string lastPart(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (path == "/" || slash == std::string::npos)
        return path;
    return path.substr(slash + 1);
}

void add(FolderTree::Totals& to, const FolderTree::Totals& what)
{
    to.files += what.files;
    to.knownBytes += what.knownBytes;
    to.filesWithSize += what.filesWithSize;
}

} // namespace

FolderTree::FolderTree(const std::vector<FolderSummary>& folders)
{
    for (const FolderSummary& summary : folders) {
        const Index index = ensure(summary.path);
        add(m_folders[index].own, {summary.files, summary.knownBytes, summary.filesWithSize});
    }
    if (m_folders.empty())
        return;

    std::vector<Index> tops;
    for (Index i = 0; i < m_folders.size(); ++i)
        if (m_folders[i].parent == None)
            tops.push_back(i);
    if (tops.size() > 1) {
        // Folders of unrelated roots: one root of their own above them, named by no record.
        const Index above = m_folders.size();
        m_folders.push_back({});
        for (const Index top : tops) {
            m_folders[top].parent = above;
            m_folders[above].children.push_back(top);
        }
    }

    // A parent is made before its children (ensure), so each folder lies before everything
    // below it, save the root of unrelated roots, made last, which has no parent to pass its
    // totals to: from the end backwards, a folder's totals are whole when it passes them up.
    for (Index i = m_folders.size(); i-- > 0;) {
        Folder& folder = m_folders[i];
        add(folder.total, folder.own);
        if (folder.parent != None)
            add(m_folders[folder.parent].total, folder.total);
    }

    for (Folder& folder : m_folders) {
        const std::vector<std::size_t> order =
            ListingOrder::order(folder.children, [this](Index child) -> const std::string& {
                return m_folders[child].name;
            });
        std::vector<Index> sorted;
        sorted.reserve(order.size());
        for (const std::size_t at : order)
            sorted.push_back(folder.children[at]);
        folder.children = std::move(sorted);
    }

    // The root: down from the top for as long as a folder holds no file of its own and one
    // folder below it holds them all (the folders above a disk's mount point).
    m_root = tops.size() > 1 ? m_folders.size() - 1 : tops.front();
    while (m_folders[m_root].own.files == 0 && m_folders[m_root].children.size() == 1)
        m_root = m_folders[m_root].children.front();
}

FolderTree FolderTree::ofDisk(CatalogueStore& store, const DiskOverview& disk)
{
    std::vector<FolderSummary> folders;
    const std::vector<std::string> spellings =
        disk.spellings.empty() ? std::vector<std::string>{disk.disk} : disk.spellings;
    for (const std::string& spelling : spellings) {
        std::vector<FolderSummary> more = store.folderSummaries(spelling);
        folders.insert(folders.end(), std::make_move_iterator(more.begin()),
                       std::make_move_iterator(more.end()));
    }
    return FolderTree(folders);
}

FolderTree::Index FolderTree::ensure(const std::string& path)
{
    if (const auto known = m_byPath.find(path); known != m_byPath.end())
        return known->second;
    // The path and those of its ancestors not yet in the tree, deepest first; then made from
    // the top down, so that each parent exists before its child.
    std::vector<std::string> missing{path};
    Index parent = None;
    for (std::optional<std::string> up = parentOf(path); up; up = parentOf(*up)) {
        if (const auto known = m_byPath.find(*up); known != m_byPath.end()) {
            parent = known->second;
            break;
        }
        missing.push_back(*up);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        const Index index = m_folders.size();
        Folder folder;
        folder.path = *it;
        folder.name = lastPart(*it);
        folder.parent = parent;
        m_folders.push_back(std::move(folder));
        if (parent != None)
            m_folders[parent].children.push_back(index);
        m_byPath.emplace(*it, index);
        parent = index;
    }
    return parent;
}

std::vector<FolderTree::Index> FolderTree::children(Index index, Order order) const
{
    std::vector<Index> children = folder(index).children;
    if (order == Order::LargestFirst)
        // Stable: folders of equal size keep the order of their names.
        std::stable_sort(children.begin(), children.end(), [this](Index a, Index b) {
            const Totals& x = m_folders[a].total;
            const Totals& y = m_folders[b].total;
            if (x.knownBytes != y.knownBytes)
                return x.knownBytes > y.knownBytes;
            return x.files > y.files;
        });
    return children;
}

std::vector<FolderTree::Index> FolderTree::topFolders(Order order) const
{
    if (m_root == None)
        return {};
    return children(m_root, order);
}

std::optional<FolderTree::Index> FolderTree::find(std::string_view path) const
{
    const auto found = m_byPath.find(std::string(path));
    if (found == m_byPath.end())
        return std::nullopt;
    return found->second;
}

FolderTree::Totals FolderTree::total() const
{
    return m_root == None ? Totals{} : m_folders[m_root].total;
}
