// The program killed with SIGKILL at random moments of a recording. A record counts as committed
// once another connection can read it: the test reads the whole catalogue through a connection
// of its own just before each kill, and every record of that snapshot must be in the file after
// the kill. Recording the same disk again must then give exactly what one uninterrupted
// recording gives.

#include "DriverProcess.h"
#include "WalkFaultSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

namespace {

using namespace std::chrono_literals;

const QString Disk = QStringLiteral("Backup 7");
const QString Comment = QStringLiteral("photos and mail");

bool includes(const std::multiset<StoredRecord>& whole, const std::multiset<StoredRecord>& part)
{
    return std::includes(whole.begin(), whole.end(), part.begin(), part.end());
}

class KilledRecording : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_work.isValid());
        tree = m_work.filePath(QStringLiteral("disk"));
        startDir = m_work.filePath(QStringLiteral("start"));
        ASSERT_TRUE(QDir().mkpath(startDir));
        files = generateTree(tree.toStdString(), 100, 200, 7);
        catalogue = QDir(startDir).filePath(QStringLiteral("VelmoraData.mdb")).toStdString();
    }

    void removeCatalogue()
    {
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(QString::fromStdString(catalogue + suffix));
    }

    // One recording left to run to its end; returns how long its walk took.
    std::chrono::milliseconds recordToTheEnd(const QString& dir)
    {
        DriverProcess driver(dir, tree, Disk, Comment);
        EXPECT_TRUE(driver.waitForLine(QStringLiteral("walking"), 60s)) << driver.standardError().toStdString();
        QElapsedTimer timer;
        timer.start();
        EXPECT_TRUE(driver.finish(300s)) << driver.standardError().toStdString();
        EXPECT_TRUE(driver.sawLine(QStringLiteral("done")));
        EXPECT_EQ(driver.messages().filter(QStringLiteral("Please send")).size(), 0)
            << driver.messages().join(QLatin1Char('\n')).toStdString();
        return std::chrono::milliseconds(timer.elapsed());
    }

    QTemporaryDir m_work;
    QString tree;
    QString startDir;
    std::string catalogue;
    int files = 0;
};

TEST_F(KilledRecording, CatalogueStaysSoundKeepsWhatWasCommittedAndRecordingAgainCompletesIt)
{
    // What one uninterrupted recording of the disk gives, and how long its walk runs.
    const QString referenceDir = m_work.filePath(QStringLiteral("reference"));
    ASSERT_TRUE(QDir().mkpath(referenceDir));
    const auto walkTime = recordToTheEnd(referenceDir);
    const auto reference = asSet(readCatalogue(QDir(referenceDir).filePath(QStringLiteral("VelmoraData.mdb")).toStdString()));
    ASSERT_GT(reference.size(), std::size_t(files / 2));
    ASSERT_TRUE(duplicateNames({reference.begin(), reference.end()}).empty());
    // Recorded again, the same disk adds nothing; every name is looked up and found, which is
    // quicker than adding it.
    const auto againTime = recordToTheEnd(referenceDir);
    ASSERT_TRUE(asSet(readCatalogue(QDir(referenceDir).filePath(QStringLiteral("VelmoraData.mdb")).toStdString())) ==
                reference);

    // Rounds on a fresh catalogue: the first recording is killed, the recording of the same (now
    // known) disk that follows is killed too, and a third one runs to its end; until 20 kills
    // have struck a walk in progress (a kill that comes after the walk has ended proves nothing,
    // and on a busy machine a walk may be quicker or slower than the one measured).
    // The second recording of a round finds part of the names catalogued already: it runs at
    // least as long as a recording that finds them all.
    std::mt19937 random(20261220);
    const long walkMs = std::max<long>(4, long(walkTime.count()));
    std::uniform_int_distribution<long> firstMoment(0, walkMs * 8 / 10);
    std::uniform_int_distribution<long> secondMoment(0, std::max<long>(2, long(againTime.count())) * 8 / 10);
    int kills = 0;
    int killedMidWalk = 0;
    std::size_t committedAtKills = 0;
    for (int round = 0; round < 30 && killedMidWalk < 20; ++round) {
        removeCatalogue();
        for (int attempt = 0; attempt < 2 && killedMidWalk < 20; ++attempt) {
            SCOPED_TRACE("round " + std::to_string(round) + ", recording " + std::to_string(attempt + 1));
            DriverProcess driver(startDir, tree, Disk, Comment);
            ASSERT_TRUE(driver.waitForLine(QStringLiteral("walking"), 60s)) << driver.standardError().toStdString();
            std::this_thread::sleep_for(std::chrono::milliseconds(attempt == 0 ? firstMoment(random) : secondMoment(random)));

            const auto committed = asSet(readCatalogue(catalogue));
            const bool killed = driver.killNow();
            ++kills;
            if (killed && !driver.sawLine(QStringLiteral("done")))
                ++killedMidWalk;
            committedAtKills += committed.size();

            ASSERT_EQ(integrityCheck(catalogue), "ok");
            const auto records = readCatalogue(catalogue);
            const auto after = asSet(records);
            EXPECT_TRUE(includes(after, committed))
                << committed.size() << " records were committed before the kill; " << after.size() << " are left";
            EXPECT_TRUE(includes(reference, after)) << "a record the recording would not make";
            EXPECT_EQ(duplicateNames(records), std::vector<std::string>{});
        }
        recordToTheEnd(startDir);
        ASSERT_EQ(integrityCheck(catalogue), "ok");
        const auto records = readCatalogue(catalogue);
        EXPECT_EQ(duplicateNames(records), std::vector<std::string>{});
        EXPECT_TRUE(asSet(records) == reference)
            << "after the kills and one more recording: " << records.size() << " records, "
            << reference.size() << " expected";
    }
    EXPECT_EQ(killedMidWalk, 20) << "of " << kills << " kills";
    RecordProperty("kills", kills);
    RecordProperty("killedMidWalk", killedMidWalk);
    RecordProperty("recordsCommittedAtKills", int(committedAtKills));
    std::printf("%d kills, %d in mid-walk, %zu committed records checked, %zu records per full recording, "
                "walk %ld ms\n",
                kills, killedMidWalk, committedAtKills, reference.size(), walkMs);
}

} // namespace
