// The recording's adds held in memory: every name stays readable as given, with the disk, the
// comment and the directory it was added with, and the set of folded names answers for every
// one of them however large the group grows.
#include "PendingGroup.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PendingGroupTest, HoldsEveryAddAsGivenAndKnowsEveryFoldedName)
{
    PendingGroup group;
    const std::string longName(200'000, 'N'); // longer than a block's share
    struct Given
    {
        std::string name, key, disk, path;
    };
    std::vector<Given> given;
    for (int i = 0; i < 5000; ++i) {
        const std::string n = "File" + std::to_string(i) + ".TXT";
        given.push_back({n, "file" + std::to_string(i) + ".txt", i < 2500 ? "Disk A" : "Disk B",
                         "/dir" + std::to_string(i / 100)});
    }
    given.push_back({longName, std::string(200'000, 'n'), "Disk B", "/long"});
    given.push_back({"", "", "Disk B", "/long"});         // an empty name
    given.push_back({"same", "same", "Disk B", "/long"}); // folding changes nothing
    given.push_back({std::string("a\xff\0b", 4), std::string("a\xff\0b", 4), "Disk B", "/long"});
    for (const Given& g : given)
        group.add(g.name, g.key, g.disk, g.disk + "-key", "comment", g.path, true);

    ASSERT_EQ(group.size(), given.size());
    for (std::size_t i = 0; i < given.size(); ++i) {
        const PendingGroup::Add& add = group.adds()[i];
        EXPECT_EQ(add.name, given[i].name) << i;
        EXPECT_EQ(add.nameKey, given[i].key) << i;
        const PendingGroup::Context& c = group.context(add.context);
        EXPECT_EQ(c.disk, given[i].disk) << i;
        EXPECT_EQ(c.diskKey, given[i].disk + "-key") << i;
        EXPECT_EQ(c.information, "comment") << i;
        EXPECT_EQ(c.path, given[i].path) << i;
        EXPECT_TRUE(group.holdsKey(given[i].key)) << i;
    }
    // Adds that share a directory share its texts: one per directory, not one per add.
    EXPECT_LE(group.adds().back().context, 52u);
    for (const char* absent : {"File1.TXT", "file5000.txt", "file1.tx", "", "nn"})
        EXPECT_EQ(group.holdsKey(absent), std::string(absent).empty()) << absent;

    group.clear();
    EXPECT_TRUE(group.empty());
    EXPECT_FALSE(group.holdsKey("file1.txt"));
    group.add("again", "again", "D", "d", "", "/", false);
    EXPECT_TRUE(group.holdsKey("again"));
    EXPECT_FALSE(group.adds()[0].lookedUp);
}

} // namespace
