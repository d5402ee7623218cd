// The disk that holds the catalogue fills up during a recording: the start-up directory is a
// small tmpfs, most of it taken by a ballast file that the "user" deletes afterwards.

#include "DiskUpdate.h"
#include "OpenCatalogue.h"
#include "RecordingFixture.h"
#include "StoredFiles.h"
#include "VelmoraError.h"

#include <QDir>
#include <QProcess>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

std::int64_t freeBytes(const std::string& directory)
{
    struct statvfs fs
    {
    };
    return ::statvfs(directory.c_str(), &fs) == 0
               ? std::int64_t(fs.f_bavail) * std::int64_t(fs.f_frsize)
               : -1;
}

std::int64_t sizeOf(const std::string& file)
{
    struct stat st
    {
    };
    return ::stat(file.c_str(), &st) == 0 ? std::int64_t(st.st_size) : -1;
}

std::string bytesOf(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Fills the disk that holds ballast with that file until no more than room bytes are free
// (none at all for 0: the last writes go down to single bytes).
void fillLeaving(const std::string& ballast, std::int64_t room)
{
    std::FILE* out = std::fopen(ballast.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::setvbuf(out, nullptr, _IONBF, 0);
    const std::string block(64 * 1024, 'b');
    const std::string directory = std::filesystem::path(ballast).parent_path().string();
    for (std::size_t chunk = block.size(); chunk > 0; chunk /= 2) {
        while (freeBytes(directory) > room + std::int64_t(chunk) &&
               std::fwrite(block.data(), 1, chunk, out) == chunk) {
        }
        if (room > 0 && chunk <= 4096)
            break;
        if (room == 0)
            while (std::fwrite(block.data(), 1, chunk, out) == chunk) {
            }
        std::clearerr(out);
    }
    std::fclose(out);
}

// A catalogue of that many records, made by the store and closed: no journal beside it.
void makeCatalogue(const std::string& file, int records)
{
    const auto store = openCatalogue(file);
    store->inTransaction([&] {
        for (int i = 0; i < records; ++i)
            store->AddRecord("file number " + std::to_string(i) + ".dat", "Disk",
                             std::string(60, 'c'), "/some/directory/" + std::to_string(i % 97));
    });
}

struct CliRun
{
    int status = -1;
    std::string out, err;
};

CliRun velmoraCli(const QString& directory, const QStringList& arguments)
{
    QProcess cli;
    cli.setWorkingDirectory(directory);
    cli.start(QStringLiteral(VELMORA_CLI), arguments);
    CliRun run;
    if (!cli.waitForFinished(60000))
        return run;
    run.status = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    run.out = cli.readAllStandardOutput().toStdString();
    run.err = cli.readAllStandardError().toStdString();
    return run;
}

// ---- a disk too full to give SQLite the catalogue's shared-memory file ----

struct Opening
{
    const char* what;
    std::function<void(const std::string& file)> open;
};

class DiskTooFullToOpen : public ::testing::TestWithParam<Opening>
{
};

TEST_P(DiskTooFullToOpen, IsSaidToBeFullNamingItAndTheFileIsLeftAsItWas)
{
    QTemporaryDir mountPoint;
    ScopedTmpfs disk(mountPoint.path().toStdString(), "size=2m");
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot();
    const std::string file = disk.path() + "/VelmoraData.mdb";
    makeCatalogue(file, 500);
    ASSERT_EQ(bytesOf(file).substr(18, 2), std::string("\x02\x02")) << "not shared";
    fillLeaving(disk.path() + "/ballast", 0);
    const std::string before = bytesOf(file);

    std::string said = "no error";
    try {
        GetParam().open(file);
    } catch (const VelmoraError& error) {
        said = error.description();
    }

    EXPECT_EQ(said, "The catalogue file " + file + " cannot be used: the disk that holds it (" +
                        std::filesystem::canonical(disk.path()).string() +
                        ") is full, so it cannot be opened there. Make room on that disk and "
                        "try again.");
    EXPECT_TRUE(bytesOf(file) == before) << "the file changed";
}

INSTANTIATE_TEST_SUITE_P(
    Openings, DiskTooFullToOpen,
    ::testing::Values(
        Opening{"to_write_checked_at_opening",
                [](const std::string& file) { const auto store = openCatalogue(file); }},
        Opening{"to_write_checked_in_the_background",
                [](const std::string& file) {
                    const auto store = openCatalogue(file, CatalogueStore::Access::ReadWrite,
                                                     CatalogueStore::IntegrityCheck::InBackground);
                    store->awaitIntegrity();
                }},
        Opening{"to_read",
                [](const std::string& file) {
                    const auto store = openCatalogue(file, CatalogueStore::Access::ReadOnly);
                    store->recordCount();
                }}),
    [](const auto& info) { return std::string(info.param.what); });

// ---- Delete All on a nearly full disk ----

struct RoomLeft
{
    const char* what;
    std::int64_t bytes; // free on the disk when the program starts
    bool fileShrinks;   // whether the room is enough to give the space back at once
};

class DeleteAllOnANearlyFullDisk : public ::testing::TestWithParam<RoomLeft>
{
protected:
    ProgramFixture program;
};

// The user asked for an empty catalogue: it is empty, nothing is said but "Data Base Deleted",
// and the file gives its space back now, or once there is room, by velmora-cli check --compact.
TEST_P(DeleteAllOnANearlyFullDisk, EmptiesTheCatalogueAndGivesTheSpaceBackWhenThereIsRoom)
{
    // Room for the catalogue beside the journal that makes it (the fill comes after).
    ScopedTmpfs small(program.dir().toStdString(), "size=16m");
    if (!small.mounted())
        GTEST_SKIP() << small.whyNot();
    QDir::setCurrent(program.dir()); // the mount, not the directory below it
    const std::string file = program.catalogue();
    makeCatalogue(file, 20000);
    const std::int64_t full = sizeOf(file);
    ASSERT_GT(full, 2 * 1024 * 1024) << "the file is to be larger than the room left";
    fillLeaving(small.path() + "/ballast", GetParam().bytes);
    ASSERT_LT(freeBytes(small.path()), full / 4);

    ASSERT_TRUE(program.start());
    program.messages->answer({MessageAnswer::Yes});
    program.trigger("mnuSuperKill");
    ProgramFixture::settle();

    std::vector<std::string> said;
    for (const QString& text : program.messages->texts())
        said.push_back(text.toStdString());
    EXPECT_EQ(said,
              (std::vector<std::string>{"Are you sure you want to delete the ENTIRE database?",
                                        "Data Base Deleted"}));
    EXPECT_TRUE(program.endedWith.empty());
    program.stop();
    EXPECT_TRUE(readCatalogue(file).empty());
    EXPECT_EQ(integrityCheck(file), "ok");
    if (GetParam().fileShrinks) {
        EXPECT_LT(sizeOf(file), 100 * 1024) << "from " << full;
        return;
    }
    EXPECT_GT(sizeOf(file), full / 2) << "no room to give the space back";

    // Compacting it by hand is refused while the room is missing, saying why...
    const CliRun refused =
        velmoraCli(program.dir(), {QStringLiteral("check"), QStringLiteral("--compact")});
    EXPECT_EQ(refused.status, 2) << refused.out << refused.err;
    EXPECT_NE(refused.err.find("velmora-cli: the catalogue " + file +
                               " was not compacted: the disk that holds it (" +
                               std::filesystem::canonical(small.path()).string() + ") has "),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("free, and rebuilding the file needs about "), std::string::npos)
        << refused.err;
    EXPECT_TRUE(readCatalogue(file).empty());

    // ...and done once there is room.
    ASSERT_EQ(::unlink((small.path() + "/ballast").c_str()), 0);
    const CliRun compacted =
        velmoraCli(program.dir(), {QStringLiteral("check"), QStringLiteral("--compact")});
    EXPECT_EQ(compacted.status, 0) << compacted.out << compacted.err;
    EXPECT_NE(compacted.out.find("Compacted the catalogue file " + file + " from "),
              std::string::npos)
        << compacted.out;
    EXPECT_LT(sizeOf(file), 100 * 1024);
    EXPECT_EQ(integrityCheck(file), "ok");
    QDir::setCurrent(QDir::tempPath());
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, DeleteAllOnANearlyFullDisk,
    ::testing::Values(RoomLeft{"room_to_give_the_space_back", 600 * 1024, true},
                      RoomLeft{"no_room_to_give_the_space_back", 150 * 1024, false}),
    [](const auto& info) { return std::string(info.param.what); });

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
        if (!reported && m.text.endsWith(errorReportText(QString()))) {
            reported = true;
            committedAtReport = asSet(readCatalogue(program.catalogue()));
            struct statvfs fs
            {
            };
            if (::statvfs(small.path().c_str(), &fs) == 0)
                freeAtReport = std::int64_t(fs.f_bavail) * std::int64_t(fs.f_frsize);
        }
    };
    recordTree(program.main(), QString::fromStdString(tree), QStringLiteral("Big disk"),
               QStringLiteral("all of it"));
    ProgramFixture::settle();

    const auto texts = program.messages->texts();
    ASSERT_TRUE(reported) << "a full disk must not pass for a complete recording: "
                          << ::testing::PrintToString(texts);
    const QString report = *std::find_if(texts.begin(), texts.end(), [](const QString& t) {
        return t.endsWith(errorReportText(QString()));
    });
    EXPECT_TRUE(report.startsWith(QString::fromStdString("The disk that holds the catalogue " +
                                                         program.catalogue() + " is full.")))
        << report.toStdString();
    EXPECT_EQ(texts.back(), "Done!");
    // The walk stops at the full disk: one report, not one for every directory still to come.
    EXPECT_EQ(
        std::count_if(texts.begin(), texts.end(),
                      [](const QString& t) { return t.endsWith(errorReportText(QString())); }),
        1)
        << ::testing::PrintToString(texts);

    EXPECT_EQ(integrityCheck(program.catalogue()), "ok");
    const auto kept = readCatalogue(program.catalogue());
    const auto keptSet = asSet(kept);
    EXPECT_FALSE(committedAtReport.empty()) << "the disk filled before anything was recorded";
    EXPECT_TRUE(std::includes(keptSet.begin(), keptSet.end(), committedAtReport.begin(),
                              committedAtReport.end()));
    EXPECT_LT(kept.size(), files.size());
    EXPECT_EQ(duplicateNames(kept), std::vector<std::string>{});
    RecordProperty("recordsBeforeFull", int(kept.size()));
    std::printf(
        "disk full after %zu records (%zu committed at the first report, %lld bytes free then), "
        "%zu error reports\n",
        kept.size(), committedAtReport.size(), static_cast<long long>(freeAtReport),
        std::size_t(std::count_if(texts.begin(), texts.end(), [](const QString& t) {
            return t.endsWith(errorReportText(QString()));
        })));

    // Room again: the same disk recorded once more, in groups of the usual length, completes
    // the catalogue.
    ASSERT_EQ(::unlink((small.path() + "/ballast").c_str()), 0);
    program.main().store().setGroupWindow(std::chrono::milliseconds(500));
    program.messages->shown.clear();
    recordTree(program.main(), QString::fromStdString(tree), QStringLiteral("Big disk"),
               QStringLiteral("all of it"));
    ProgramFixture::settle();
    EXPECT_EQ(program.messages->texts(),
              (std::vector<QString>{
                  QStringLiteral("You are about to update a known disk. Is this alright?"),
                  QStringLiteral("Done!")}));
    EXPECT_EQ(integrityCheck(program.catalogue()), "ok");
    EXPECT_EQ(completenessProblems(readCatalogue(program.catalogue()), files), "");

    program.stop();
    QDir::setCurrent(QDir::tempPath());
}

// Where the catalogue records every file, a disk recorded again on a catalogue disk that fills
// up must not pass for a disk whose unvisited files are gone: the walk stops, nothing is
// counted gone and nothing is offered for removal; once there is room, the next recording
// adds the rest and finds the files that really went.
TEST_F(CatalogueDiskFull, AnUpdateThatMeetsTheFullDiskFindsNothingGoneAndTheNextCompletesIt)
{
    ScopedTmpfs small(program.dir().toStdString(), "size=16m");
    if (!small.mounted())
        GTEST_SKIP() << small.whyNot();
    QDir::setCurrent(program.dir()); // the mount, not the directory below it
    const std::string tree = disks.filePath(QStringLiteral("big")).toStdString();
    generateTree(tree, 20, 100, 5);
    ASSERT_TRUE(program.start());
    CatalogueStore& store = program.main().store();
    store.setSettings({true, false});
    const auto recordBig = [&] {
        program.messages->shown.clear();
        recordTree(program.main(), QString::fromStdString(tree), QStringLiteral("Big disk"),
                   QStringLiteral("all of it"));
        ProgramFixture::settle();
    };
    recordBig();
    ASSERT_EQ(program.messages->texts().back(), "Done!");
    ASSERT_EQ(readCatalogue(program.catalogue()).size(), listTree(tree).size());

    // Fifty files of a folder go, and many new ones come; then the catalogue's disk fills. (The
    // gone ones are of names that recur nowhere, so that none of the new files passes for one
    // of them moved.)
    std::set<std::pair<std::string, std::string>> goneFiles;
    for (const TreeFile& f : listTree(tree))
        if (f.dir.find("/Dir0") != std::string::npos && f.name.rfind("file ", 0) == 0 &&
            goneFiles.size() < 50) {
            goneFiles.insert({f.dir, f.name});
            ASSERT_EQ(::unlink((f.dir + "/" + f.name).c_str()), 0);
        }
    ASSERT_EQ(goneFiles.size(), 50u);
    generateTree(tree + "/added", 20, 200, 6, "added ");
    const std::vector<StoredRecord> beforeFull = readCatalogue(program.catalogue());
    fillLeaving(small.path() + "/ballast", 200 * 1024);
    store.setGroupWindow(std::chrono::milliseconds(0));
    recordBig();

    const auto texts = program.messages->texts();
    EXPECT_EQ(
        std::count_if(texts.begin(), texts.end(),
                      [](const QString& t) { return t.endsWith(errorReportText(QString())); }),
        1)
        << ::testing::PrintToString(texts);
    for (const QString& t : texts) {
        EXPECT_FALSE(t.contains(QStringLiteral("no longer there"))) << t.toStdString();
        // The walk stopped: no counts are told of it.
        EXPECT_FALSE(t.endsWith(QStringLiteral(" gone"))) << t.toStdString();
    }
    EXPECT_EQ(texts.back(), "Done!");
    EXPECT_EQ(integrityCheck(program.catalogue()), "ok");
    // Every record there was is there still, the gone files' included.
    const auto kept = asSet(readCatalogue(program.catalogue()));
    const auto before = asSet(beforeFull);
    EXPECT_TRUE(std::includes(kept.begin(), kept.end(), before.begin(), before.end()));
    EXPECT_LT(kept.size(), listTree(tree).size() + goneFiles.size()) << "the disk did not fill";

    // Room again: the rest is added, the gone files are found and, asked, removed.
    ASSERT_EQ(::unlink((small.path() + "/ballast").c_str()), 0);
    store.setGroupWindow(std::chrono::milliseconds(500));
    const std::size_t added = listTree(tree).size() + goneFiles.size() - kept.size();
    recordBig();
    DiskUpdate::Counts counts;
    counts.added = std::int64_t(added);
    counts.gone = 50;
    std::vector<std::string> said;
    for (const QString& text : program.messages->texts())
        said.push_back(text.toStdString());
    EXPECT_EQ(said, (std::vector<std::string>{
                        "You are about to update a known disk. Is this alright?",
                        DiskUpdate::countsText(counts),
                        "50 files recorded on this disk are no longer there. Remove their "
                        "records from the catalogue?",
                        "Done!"}));
    std::set<std::pair<std::string, std::string>> recorded, onDisk;
    for (const StoredFile& f : storedFilesIn(program.catalogue())) {
        recorded.insert({f.Path, f.Name});
        EXPECT_TRUE(f.Size && f.Modified) << f;
    }
    for (const TreeFile& f : listTree(tree))
        onDisk.insert({f.dir, f.name});
    EXPECT_EQ(recorded, onDisk);
    EXPECT_EQ(storedFilesIn(program.catalogue()).size(), onDisk.size()) << "none twice";
    EXPECT_EQ(integrityCheck(program.catalogue()), "ok");

    program.stop();
    QDir::setCurrent(QDir::tempPath());
}

} // namespace
