// The program started without root's right to read every directory, by setpriv, the way a
// user's own program meets a directory it may not enter.

#include "DriverProcess.h"
#include "WalkFaultSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

struct Launcher
{
    const char* what;
    QStringList setprivArguments;
};

class RecordingWithoutRights : public ::testing::TestWithParam<Launcher>
{
protected:
    void SetUp() override
    {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            GTEST_SKIP() << "setpriv (util-linux) is not installed";
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root, to give rights away";
        ASSERT_TRUE(work.isValid());
        ::chmod(work.path().toLocal8Bit().constData(), 0755);
        ASSERT_TRUE(QDir().mkpath(startDir));
        ::chmod(startDir.toLocal8Bit().constData(), 0777);
        launcher << setpriv << GetParam().setprivArguments;
    }

    // Records the tree at root as the launcher's user; true when the recording ran to its end.
    ::testing::AssertionResult record(const std::string& root)
    {
        driver = std::make_unique<DriverProcess>(startDir, QString::fromStdString(root),
                                                 QStringLiteral("Disk 1"),
                                                 QStringLiteral("holiday"), launcher);
        if (!driver->finish(120s))
            return ::testing::AssertionFailure() << driver->standardError().toStdString();
        return ::testing::AssertionSuccess();
    }
    QStringList reports() const { return driver->messages().filter(QStringLiteral("Please send")); }
    std::string catalogue() const
    {
        return QDir(startDir).filePath(QStringLiteral("VelmoraData.mdb")).toStdString();
    }

    QTemporaryDir work;
    const QString startDir = work.filePath(QStringLiteral("start"));
    QStringList launcher;
    std::unique_ptr<DriverProcess> driver;
};

TEST_P(RecordingWithoutRights, AnUnreadableDirectoryIsReportedByNameAndEverythingElseIsRecorded)
{
    TreeBuilder tree(work.filePath(QStringLiteral("disk")).toStdString());
    tree.file("r.txt").file("A/x.txt").file("B/y.txt").file("B/Alpha/a.txt");
    tree.file("B/Locked/secret.txt").file("B/Zulu/zz.txt").file("C/z.txt").chmod("B/Locked", 0);
    const ::testing::AssertionResult recorded = record(tree.root());
    tree.chmod("B/Locked", 0755);
    ASSERT_TRUE(recorded);

    // Locked alone is left out: its siblings on either side and B's own file are recorded.
    ASSERT_EQ(reports().size(), 1) << driver->lines().join(QLatin1Char('\n')).toStdString();
    const QString report = reports().front();
    EXPECT_TRUE(report.contains(QString::fromStdString(tree.path("B/Locked"))))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Permission denied"))) << report.toStdString();
    EXPECT_EQ(driver->messages().last(), QStringLiteral("Done!"));
    EXPECT_EQ(integrityCheck(catalogue()), "ok");
    EXPECT_EQ(asSet(readCatalogue(catalogue())),
              asSet({{"z.txt", "Disk 1", "holiday", tree.path("C")},
                     {"zz.txt", "Disk 1", "holiday", tree.path("B/Zulu")},
                     {"a.txt", "Disk 1", "holiday", tree.path("B/Alpha")},
                     {"y.txt", "Disk 1", "holiday", tree.path("B")},
                     {"x.txt", "Disk 1", "holiday", tree.path("A")},
                     {"r.txt", "Disk 1", "holiday", tree.root()}}));
}

// Every ext2/3/4 volume has lost+found at its root, which only root may read. It belongs to the
// file system's checker and is left out, like the volume's hidden entries: no message, and the
// directories that sort before it and the root's files are recorded all the same.
TEST_P(RecordingWithoutRights, AnExt4VolumesLostAndFoundIsLeftOutWithoutAMessage)
{
    ScopedExt4Image volume(work.filePath(QStringLiteral("volume.img")).toStdString(),
                           work.filePath(QStringLiteral("volume")).toStdString());
    if (!volume.mounted())
        GTEST_SKIP() << volume.whyNot();
    TreeBuilder tree(volume.path());
    tree.file("Documents/letter.odt").file("Music/song.ogg").file("Photos/beach.jpg");
    tree.file("readme.txt");
    struct stat lostAndFound
    {
    };
    ASSERT_EQ(::stat(tree.path("lost+found").c_str(), &lostAndFound), 0);
    ASSERT_EQ(lostAndFound.st_mode & 07777, 0700u);
    ASSERT_TRUE(record(tree.root()));

    EXPECT_EQ(driver->messages().filter(QStringLiteral("Please send")), QStringList())
        << driver->lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(driver->messages().last(), QStringLiteral("Done!"));
    EXPECT_EQ(asSet(readCatalogue(catalogue())),
              asSet({{"letter.odt", "Disk 1", "holiday", tree.path("Documents")},
                     {"song.ogg", "Disk 1", "holiday", tree.path("Music")},
                     {"beach.jpg", "Disk 1", "holiday", tree.path("Photos")},
                     {"readme.txt", "Disk 1", "holiday", tree.root()}}));
}

INSTANTIATE_TEST_SUITE_P(
    Setpriv, RecordingWithoutRights,
    ::testing::Values(Launcher{"AsNobody",
                               {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                QStringLiteral("--clear-groups")}},
                      Launcher{"RootWithoutDacOverride",
                               {QStringLiteral("--bounding-set=-dac_override,-dac_read_search")}}),
    [](const ::testing::TestParamInfo<Launcher>& info) { return std::string(info.param.what); });

} // namespace
