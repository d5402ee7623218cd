// Another program holds the catalogue's write lock while a disk is recorded, for longer than
// the busy timeout (cut short here, so that the lock outlasts many of them in a moment): the
// recording keeps its records and waits, saying so, for as long as the lock is held; the
// windows answer meanwhile; once the lock is gone every file is recorded and "Done!" follows,
// with no other message. Closing the main window during the wait ends the recording with what
// was written kept. Nothing ends the program.
#include "RecordingFixture.h"

#include "OtherWriter.h"
#include "ResultListModel.h"
#include "frmProgress.h"

#include <QAction>
#include <QLabel>
#include <QListView>

#include <chrono>
#include <functional>

namespace {

using namespace std::chrono_literals;

const std::vector<QString> Questions = {
    QStringLiteral("This Disk Is Not On Record. Is It A New Disk?"),
    QStringLiteral("Record All Records In This Directory On This Disk?"),
    QStringLiteral("You are about to record everything in drive /... Is this alright?")};

std::vector<QString> questionsThenDone()
{
    std::vector<QString> texts = Questions;
    texts.push_back(QStringLiteral("Done!"));
    return texts;
}

// The busy timeout of every store opened during the test, cut to a moment.
class LockedRecordingBase : public RecordingFixture
{
protected:
    void SetUp() override
    {
        m_standardTimeout = CatalogueStore::defaultBusyTimeout();
        CatalogueStore::setDefaultBusyTimeout(50ms);
        RecordingFixture::SetUp();
    }
    void TearDown() override
    {
        program.yieldHook = nullptr;
        RecordingFixture::TearDown();
        CatalogueStore::setDefaultBusyTimeout(m_standardTimeout);
    }

    // What the user sees of the wait, looked at in every yield of the program.
    struct Seen
    {
        int waitingYields = 0; // yields while the main window's title said it waits
        bool progressSaidWaiting = false;
        bool progressShown = false;
    };
    void watch(Seen& seen, const std::function<void(int waitingYields)>& whileWaiting)
    {
        program.yieldHook = [this, &seen, whileWaiting] {
            frmProgress* progress = program.main().windows().existingProgress();
            if (progress && progress->isVisible()) {
                seen.progressShown = true;
                if (progress->Label1->text() == frmProgress::WaitingText())
                    seen.progressSaidWaiting = true;
            }
            if (program.main().windowTitle().contains(QStringLiteral("waiting for the catalogue")))
                whileWaiting(++seen.waitingYields);
        };
    }

    std::chrono::milliseconds m_standardTimeout{};
};

struct LockCase
{
    const char* what;
    bool progressIndicator;
    // Every add its own group, so that the lock is met in the middle of the walk; otherwise the
    // small tree is one group, written when the walk returns.
    bool groupPerFile;
};

class LockedRecording : public LockedRecordingBase, public ::testing::WithParamInterface<LockCase>
{
};

TEST_P(LockedRecording, WaitsSayingSoForAsLongAsTheLockIsHeldThenRecordsEveryFile)
{
    const LockCase& c = GetParam();
    const std::string tree = disk("tree");
    generateTree(tree, 4, 6, 41);
    const std::vector<TreeFile> files = listTree(tree);
    if (!c.progressIndicator)
        program.trigger("mnuMainOptionsProgress");
    if (c.groupPerFile)
        program.main().store().setGroupWindow(0ms);

    OtherWriter other(program.catalogue());
    other.hold();
    Seen seen;
    // Each waiting yield follows a try that waited for the lock: ten of them outlast the busy
    // timeout many times over.
    watch(seen, [&](int waitingYields) {
        if (waitingYields == 10)
            other.release();
    });
    record(tree);

    EXPECT_FALSE(other.holding()) << "the recording never waited for the lock";
    EXPECT_GE(seen.waitingYields, 10);
    if (c.progressIndicator) {
        EXPECT_TRUE(seen.progressSaidWaiting) << "the progress window did not say it waits";
    } else {
        EXPECT_FALSE(seen.progressShown) << "the progress window showed with the option off";
    }
    EXPECT_EQ(program.messages->texts(), questionsThenDone());
    EXPECT_TRUE(program.endedWith.empty());
    // The wait is over, and the windows say so.
    EXPECT_EQ(program.main().windowTitle(), QStringLiteral("Velmora 1.5"));
    if (frmProgress* progress = program.main().windows().existingProgress()) {
        EXPECT_EQ(progress->Label1->text(), QStringLiteral("Now Recording Files From:"));
    }
    EXPECT_EQ(integrityCheck(program.catalogue()), "ok");
    EXPECT_EQ(completenessProblems(records(), files), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LockedRecording,
    ::testing::Values(LockCase{"TheLastGroupWithTheProgressWindow", true, false},
                      LockCase{"TheLastGroupWithoutTheProgressWindow", false, false},
                      LockCase{"MidWalkWithTheProgressWindow", true, true},
                      LockCase{"MidWalkWithoutTheProgressWindow", false, true}),
    [](const ::testing::TestParamInfo<LockCase>& info) { return std::string(info.param.what); });

TEST_F(LockedRecordingBase, TheWindowsAnswerWhileTheRecordingWaits)
{
    program.addRecords({{"old.txt", "Disk 0", "there before", "/old"}});
    const std::string tree = disk("tree");
    generateTree(tree, 2, 3, 42);
    const std::vector<TreeFile> files = listTree(tree);

    OtherWriter other(program.catalogue());
    other.hold();
    Seen seen;
    QString listedDuringTheWait;
    std::size_t messagesDuringTheWait = 0;
    watch(seen, [&](int waitingYields) {
        if (waitingYields != 3)
            return;
        // The user searches while the recording waits: the catalogue is read as it stands.
        const std::size_t before = program.messages->shown.size();
        program.main().runSearch(QStringLiteral("File name"), QStringLiteral("old.txt"));
        listedDuringTheWait = program.main().resultList().rowCount() == 1
                                  ? program.main().resultList().entry(0)
                                  : QString();
        messagesDuringTheWait = program.messages->shown.size() - before;
        other.release();
    });
    record(tree);

    EXPECT_EQ(listedDuringTheWait, QStringLiteral("old.txt"));
    EXPECT_EQ(messagesDuringTheWait, 0u) << ::testing::PrintToString(program.messages->texts());
    EXPECT_EQ(program.messages->texts(), questionsThenDone());
    std::vector<StoredRecord> recorded;
    for (const StoredRecord& r : records())
        if (r.Disk == "Disk 1")
            recorded.push_back(r);
    EXPECT_EQ(completenessProblems(recorded, files), "");
}

TEST_F(LockedRecordingBase, ClosingTheMainWindowWhileItWaitsEndsItKeepingWhatWasWritten)
{
    // Side by side, so that the walk yields between one directory's files and the next's.
    const std::string tree = disk("tree");
    TreeBuilder builder(tree);
    for (const char* sub : {"a", "b", "c"})
        for (int i = 0; i < 3; ++i)
            builder.file(std::string(sub) + "/" + sub + std::to_string(i) + ".txt");
    program.main().store().setGroupWindow(0ms); // every add is written as it is made

    OtherWriter other(program.catalogue());
    std::vector<StoredRecord> writtenBeforeTheLock;
    Seen seen;
    program.yieldHook = [&] {
        // Once a directory's files are in, the other program takes the lock.
        if (!other.holding() && writtenBeforeTheLock.empty()) {
            std::vector<StoredRecord> now = records();
            if (!now.empty()) {
                writtenBeforeTheLock = std::move(now);
                other.hold();
            }
        }
        if (program.main().windowTitle().contains(QStringLiteral("waiting for the catalogue")) &&
            ++seen.waitingYields == 3)
            program.main().close();
    };
    record(tree);
    ProgramFixture::settle();

    EXPECT_GE(seen.waitingYields, 3);
    EXPECT_EQ(program.messages->texts(), Questions) << "no Done! and no other message";
    EXPECT_EQ(program.endedWith, std::vector<int>{0});
    other.release();
    ASSERT_FALSE(writtenBeforeTheLock.empty());
    EXPECT_EQ(records(), writtenBeforeTheLock);
    EXPECT_EQ(integrityCheck(program.catalogue()), "ok");
}

} // namespace
