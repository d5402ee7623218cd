// Two copies of the program recording two different disks into one catalogue at the same time.

#include "DriverProcess.h"
#include "WalkFaultSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(TwoProgramsRecording, EveryFileOfBothDisksIsRecordedExactlyOnce)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString startDir = work.filePath(QStringLiteral("start"));
    ASSERT_TRUE(QDir().mkpath(startDir));
    const std::string catalogue = QDir(startDir).filePath(QStringLiteral("VelmoraData.mdb")).toStdString();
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
        DriverProcess first(startDir, QString::fromStdString(alpha), QStringLiteral("Disk A"), QStringLiteral("first"));
        DriverProcess second(startDir, QString::fromStdString(beta), QStringLiteral("Disk B"), QStringLiteral("second"));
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

} // namespace
