#include "DirectoryWalk.h"
#include "DirectoryList.h"
#include "DiskTestSupport.h"
#include "FakeDirectorySource.h"
#include "FileList.h"
#include "FoundFiles.h"
#include "GroupCommitTimer.h"
#include "OpenCatalogue.h"
#include "RecordingProgress.h"
#include "StoreProbe.h"
#include "TestSupport.h"
#include "TreeRecorder.h"
#include "WalkHost.h"
#include "frmProgress.h"

#include "../reliability/Watchdog.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Records = std::vector<std::array<std::string, 4>>;

// The progress window seen from the walk: every call, with the gauge as it stood after it.
class ProgressSpy : public RecordingProgress
{
public:
    struct Call
    {
        std::string what; // "text <T>" or "step <n>"
        std::int64_t value, max;
    };
    std::vector<Call> calls;
    frmProgress window;

    void setDirectoryText(const QString& text) override
    {
        window.setDirectoryText(text);
        calls.push_back({"text " + text.toStdString(), window.Value(), window.Max()});
    }
    void step(std::int64_t n) override
    {
        window.step(n);
        calls.push_back({"step " + std::to_string(n), window.Value(), window.Max()});
    }
};

class TestHost : public WalkHost
{
public:
    std::string disk = "Disk1";
    std::string note = "Backup";
    bool progressOn = true;
    ProgressSpy progressSpy;
    ScriptedMessages scripted;
    FixedClock fixedClock;
    int yields = 0;
    std::function<void()> onYield;
    bool ending = false;
    std::int64_t shownCount = -1;

    std::string diskName() override { return disk; }
    std::string comment() override { return note; }
    bool progressIndicatorOn() override { return progressOn; }
    RecordingProgress& progress() override { return progressSpy; }
    MessageService& messages() override { return scripted; }
    const Clock& clock() override { return fixedClock; }
    // As the disk checker does: the group is written while a yield's events run for long.
    std::unique_ptr<GroupCommitTimer> commits;
    std::optional<VelmoraError> takeYieldFailure() override
    {
        return commits ? commits->takeFailure() : std::nullopt;
    }
    void yield() override
    {
        ++yields;
        if (onYield)
            onYield();
    }
    bool endRequested() override { return ending; }
    void countChanged(std::int64_t count) override { shownCount = count; }
};

// A walk over a tree of the fake source (rooted at "/", like a whole drive) into a catalogue in
// a fresh directory, which is also the current directory (the log lies there).
class DirectoryWalkTest : public ::testing::Test
{
protected:
    DirectoryWalkTest() : m_previous(QDir::currentPath()) { QDir::setCurrent(m_dir.path()); }
    ~DirectoryWalkTest() override { QDir::setCurrent(m_previous); }

    std::string catalogue() const { return m_dir.filePath("VelmoraData.mdb").toStdString(); }
    std::string log() const { return m_dir.filePath("velmora-log.log").toStdString(); }

    DirectoryWalk::Result walk(const std::string& start = "/")
    {
        host.commits = std::make_unique<GroupCommitTimer>(*store);
        dirs.open(FsPath::fromText(start));
        DirectoryWalk w(host, *store, dirs, files, found, count);
        return w.WalkDirectory(FsPath::fromText(start));
    }
    Records records() const { return recordsIn(catalogue()); }

    QTemporaryDir m_dir;
    QString m_previous;
    FakeDirectorySource fake;
    std::unique_ptr<CatalogueStore> store = openCatalogue(catalogue());
    TestHost host;
    DirectoryList dirs{fake};
    FileList files{fake};
    FoundFiles found;
    std::int64_t count = 0;

    void SetUp() override
    {
        dirs.onPathChanged = [this] { files.setPath(dirs.path(), dirs.listing()); };
    }
};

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
    EXPECT_TRUE(host.progressSpy.calls.empty());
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

TEST_F(DirectoryWalkTest, ProgressStepsForNewRecordsOnlyAndResetsOnEachNewText)
{
    store->AddRecord("d3.txt", "Old", "", "/x");
    store->AddRecord("d4.txt", "Old", "", "/x");
    for (const char* f :
         {"/DOCS/d1.txt", "/DOCS/d2.txt", "/DOCS/d3.txt", "/DOCS/d4.txt", "/E/e1.txt"})
        fake.addFile(f);
    walk();
    std::vector<std::string> seen;
    for (const auto& c : host.progressSpy.calls)
        seen.push_back(c.what + " = " + std::to_string(c.value) + "/" + std::to_string(c.max));
    const std::vector<std::string> expected = {
        "text /E/ = 0/100", "step 1 = 1/2",
        "text /DOCS/ = 0/2", // the next directory's text puts the gauge back to 0, range kept
        "step 4 = 1/5", "step 4 = 2/5"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(host.progressSpy.window.directoryText(), "/DOCS/");
}

TEST_F(DirectoryWalkTest, ARootsFilesAfterABusierDirectoryKeepTheTextAndRestartTheGauge)
{
    for (const char* f : {"/BIG/1", "/BIG/2", "/BIG/3", "/BIG/4", "/BIG/5", "/r1", "/r2"})
        fake.addFile(f);
    walk();
    const auto& calls = host.progressSpy.calls;
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[5].value, 5);       // BIG done: 5 of 6
    EXPECT_EQ(calls[6].what, "step 2"); // the root's first step: range 0..3, position 5 -> 0
    EXPECT_EQ(calls[6].value, 0);
    EXPECT_EQ(calls[6].max, 3);
    EXPECT_EQ(calls[7].value, 1);
    EXPECT_EQ(host.progressSpy.window.directoryText(), "/BIG/");
}

TEST_F(DirectoryWalkTest, WithTheOptionOffTheWindowNeverShowsButTheTextIsSet)
{
    host.progressOn = false;
    fake.addFile("/DOCS/d1.txt");
    walk();
    EXPECT_FALSE(host.progressSpy.window.isVisible());
    EXPECT_EQ(host.progressSpy.window.directoryText(), "/DOCS/");
    EXPECT_EQ(records().size(), 1u);
}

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
