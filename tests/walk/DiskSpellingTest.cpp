// A disk is one disk whatever letter case its name is typed in: where the catalogue records
// every file, recording it again under another spelling updates the records it has.
#include "DiskUpdate.h"
#include "TestFiles.h"
#include "TreeRecorder.h"
#include "WalkFixture.h"

#include <gtest/gtest.h>

namespace {

using DiskSpellingTest = DirectoryWalkFixture;

TEST_F(DiskSpellingTest, AKnownDiskTypedInOtherLettersIsUpdatedUnderItsOwnSpelling)
{
    store->setSettings({true, false});
    TempTree tree;
    tree.file("a.txt");
    tree.file("sub/b.txt");
    {
        TreeRecorder first(*store, "Card 1", "holidays");
        ASSERT_EQ(first.record(tree.root()), DirectoryWalk::Result::GoOn);
    }
    tree.file("c.txt");

    TreeRecorder again(*store, "CARD 1", "holidays");
    ASSERT_EQ(again.record(tree.root()), DirectoryWalk::Result::GoOn);
    ASSERT_NE(again.update(), nullptr);
    EXPECT_TRUE(again.update()->knownDisk());
    EXPECT_EQ(DiskUpdate::countsText(again.update()->counts()),
              "1 new, 0 changed, 0 moved, 0 gone");
    const std::string r = tree.root();
    const Records expected = {{"b.txt", "Card 1", "holidays", r + "/sub"},
                              {"a.txt", "Card 1", "holidays", r},
                              {"c.txt", "Card 1", "holidays", r}};
    EXPECT_EQ(records(), expected);
}

} // namespace
