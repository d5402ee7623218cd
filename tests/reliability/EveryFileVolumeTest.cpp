// A catalogue that records every file, used as its users use it: velmora-cli recording a real
// ext4 volume (an image on a loop device) as the user who owns the catalogue, not as root, and
// bringing it in line after the volume changed; and a tree holding FIFOs where files are
// expected, which the walk lists as files with their facts and never opens.

#include "CatalogueFacts.h"
#include "CatalogueStore.h"
#include "OpenCatalogue.h"
#include "StoredFiles.h"
#include "WalkFaultSupport.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct CliRun
{
    bool finished = false; // false: it was still running at the bound, and was killed
    int status = -1;
    std::string out, err;
};

// velmora-cli in directory, as the user nobody when asNobody (setpriv).
CliRun velmoraCli(const std::string& directory, const QStringList& arguments, bool asNobody = false)
{
    QProcess cli;
    cli.setWorkingDirectory(QString::fromStdString(directory));
    QStringList all = arguments;
    QString program = QStringLiteral(VELMORA_CLI);
    if (asNobody) {
        all = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                          QStringLiteral("--clear-groups"), program} +
              arguments;
        program = QStringLiteral("/usr/bin/setpriv");
    }
    cli.start(program, all);
    CliRun run;
    run.finished = cli.waitForFinished(60000);
    if (!run.finished) {
        cli.kill();
        cli.waitForFinished();
    }
    run.status = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    run.out = cli.readAllStandardOutput().toStdString();
    run.err = cli.readAllStandardError().toStdString();
    return run;
}

// Name, Path, Size and Modified of every record, as a set: what a recording of every file is
// judged by.
using Placed =
    std::tuple<std::string, std::string, std::optional<std::int64_t>, std::optional<std::int64_t>>;
std::set<Placed> placesIn(const std::string& catalogue)
{
    std::set<Placed> out;
    for (const StoredFile& f : storedFilesIn(catalogue))
        out.insert({f.Name, f.Path, f.Size, f.Modified});
    return out;
}

TEST(EveryFileVolume, AnExt4VolumeRecordedByItsUserIsBroughtInLineWhenItChanges)
{
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "setpriv (util-linux) is not installed";
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to mount the volume and give rights away";
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    ::chmod(work.path().toLocal8Bit().constData(), 0755);
    ScopedExt4Image volume(work.filePath(QStringLiteral("volume.img")).toStdString(),
                           work.filePath(QStringLiteral("volume")).toStdString());
    if (!volume.mounted())
        GTEST_SKIP() << volume.whyNot();
    const std::string v = volume.path();
    const std::int64_t t = KnownSecond;
    writeStampedFile(v + "/Photos/IMG_0001.JPG", "jpeg-1", t);
    writeStampedFile(v + "/Photos/2024/IMG_0001.JPG", "another", t + 1);
    writeStampedFile(v + "/Docs/it's.txt", "quote", t + 2);
    writeStampedFile(v + "/Docs/A.txt", "upper", t + 3);
    writeStampedFile(v + "/Docs/a.txt", "lower", t + 4);
    writeStampedFile(v + "/.Trash-1000/files/thrown.txt", "hidden", t + 5);
    writeStampedFile(v + "/readme.txt", "read", t + 6);

    // The user's own catalogue, in a directory of theirs, set to record every file.
    const std::string start = work.filePath(QStringLiteral("start")).toStdString();
    ASSERT_EQ(::mkdir(start.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(start.c_str(), 0777), 0);
    const std::string catalogue = start + "/VelmoraData.mdb";
    openCatalogue(catalogue)->setSettings({true, false});
    const auto giveToTheUser = [&catalogue] {
        for (const char* suffix : {"", "-wal", "-shm"})
            if (::chown((catalogue + suffix).c_str(), 65534, 65534) != 0 && *suffix == 0)
                ADD_FAILURE() << "chown " << catalogue;
    };
    giveToTheUser();
    const QStringList record = {QStringLiteral("record"),    QString::fromStdString(v),
                                QStringLiteral("--disk"),    QStringLiteral("Stick"),
                                QStringLiteral("--comment"), QStringLiteral("holiday")};

    const CliRun first = velmoraCli(start, record, true);
    ASSERT_TRUE(first.finished);
    // lost+found, which only root may read, is left out without a word; so is the hidden
    // trash folder.
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out, "6 files seen: 6 recorded, 0 already catalogued, 0 skipped for a single "
                         "quote, 0 errors\n");
    EXPECT_EQ(placesIn(catalogue), (std::set<Placed>{{"IMG_0001.JPG", v + "/Photos", 6, t},
                                                     {"IMG_0001.JPG", v + "/Photos/2024", 7, t + 1},
                                                     {"it's.txt", v + "/Docs", 5, t + 2},
                                                     {"A.txt", v + "/Docs", 5, t + 3},
                                                     {"a.txt", v + "/Docs", 5, t + 4},
                                                     {"readme.txt", v, 4, t + 6}}));
    {
        const auto store = openCatalogue(catalogue, CatalogueStore::Access::ReadOnly);
        const std::vector<DiskFacts> disks = store->diskFacts();
        ASSERT_EQ(disks.size(), 1u);
        EXPECT_EQ(disks[0].disk, "Stick");
        EXPECT_EQ(disks[0].fileSystem, "ext4");
        ASSERT_TRUE(disks[0].capacity.has_value());
        ASSERT_TRUE(disks[0].freeBytes.has_value());
        EXPECT_GT(*disks[0].capacity, 0);
        EXPECT_LE(*disks[0].freeBytes, *disks[0].capacity);
    }

    // The stick is used: a file grows, one moves to another folder, one is deleted, one is new.
    writeStampedFile(v + "/readme.txt", "read me first", t + 6);
    ASSERT_EQ(::rename((v + "/Docs/A.txt").c_str(), (v + "/Photos/A.txt").c_str()), 0);
    ASSERT_EQ(::unlink((v + "/Photos/2024/IMG_0001.JPG").c_str()), 0);
    writeStampedFile(v + "/Docs/new.txt", "new", t + 7);
    giveToTheUser();

    const CliRun refused = velmoraCli(start, record, true);
    EXPECT_EQ(refused.status, 2) << "a known disk without --update, as before";
    const CliRun update = velmoraCli(start, record + QStringList{QStringLiteral("--update")}, true);
    ASSERT_TRUE(update.finished);
    EXPECT_EQ(update.err, "");
    EXPECT_EQ(update.status, 0);
    EXPECT_EQ(update.out, "6 files seen: 1 recorded, 5 already catalogued, 0 skipped for a single "
                          "quote, 0 errors\n"
                          "1 new, 1 changed, 1 moved, 1 gone\n");
    const std::set<Placed> updated = {
        {"IMG_0001.JPG", v + "/Photos", 6, t}, {"IMG_0001.JPG", v + "/Photos/2024", 7, t + 1},
        {"it's.txt", v + "/Docs", 5, t + 2},   {"A.txt", v + "/Photos", 5, t + 3},
        {"a.txt", v + "/Docs", 5, t + 4},      {"readme.txt", v, 13, t + 6},
        {"new.txt", v + "/Docs", 3, t + 7}};
    EXPECT_EQ(placesIn(catalogue), updated);

    giveToTheUser();
    const CliRun pruned = velmoraCli(
        start, record + QStringList{QStringLiteral("--update"), QStringLiteral("--prune")}, true);
    ASSERT_TRUE(pruned.finished);
    EXPECT_EQ(pruned.status, 0) << pruned.err;
    EXPECT_EQ(pruned.out, "6 files seen: 0 recorded, 6 already catalogued, 0 skipped for a single "
                          "quote, 0 errors\n"
                          "0 new, 0 changed, 0 moved, 1 gone\n"
                          "1 record of a gone file removed\n");
    std::set<Placed> left = updated;
    left.erase({"IMG_0001.JPG", v + "/Photos/2024", 7, t + 1});
    EXPECT_EQ(placesIn(catalogue), left);
    EXPECT_EQ(integrityCheck(catalogue), "ok");
}

// A FIFO is listed as a file and recorded with what a stat tells of it. Opening one to read
// would wait for a writer that never comes, and reading one would take another program's
// data: one FIFO has no writer at all, the other holds bytes that must still be there after.
TEST(EveryFileVolume, FifosAreRecordedAsFilesWithTheirFactsAndNeverOpened)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const std::string tree = work.filePath(QStringLiteral("tree")).toStdString();
    writeStampedFile(tree + "/file.txt", "plain");
    ASSERT_EQ(::mkfifo((tree + "/idle.fifo").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((tree + "/held.fifo").c_str(), 0644), 0);
    const int held = ::open((tree + "/held.fifo").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::write(held, "bytes", 5), 5);
    stampFile(tree + "/idle.fifo", KnownSecond + 1);
    stampFile(tree + "/held.fifo", KnownSecond + 2);
    const std::string start = work.path().toStdString();
    const std::string catalogue = start + "/VelmoraData.mdb";
    openCatalogue(catalogue)->setSettings({true, false});
    const QStringList record = {QStringLiteral("record"),    QString::fromStdString(tree),
                                QStringLiteral("--disk"),    QStringLiteral("Pipes"),
                                QStringLiteral("--comment"), QStringLiteral("c")};

    const CliRun r = velmoraCli(start, record);
    ASSERT_TRUE(r.finished) << "the walk blocked on a FIFO";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "3 files seen: 3 recorded, 0 already catalogued, 0 skipped for a single "
                     "quote, 0 errors\n");
    EXPECT_EQ(placesIn(catalogue), (std::set<Placed>{{"file.txt", tree, 5, KnownSecond},
                                                     {"idle.fifo", tree, 0, KnownSecond + 1},
                                                     {"held.fifo", tree, 0, KnownSecond + 2}}));
    // Recorded again: the FIFOs are the same files still.
    const CliRun again = velmoraCli(start, record + QStringList{QStringLiteral("--update")});
    ASSERT_TRUE(again.finished) << "the walk blocked on a FIFO";
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "3 files seen: 0 recorded, 3 already catalogued, 0 skipped for a single "
                         "quote, 0 errors\n"
                         "0 new, 0 changed, 0 moved, 0 gone\n");

    char left[16] = {};
    EXPECT_EQ(::read(held, left, sizeof left), 5) << "the recording read the FIFO";
    EXPECT_EQ(std::string(left, 5), "bytes");
    ::close(held);
}

} // namespace
