// The walk's own rules, without windows: the order of the records, the log, the catalogue's
// names, the failures of directories and of the log, the yields and what the progress is told.
// How the progress window shows those calls is the disk checker's tests' to tell.
#include "DirectoryWalk.h"
#include "ErrorReport.h"
#include "StoreProbe.h"
#include "TestFiles.h"
#include "TreeRecorder.h"
#include "WalkFixture.h"

#include "../reliability/Watchdog.h"

#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using DirectoryWalkTest = DirectoryWalkFixture;

TEST_F(DirectoryWalkTest, SubdirectoriesLastToFirstThenTheDirectorysOwnFiles)
{
    for (const char* f : {"/a.txt", "/b.txt", "/A/x.txt", "/B/y.txt"})
        fake.addFile(f);
    EXPECT_EQ(walk(), DirectoryWalk::Result::GoOn);
    const Records expected = {{"y.txt", "Disk1", "Backup", "/B"},
                              {"x.txt", "Disk1", "Backup", "/A"},
                              {"a.txt", "Disk1", "Backup", "/"},
                              {"b.txt", "Disk1", "Backup", "/"}};
    EXPECT_EQ(records(), expected);
    EXPECT_EQ(dirs.path().text, "/"); // back at the start directory
    EXPECT_EQ(count, 4);
    EXPECT_EQ(host.shownCount, 4);
    EXPECT_EQ(found.count(), 4);
    EXPECT_EQ(host.yields, 3); // one per directory
    EXPECT_TRUE(host.scripted.shown.empty());
}

TEST_F(DirectoryWalkTest, TheExampleTreeOnTheLiveFileSystemInTheSameOrder)
{
    TempTree tree;
    for (const char* f : {"a.txt", "b.txt", "A/x.txt", "B/y.txt"})
        tree.file(f);
    TreeRecorder recorder(*store, "Disk1", "Backup");
    EXPECT_EQ(recorder.record(tree.root()), DirectoryWalk::Result::GoOn);
    const std::string r = tree.root();
    const Records expected = {{"y.txt", "Disk1", "Backup", r + "/B"},
                              {"x.txt", "Disk1", "Backup", r + "/A"},
                              {"a.txt", "Disk1", "Backup", r},
                              {"b.txt", "Disk1", "Backup", r}};
    EXPECT_EQ(records(), expected);
    EXPECT_EQ(recorder.handledCount(), 4);
    EXPECT_TRUE(recorder.messagesShown().empty());
}

TEST_F(DirectoryWalkTest, AnEmptyStartDirectoryRecordsNothingAndLeavesTheLogAlone)
{
    fake.addDirectory("/empty");
    EXPECT_EQ(walk("/empty"), DirectoryWalk::Result::GoOn);
    EXPECT_TRUE(records().empty());
    EXPECT_FALSE(fileExists(log()));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(host.progressCalls.calls.empty());
}

TEST_F(DirectoryWalkTest, ANameWithAQuoteIsLoggedNotRecordedAndStillCounted)
{
    fake.addFile("/it's.txt");
    fake.addFile("/DOCS/it's.txt");
    fake.addFile("/DOCS/plain.txt");
    walk();
    EXPECT_EQ(namesIn(records()), std::vector<std::string>{"plain.txt"});
    // [date, time, directory text, name] in zones of 14; a root's text has no second separator.
    // (The short date is the C locale's, which the tests run under.)
    EXPECT_EQ(fileBytes(log()), "14 Mar 2026   09:26:53      /DOCS/        it's.txt\r\n"
                                "14 Mar 2026   09:26:53      /             it's.txt\r\n");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(found.count(), 1); // only looked-up names are collected
}

TEST_F(DirectoryWalkTest, ANameCataloguedAlreadyInAnyCaseOnAnyDiskIsNotRecordedAgain)
{
    store->AddRecord("readme.txt", "OtherDisk", "old", "/old");
    store->AddRecord("notes.txt", "OtherDisk", "old", "/old");
    for (const char* f : {"/README.TXT", "/notes.txt", "/new.txt", "/A/twice.txt", "/B/twice.txt"})
        fake.addFile(f);
    walk();
    const Records expected = {{"readme.txt", "OtherDisk", "old", "/old"},
                              {"notes.txt", "OtherDisk", "old", "/old"},
                              {"twice.txt", "Disk1", "Backup", "/B"}, // the first in walk order
                              {"new.txt", "Disk1", "Backup", "/"}};
    EXPECT_EQ(records(), expected);
    EXPECT_EQ(count, 5);
}

TEST_F(DirectoryWalkTest, AFullFoundFilesListThreeLevelsDownAbandonsTheWholeWalkAfterOneMessage)
{
    for (const char* f : {"/first.txt", "/A/a1.txt", "/L1/L2/L3/f1.txt", "/L1/L2/L3/f2.txt",
                          "/L1/L2/L3/f3.txt", "/L1/L2/L3/f4.txt", "/L1/L2/l2.txt", "/L1/l1.txt"})
        fake.addFile(f);
    found = FoundFiles(2);
    EXPECT_EQ(walk(), DirectoryWalk::Result::Abandon);
    EXPECT_EQ(namesIn(records()), (std::vector<std::string>{"f1.txt", "f2.txt"}));
    EXPECT_EQ(host.scripted.texts(),
              std::vector<QString>{"You've filled the list box. Abandoning search..."});
    EXPECT_EQ(host.scripted.shown[0].style, 0);
    EXPECT_EQ(host.scripted.shown[0].title, "Velmora");
    EXPECT_EQ(dirs.path().text, "/L1/L2/L3"); // no call opened its return point
    EXPECT_EQ(count, 2);
    EXPECT_EQ(host.shownCount, 2);
}

TEST_F(DirectoryWalkTest, ASubdirectoryThatCannotBeOpenedIsReportedByNameAndCostsOnlyItself)
{
    for (const char* f : {"/root.txt", "/A/a.txt", "/B/b.txt", "/B/B1/b1.txt", "/B/B2/b2.txt",
                          "/B/B3/b3.txt", "/C/c.txt"})
        fake.addFile(f);
    fake.failOn("/B/B2", VelmoraError::PermissionDenied);
    EXPECT_EQ(walk(), DirectoryWalk::Result::GoOn);
    // B2 alone is left out: its siblings before and after it and B's own files are recorded.
    EXPECT_EQ(namesIn(records()), (std::vector<std::string>{"c.txt", "b3.txt", "b1.txt", "b.txt",
                                                            "a.txt", "root.txt"}));
    EXPECT_EQ(host.scripted.texts(),
              std::vector<QString>{
                  errorReportText("The directory /B/B2 cannot be opened: Permission denied.")});
    EXPECT_EQ(host.scripted.shown[0].style, 0);
    EXPECT_EQ(host.scripted.shown[0].title, "Velmora");
    EXPECT_EQ(dirs.path().text, "/");
    EXPECT_EQ(count, 6);
}

// The subdirectory cannot be opened because its parent has gone too (the drive was pulled
// out): the failure is the parent's, which ends with one message, and the walk goes on above.
TEST_F(DirectoryWalkTest, ASubdirectoryWhoseParentHasGoneTooEndsTheParentWithOneMessage)
{
    for (const char* f :
         {"/root.txt", "/A/a.txt", "/B/b.txt", "/B/B1/b1.txt", "/B/B2/b2.txt", "/C/c.txt"})
        fake.addFile(f);
    fake.beforeRead = [&](const FsPath& p) {
        if (p.raw == "/B/B2") {
            fake.failOn("/B/B2", VelmoraError::PathNotFound);
            fake.failOn("/B", VelmoraError::PathNotFound);
        }
    };
    EXPECT_EQ(walk(), DirectoryWalk::Result::GoOn);
    EXPECT_EQ(namesIn(records()), (std::vector<std::string>{"c.txt", "a.txt", "root.txt"}));
    EXPECT_EQ(host.scripted.texts(), std::vector<QString>{errorReportText(
                                         "The directory /B cannot be opened: Path not found.")});
    EXPECT_EQ(dirs.path().text, "/");
}

// What stands where the skipped-files log should be, in the current directory.
enum class LogInTheWay
{
    Directory,
    NamedPipe,
    NamedPipeWithAReader,
    Device, // a link to /dev/null
};

class DirectoryWalkLogTest : public DirectoryWalkTest,
                             public ::testing::WithParamInterface<LogInTheWay>
{
};

// The log cannot be written: one error report, which names the log and what stands in its
// place, the rest of that directory skipped, and the walk goes on. A named pipe fails at once,
// never waiting in open() for a reader (the watchdog ends a test that waits), and takes no line
// even when a reader holds it open.
TEST_P(DirectoryWalkLogTest, ALogThatCannotBeWrittenIsReportedAndTheRestOfThatDirectorySkipped)
{
    int reader = -1;
    const char* inTheWay = "a named pipe";
    if (GetParam() == LogInTheWay::Directory) {
        QDir().mkdir(QString::fromStdString(log()));
        inTheWay = "a directory";
    } else if (GetParam() == LogInTheWay::Device) {
        ASSERT_EQ(symlink("/dev/null", log().c_str()), 0);
        inTheWay = "a device";
    } else {
        ASSERT_EQ(mkfifo(log().c_str(), 0666), 0);
    }
    if (GetParam() == LogInTheWay::NamedPipeWithAReader) {
        reader = ::open(log().c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
    }
    for (const char* f : {"/A/a'1.txt", "/A/a2.txt", "/b.txt"})
        fake.addFile(f);
    {
        const Watchdog watchdog(std::chrono::seconds(20), "a walk writing its log");
        walk();
    }
    EXPECT_EQ(namesIn(records()), std::vector<std::string>{"b.txt"});
    ASSERT_EQ(host.scripted.shown.size(), 1u);
    const std::string named = QDir::current().absoluteFilePath("velmora-log.log").toStdString();
    EXPECT_EQ(host.scripted.shown[0].text,
              errorReportText(QString::fromStdString(
                  named + " is " + inTheWay + ", not a file: no line can be written to it")));
    if (reader >= 0) {
        char byte = 0;
        EXPECT_LE(::read(reader, &byte, 1), 0) << "a line went into the pipe";
        ::close(reader);
    }
}

INSTANTIATE_TEST_SUITE_P(InTheLogsPlace, DirectoryWalkLogTest,
                         ::testing::Values(LogInTheWay::Directory, LogInTheWay::NamedPipe,
                                           LogInTheWay::NamedPipeWithAReader, LogInTheWay::Device),
                         [](const auto& info) {
                             switch (info.param) {
                             case LogInTheWay::Directory:
                                 return "Directory";
                             case LogInTheWay::NamedPipe:
                                 return "NamedPipe";
                             case LogInTheWay::NamedPipeWithAReader:
                                 return "NamedPipeWithAReader";
                             case LogInTheWay::Device:
                                 return "Device";
                             }
                             return "";
                         });

TEST_F(DirectoryWalkTest, AnEmptyNameIsShownAsZeroStringAndNotRecorded)
{
    fake.addFile("/d/");
    fake.addFile("/d/ok.txt");
    walk();
    EXPECT_EQ(host.scripted.texts(), std::vector<QString>{"Zero String"});
    EXPECT_EQ(namesIn(records()), std::vector<std::string>{"ok.txt"});
    EXPECT_EQ(count, 2);
}

TEST_F(DirectoryWalkTest, ADirectoryThatLostEntriesSinceItsCountDoesNothingForTheMissingPasses)
{
    for (const char* f : {"/A/a.txt", "/B/b.txt", "/C/c.txt"})
        fake.addFile(f);
    // While C is walked, A and B vanish from the disk.
    fake.beforeRead = [&](const FsPath& p) {
        if (p.raw == "/C") {
            fake.remove("/A");
            fake.remove("/B");
        }
    };
    EXPECT_EQ(walk(), DirectoryWalk::Result::GoOn);
    EXPECT_EQ(namesIn(records()), std::vector<std::string>{"c.txt"});
    EXPECT_TRUE(host.scripted.shown.empty());
}

// What the walk tells the progress, call by call: a directory's text before its files (a root's
// files keep the text as it was), then one step per new record, with the count of the
// directory's file-list entries; a name catalogued already steps nothing.
struct ProgressCase
{
    const char* name;
    std::vector<const char*> files;
    std::vector<const char*> catalogued; // names on another disk before the walk
    bool progressOn;
    std::vector<std::string> calls;
};

class DirectoryWalkProgressTest : public DirectoryWalkFixture,
                                  public ::testing::WithParamInterface<ProgressCase>
{
};

TEST_P(DirectoryWalkProgressTest, TellsTheTextAndStepsForNewRecordsOnly)
{
    for (const char* name : GetParam().catalogued)
        store->AddRecord(name, "Old", "", "/x");
    for (const char* f : GetParam().files)
        fake.addFile(f);
    host.progressOn = GetParam().progressOn;
    walk();
    EXPECT_EQ(host.progressCalls.calls, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, DirectoryWalkProgressTest,
    ::testing::Values(
        ProgressCase{"NewRecordsOnly",
                     {"/DOCS/d1.txt", "/DOCS/d2.txt", "/DOCS/d3.txt", "/DOCS/d4.txt", "/E/e1.txt"},
                     {"d3.txt", "d4.txt"},
                     true,
                     {"text /E/", "step 1", "text /DOCS/", "step 4", "step 4"}},
        ProgressCase{
            "ARootsFilesKeepTheText",
            {"/BIG/1", "/BIG/2", "/BIG/3", "/BIG/4", "/BIG/5", "/r1", "/r2"},
            {},
            true,
            {"text /BIG/", "step 5", "step 5", "step 5", "step 5", "step 5", "step 2", "step 2"}},
        ProgressCase{
            "OptionOffSetsTheTextButNeverSteps", {"/DOCS/d1.txt"}, {}, false, {"text /DOCS/"}},
        ProgressCase{
            "ACataloguedNameStepsNothing", {"/DOCS/d1.txt"}, {"d1.txt"}, true, {"text /DOCS/"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DirectoryWalkTest, EveryAddIsInTheFileBeforeAMessageShowsAndWhenTheWalkReturns)
{
    for (const char* f : {"/A/a1", "/A/a2", "/B/b1"})
        fake.addFile(f);
    fake.failOn("/A");
    std::size_t seenWhileShown = 0;
    host.scripted.whileShown = [&](const ShownMessage&) { seenWhileShown = records().size(); };
    store->setGroupWindow(std::chrono::hours(1)); // only the walk's own commits close the group
    walk();
    EXPECT_EQ(seenWhileShown, 1u); // b1, added before the failure, committed before the box
    // Another program sees everything as soon as the first call has returned.
    EXPECT_EQ(records().size(), 1u);
    EXPECT_FALSE(hasPending(*store));
}

TEST_F(DirectoryWalkTest, AYieldThatLastsLongerThanAGroupCommitsItForOtherPrograms)
{
    fake.addFile("/A/a1");
    fake.addFile("/B/b1");
    store->setGroupWindow(std::chrono::milliseconds(100));
    std::size_t before = 99, after = 99;
    host.onYield = [&] {
        if (host.yields != 3) // A's yield, once B's file is in the open group
            return;
        before = records().size();
        QTest::qWait(400); // the user holds a menu open: events run for a while
        after = records().size();
    };
    walk();
    EXPECT_EQ(before, 0u);
    EXPECT_EQ(after, 1u);
    EXPECT_EQ(records().size(), 2u);
}

TEST_F(DirectoryWalkTest, AnEndOfTheProgramStopsAtTheNextYieldKeepingTheRecords)
{
    for (const char* f : {"/A/a1", "/B/b1", "/C/c1", "/root"})
        fake.addFile(f);
    host.onYield = [&] {
        if (host.yields == 3)
            host.ending = true; // asked at B's yield, once C is done
    };
    EXPECT_EQ(walk(), DirectoryWalk::Result::Abandon);
    EXPECT_EQ(namesIn(records()), std::vector<std::string>{"c1"});
    EXPECT_TRUE(host.scripted.shown.empty());
}

TEST_F(DirectoryWalkTest, RecordingTheSameTreeAgainAddsNothing)
{
    for (const char* f : {"/A/a1", "/A/a2", "/b"})
        fake.addFile(f);
    walk();
    const Records first = records();
    walk();
    EXPECT_EQ(records(), first);
    EXPECT_EQ(count, 6); // the counter keeps growing across recordings
    EXPECT_EQ(found.count(), 6);
}

// The walk holds the write lock only while it writes a group: between its writes another
// program writes at once, without waiting at all, even while the walk's group is open.
TEST_F(DirectoryWalkTest, AnotherProgramWritesWithoutWaitingWhileTheWalksGroupIsOpen)
{
    for (const char* f : {"/A/a1", "/A/a2", "/B/b1", "/B/b2", "/C/c1"})
        fake.addFile(f);
    store->setGroupWindow(std::chrono::hours(1));
    std::vector<int> results;
    host.onYield = [&] {
        if (host.yields < 3) // from the second directory on, the group holds adds
            return;
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(catalogue().c_str(), &other), SQLITE_OK);
        sqlite3_busy_timeout(other, 0);
        const std::string sql =
            "INSERT INTO Archive (Name, Disk, Information, Path) VALUES ('other " +
            std::to_string(host.yields) + "', 'O', '', '/');";
        results.push_back(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr));
        sqlite3_close(other);
    };
    walk();
    EXPECT_EQ(results, (std::vector<int>{SQLITE_OK, SQLITE_OK}));
    EXPECT_TRUE(host.scripted.shown.empty());
    // The walk's own adds all went in too, after the other program's.
    std::vector<std::string> names;
    for (const auto& r : records())
        names.push_back(r[0]);
    EXPECT_EQ(names,
              (std::vector<std::string>{"other 3", "other 4", "c1", "b1", "b2", "a1", "a2"}));
}

} // namespace
