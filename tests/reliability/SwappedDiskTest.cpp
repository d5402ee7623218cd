// Disks swapped at one mount path, as a user records one USB stick after another: each is
// recorded, and listed in the windows, as the disk that is there now. The two disks sit in turn
// on one loop device with roots of the same device, inode and times, as two FAT sticks' roots
// are, and with as many entries, so nothing but reading the disk tells them apart.

#include "RecordingFixture.h"

#include "DirListBox.h"
#include "FileListBox.h"
#include "FsPath.h"
#include "WinSeek.h"
#include "WindowTable.h"
#include "frmMain.h"
#include "frmSingle.h"

namespace {

class SwappedDisk : public RecordingFixture
{
protected:
    std::vector<std::string> names(const FileListBox& list) const { return list.list().names(); }
};

TEST_F(SwappedDisk, EachDiskAtOnePathIsRecordedAndListedAsTheDiskThatIsThere)
{
    TreeBuilder first(disk("first"));
    first.file("one.txt").file("sub/in.txt");
    TreeBuilder second(disk("second"));
    second.file("two.txt").file("sub/in.txt");
    SwappableDisks stick(disk("images"), disk("stick"), {first.root(), second.root()});
    if (!stick.mounted())
        GTEST_SKIP() << stick.whyNot();
    const std::string at = stick.path();

    record(at, QStringLiteral("Stick 1"));
    EXPECT_EQ(records(), (std::vector<StoredRecord>{{"in.txt", "Stick 1", "holiday", at + "/sub"},
                                                    {"one.txt", "Stick 1", "holiday", at}}));

    ASSERT_TRUE(stick.swapTo(1)) << stick.whyNot();
    // Every list a window shows reads the disk afresh when it opens the path.
    WinSeek& checker = program.main().windows().diskChecker();
    checker.dirList->open(FsPath::fromRaw(at));
    EXPECT_EQ(names(*checker.filList), std::vector<std::string>{"two.txt"});
    program.trigger("mnuSingle");
    frmSingle* single = program.main().windows().existingSingle();
    ASSERT_NE(single, nullptr);
    single->Dir1->open(FsPath::fromRaw(at));
    EXPECT_EQ(names(*single->File1), std::vector<std::string>{"two.txt"});

    // And so does the next recording: the second stick's own file is recorded.
    program.messages->shown.clear();
    record(at, QStringLiteral("Stick 2"));
    EXPECT_EQ(records(), (std::vector<StoredRecord>{{"in.txt", "Stick 1", "holiday", at + "/sub"},
                                                    {"one.txt", "Stick 1", "holiday", at},
                                                    {"two.txt", "Stick 2", "holiday", at}}));
    EXPECT_TRUE(errorReports().empty());
    EXPECT_EQ(program.messages->shown.back().text, "Done!");
}

} // namespace
