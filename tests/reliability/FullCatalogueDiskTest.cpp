// The disk that holds the catalogue fills up during a recording: the start-up directory is a
// small tmpfs, most of it taken by a ballast file that the "user" deletes afterwards.

#include "RecordingFixture.h"

#include <QDir>

#include <sys/statvfs.h>

namespace {

class CatalogueDiskFull : public ::testing::Test
{
protected:
    QTemporaryDir disks;
    ProgramFixture program;
};

TEST_F(CatalogueDiskFull, TheWalkReportsItKeepsWhatWasAddedAndRecordsAgainOnceThereIsRoom)
{
    // The start-up directory becomes a 16 MB disk with about 600 KB left when the program
    // starts: room for an empty catalogue and a few thousand records, not for the whole tree.
    ScopedTmpfs small(program.dir().toStdString(), "size=16m");
    if (!small.mounted())
        GTEST_SKIP() << small.whyNot();
    QDir::setCurrent(program.dir()); // the mount, not the directory below it
    TreeBuilder(small.path()).file("ballast", std::string(15 * 1024 * 1024 + 400 * 1024, 'b'));
    const std::string tree = disks.filePath(QStringLiteral("big")).toStdString();
    generateTree(tree, 40, 250, 11);
    const auto files = listTree(tree);
    ASSERT_TRUE(program.start());
    // Every add written on its own, so that the disk fills after many commits, as it does on a
    // real disk after minutes of recording. (A window of a few milliseconds is not enough: a
    // fast machine adds the whole of what the disk can hold within it, and the first group
    // then fails as a whole.)
    program.main().store().setGroupWindow(std::chrono::milliseconds(0));

    // What another program could read of the catalogue when the walk reported the failure.
    std::multiset<StoredRecord> committedAtReport;
    bool reported = false;
    std::int64_t freeAtReport = -1;
    program.messages->whileShown = [&](const ShownMessage& m) {
        if (!reported && m.text.endsWith(AppShell::errorReportText(QString()))) {
            reported = true;
            committedAtReport = asSet(readCatalogue(program.catalogue()));
            struct statvfs fs {};
            if (::statvfs(small.path().c_str(), &fs) == 0)
                freeAtReport = std::int64_t(fs.f_bavail) * std::int64_t(fs.f_frsize);
        }
    };
    recordTree(program.main(), QString::fromStdString(tree), QStringLiteral("Big disk"), QStringLiteral("all of it"));
    ProgramFixture::settle();

    const auto texts = program.messages->texts();
    ASSERT_TRUE(reported) << "a full disk must not pass for a complete recording: "
                          << ::testing::PrintToString(texts);
    const QString report = *std::find_if(texts.begin(), texts.end(), [](const QString& t) {
        return t.endsWith(AppShell::errorReportText(QString()));
    });
    EXPECT_TRUE(report.startsWith(QString::fromStdString("The disk that holds the catalogue " + program.catalogue() +
                                                         " is full.")))
        << report.toStdString();
    EXPECT_EQ(texts.back(), "Done!");
    // The walk stops at the full disk: one report, not one for every directory still to come.
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const QString& t) { return t.endsWith(AppShell::errorReportText(QString())); }),
              1)
        << ::testing::PrintToString(texts);

    EXPECT_EQ(integrityCheck(program.catalogue()), "ok");
    const auto kept = readCatalogue(program.catalogue());
    const auto keptSet = asSet(kept);
    EXPECT_FALSE(committedAtReport.empty()) << "the disk filled before anything was recorded";
    EXPECT_TRUE(std::includes(keptSet.begin(), keptSet.end(), committedAtReport.begin(), committedAtReport.end()));
    EXPECT_LT(kept.size(), files.size());
    EXPECT_EQ(duplicateNames(kept), std::vector<std::string>{});
    RecordProperty("recordsBeforeFull", int(kept.size()));
    std::printf("disk full after %zu records (%zu committed at the first report, %lld bytes free then), "
                "%zu error reports\n",
                kept.size(), committedAtReport.size(), static_cast<long long>(freeAtReport),
                std::size_t(std::count_if(texts.begin(), texts.end(), [](const QString& t) {
                    return t.endsWith(AppShell::errorReportText(QString()));
                })));

    // Room again: the same disk recorded once more, in groups of the usual length, completes
    // the catalogue.
    ASSERT_EQ(::unlink((small.path() + "/ballast").c_str()), 0);
    program.main().store().setGroupWindow(std::chrono::milliseconds(500));
    program.messages->shown.clear();
    recordTree(program.main(), QString::fromStdString(tree), QStringLiteral("Big disk"), QStringLiteral("all of it"));
    ProgramFixture::settle();
    EXPECT_EQ(program.messages->texts(),
              (std::vector<QString>{QStringLiteral("You are about to update a known disk. Is this alright?"),
                                    QStringLiteral("Done!")}));
    EXPECT_EQ(integrityCheck(program.catalogue()), "ok");
    EXPECT_EQ(completenessProblems(readCatalogue(program.catalogue()), files), "");

    program.stop();
    QDir::setCurrent(QDir::tempPath());
}

} // namespace
