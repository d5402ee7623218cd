// Two copies of the program recording two different disks into one catalogue at the same time.

#include "DriverProcess.h"
#include "TestSupport.h"
#include "WalkFaultSupport.h"
#include "frmSingle.h"

#include "CatalogueStore.h"

#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

TEST(TwoProgramsRecording, EveryFileOfBothDisksIsRecordedExactlyOnce)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString startDir = work.filePath(QStringLiteral("start"));
    ASSERT_TRUE(QDir().mkpath(startDir));
    const std::string catalogue =
        QDir(startDir).filePath(QStringLiteral("VelmoraData.mdb")).toStdString();
    // Each disk has names of its own and, in a part that both walks reach at about the same
    // time, names that the other disk has too, where the duplicate rule keeps whichever copy
    // comes first.
    const std::string alpha = work.filePath(QStringLiteral("alpha")).toStdString();
    const std::string beta = work.filePath(QStringLiteral("beta")).toStdString();
    generateTree(alpha + "/own", 30, 100, 21, "alpha ");
    generateTree(beta + "/own", 30, 100, 22, "beta ");
    generateTree(alpha + "/shared", 40, 200, 23, "same ");
    generateTree(beta + "/shared", 40, 200, 24, "same ");
    std::vector<TreeFile> files = listTree(alpha);
    const auto betaFiles = listTree(beta);
    files.insert(files.end(), betaFiles.begin(), betaFiles.end());

    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(QString::fromStdString(catalogue + suffix));
        DriverProcess first(startDir, QString::fromStdString(alpha), QStringLiteral("Disk A"),
                            QStringLiteral("first"));
        DriverProcess second(startDir, QString::fromStdString(beta), QStringLiteral("Disk B"),
                             QStringLiteral("second"));
        ASSERT_TRUE(first.finish(300s)) << first.standardError().toStdString();
        ASSERT_TRUE(second.finish(300s)) << second.standardError().toStdString();
        // Neither may have given up on a file: a message other than the questions and "Done!"
        // would say that one did.
        for (const DriverProcess* driver : {&first, &second})
            EXPECT_EQ(driver->messages().filter(QStringLiteral("Please send")), QStringList{})
                << driver->lines().join(QLatin1Char('\n')).toStdString();

        EXPECT_EQ(integrityCheck(catalogue), "ok");
        const auto records = readCatalogue(catalogue);
        EXPECT_EQ(completenessProblems(records, files), "");
        for (const auto& r : records)
            EXPECT_EQ(r.Disk, r.Path.rfind(alpha, 0) == 0 ? "Disk A" : "Disk B") << r;
    }
}

// Recordings that each take far longer than the busy timeout (a slow disk: every directory
// takes a while; the busy timeout is cut to a fraction of the recording), so that a writer who
// kept the lock from one group to the next would make the other wait past it: the other says
// so ("waiting"), and a command's write would be refused as in use.
constexpr int PauseMs = 150;    // each directory of the walk
constexpr int Directories = 40; // in each tree
constexpr int BusyTimeoutMs = 2000;
static_assert(PauseMs * Directories >= 3 * BusyTimeoutMs,
              "each recording outlasts the busy timeout several times over");

class SlowRecording : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_work.isValid());
        m_startDir = m_work.filePath(QStringLiteral("start"));
        ASSERT_TRUE(QDir().mkpath(m_startDir));
        m_catalogue = QDir(m_startDir).filePath(QStringLiteral("VelmoraData.mdb")).toStdString();
        qputenv("VELMORA_DRIVER_PAUSE_MS", QByteArray::number(PauseMs));
        qputenv("VELMORA_DRIVER_BUSY_TIMEOUT_MS", QByteArray::number(BusyTimeoutMs));
        m_standardTimeout = CatalogueStore::defaultBusyTimeout();
        CatalogueStore::setDefaultBusyTimeout(std::chrono::milliseconds(BusyTimeoutMs));
    }
    void TearDown() override
    {
        qunsetenv("VELMORA_DRIVER_PAUSE_MS");
        qunsetenv("VELMORA_DRIVER_BUSY_TIMEOUT_MS");
        CatalogueStore::setDefaultBusyTimeout(m_standardTimeout);
    }

    // Directories of many files, so that a group rarely ends at a directory's end: a writer
    // who kept the lock from one group into the next would hold it through nearly every pause.
    std::string tree(const char* name, unsigned seed)
    {
        const std::string root = m_work.filePath(QString::fromLatin1(name)).toStdString();
        generateTree(root, Directories, 200, seed, std::string(name) + " ");
        return root;
    }

    static void expectNoErrorReport(const DriverProcess& driver)
    {
        EXPECT_FALSE(driver.sawLine(QStringLiteral("waiting")))
            << "a writer held the lock past the busy timeout\n"
            << driver.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(driver.messages().filter(QStringLiteral("in use")), QStringList{})
            << driver.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(driver.messages().filter(QStringLiteral("Please send")), QStringList{})
            << driver.lines().join(QLatin1Char('\n')).toStdString();
    }

    QTemporaryDir m_work;
    QString m_startDir;
    std::string m_catalogue;
    std::chrono::milliseconds m_standardTimeout{};
};

TEST_F(SlowRecording, TwoLongRecordingsAtOnceRecordEveryFileExactlyOnceWithoutAMessage)
{
    const std::string alpha = tree("alpha", 31);
    const std::string beta = tree("beta", 32);
    std::vector<TreeFile> files = listTree(alpha);
    const auto betaFiles = listTree(beta);
    files.insert(files.end(), betaFiles.begin(), betaFiles.end());

    DriverProcess first(m_startDir, QString::fromStdString(alpha), QStringLiteral("Disk A"),
                        QStringLiteral("first"));
    DriverProcess second(m_startDir, QString::fromStdString(beta), QStringLiteral("Disk B"),
                         QStringLiteral("second"));
    // Both walk at once: neither has ended when the other has begun.
    ASSERT_TRUE(first.waitForLine(QStringLiteral("walking"), 60s))
        << first.standardError().toStdString();
    ASSERT_TRUE(second.waitForLine(QStringLiteral("walking"), 60s))
        << second.standardError().toStdString();
    EXPECT_FALSE(first.sawLine(QStringLiteral("done")) || second.sawLine(QStringLiteral("done")))
        << "one recording ended before the other began";
    ASSERT_TRUE(first.finish(120s)) << first.standardError().toStdString();
    ASSERT_TRUE(second.finish(120s)) << second.standardError().toStdString();
    expectNoErrorReport(first);
    expectNoErrorReport(second);
    EXPECT_EQ(integrityCheck(m_catalogue), "ok");
    EXPECT_EQ(completenessProblems(readCatalogue(m_catalogue), files), "");
}

// Another copy records, first a disk already catalogued (it only looks names up), then a new
// one; meanwhile the sqlite3 tool and this copy's Single Record each get a write in.
TEST_F(SlowRecording, SingleRecordAndTheSqliteToolWriteWhileAnotherCopyRecords)
{
    ProgramFixture program;
    ASSERT_TRUE(program.start());
    const QString startDir = program.dir();
    const std::string catalogue = program.catalogue();
    const std::string alpha = tree("alpha", 33);
    const std::string beta = tree("beta", 34);
    {
        qunsetenv("VELMORA_DRIVER_PAUSE_MS");
        DriverProcess once(startDir, QString::fromStdString(alpha), QStringLiteral("Disk A"),
                           QStringLiteral("first"));
        ASSERT_TRUE(once.finish(120s)) << once.standardError().toStdString();
        qputenv("VELMORA_DRIVER_PAUSE_MS", "150");
    }
    const bool haveTool = !QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty();

    int round = 0;
    for (const std::string& root : {alpha, beta}) {
        SCOPED_TRACE(root);
        ++round;
        DriverProcess other(startDir, QString::fromStdString(root), QStringLiteral("Disk B"),
                            QStringLiteral("again"));
        ASSERT_TRUE(other.waitForLine(QStringLiteral("walking"), 30s));
        QThread::msleep(500);

        if (haveTool) {
            // The sqlite3 tool, with a busy timeout far shorter than the recording.
            QProcess tool;
            tool.start(QStringLiteral("sqlite3"),
                       {QStringLiteral("-cmd"), QStringLiteral(".timeout 1500"),
                        QString::fromStdString(catalogue),
                        QStringLiteral("INSERT INTO Archive (Name, Disk, Information, Path) "
                                       "VALUES ('by the tool %1', 'T', '', '/');")
                            .arg(round)});
            ASSERT_TRUE(tool.waitForFinished(20000));
            EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        }

        program.trigger("mnuSingle");
        frmSingle* single = program.main().windows().existingSingle();
        ASSERT_NE(single, nullptr);
        single->Text1->setText(QStringLiteral("by hand %1").arg(round));
        single->Text2->setText(QStringLiteral("H"));
        single->Text3->setText(QStringLiteral("typed"));
        single->Text4->setText(QStringLiteral("/h"));
        program.messages->shown.clear();
        // With the busy timeout cut to a fraction of the recording, a recording that kept the
        // lock for longer than a group would have Single Record refused as in use.
        single->Command1->click();
        ProgramFixture::settle();
        EXPECT_EQ(program.messages->texts(), std::vector<QString>{QStringLiteral("File recorded")})
            << "Single Record waited for more than a group of the recording";
        EXPECT_FALSE(other.sawLine(QStringLiteral("done")))
            << "the recording ended before the writes were tried";

        ASSERT_TRUE(other.finish(120s)) << other.standardError().toStdString();
        expectNoErrorReport(other);
    }
    program.stop();
    EXPECT_EQ(integrityCheck(catalogue), "ok");
    std::vector<std::string> names;
    for (const StoredRecord& r : readCatalogue(catalogue))
        names.push_back(r.Name);
    for (const char* name : {"by hand 1", "by hand 2"})
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
    if (haveTool) {
        for (const char* name : {"by the tool 1", "by the tool 2"})
            EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
    }
    std::vector<TreeFile> files = listTree(alpha);
    const auto betaFiles = listTree(beta);
    files.insert(files.end(), betaFiles.begin(), betaFiles.end());
    std::vector<StoredRecord> recorded;
    for (const StoredRecord& r : readCatalogue(catalogue))
        if (r.Disk == "Disk A" || r.Disk == "Disk B")
            recorded.push_back(r);
    EXPECT_EQ(completenessProblems(recorded, files), "");
}

} // namespace
