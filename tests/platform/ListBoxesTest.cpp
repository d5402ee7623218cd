/*
 * Runs the drive, directory and file lists over a fake directory source, so the results do not
 * depend on the disks of the machine. SetUp() fills the fake first; a test then builds its widgets
 * on it, sets a path or picks a line, and checks the lines and the signals caught by QSignalSpy. A
 * directory list builds its lines only when shown, so tests that read them call show() first.
 */
#include "DirListBox.h"
#include "DriveListBox.h"
#include "FakeDirectorySource.h"
#include "FileListBox.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class ListBoxesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fake.addDirectory("/home/me/Music");
        fake.addDirectory("/home/me/docs");
        fake.addDirectory("/media/usb/backup");
        fake.addFile("/home/me/notes.txt");
        fake.addFile("/home/me/Todo.txt");
        // Only the second drive has a label, so the drive list has to show one entry with brackets
        // and one without.
        fake.setDrives({{FsPath::fromText("/"), {}}, {FsPath::fromText("/media/usb"), "BACKUP"}});
    }
    FakeDirectorySource fake;
};

TEST_F(ListBoxesTest, DriveListNamesDrivesAndOnlyAUserPickEmitsAChange)
{
    DriveListBox drives(fake);
    QSignalSpy changed(&drives, &DriveListBox::driveChanged);
    ASSERT_EQ(drives.count(), 2);
    EXPECT_EQ(drives.itemText(0), "/");
    EXPECT_EQ(drives.itemText(1), "/media/usb [BACKUP]");
    EXPECT_TRUE(drives.isEnabled());

    // Both "/" and "/media/usb" lead to this path, and the longer one has to be chosen. Setting
    // the drive from code must not emit driveChanged, while choose() below acts as the user's
    // pick.
    drives.setDriveOf(FsPath::fromText("/media/usb/backup"));
    EXPECT_EQ(drives.drive(), "/media/usb [BACKUP]");
    EXPECT_EQ(changed.count(), 0);

    drives.choose(0);
    EXPECT_EQ(drives.current()->path.text, "/");
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ListBoxesTest, DirectoryListShowsThePathLevelsThenTheSubdirectories)
{
    DirListBox dirs(fake);
    dirs.show();
    QSignalSpy changed(&dirs, &DirListBox::pathChanged);
    dirs.openText("/home/me");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(dirs.path(), "/home/me");
    EXPECT_EQ(dirs.count(), 2u);
    // Three path levels plus two subdirectories make five lines, while count() covers the
    // subdirectories alone. Each level is indented by two more spaces.
    ASSERT_EQ(dirs.lineCount(), 5);
    EXPECT_EQ(dirs.lineText(0), "/");
    EXPECT_EQ(dirs.lineText(1), "  home");
    EXPECT_EQ(dirs.lineText(2), "    me");
    EXPECT_EQ(dirs.lineText(3), "      docs"); // ascending without regard to case
    EXPECT_EQ(dirs.lineText(4), "      Music");
    EXPECT_EQ(dirs.openLine(), 2);
    EXPECT_TRUE(dirs.highlightedIsOpen());

    // Highlighting only moves the mark. The path stays as it was until openHighlighted().
    dirs.highlightLine(4);
    EXPECT_FALSE(dirs.highlightedIsOpen());
    EXPECT_EQ(dirs.highlightedPath().text, "/home/me/Music");
    dirs.openHighlighted();
    EXPECT_EQ(dirs.path(), "/home/me/Music");
    EXPECT_TRUE(dirs.highlightedIsOpen());

    dirs.highlightLine(1); // a level above opens just as well
    dirs.openHighlighted();
    EXPECT_EQ(dirs.path(), "/home");
}

TEST_F(ListBoxesTest, AHiddenDirectoryListKeepsItsCursorAndBuildsItsLinesWhenShown)
{
    DirListBox dirs(fake);
    dirs.openText("/home/me");
    EXPECT_EQ(dirs.count(), 2u);
    EXPECT_EQ(dirs.list().entry(0).text, "/home/me/docs");
    // The directory has been read already, as the entry above shows, but the model stays without
    // rows until the list is shown.
    EXPECT_EQ(dirs.model()->rowCount(), 0);
    dirs.show();
    EXPECT_EQ(dirs.model()->rowCount(), 5);
    EXPECT_EQ(dirs.model()->index(3, 0).data().toString(), "      docs");
}

TEST_F(ListBoxesTest, OpeningAnEntryThatFailsTellsTheWindowAndKeepsThePath)
{
    DirListBox dirs(fake);
    dirs.show();
    dirs.openText("/home/me");
    // Set after the parent was opened, so the "docs" line still stands at row 3 and only opening
    // it fails.
    fake.failOn("/home/me/docs");
    QSignalSpy failed(&dirs, &DirListBox::openFailed);
    emit dirs.activated(dirs.model()->index(3, 0));
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(dirs.path(), "/home/me");
}

TEST_F(ListBoxesTest, FileListFollowsAPathAndAClickGivesTheFileName)
{
    FileListBox files(fake);
    files.show();
    files.setPath(FsPath::fromText("/home/me"));
    ASSERT_EQ(files.count(), 2);
    EXPECT_EQ(files.fileName(0), "notes.txt");
    EXPECT_EQ(files.fileName(1), "Todo.txt");
    QSignalSpy clicked(&files, &FileListBox::fileClicked);
    emit files.clicked(files.model()->index(1, 0));
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toString(), "Todo.txt");

    // A new pattern takes effect at once on the path already set, with no second setPath().
    files.setPattern("n*");
    EXPECT_EQ(files.count(), 1);
    EXPECT_EQ(files.model()->rowCount(), 1);
}

TEST_F(ListBoxesTest, AListMayShareTheDirectoryListsReadingInsteadOfReadingAgain)
{
    DirListBox dirs(fake);
    FileListBox files(fake);
    QObject::connect(&dirs, &DirListBox::pathChanged, &files,
                     [&] { files.setPath(dirs.fsPath(), dirs.list().listing()); });
    // Taken after both widgets are built, so that only the reads caused by openText() count. The
    // file list gets the directory list's own listing through the connection; reading for itself
    // would make it two.
    const int before = fake.reads();
    dirs.openText("/home/me");
    EXPECT_EQ(fake.reads(), before + 1);
    EXPECT_EQ(files.path(), "/home/me");
    EXPECT_EQ(files.count(), 2);
}

} // namespace
