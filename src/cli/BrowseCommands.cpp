#include "BrowseCommands.h"

#include "CatalogueLocation.h"

#include "BrowseArguments.h"
#include "BrowseFormatter.h"
#include "CatalogueStore.h"
#include "DiskComparisons.h"
#include "ListingOrder.h"
#include "OutputText.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

namespace {

using Outcome = BrowseCommands::Outcome;

// A name inside a refusal, as catalogue text: the caller's message is escaped for its line
// once, as a whole (escaping the name here too would show "\u{FEFF}" as "\x5Cu{FEFF}").
std::string quoted(const std::string& text)
{
    return "'" + OutputText::asText(text) + "'";
}

Outcome refused(std::string why)
{
    return {Outcome::Kind::Refused, std::move(why)};
}

// The files of a folder of a disk (of each of its spellings), in the lists' order of their
// names, or the largest first (those of unknown size last), ties in the order of the names,
// then of adding.
std::vector<FoundFile> filesOf(CatalogueStore& store, const DiskOverview& disk,
                               const FolderTree::Folder& folder, CliCommand::Order order)
{
    std::vector<FoundFile> files;
    // A folder that the tree implies, or the root of folders without a common parent, holds no
    // record itself: there is nothing to read.
    if (folder.own.files == 0)
        return files;
    const std::vector<std::string> spellings =
        disk.spellings.empty() ? std::vector<std::string>{disk.disk} : disk.spellings;
    for (const std::string& spelling : spellings)
        store.scanFolder(
            spelling, folder.path,
            [&](std::int64_t id, const CatalogueRecord& record, const FileFacts& facts) {
                files.push_back({{id, record}, facts});
            });

    std::vector<std::string> keys;
    keys.reserve(files.size());
    for (const FoundFile& file : files)
        keys.push_back(ListingOrder::key(file.record.values.Name));
    std::vector<std::size_t> at(files.size());
    std::iota(at.begin(), at.end(), std::size_t{0});
    std::sort(at.begin(), at.end(), [&](std::size_t a, std::size_t b) {
        const FoundFile& x = files[a];
        const FoundFile& y = files[b];
        if (order == CliCommand::Order::BySize && x.facts.size != y.facts.size)
            return x.facts.size.value_or(-1) > y.facts.size.value_or(-1);
        if (const int c = keys[a].compare(keys[b]); c != 0)
            return c < 0;
        if (const int c = x.record.values.Name.compare(y.record.values.Name); c != 0)
            return c < 0;
        return x.record.id < y.record.id;
    });
    std::vector<FoundFile> arranged;
    arranged.reserve(files.size());
    for (const std::size_t k : at)
        arranged.push_back(std::move(files[k]));
    return arranged;
}

// Where a folder comes among the folders below it.
enum class Visit
{
    BeforeBelow, // the order of the paths
    AfterBelow   // du's: each folder's total after what it adds up
};

// The folders below index, at most levels levels down; siblings in the lists' order of their
// names.
void foldersBelow(const FolderTree& tree, FolderTree::Index index, std::int64_t levels, Visit visit,
                  std::vector<FolderTree::Index>& into)
{
    if (levels <= 0)
        return;
    for (const FolderTree::Index child : tree.children(index)) {
        if (visit == Visit::BeforeBelow)
            into.push_back(child);
        foldersBelow(tree, child, levels - 1, visit, into);
        if (visit == Visit::AfterBelow)
            into.push_back(child);
    }
}

FolderTree::Order treeOrder(CliCommand::Order order)
{
    return order == CliCommand::Order::BySize ? FolderTree::Order::LargestFirst
                                              : FolderTree::Order::ByName;
}

} // namespace

Outcome BrowseCommands::run()
{
    switch (m_command.verb) {
    case CliCommand::Verb::Ls:
        return ls();
    case CliCommand::Verb::Du:
        return du();
    case CliCommand::Verb::Copies:
        return copies();
    case CliCommand::Verb::Missing:
        return missing();
    default:
        break;
    }
    return refused("not a command of the disks' contents");
}

Outcome BrowseCommands::unknownDisk(const std::string& typed) const
{
    std::string why = "the catalogue " + displayedLocation(m_store.filePath()) + " holds no disk " +
                      quoted(typed);
    // DISK:PATH was split at its first ":/"; a disk whose own name holds one is named whole
    // when its folder is given apart.
    if (m_command.folderAfterColon && m_command.folder) {
        const std::string whole = m_command.diskName + ":" + *m_command.folder;
        if (BrowseArguments::typedDisk(m_store.diskOverviews(), whole))
            return refused(why + "; to name the disk " + quoted(whole) +
                           ", give its folder as a word of its own: velmora-cli " +
                           (m_command.verb == CliCommand::Verb::Du ? "du " : "ls ") +
                           quoted(whole) + " /");
    }
    return refused(why + " (velmora-cli disks lists its disks)");
}

std::optional<Outcome> BrowseCommands::choose(Target& target)
{
    const std::vector<DiskOverview> disks = m_store.diskOverviews();
    const DiskOverview* disk = BrowseArguments::typedDisk(disks, m_command.diskName);
    if (disk == nullptr)
        return unknownDisk(m_command.diskName);
    target.disk = *disk;
    target.tree = FolderTree::ofDisk(m_store, target.disk);
    // Its records were deleted since the disk list was read.
    if (target.tree.empty())
        return unknownDisk(m_command.diskName);
    if (!m_command.folder) {
        target.folder = target.tree.root();
        return std::nullopt;
    }
    const std::optional<FolderTree::Index> folder =
        BrowseArguments::typedFolder(target.tree, *m_command.folder);
    if (!folder)
        return refused("the disk " + quoted(target.disk.disk) + " holds no folder " +
                       quoted(*m_command.folder) + " (velmora-cli ls " + quoted(target.disk.disk) +
                       " lists its top folders)");
    target.folder = *folder;
    return std::nullopt;
}

Outcome BrowseCommands::ls()
{
    Target target;
    if (std::optional<Outcome> refusal = choose(target))
        return *refusal;
    const BrowseFormatter formatter(m_command.format);
    const FolderTree& tree = target.tree;
    for (const FolderTree::Index child : tree.children(target.folder, treeOrder(m_command.order)))
        m_print(formatter.subfolderLine(tree.folder(child), target.disk.disk));
    for (const FoundFile& file :
         filesOf(m_store, target.disk, tree.folder(target.folder), m_command.order))
        m_print(formatter.fileLine(file.record.values, file.facts));
    return {};
}

Outcome BrowseCommands::du()
{
    Target target;
    if (std::optional<Outcome> refusal = choose(target))
        return *refusal;
    const FolderTree& tree = target.tree;
    // Without --max-depth, every level: no path is that deep.
    const std::int64_t levels =
        m_command.maxDepth.value_or(std::numeric_limits<std::int64_t>::max());
    std::vector<FolderTree::Index> folders;
    if (m_command.order == CliCommand::Order::BySize) {
        // From the order of the paths, which folders of one size keep.
        foldersBelow(tree, target.folder, levels, Visit::BeforeBelow, folders);
        std::stable_sort(folders.begin(), folders.end(),
                         [&tree](FolderTree::Index a, FolderTree::Index b) {
                             const FolderTree::Totals& x = tree.folder(a).total;
                             const FolderTree::Totals& y = tree.folder(b).total;
                             if (x.knownBytes != y.knownBytes)
                                 return x.knownBytes > y.knownBytes;
                             return x.files > y.files;
                         });
    } else {
        foldersBelow(tree, target.folder, levels, Visit::AfterBelow, folders);
    }
    // The folder itself last, as du ends: its totals are the total.
    folders.push_back(target.folder);
    const BrowseFormatter formatter(m_command.format);
    for (const FolderTree::Index index : folders)
        m_print(formatter.duLine(tree.folder(index)));
    return {};
}

Outcome BrowseCommands::copies()
{
    const BrowseFormatter formatter(m_command.format);
    const std::size_t found = DiskComparisons::eachCopiedFile(
        m_store, [&](const CopiedFile& file) { m_print(formatter.copiesLines(file)); });
    return {found == 0 ? Outcome::Kind::NothingListed : Outcome::Kind::Listed, {}};
}

Outcome BrowseCommands::missing()
{
    const std::vector<DiskOverview> disks = m_store.diskOverviews();
    const DiskOverview* a = BrowseArguments::typedDisk(disks, m_command.diskName);
    if (a == nullptr)
        return unknownDisk(m_command.diskName);
    const DiskOverview* b = BrowseArguments::typedDisk(disks, m_command.otherDisk);
    if (b == nullptr)
        return unknownDisk(m_command.otherDisk);
    // A disk lacks nothing of itself: an answer that would pass for a whole backup.
    if (a == b)
        return refused(quoted(m_command.diskName) + " and " + quoted(m_command.otherDisk) +
                       " name the same disk: give missing two different disks to compare");
    const std::vector<ComparedFile> lacking = DiskComparisons::missing(m_store, *a, *b);
    const BrowseFormatter formatter(m_command.format, m_command.longFormat
                                                          ? BrowseFormatter::Detail::Long
                                                          : BrowseFormatter::Detail::Short);
    for (const ComparedFile& file : lacking)
        m_print(formatter.missingLine(file));
    return {lacking.empty() ? Outcome::Kind::NothingListed : Outcome::Kind::Listed, {}};
}
