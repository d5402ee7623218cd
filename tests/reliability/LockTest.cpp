// Another program holds the catalogue's write lock (the sqlite3 tool inside BEGIN IMMEDIATE):
// every write waits a bounded time (the busy timeout, cut short here), then fails with a plain
// message that the catalogue is in use; nothing is half-written; the same write succeeds once
// the lock is gone. The start-up waits for as long as the lock is held.
#include "CatalogueStore.h"
#include "CommandGuard.h"
#include "FaultSupport.h"
#include "OpenCatalogue.h"
#include "TestSupport.h"
#include "VelmoraError.h"

#include <QApplication>
#include <QProgressDialog>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>

using namespace FaultSupport;

namespace {

std::string inUseMessage(const std::string& catalogue)
{
    return "The catalogue " + catalogue +
           " is in use by another program. Try again when it has finished.";
}

LookupCriterion nameIs(const std::string& v)
{
    return LookupCriterion::exact(LookupField::Name, v);
}

class LockedCatalogue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto made = openCatalogue(path());
        made->AddRecord("kept.txt", "D1", "", "/");
    }
    std::string path() const
    {
        return m_dir.filePath(QStringLiteral("VelmoraData.mdb")).toStdString();
    }

    // Runs a write that the lock must hold back; it fails with the plain message after the
    // busy timeout. (That it waits for the lock rather than giving up at once, a lock shorter
    // than the timeout shows: AWriteWaitsOutAShortLock.)
    void expectHeldBack(const std::function<void()>& write)
    {
        try {
            write();
            ADD_FAILURE() << "the write went through the other program's lock";
        } catch (const VelmoraError& e) {
            EXPECT_EQ((e.number() - VelmoraError::EngineBase) & 0xff, SQLITE_BUSY) << e.number();
            EXPECT_EQ(e.description(), inUseMessage(path()));
        }
    }

    ShortBusyTimeout m_shortTimeout;
    QTemporaryDir m_dir;
};

TEST_F(LockedCatalogue, AnAddWaitsThenSaysInUseAndWorksOnceTheLockIsGone)
{
    const auto store = openCatalogue(path());
    LockHolder other(path());
    ASSERT_TRUE(other.holding()) << other.problem().toStdString();

    // Reading goes on beside the other program.
    store->FindFirst(nameIs("kept.txt"));
    EXPECT_FALSE(store->NoMatch());

    expectHeldBack([&] { store->AddRecord("new.txt", "D2", "", "/"); });
    store->FindFirst(nameIs("new.txt"));
    EXPECT_TRUE(store->NoMatch());

    other.release();
    store->AddRecord("new.txt", "D2", "", "/");
    EXPECT_EQ(namesIn(path()), (std::vector<std::string>{"kept.txt", "new.txt"}));
    EXPECT_EQ(integrityCheck(path()), "ok");
}

TEST_F(LockedCatalogue, AnEditIsNotHalfDoneAndCanBeRepeated)
{
    // An edit replaces a record: delete and add, together or not at all.
    const auto store = openCatalogue(path());
    LockHolder other(path());
    ASSERT_TRUE(other.holding()) << other.problem().toStdString();
    auto edit = [&] {
        store->inTransaction([&] {
            store->FindFirst(nameIs("kept.txt"));
            store->Delete();
            store->AddRecord("kept.txt", "D9", "edited", "/new");
        });
    };
    expectHeldBack(edit);
    EXPECT_EQ(namesIn(path()), std::vector<std::string>{"kept.txt"});
    store->FindFirst(nameIs("kept.txt"));
    EXPECT_EQ(store->Disk(), "D1");

    other.release();
    edit();
    store->FindFirst(nameIs("kept.txt"));
    EXPECT_EQ(store->Disk(), "D9");
    EXPECT_EQ(namesIn(path()), std::vector<std::string>{"kept.txt"});
    EXPECT_EQ(integrityCheck(path()), "ok");
}

TEST_F(LockedCatalogue, AWriteWaitsOutAShortLock)
{
    const auto store = openCatalogue(path());
    store->setBusyTimeout(std::chrono::seconds(30)); // far longer than the other's second
    LockHolder other(path(), 1);
    ASSERT_TRUE(other.holding()) << other.problem().toStdString();
    store->AddRecord("new.txt", "D2", "", "/");
    EXPECT_EQ(namesIn(path()), (std::vector<std::string>{"kept.txt", "new.txt"}));
}

// Through the program: it starts beside the other program, a command that writes shows the
// plain message and the program goes on, and after the lock is gone the same command works.
TEST(LockedCatalogueProgram, StartsAndACommandThatWritesSaysTheCatalogueIsInUse)
{
    const ShortBusyTimeout shortTimeout;
    ProgramFixture program;
    ASSERT_TRUE(program.start());
    program.addRecords({{"kept.txt", "D1", "", "/"}});
    program.stop();

    LockHolder other(program.catalogue());
    ASSERT_TRUE(other.holding()) << other.problem().toStdString();
    const std::string before = readBytes(program.catalogue());
    ASSERT_TRUE(program.start());
    runGuarded(program.main(), [&] { program.main().store().AddRecord("new.txt", "D2", "", "/"); });
    ASSERT_EQ(program.messages->shown.size(), 1u);
    EXPECT_EQ(
        program.messages->shown[0],
        (ShownMessage{QString::fromStdString(inUseMessage(program.catalogue())), 0, "Velmora"}));
    EXPECT_TRUE(program.endedWith.empty());
    EXPECT_EQ(readBytes(program.catalogue()), before);

    other.release();
    program.addRecords({{"new.txt", "D2", "", "/"}});
    program.stop();
    EXPECT_EQ(namesIn(program.catalogue()), (std::vector<std::string>{"kept.txt", "new.txt"}));
}

// The notice of a start-up that waits for the catalogue, when it is up.
QProgressDialog* waitNotice()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QStringLiteral("catalogueWaitNotice") && window->isVisible())
            return qobject_cast<QProgressDialog*>(window);
    return nullptr;
}

// A catalogue in the rollback-journal form that another program made, locked by it at start-up:
// turning it to the shared form needs the lock, so the start-up waits for it, with a notice
// that says so, for as long as the other program holds it (many busy timeouts here), and then
// starts. The file is not changed while it waits.
class LockedAtStartUp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const ProcessResult made =
            run(QStringLiteral("sqlite3"),
                {QString::fromStdString(program.catalogue()),
                 QStringLiteral(
                     "CREATE TABLE Archive (Name TEXT, Disk TEXT, Information TEXT, Path TEXT);"
                     "INSERT INTO Archive VALUES ('old.txt', 'D1', '', '/');")});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        other = std::make_unique<LockHolder>(program.catalogue());
        ASSERT_TRUE(other->holding()) << other->problem().toStdString();
        before = readBytes(program.catalogue());
    }

    const ShortBusyTimeout shortTimeout;
    ProgramFixture program;
    std::unique_ptr<LockHolder> other;
    std::string before;
};

TEST_F(LockedAtStartUp, TheStartWaitsWithANoticeForAsLongAsTheLockIsHeldThenStarts)
{
    int yieldsWithNotice = 0;
    QString noticeText;
    std::string duringTheWait;
    program.yieldHook = [&] {
        QProgressDialog* notice = waitNotice();
        if (!notice)
            return;
        noticeText = notice->labelText();
        if (++yieldsWithNotice == 5) {
            duringTheWait = readBytes(program.catalogue());
            other->release();
        }
    };
    ASSERT_TRUE(program.start());
    program.yieldHook = nullptr;

    EXPECT_GE(yieldsWithNotice, 5);
    EXPECT_EQ(noticeText, QString::fromStdString("The catalogue " + program.catalogue() +
                                                 " is in use by another program. Velmora "
                                                 "starts as soon as it is free."));
    EXPECT_EQ(duringTheWait, before);
    EXPECT_EQ(waitNotice(), nullptr) << "the notice stays after the start";
    EXPECT_TRUE(program.messages->shown.empty());
    EXPECT_TRUE(program.endedWith.empty());
    program.main().store().FindFirst(nameIs("OLD.TXT"));
    EXPECT_FALSE(program.main().store().NoMatch());
    EXPECT_EQ(namesIn(program.catalogue()), std::vector<std::string>{"old.txt"});
}

TEST_F(LockedAtStartUp, QuitOnTheNoticeEndsTheStartLeavingTheFileAsItWas)
{
    program.yieldHook = [&] {
        if (QProgressDialog* notice = waitNotice())
            notice->cancel();
    };
    EXPECT_FALSE(program.start());
    program.yieldHook = nullptr;
    EXPECT_TRUE(program.messages->shown.empty()) << "quitting needs no message";
    EXPECT_EQ(waitNotice(), nullptr);
    EXPECT_EQ(readBytes(program.catalogue()), before);
}

TEST(LockedCatalogueProgram, AStartWaitsOutAShortLock)
{
    ProgramFixture program;
    const ProcessResult made =
        run(QStringLiteral("sqlite3"),
            {QString::fromStdString(program.catalogue()),
             QStringLiteral(
                 "CREATE TABLE Archive (Name TEXT, Disk TEXT, Information TEXT, Path TEXT);")});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    LockHolder brief(program.catalogue(), 1);
    ASSERT_TRUE(brief.holding()) << brief.problem().toStdString();
    EXPECT_TRUE(program.start());
    EXPECT_TRUE(program.messages->shown.empty());
}

} // namespace
