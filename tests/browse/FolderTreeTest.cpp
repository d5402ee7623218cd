// A disk's folder tree from its folder summaries: implied folders, du's totals, the root below
// the mount point, the lists' order and the largest first, folders named by several spellings.
#include "FolderTree.h"

#include "CatalogueStore.h"
#include "OpenCatalogue.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What one folder should hold: own counts the files directly in it, total adds those of the
// folders below. Both are written as files, known bytes and files with a known size.
struct ExpectedFolder
{
    std::string path;
    std::string name;
    FolderTree::Totals own, total;
};

// One row: the summaries a tree is built from and what it should answer. The title also names the
// test, so it must be unique and free of spaces and punctuation.
struct TreeCase
{
    const char* title;
    std::vector<FolderSummary> summaries;
    std::string root;
    std::vector<std::string> topByName;  // the top folders' names, in the lists' order
    std::vector<std::string> topLargest; // and the largest first
    std::vector<ExpectedFolder> folders; // some folders of the tree
    // Paths that find() must refuse. The first row shows that a path is matched exactly: a slash
    // at the end, another letter case or a bare name finds nothing.
    std::vector<std::string> notInTree;
};

// Turns indexes into names in the order given, so that a comparison also tests the order.
std::vector<std::string> namesOf(const FolderTree& tree, const std::vector<FolderTree::Index>& at)
{
    std::vector<std::string> names;
    for (const FolderTree::Index index : at)
        names.push_back(tree.folder(index).name);
    return names;
}

class FolderTreeCases : public ::testing::TestWithParam<TreeCase>
{
};

// Builds the tree once per row, then checks root, top folders in both orders, grand total and
// single folders.
TEST_P(FolderTreeCases, BuildsTheTreeAsDuCountsIt)
{
    const TreeCase& c = GetParam();
    const FolderTree tree(c.summaries);

    // None is no folder's index, so the test has to stop here before the root is looked up.
    ASSERT_NE(tree.root(), FolderTree::None);
    EXPECT_EQ(tree.folder(tree.root()).path, c.root);
    EXPECT_EQ(namesOf(tree, tree.topFolders()), c.topByName);
    EXPECT_EQ(namesOf(tree, tree.topFolders(FolderTree::Order::LargestFirst)), c.topLargest);
    // Summed straight from the summaries, apart from the tree, to show that no file is lost or
    // counted twice. The first row gives 2+1+1+1 = 5 files, 350+0+50+900 = 1300 bytes and 4 files
    // with a size.
    FolderTree::Totals all;
    for (const FolderSummary& s : c.summaries) {
        all.files += s.files;
        all.knownBytes += s.knownBytes;
        all.filesWithSize += s.filesWithSize;
    }
    EXPECT_EQ(tree.total(), all);
    for (const ExpectedFolder& wanted : c.folders) {
        const std::optional<FolderTree::Index> index = tree.find(wanted.path);
        // Stops before the empty optional would be dereferenced.
        ASSERT_TRUE(index) << wanted.path;
        const FolderTree::Folder& folder = tree.folder(*index);
        EXPECT_EQ(folder.path, wanted.path);
        EXPECT_EQ(folder.name, wanted.name) << wanted.path;
        EXPECT_EQ(folder.own, wanted.own) << wanted.path;
        EXPECT_EQ(folder.total, wanted.total) << wanted.path;
        // Each child knows its parent, and the parent's total holds the child's.
        for (const FolderTree::Index child : folder.children) {
            EXPECT_EQ(tree.folder(child).parent, *index);
            EXPECT_LE(tree.folder(child).total.files, folder.total.files);
        }
    }
    for (const std::string& path : c.notInTree)
        EXPECT_FALSE(tree.find(path)) << path;
}

// In these rows the root is the topmost folder that has files of its own or more than one child:
// "/media" and "/media/ann" are passed over, "/m" is not. Largest first goes by total bytes; at
// equal bytes "e", with two files, precedes "A" and "b" with one, and the name decides after that.
// For the path ending in a slash, "/a/" holds 1 file of its own and "/a//b" adds another, so its
// total is 2 files and 2+4 = 6 bytes.
const TreeCase Cases[] = {
    {"BelowAMountPoint",
     {{"/media/ann/P/2019", 2, 350, 2},
      {"/media/ann/P/2019/Holiday", 1, 0, 0},
      {"/media/ann/P", 1, 50, 1},
      {"/media/ann/P/Video", 1, 900, 1}},
     "/media/ann/P",
     {"2019", "Video"},
     {"Video", "2019"},
     {{"/media/ann/P", "P", {1, 50, 1}, {5, 1300, 4}},
      {"/media/ann/P/2019", "2019", {2, 350, 2}, {3, 350, 2}},
      {"/media/ann/P/2019/Holiday", "Holiday", {1, 0, 0}, {1, 0, 0}},
      {"/media", "media", {}, {5, 1300, 4}},
      {"/", "/", {}, {5, 1300, 4}}},
     {"/media/ann/P/", "/media/ann/p", "media"}},
    {"AtTheRootWithFoldersImplied",
     {{"/", 1, 10, 1}, {"/Albums/Rock/1990", 3, 300, 3}, {"/Albums", 1, 5, 1}},
     "/",
     {"Albums"},
     {"Albums"},
     {{"/Albums", "Albums", {1, 5, 1}, {4, 305, 4}},
      {"/Albums/Rock", "Rock", {}, {3, 300, 3}},
      {"/Albums/Rock/1990", "1990", {3, 300, 3}, {3, 300, 3}}},
     {}},
    {"OneDeepFolderIsItsOwnRoot",
     {{"/a/b/c", 5, 50, 5}},
     "/a/b/c",
     {},
     {},
     {{"/a", "a", {}, {5, 50, 5}}, {"/a/b", "b", {}, {5, 50, 5}}},
     {"/a/b/c/d"}},
    {"NamesInTheListsOrderAndTiesOfSizeByName",
     {{"/m/b", 1, 5, 1},
      {"/m/A", 1, 5, 1},
      {"/m/a", 1, 7, 1},
      {"/m/\xC3\x89t\xC3\xA9", 1, 5, 1}, // "Été"
      {"/m/e", 2, 5, 2}},
     "/m",
     {"A", "a", "b", "e", "\xC3\x89t\xC3\xA9"},
     {"a", "e", "A", "b", "\xC3\x89t\xC3\xA9"},
     {},
     {}},
    {"APathNamedTwiceIsAddedUp",
     {{"/x/y", 1, 10, 1}, {"/x/z", 1, 1, 1}, {"/x/y", 2, 20, 1}},
     "/x",
     {"y", "z"},
     {"y", "z"},
     {{"/x/y", "y", {3, 30, 2}, {3, 30, 2}}},
     {}},
    {"UnrelatedPathsShareARootNamedByNoRecord",
     {{"/a", 1, 1, 1}, {"C:\\dir", 2, 2, 2}, {"", 1, 0, 0}},
     "",
     {"", "/", "C:\\dir"},
     {"C:\\dir", "/", ""},
     {{"C:\\dir", "C:\\dir", {2, 2, 2}, {2, 2, 2}}, {"", "", {1, 0, 0}, {1, 0, 0}}},
     {}},
    {"AnEndingSlashMakesAFolderOfNoName",
     {{"/a", 1, 1, 1}, {"/a/", 1, 2, 1}, {"/a//b", 1, 4, 1}},
     "/a",
     {""},
     {""},
     {{"/a", "a", {1, 1, 1}, {3, 7, 3}}, {"/a/", "", {1, 2, 1}, {2, 6, 2}}},
     {}},
};

INSTANTIATE_TEST_SUITE_P(Trees, FolderTreeCases, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.title); });

// With no summaries not even "/" is implied, so callers must check for None or empty() before they
// use the root.
TEST(FolderTree, AnEmptyDiskHasNoRootAndNoTopFolders)
{
    const FolderTree tree(std::vector<FolderSummary>{});
    EXPECT_TRUE(tree.empty());
    EXPECT_EQ(tree.root(), FolderTree::None);
    EXPECT_TRUE(tree.topFolders().empty());
    EXPECT_EQ(tree.total(), FolderTree::Totals{});
    EXPECT_FALSE(tree.find("/"));
}

// Reads a disk through the store: records under "Photos" and "PHOTOS" have to end up in one tree,
// and those of "Other" have to stay out.
TEST(FolderTree, ADiskOfSeveralSpellingsIsOneTree)
{
    QTemporaryDir dir;
    const auto store = openCatalogue(dir.filePath("VelmoraData.mdb").toStdString());
    store->AddRecord("a", "Photos", "", "/m/P/x", CatalogueStore::Commit::Now, FileFacts{10, 1});
    store->AddRecord("b", "PHOTOS", "", "/m/P/x", CatalogueStore::Commit::Now, FileFacts{20, 1});
    // Facts left empty give a file of unknown size, which counts as a file but adds no bytes.
    store->AddRecord("c", "PHOTOS", "", "/m/P/y/z", CatalogueStore::Commit::Now, {});
    store->AddRecord("d", "Other", "", "/m/P/x", CatalogueStore::Commit::Now, FileFacts{40, 1});

    const std::vector<DiskOverview> disks = store->diskOverviews();
    ASSERT_EQ(disks.size(), 2u);
    // The first overview has to be the Photos disk: "Other" has the single folder "/m/P/x", which
    // would itself be the root.
    const FolderTree tree = FolderTree::ofDisk(*store, disks[0]);

    // "/m/P" holds no file itself; it is the root because the paths part there into "x" and "y".
    EXPECT_EQ(tree.folder(tree.root()).path, "/m/P");
    EXPECT_EQ(namesOf(tree, tree.topFolders()), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(tree.folder(*tree.find("/m/P/x")).own, (FolderTree::Totals{2, 30, 2}));
    // 10 + 20 bytes from two files, and a third without a size. Files (3) and files with a size
    // (2) differ, which is what makes the sizes incomplete.
    EXPECT_EQ(tree.total(), (FolderTree::Totals{3, 30, 2}));
    EXPECT_FALSE(tree.total().sizesComplete());
}

} // namespace
