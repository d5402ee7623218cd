/*
 * Runs the disk checker window against a file system that the tests control, then compares the
 * messages shown and the rows written to the catalogue with exact expected lists. A fixture starts
 * the whole program, opens the window through its menu command, fills its boxes and presses its
 * buttons as a user would. The walk over the directories reports its progress through hooks, and
 * several tests use these to look at or disturb a recording while it runs. Changes to drives,
 * files and failures reach the running program because the tests and the program share one
 * directory source. One test places real files on disk under that source, to show what the walk
 * reads at the moment of the search.
 */
#include "DirListBox.h"
#include "DiskTestSupport.h"
#include "DriveListBox.h"
#include "FakeDirectorySource.h"
#include "FileListBox.h"
#include "TestSupport.h"
#include "WinSeek.h"
#include "WindowTable.h"
#include "frmProgress.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

using Records = std::vector<std::array<std::string, 4>>;
// A message is compared whole: text, number and title. A new disk brings NewDisk, RecordAll, the
// drive question and Done in that order, while a disk already on record brings Known and then
// Done.
const ShownMessage NewDisk{"This Disk Is Not On Record. Is It A New Disk?", 36, "Velmora"};
const ShownMessage RecordAll{"Record All Records In This Directory On This Disk?", 36, "Velmora"};
const ShownMessage Known{"You are about to update a known disk. Is this alright?", 36, "Velmora"};
const ShownMessage Done{"Done!", 48, "Done"};
// The drive is the text shown in the drive list, so a labelled drive includes its label, as in
// "/media/usb [BACKUP]".
ShownMessage everything(const QString& drive)
{
    return {"You are about to record everything in drive " + drive + "... Is this alright?", 36,
            "Velmora"};
}

// The program on a fake file system with two drives: "/" and a removable one.
class DiskCheckerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The second value is the label. An empty one leaves the bare path in the drive list,
        // while "BACKUP" gives "/media/usb [BACKUP]".
        fake->setDrives({{FsPath::fromText("/"), {}}, {FsPath::fromText("/media/usb"), "BACKUP"}});
        // A recording of "/" is expected to give four rows: a.txt, b.txt, x.txt and y.txt. By its
        // path u.txt also lies below "/", but it belongs to the other drive and is not among them.
        for (const char* f : {"/a.txt", "/b.txt", "/A/x.txt", "/B/y.txt", "/media/usb/u.txt"})
            fake->addFile(f);
        // The source has to be in place before start(), because the disk checker is made at
        // start-up and reads its lists from it.
        program.directories = fake;
        ASSERT_TRUE(program.start());
    }

    // Needs a living disk checker. Once the main window has closed, existingDiskChecker() returns
    // null, so tests that go that far must ask for the pointer themselves.
    WinSeek& checker() { return *program.main().windows().existingDiskChecker(); }
    // Check Disk, the two boxes, Search.
    void search(const QString& disk, const QString& comment)
    {
        // Check Disk moves the lists back to the root of "/". A test that wants to record another
        // drive therefore cannot use this helper after choosing it, and fills the boxes and clicks
        // Search itself.
        program.trigger("mnuCheckDisk");
        checker().Text1->setText(disk);
        checker().Text2->setText(comment);
        QTest::mouseClick(checker().cmdSearch, Qt::LeftButton);
        ProgramFixture::settle();
    }
    // Returned by reference so that a test can clear the log between two commands and compare just
    // the messages of the second.
    std::vector<ShownMessage>& shown() { return program.messages->shown; }
    Records records() const { return program.recordsInFile(); }

    // Kept here as well as in the program, so a test can alter drives, files and failures after
    // start-up and have the open windows meet the change.
    std::shared_ptr<FakeDirectorySource> fake = std::make_shared<FakeDirectorySource>();
    ProgramFixture program;
};

TEST_F(DiskCheckerTest, IsLaidOutAsTheDiskCheckerWithItsListsAndBoxes)
{
    program.trigger("mnuCheckDisk");
    WinSeek& w = checker();
    EXPECT_EQ(w.windowTitle(), "Disk Checker");
    // This must hold for the hidden-control checks below to mean anything: in Qt a child of a
    // hidden window also reports that it is not visible.
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.palette().color(QPalette::Window), QColor(192, 192, 192));
    EXPECT_FALSE(w.dirList->isEnabled());
    EXPECT_FALSE(w.txtSearchSpec->isVisible());
    EXPECT_EQ(w.txtSearchSpec->text(), "*.*");
    EXPECT_FALSE(w.filList->isVisible());
    EXPECT_FALSE(w.Picture2->isVisible());
    EXPECT_EQ(w.lblCount->text(), "0");
    EXPECT_EQ(w.lblCriteria->text(), "Disk Name:");
    EXPECT_EQ(w.Label1->text(), "Comments About Disk:");
    EXPECT_EQ(w.cmdSearch->text(), "&Search");
    EXPECT_EQ(w.cmdExit->text(), "&Cancel");
    EXPECT_TRUE(w.cmdSearch->isDefault());
    EXPECT_EQ(w.Picture1->width(), w.width());
    // Positions and sizes are written in twips as x, y, width, height.
    struct Place
    {
        QWidget* control;
        QRect twips;
    } places[] = {{w.drvList, {480, 120, 2775, 315}},    {w.dirList, {480, 480, 2775, 1380}},
                  {w.Text1, {480, 2280, 2775, 285}},     {w.Text2, {480, 3120, 2775, 285}},
                  {w.cmdSearch, {480, 3600, 1200, 375}}, {w.cmdExit, {2040, 3600, 1200, 375}}};
    for (const auto& p : places) {
        const QRect& t = p.twips;
        // Each of the four numbers is converted by itself, so rounding happens per number and not
        // on the right or bottom edge.
        EXPECT_EQ(p.control->geometry(),
                  QRect(Twips::toPixels(t.x()), Twips::toPixels(t.y()), Twips::toPixels(t.width()),
                        Twips::toPixels(t.height())))
            << p.control->objectName().toStdString();
    }
    const QSize s = w.size();
    // The window is centred on a screen of 1280 by 1024, with half pixels cut off: a width of 301
    // would give 979 / 2.0 = 489.5, so x would be 489.
    EXPECT_EQ(w.pos(), QPoint(int((1280 - s.width()) / 2.0), int((1024 - s.height()) / 2.0)));
    // The file list follows the directory list.
    EXPECT_EQ(w.dirList->path(), "/");
    EXPECT_EQ(w.filList->path(), "/");
    // a.txt and b.txt; the directories A and B are not counted as files.
    EXPECT_EQ(w.filList->count(), 2);
}

TEST_F(DiskCheckerTest, ANewDiskAsksThreeQuestionsRecordsTheTreeAndSaysDone)
{
    // No answers are queued, and the questions are then passed as if answered Yes.
    search("Disk1", "Backup");
    EXPECT_EQ(shown(), (std::vector<ShownMessage>{NewDisk, RecordAll, everything("/"), Done}));
    // Each row holds file name, disk, comment and directory. Subdirectories come before the
    // directory that holds them and the last sibling comes first, so the order is /B, /A, then the
    // root with its own files in name order.
    const Records expected = {{"y.txt", "Disk1", "Backup", "/B"},
                              {"x.txt", "Disk1", "Backup", "/A"},
                              {"a.txt", "Disk1", "Backup", "/"},
                              {"b.txt", "Disk1", "Backup", "/"}};
    EXPECT_EQ(records(), expected);
    EXPECT_FALSE(checker().isVisible());
    EXPECT_TRUE(program.main().isVisible());
    EXPECT_FALSE(program.main().windows().progress().isVisible()); // hidden after "Done!"
    EXPECT_EQ(checker().lblCount->text(), "4");
    EXPECT_EQ(checker().cmdExit->text(), "Cancel");
    // The walk moves the directory list as it goes, and it must end back where it started.
    EXPECT_EQ(checker().dirList->path(), "/");
}

TEST_F(DiskCheckerTest, RefusalsAndAnswersOfNoEndTheCommandWithTheirMessagesInOrder)
{
    struct Case
    {
        const char* what;
        QString disk, comment;
        std::vector<int> answers;
        std::vector<ShownMessage> messages;
    } cases[] = {
        {"empty disk name",
         "",
         "Backup",
         {},
         {{"You Must Enter A Disk Name Or Number", 0, "Velmora"}}},
        {"empty comment", "Disk1", "", {}, {{"You Must Enter A Filename Comment", 0, "Velmora"}}},
        {"first question No",
         "Disk1",
         "Backup",
         {MessageAnswer::No},
         {NewDisk, {"Check The Disk Name", 0, "Velmora"}}},
        {"second question No",
         "Disk1",
         "Backup",
         {MessageAnswer::Yes, MessageAnswer::No},
         {NewDisk, RecordAll}},
        {"third question No",
         "Disk1",
         "Backup",
         {MessageAnswer::Yes, MessageAnswer::Yes, MessageAnswer::No},
         {NewDisk, RecordAll, everything("/")}},
    };
    for (const auto& c : cases) {
        // All cases run in one program, so the log is emptied and the answers are replaced as a
        // whole; nothing left from one case can reach the next.
        shown().clear();
        program.messages->answers.assign(c.answers.begin(), c.answers.end());
        search(c.disk, c.comment);
        EXPECT_EQ(shown(), c.messages) << c.what;
        // This also keeps the later cases valid: if an earlier one had recorded something, Disk1
        // would be known and the NewDisk question would not appear.
        EXPECT_TRUE(records().empty()) << c.what;
        EXPECT_FALSE(checker().isVisible()) << c.what;
    }
    // The boxes keep what was typed for the next Check Disk.
    program.trigger("mnuCheckDisk");
    EXPECT_EQ(checker().Text1->text(), "Disk1");
    EXPECT_EQ(checker().Text2->text(), "Backup");
}

TEST_F(DiskCheckerTest, AKnownDiskAsksOnceAndSaysDoneEvenWhenAnsweredNo)
{
    program.addRecords({{"old.txt", "DISK1", "earlier", "/old"}});
    program.messages->answer({MessageAnswer::No});
    search("disk1", "Backup"); // letter case does not matter for the disk name
    // Answering No skips the update but not the closing message, unlike a No to one of the new
    // disk questions, which ends without Done.
    EXPECT_EQ(shown(), (std::vector<ShownMessage>{Known, Done}));
    EXPECT_EQ(records().size(), 1u);
    EXPECT_TRUE(program.main().isVisible());
}

TEST_F(DiskCheckerTest, RecordingTheSameDiskTwiceAsksTheKnownDiskQuestionAndAddsNothing)
{
    search("Disk1", "Backup");
    const Records first = records();
    shown().clear();
    search("Disk1", "Backup");
    // The known disk question is passed with Yes here, so the tree is walked again: 4 files the
    // first time and 4 the second make the count of 8 below, although no row is added.
    EXPECT_EQ(shown(), (std::vector<ShownMessage>{Known, Done}));
    EXPECT_EQ(records(), first);
    EXPECT_EQ(checker().lblCount->text(), "8"); // the counter keeps growing with the window
}

TEST_F(DiskCheckerTest, ADiskNameWithAQuoteIsLookedUpLiterallyAndRecordedUnchanged)
{
    search("Bob's disk", "it's mine");
    // Fatal on a mismatch, because the next lines index the first row.
    ASSERT_EQ(records().size(), 4u);
    EXPECT_EQ(records()[0][1], "Bob's disk");
    EXPECT_EQ(records()[0][2], "it's mine");
    shown().clear();
    program.messages->answer({MessageAnswer::No});
    // The other letter case makes the lookup match a name that holds a quote and ignore case at
    // the same time.
    search("BOB'S DISK", "it's mine");
    EXPECT_EQ(shown(), (std::vector<ShownMessage>{Known, Done}));
}

TEST_F(DiskCheckerTest, CheckDiskPutsTheDriveListOnTheDriveThatWillBeRecorded)
{
    program.trigger("mnuCheckDisk");
    checker().drvList->choose(1);
    EXPECT_EQ(checker().dirList->path(), "/media/usb");
    EXPECT_EQ(checker().filList->fileName(0), "u.txt");
    checker().hide();

    // Check Disk goes back to the system drive's root, and the drive list goes with it, so
    // the last question names the drive whose files are recorded.
    search("Disk1", "Backup");
    EXPECT_EQ(checker().drvList->drive(), "/");
    // Index 2 is the third message, after NewDisk and RecordAll.
    EXPECT_EQ(shown()[2], everything("/"));
    EXPECT_EQ(records().size(), 4u);
    // Searching backwards from position 0 can match just at the start, so npos means that the
    // directory does not begin with "/media".
    for (const auto& r : records())
        EXPECT_EQ(r[3].rfind("/media", 0), std::string::npos) << r[3];
}

TEST_F(DiskCheckerTest, ADriveMountedAfterStartUpIsInTheDriveListWhenItDropsDown)
{
    // The disk checker is made at start-up and kept; the stick goes in afterwards.
    fake->setDrives({{FsPath::fromText("/"), {}},
                     {FsPath::fromText("/media/usb"), "BACKUP"},
                     {FsPath::fromText("/media/card"), "PHOTOS"}});
    fake->addFile("/media/card/p.jpg");
    program.trigger("mnuCheckDisk");
    DriveListBox& drives = *checker().drvList;
    // Opening the list is what reads the drives again; it is closed at once because the refreshed
    // entries are all the test needs.
    drives.showPopup();
    drives.hidePopup();
    ASSERT_EQ(drives.count(), 3);
    EXPECT_EQ(drives.drive(), "/"); // the drive shown stays where it was
    drives.choose(drives.findText("/media/card [PHOTOS]"));
    EXPECT_EQ(checker().dirList->path(), "/media/card");
    EXPECT_EQ(checker().filList->fileName(0), "p.jpg");

    // A drive that has gone is gone from the list; the list keeps the drive it is on.
    fake->setDrives({{FsPath::fromText("/"), {}}, {FsPath::fromText("/media/card"), "PHOTOS"}});
    // With the stick gone, the card moves from index 2 to index 1. The selection has to follow the
    // drive and not the old index.
    drives.showPopup();
    drives.hidePopup();
    EXPECT_EQ(drives.count(), 2);
    EXPECT_EQ(drives.drive(), "/media/card [PHOTOS]");

    // The drive the lists are on has gone: the lists go to the drive the list now shows, so
    // the last question never names one drive while the walk reads another.
    fake->setDrives({{FsPath::fromText("/"), {}}});
    drives.showPopup();
    drives.hidePopup();
    EXPECT_EQ(drives.drive(), "/");
    EXPECT_EQ(checker().dirList->path(), "/");
    EXPECT_EQ(checker().filList->fileName(0), "a.txt");
    EXPECT_TRUE(shown().empty());
}

TEST_F(DiskCheckerTest, ADriveThatCannotBeOpenedLeavesTheListsOnTheirDriveWithoutAMessage)
{
    program.trigger("mnuCheckDisk");
    // The drive stays in the list but its directory cannot be read, so the choice fails after the
    // drive list has already been changed and has to be taken back.
    fake->failOn("/media/usb", VelmoraError::PathFileAccessError);
    checker().drvList->choose(1);
    EXPECT_EQ(checker().drvList->drive(), "/");
    EXPECT_EQ(checker().dirList->path(), "/");
    EXPECT_TRUE(shown().empty());

    fake->clearFailure("/media/usb");
    checker().drvList->choose(1);
    EXPECT_EQ(checker().drvList->drive(), "/media/usb [BACKUP]");
    shown().clear();
    checker().Text1->setText("USB");
    checker().Text2->setText("stick");
    // Clicked directly, since going through Check Disk again would return the lists to "/" and
    // record that drive instead.
    QTest::mouseClick(checker().cmdSearch, Qt::LeftButton);
    EXPECT_EQ(shown()[2], everything("/media/usb [BACKUP]"));
    EXPECT_EQ(records(), (Records{{"u.txt", "USB", "stick", "/media/usb"}}));
}

// The walk starts from the start directory as it stands on the disk when Search is pressed,
// not as it was read when the drive was picked: a file deleted in between is not recorded, and
// a file and a directory added in between are.
TEST(DiskCheckerOnDiskTest, SearchRecordsTheStartDirectoryAsItStandsThenNotAsItWasPicked)
{
    TempTree stick;
    stick.file("gone.txt");
    stick.file("kept.txt");
    // Listings come from the real file system through the wrapped source, while the list of drives
    // is still set by the test.
    auto live = std::make_shared<FakeDirectorySource>(systemDirectorySource());
    live->setDrives({{FsPath::fromText("/"), {}}, {FsPath::fromRaw(stick.root()), "STICK"}});
    ProgramFixture program;
    program.directories = live;
    ASSERT_TRUE(program.start());
    program.trigger("mnuCheckDisk");
    WinSeek& checker = *program.main().windows().existingDiskChecker();
    checker.drvList->choose(1);
    ASSERT_EQ(checker.dirList->path().toStdString(), stick.root());
    ASSERT_EQ(checker.filList->count(), 2);

    // From here on the disk differs from what the file list read when the drive was chosen.
    ASSERT_EQ(std::remove(stick.at("gone.txt").c_str()), 0);
    stick.file("added.txt");
    stick.file("New/inside.txt");
    checker.Text1->setText("USB");
    checker.Text2->setText("stick");
    QTest::mouseClick(checker.cmdSearch, Qt::LeftButton);
    // New did not exist when the drive was chosen, yet its file comes first because subdirectories
    // are recorded before the start directory. The missing gone.txt leaves three files, which the
    // counter confirms.
    EXPECT_EQ(program.recordsInFile(), (Records{{"inside.txt", "USB", "stick", stick.at("New")},
                                                {"added.txt", "USB", "stick", stick.root()},
                                                {"kept.txt", "USB", "stick", stick.root()}}));
    EXPECT_EQ(program.messages->shown.back(), Done);
    EXPECT_EQ(checker.lblCount->text(), "3");
}

// The start directory has gone by the time Search is pressed: one error report naming it,
// nothing recorded, and the command ends as after any walk, with "Done!".
TEST_F(DiskCheckerTest, AStartDirectoryGoneBeforeSearchIsReportedByNameAndNothingRecorded)
{
    program.trigger("mnuCheckDisk");
    checker().drvList->choose(1);
    ASSERT_EQ(checker().dirList->path(), "/media/usb");
    // Set after the drive was chosen, so the lists already stand on it. The three questions are
    // still asked, and the failure appears when the walk opens the directory.
    fake->failOn("/media/usb", VelmoraError::PathNotFound);
    checker().Text1->setText("USB");
    checker().Text2->setText("stick");
    QTest::mouseClick(checker().cmdSearch, Qt::LeftButton);
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(shown(),
              (std::vector<ShownMessage>{
                  NewDisk,
                  RecordAll,
                  everything("/media/usb [BACKUP]"),
                  {errorReportText("The directory /media/usb cannot be opened: Path not found."), 0,
                   "Velmora"},
                  Done}));
    EXPECT_TRUE(program.main().isVisible());
    EXPECT_TRUE(program.endedWith.empty());
}

TEST_F(DiskCheckerTest, CancelHidesAndShowsTheMainWindowWhileEnterPressesSearch)
{
    program.trigger("mnuCheckDisk");
    QTest::mouseClick(checker().cmdExit, Qt::LeftButton);
    EXPECT_FALSE(checker().isVisible());
    EXPECT_TRUE(shown().empty());

    program.trigger("mnuCheckDisk");
    checker().Text1->setText("Disk1");
    QTest::keyClick(checker().Text1, Qt::Key_Return);
    // The comment box was left empty, so this message proves that Enter reached Search, without
    // starting a recording.
    EXPECT_EQ(shown(),
              (std::vector<ShownMessage>{{"You Must Enter A Filename Comment", 0, "Velmora"}}));
}

TEST_F(DiskCheckerTest, AHighlightedEntryThatIsNotOpenIsOpenedAndNothingRecorded)
{
    program.trigger("mnuCheckDisk");
    checker().Text1->setText("Disk1");
    checker().Text2->setText("Backup");
    // Highlighting moves the bar but does not open the directory, so the path is still "/" when
    // Search is pressed.
    checker().dirList->highlightLine(1); // "A", under the root
    QTest::mouseClick(checker().cmdSearch, Qt::LeftButton);
    EXPECT_EQ(checker().dirList->path(), "/A");
    EXPECT_EQ(checker().filList->fileName(0), "x.txt");
    EXPECT_TRUE(shown().empty());
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(checker().cmdExit->text(), "&Cancel"); // the command ended before step 5
}

TEST_F(DiskCheckerTest, EnterWhileCancelHasTheFocusPressesCancel)
{
    program.trigger("mnuCheckDisk");
    checker().Text1->setText("Disk1");
    checker().cmdExit->setFocus();
    // The comment is empty, so had Enter gone to the default button, a message would be in the
    // log. An empty log shows that the focused button took the key.
    QTest::keyClick(&checker(), Qt::Key_Return);
    EXPECT_FALSE(checker().isVisible());
    EXPECT_TRUE(shown().empty());
}

TEST_F(DiskCheckerTest, WithProgressOffTheProgressWindowNeverShowsDuringARecording)
{
    program.trigger("mnuMainOptionsProgress");
    bool seenShown = false;
    // The result is collected over the whole run, since one look at the end would miss a window
    // that appeared briefly. The pointer is tested because the progress window may not exist yet.
    program.yieldHook = [&] {
        if (frmProgress* p = program.main().windows().existingProgress())
            seenShown = seenShown || p->isVisible();
    };
    program.messages->whileShown = [&](const ShownMessage& m) {
        if (m.text == "Done!") {
            frmProgress* p = program.main().windows().existingProgress();
            ASSERT_NE(p, nullptr);
            seenShown = seenShown || p->isVisible();
            EXPECT_EQ(p->directoryText(), "/A/"); // the last directory with files below the root
        }
    };
    search("Disk1", "Backup");
    EXPECT_FALSE(seenShown);
    EXPECT_EQ(records().size(), 4u);
}

TEST_F(DiskCheckerTest, TheProgressWindowShowsDuringARecordingWithItsGauge)
{
    fake->addFile("/DOCS/d1");
    fake->addFile("/DOCS/d2");
    fake->addFile("/DOCS/d3");
    fake->addFile("/DOCS/d4");
    // d3 and d4 are already on record by name, though under another disk and directory, and the
    // gauge does not count them as new: 4 - 2 = 2.
    program.addRecords({{"d3", "Old", "x", "/x"}, {"d4", "Old", "x", "/x"}});
    bool checked = false;
    program.yieldHook = [&] {
        frmProgress* p = program.main().windows().existingProgress();
        // The gauge is checked at the first yield that finds this directory, and later yields are
        // ignored.
        if (!checked && p && p->directoryText() == "/DOCS/") {
            checked = true;
            EXPECT_TRUE(p->isVisible());
            EXPECT_EQ(p->Value(), 2); // 2 new of 4 files: 2 of a maximum of 5
            EXPECT_EQ(p->Max(), 5);
        }
    };
    search("Disk1", "Backup");
    // Without this the test would pass even if the hook never saw the directory and checked
    // nothing.
    EXPECT_TRUE(checked);
}

TEST_F(DiskCheckerTest, EveryRecordIsInTheFileWhileDoneIsOnTheScreen)
{
    // An hour is far longer than the test runs, so rows found in the file at "Done!" cannot be
    // there because this window ran out.
    program.main().store().setGroupWindow(std::chrono::hours(1));
    std::size_t seen = 0;
    program.messages->whileShown = [&](const ShownMessage& m) {
        // The file is read while the message is up; reading it after search() returned would also
        // accept rows written later.
        if (m.text == "Done!")
            seen = records().size();
    };
    search("Disk1", "Backup");
    EXPECT_EQ(seen, 4u);
}

TEST_F(DiskCheckerTest, CheckDiskAndSearchAreHeldBackWhileARecordingRuns)
{
    fake->addFile("/Z/z.txt");
    int yields = 0;
    program.yieldHook = [&] {
        // Acts on the second yield alone, when the recording is under way, and leaves the other
        // yields undisturbed.
        if (++yields != 2)
            return;
        // Hidden first, so that the check after the trigger can tell whether Check Disk showed the
        // window again.
        program.main().windows().existingDiskChecker()->hide();
        program.trigger("mnuCheckDisk");
        EXPECT_FALSE(checker().isVisible());
        checker().cmdSearch_Click(); // from code: still nothing
        checker().close();           // its lists are the walk's cursor: it stays
        ProgramFixture::settle();
        EXPECT_NE(program.main().windows().existingDiskChecker(), nullptr);
    };
    search("Disk1", "Backup");
    EXPECT_EQ(records().size(), 5u);
    // A second recording started from inside the first would have left another Done.
    EXPECT_EQ(std::count(shown().begin(), shown().end(), Done), 1);
    EXPECT_FALSE(program.main().recordingRunning());
    program.trigger("mnuCheckDisk");
    EXPECT_TRUE(checker().isVisible());
}

TEST_F(DiskCheckerTest, OtherCommandsThatWriteDuringAYieldLeaveTheRecordingWhole)
{
    bool done = false;
    program.yieldHook = [&] {
        // Once B's file is in: Delete All, then one record added by hand as frmSingle does.
        if (done || program.main().store().recordCount() == 0)
            return;
        // Set before the commands below, so that a yield during them cannot run this block again.
        done = true;
        program.trigger("mnuSuperKill");
        program.main().store().AddRecord("manual.txt", "Hand", "typed", "/x");
    };
    search("Disk1", "Backup");
    EXPECT_TRUE(done);
    // y.txt was in the store when Delete All ran and is gone. The walk then carries on with /A and
    // the root, adding its rows behind the manual one.
    EXPECT_EQ(namesIn(records()),
              (std::vector<std::string>{"manual.txt", "x.txt", "a.txt", "b.txt"}));
    EXPECT_EQ(std::count(shown().begin(), shown().end(), Done), 1);
    program.restart(); // and the file opens as a catalogue again
    EXPECT_EQ(program.main().store().recordCount(), 4);
}

TEST_F(DiskCheckerTest, ClosingTheMainWindowDuringARecordingEndsItKeepingEveryRecord)
{
    bool closed = false;
    program.yieldHook = [&] {
        // At the first yield after B's file went in: A and the root's files are still to come.
        if (!closed && program.main().store().recordCount() > 0) {
            // Set before close() for the same reason as any one-time hook: a yield while closing
            // must not close again.
            closed = true;
            program.main().close();
        }
    };
    search("Disk1", "Backup");
    ProgramFixture::settle();
    EXPECT_EQ(program.endedWith, std::vector<int>{0});
    EXPECT_EQ(std::count(shown().begin(), shown().end(), Done), 0);
    EXPECT_EQ(program.main().windows().existingDiskChecker(), nullptr);
    program.stop();
    // The program has stopped, so the rows are read straight from the catalogue file. /B is walked
    // first, which leaves y.txt as the one file recorded before the close.
    EXPECT_EQ(namesIn(recordsIn(program.catalogue())), std::vector<std::string>{"y.txt"});
}

} // namespace
