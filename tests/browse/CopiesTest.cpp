// The copies held by several disks: one name byte for byte and one known size on two disks or
// more, disks told apart letter case aside, and the groups in the lists' order.
#include "Copies.h"

#include "OpenCatalogue.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the table: the places to add, in order, and the groups expected back. A row with no
// groups states that its places hold no copies.
struct CopiesCase
{
    // Becomes the test's name through the generator below, so it has to be unique and made of
    // letters and digits without spaces.
    const char* title;
    std::vector<Place> places;
    // Each group: its name, size, disks and the ids of its files in their order.
    struct Group
    {
        std::string name;
        std::int64_t size;
        // Counts disks, not files: three files on the disks "A" and "B" give 2 here and three ids
        // below.
        std::int64_t disks;
        std::vector<std::int64_t> ids;
    };
    std::vector<Group> groups;
};

// Builds a place for a row. The modified time defaults to 100 because it plays no part in the
// grouping: the first row gives its second file an unknown time and still expects one group.
Place place(std::int64_t id, std::string disk, std::string path, std::string name,
            std::optional<std::int64_t> size, std::optional<std::int64_t> modified = 100)
{
    return {id, std::move(disk), std::move(path), std::move(name), FileFacts{size, modified}};
}

class CopiesCases : public ::testing::TestWithParam<CopiesCase>
{
};

// Adds the row's places one by one, takes the groups once, then compares both levels by position,
// so the order of groups and of files is tested along with their contents.
TEST_P(CopiesCases, GroupsTheFilesOfOneNameAndSizeOnSeveralDisks)
{
    const CopiesCase& c = GetParam();
    Copies copies;
    for (const Place& p : c.places)
        copies.add(p.id, p.disk, p.path, p.name, p.facts);

    const CopyList list = copies.groups();
    const std::vector<CopyGroup>& groups = list.groups();

    // Has to stop the test on a mismatch, since the loop indexes the expected groups with the same
    // k and would read past their end.
    ASSERT_EQ(groups.size(), c.groups.size());
    // Counted across the groups and compared with fileCount() at the end, so that total covers the
    // files in groups and leaves out places without a copy.
    std::size_t files = 0;
    for (std::size_t k = 0; k < groups.size(); ++k) {
        EXPECT_EQ(groups[k].name, c.groups[k].name);
        EXPECT_EQ(groups[k].size, c.groups[k].size);
        EXPECT_EQ(groups[k].disks, c.groups[k].disks);
        std::vector<std::int64_t> ids;
        for (const CopyFile& copy : list.files(groups[k])) {
            // The whole place is rebuilt from the group and the copy together, while disk() and
            // path() need the copy alone. The checks below hold both ways to the same answer.
            const Place file = list.place(groups[k], copy);
            EXPECT_EQ(list.disk(copy), file.disk);
            EXPECT_EQ(list.path(copy), file.path);
            ++files;
            ids.push_back(file.id);
            // Each file comes back whole, as it was given.
            const auto given = std::find_if(c.places.begin(), c.places.end(),
                                            [&](const Place& p) { return p.id == file.id; });
            // Guards the dereference that follows: an id that was not given would leave the
            // iterator at the end.
            ASSERT_NE(given, c.places.end());
            EXPECT_EQ(file, *given);
        }
        EXPECT_EQ(ids, c.groups[k].ids) << groups[k].name;
    }
    EXPECT_EQ(list.fileCount(), files);
}

// The last row shows both orders. "B.txt" falls between "a" and "b.txt", where byte order would
// put it before "a"; the two "b.txt" groups follow by size, 1 before 9. Within the first of them,
// disk "y" precedes "Z" letter case aside, then "/a" precedes "/b" on "Z", giving ids 2, 3, 1. An
// empty name and a known size of 0 still form groups.
const CopiesCase Cases[] = {
    {"TwoDisks",
     {place(1, "A", "/x", "f.jpg", 10), place(2, "B", "/y", "f.jpg", 10, std::nullopt)},
     {{"f.jpg", 10, 2, {1, 2}}}},
    {"ADifferentSizeIsAnotherFile",
     {place(1, "A", "/x", "f.jpg", 10), place(2, "B", "/x", "f.jpg", 11)},
     {}},
    {"OneDiskAloneIsNoCopyButIsListedBesideAnother",
     {place(1, "A", "/x", "f", 5), place(2, "A", "/y", "f", 5), place(3, "A", "/x", "g", 6),
      place(4, "A", "/y", "g", 6), place(5, "B", "/", "g", 6)},
     {{"g", 6, 2, {3, 4, 5}}}},
    {"DisksDifferingInLetterCaseAreOneDisk",
     {place(1, "Backup", "/", "f", 5), place(2, "BACKUP", "/", "f", 5),
      place(3, "Ärchiv", "/", "g", 1), place(4, "ÄRCHIV", "/", "g", 1)},
     {}},
    {"AnUnknownSizeIsNoCopy",
     {place(1, "A", "/", "f", std::nullopt), place(2, "B", "/", "f", std::nullopt),
      place(3, "C", "/", "f", 7), place(4, "D", "/", "f", 7),
      place(5, "E", "/", "f", std::nullopt)},
     {{"f", 7, 2, {3, 4}}}},
    {"NamesCompareByteForByte",
     {place(1, "A", "/", "F.jpg", 1), place(2, "B", "/", "f.jpg", 1),
      place(3, "C", "/", "f.jpg ", 1)},
     {}},
    {"GroupsInTheListsOrderAndFilesByDiskThenPath",
     {place(1, "Z", "/b", "b.txt", 1), place(2, "y", "/a", "b.txt", 1),
      place(3, "Z", "/a", "b.txt", 1), place(4, "A", "/", "B.txt", 2),
      place(5, "b", "/", "B.txt", 2), place(6, "A", "/", "a", 0), place(7, "B", "/", "a", 0),
      place(8, "A", "/", "b.txt", 9), place(9, "C", "/", "b.txt", 9), place(10, "A", "/", "", 3),
      place(11, "B", "/", "", 3)},
     {{"", 3, 2, {10, 11}},
      {"a", 0, 2, {6, 7}},
      {"B.txt", 2, 2, {4, 5}},
      {"b.txt", 1, 2, {2, 3, 1}},
      {"b.txt", 9, 2, {8, 9}}}},
};

INSTANTIATE_TEST_SUITE_P(Places, CopiesCases, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.title); });

TEST(Copies, NothingGivenIsNoCopies)
{
    const Copies copies;
    EXPECT_TRUE(copies.groups().groups().empty());
    EXPECT_EQ(copies.size(), 0u);
}

// Runs the search over a real store. Sizes 4000 on "Card 1" and "Backup" make the one group; the
// 5000 on "Card 2" stands alone, and the notes have no known size.
TEST(Copies, TheCatalogueIsReadOnceForItsCopies)
{
    // Declared before the store, so it is destroyed after it and the directory outlives the open
    // catalogue.
    QTemporaryDir dir;
    const auto store = openCatalogue(dir.filePath("VelmoraData.mdb").toStdString());
    const auto add = [&](const char* name, const char* disk, const char* path,
                         std::optional<std::int64_t> size) {
        store->AddRecord(name, disk, "comment", path, CatalogueStore::Commit::Now,
                         FileFacts{size, 1});
    };
    add("IMG_0001.JPG", "Card 1", "/DCIM", 4000);    // 1
    add("IMG_0001.JPG", "Card 2", "/DCIM", 5000);    // 2: another photo of the same name
    add("IMG_0001.JPG", "Backup", "/Cards/1", 4000); // 3
    add("notes.txt", "Card 1", "/", std::nullopt);   // 4
    add("notes.txt", "Backup", "/", std::nullopt);   // 5

    const CopyList list = Copies::find(*store);

    ASSERT_EQ(list.groups().size(), 1u);
    const CopyGroup& group = list.groups()[0];
    EXPECT_EQ(group.name, "IMG_0001.JPG");
    EXPECT_EQ(group.size, 4000);
    EXPECT_EQ(group.disks, 2);
    ASSERT_EQ(list.files(group).size(), 2u);
    // The expected ids rely on a new catalogue numbering its records from 1 in the order added.
    // "Backup" sorts before "Card 1", so record 3 comes first.
    EXPECT_EQ(list.place(group, list.files(group)[0]),
              (Place{3, "Backup", "/Cards/1", "IMG_0001.JPG", {4000, 1}}));
    EXPECT_EQ(list.place(group, list.files(group)[1]),
              (Place{1, "Card 1", "/DCIM", "IMG_0001.JPG", {4000, 1}}));
}

} // namespace
