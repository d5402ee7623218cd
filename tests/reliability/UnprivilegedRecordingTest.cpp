// The program started without root's right to read every directory, by setpriv, the way a
// user's own program meets a directory it may not enter.

#include "DriverProcess.h"
#include "WalkFaultSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
};

TEST_P(RecordingWithoutRights, AnUnreadableDirectoryGivesOneErrorReportAndTheRestIsRecorded)
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        GTEST_SKIP() << "setpriv (util-linux) is not installed";
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to give rights away";

    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    ::chmod(work.path().toLocal8Bit().constData(), 0755);
    const QString startDir = work.filePath(QStringLiteral("start"));
    ASSERT_TRUE(QDir().mkpath(startDir));
    ::chmod(startDir.toLocal8Bit().constData(), 0777);
    TreeBuilder tree(work.filePath(QStringLiteral("disk")).toStdString());
    tree.file("r.txt").file("A/x.txt").file("B/y.txt").file("B/Locked/secret.txt").file("C/z.txt").chmod("B/Locked", 0);

    QStringList launcher{setpriv};
    launcher << GetParam().setprivArguments;
    DriverProcess driver(startDir, QString::fromStdString(tree.root()), QStringLiteral("Disk 1"),
                         QStringLiteral("holiday"), launcher);
    ASSERT_TRUE(driver.finish(120s)) << driver.standardError().toStdString();
    tree.chmod("B/Locked", 0755);

    // As the walk's failure rules have it: the error arises in the call of B, which skips the
    // rest of B (y.txt); the walk goes on above.
    const QStringList reports = driver.messages().filter(QStringLiteral("Please send"));
    ASSERT_EQ(reports.size(), 1) << driver.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(reports.front().startsWith(QStringLiteral("Permission denied"))) << reports.front().toStdString();
    EXPECT_EQ(driver.messages().last(), QStringLiteral("Done!"));
    const std::string catalogue = QDir(startDir).filePath(QStringLiteral("VelmoraData.mdb")).toStdString();
    EXPECT_EQ(integrityCheck(catalogue), "ok");
    EXPECT_EQ(asSet(readCatalogue(catalogue)), asSet({{"z.txt", "Disk 1", "holiday", tree.path("C")},
                                                      {"x.txt", "Disk 1", "holiday", tree.path("A")},
                                                      {"r.txt", "Disk 1", "holiday", tree.root()}}));
}

INSTANTIATE_TEST_SUITE_P(
    Setpriv, RecordingWithoutRights,
    ::testing::Values(Launcher{"AsNobody", {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                            QStringLiteral("--clear-groups")}},
                      Launcher{"RootWithoutDacOverride",
                               {QStringLiteral("--bounding-set=-dac_override,-dac_read_search")}}),
    [](const ::testing::TestParamInfo<Launcher>& info) { return std::string(info.param.what); });

} // namespace
