// Another program holds the catalogue's write lock (the sqlite3 tool inside BEGIN IMMEDIATE):
// every write waits a bounded time, then fails with a plain message that the catalogue is in
// use; nothing is half-written; the same write succeeds once the lock is gone.
#include "CatalogueStore.h"
#include "CommandGuard.h"
#include "FaultSupport.h"
#include "TestSupport.h"
#include "VelmoraError.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>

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
        CatalogueStore made(path());
        made.AddRecord("kept.txt", "D1", "", "/");
    }
    std::string path() const
    {
        return m_dir.filePath(QStringLiteral("VelmoraData.mdb")).toStdString();
    }

    // Runs a write that the lock must hold back; it fails with the plain message after a wait.
    void expectHeldBack(const std::function<void()>& write)
    {
        const auto started = std::chrono::steady_clock::now();
        try {
            write();
            ADD_FAILURE() << "the write went through the other program's lock";
        } catch (const VelmoraError& e) {
            EXPECT_EQ((e.number() - VelmoraError::EngineBase) & 0xff, SQLITE_BUSY) << e.number();
            EXPECT_EQ(e.description(), inUseMessage(path()));
        }
        // It waited for the lock rather than giving up at once.
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    }

    QTemporaryDir m_dir;
};

TEST_F(LockedCatalogue, AnAddWaitsThenSaysInUseAndWorksOnceTheLockIsGone)
{
    CatalogueStore store(path());
    LockHolder other(path());
    ASSERT_TRUE(other.holding()) << other.problem().toStdString();

    // Reading goes on beside the other program.
    store.FindFirst(nameIs("kept.txt"));
    EXPECT_FALSE(store.NoMatch());

    expectHeldBack([&] { store.AddRecord("new.txt", "D2", "", "/"); });
    store.FindFirst(nameIs("new.txt"));
    EXPECT_TRUE(store.NoMatch());

    other.release();
    store.AddRecord("new.txt", "D2", "", "/");
    EXPECT_EQ(namesIn(path()), (std::vector<std::string>{"kept.txt", "new.txt"}));
    EXPECT_EQ(integrityCheck(path()), "ok");
}

TEST_F(LockedCatalogue, AnEditIsNotHalfDoneAndCanBeRepeated)
{
    // An edit replaces a record: delete and add, together or not at all.
    CatalogueStore store(path());
    LockHolder other(path());
    ASSERT_TRUE(other.holding()) << other.problem().toStdString();
    auto edit = [&] {
        store.inTransaction([&] {
            store.FindFirst(nameIs("kept.txt"));
            store.Delete();
            store.AddRecord("kept.txt", "D9", "edited", "/new");
        });
    };
    expectHeldBack(edit);
    EXPECT_EQ(namesIn(path()), std::vector<std::string>{"kept.txt"});
    store.FindFirst(nameIs("kept.txt"));
    EXPECT_EQ(store.Disk(), "D1");

    other.release();
    edit();
    store.FindFirst(nameIs("kept.txt"));
    EXPECT_EQ(store.Disk(), "D9");
    EXPECT_EQ(namesIn(path()), std::vector<std::string>{"kept.txt"});
    EXPECT_EQ(integrityCheck(path()), "ok");
}

TEST_F(LockedCatalogue, AWriteWaitsOutAShortLock)
{
    CatalogueStore store(path());
    LockHolder other(path(), 1);
    ASSERT_TRUE(other.holding()) << other.problem().toStdString();
    store.AddRecord("new.txt", "D2", "", "/");
    EXPECT_EQ(namesIn(path()), (std::vector<std::string>{"kept.txt", "new.txt"}));
}

// Through the program: it starts beside the other program, a command that writes shows the
// plain message and the program goes on, and after the lock is gone the same command works.
TEST(LockedCatalogueProgram, StartsAndACommandThatWritesSaysTheCatalogueIsInUse)
{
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

// A catalogue in the rollback-journal form that another program made, locked by it at start-up:
// turning it to the shared form needs the lock, so the start-up waits, then refuses with the
// plain message, leaving the file as it was; once the lock is gone the program starts.
TEST(LockedCatalogueProgram, AStartThatMustChangeTheFileWaitsThenSaysInUse)
{
    ProgramFixture program;
    const ProcessResult made = run(
        QStringLiteral("sqlite3"),
        {QString::fromStdString(program.catalogue()),
         QStringLiteral("CREATE TABLE Archive (Name TEXT, Disk TEXT, Information TEXT, Path TEXT);"
                        "INSERT INTO Archive VALUES ('old.txt', 'D1', '', '/');")});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    LockHolder other(program.catalogue());
    ASSERT_TRUE(other.holding()) << other.problem().toStdString();
    const std::string before = readBytes(program.catalogue());

    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(program.start());
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    ASSERT_EQ(program.messages->shown.size(), 1u);
    EXPECT_EQ(program.messages->shown[0].text,
              QString::fromStdString(inUseMessage(program.catalogue())));
    EXPECT_EQ(readBytes(program.catalogue()), before);

    other.release();
    ASSERT_TRUE(program.start());
    program.main().store().FindFirst(nameIs("OLD.TXT"));
    EXPECT_FALSE(program.main().store().NoMatch());
    EXPECT_EQ(namesIn(program.catalogue()), std::vector<std::string>{"old.txt"});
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
