// velmora-cli record in a catalogue that records every file: --update tells the counts after
// the summary, --dry-run lists the changes and leaves the file byte for byte as it was,
// --prune removes the records of gone files, and a folder the program may not read costs
// none of its records; in a catalogue that does not, --dry-run and --prune are refused. And
// catalogues of another program and of the previous version, recorded into with the setting
// off and on.
#include "CatalogueFacts.h"
#include "CatalogueStore.h"
#include "CliTestEnv.h"
#include "OpenCatalogue.h"
#include "OtherWriter.h"
#include "StoredFiles.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string realPath(const std::string& path)
{
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

// The setting as the catalogue keeps it, set through the store (the window program's way).
void recordEveryFile(const std::string& catalogue, bool on)
{
    const auto store = openCatalogue(catalogue);
    CatalogueSettings settings = store->settings();
    settings.everyFile = on;
    store->setSettings(settings);
}

// The names in a directory but the catalogue's journal files, which SQLite makes and removes
// as connections come and go, whatever they write.
std::vector<std::string> entriesButJournals(const std::string& directory)
{
    std::vector<std::string> names;
    for (const std::string& name : CliTestEnv::entries(directory))
        if (name != "VelmoraData.mdb-wal" && name != "VelmoraData.mdb-shm")
            names.push_back(name);
    return names;
}

std::vector<std::string> namesOf(const std::vector<StoredFile>& files)
{
    std::vector<std::string> names;
    for (const StoredFile& f : files)
        names.push_back(f.Name);
    return names;
}

// A disk recorded once with every file on, then changed: one file of each kind of change.
class CliEveryFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        recordEveryFile(env.catalogue(), true);
        writeStampedFile(env.path("tree/keep.txt"), "keep");
        writeStampedFile(env.path("tree/grow.txt"), "12");
        writeStampedFile(env.path("tree/gone.txt"), "gone");
        writeStampedFile(env.path("tree/Old/moving.txt"), "moving");
        root = realPath(env.path("tree"));
        const CliTestEnv::Output first = record({});
        ASSERT_EQ(first.status, 0) << first.err;
        // A disk recorded for the first time: the summary alone, nothing to bring in line.
        ASSERT_EQ(first.out, "4 files seen: 4 recorded, 0 already catalogued, 0 skipped for a "
                             "single quote, 0 errors\n");

        writeStampedFile(env.path("tree/grow.txt"), "12345");
        ::mkdir(env.path("tree/New").c_str(), 0755);
        ASSERT_EQ(::rename(env.path("tree/Old/moving.txt").c_str(),
                           env.path("tree/New/moving.txt").c_str()),
                  0);
        ASSERT_EQ(::unlink(env.path("tree/gone.txt").c_str()), 0);
        // A tab in a name: each change's line stays on its line, as every output shows names.
        writeStampedFile(env.path("tree/new\tfile.txt"), "new");
        recorded = storedFilesIn(env.catalogue());
    }

    CliTestEnv::Output record(const std::vector<std::string>& options) const
    {
        std::vector<std::string> args = {"record", "tree", "--disk", "Tree", "--comment", "c"};
        args.insert(args.end(), options.begin(), options.end());
        return env.run(args);
    }

    CliTestEnv env;
    std::string root;
    std::vector<StoredFile> recorded; // after the first recording
};

TEST_F(CliEveryFile, UpdateTellsTheSummaryAndThenTheCountsAndKeepsTheGoneRecords)
{
    const CliTestEnv::Output r = record({"--update"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The moved file's new place was recorded before it was found to be the old record's.
    EXPECT_EQ(r.out, "4 files seen: 1 recorded, 3 already catalogued, 0 skipped for a single "
                     "quote, 0 errors\n"
                     "1 new, 1 changed, 1 moved, 1 gone\n");
    EXPECT_EQ(namesOf(storedFilesIn(env.catalogue())),
              (std::vector<std::string>{"moving.txt", "gone.txt", "grow.txt", "keep.txt",
                                        "new\tfile.txt"}));
}

TEST_F(CliEveryFile, AKnownDiskWithoutUpdateIsRefusedAsBefore)
{
    const CliTestEnv::Output r = record({});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "velmora-cli: the disk 'Tree' is in the catalogue " + env.catalogue() +
                         " already; give --update to record its files that are not catalogued "
                         "yet\n");
    EXPECT_EQ(storedFilesIn(env.catalogue()), recorded);
}

TEST_F(CliEveryFile, ADryRunListsTheChangesThenTheCountsAndLeavesTheFileAsItWas)
{
    const std::string before = CliTestEnv::bytes(env.catalogue());
    const std::vector<std::string> entriesBefore = entriesButJournals(env.dir());
    const CliTestEnv::Output r = record({"--dry-run"}); // no --update needed to look
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "new " + root + "/new\\x09file.txt\n" + "changed " + root +
                         "/grow.txt\n"
                         "moved " +
                         root + "/Old/moving.txt -> " + root +
                         "/New/moving.txt\n"
                         "gone " +
                         root +
                         "/gone.txt\n"
                         "1 new, 1 changed, 1 moved, 1 gone\n");
    // The program has ended: anything it had written would be in the file now.
    EXPECT_TRUE(CliTestEnv::bytes(env.catalogue()) == before) << "the catalogue file changed";
    EXPECT_EQ(entriesButJournals(env.dir()), entriesBefore) << "no log, nothing beside it";
}

TEST_F(CliEveryFile, PruneRemovesTheRecordsOfGoneFilesAlone)
{
    const CliTestEnv::Output r = record({"--update", "--prune"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "4 files seen: 1 recorded, 3 already catalogued, 0 skipped for a single "
                     "quote, 0 errors\n"
                     "1 new, 1 changed, 1 moved, 1 gone\n"
                     "1 record of a gone file removed\n");
    const std::vector<StoredFile> after = storedFilesIn(env.catalogue());
    EXPECT_EQ(namesOf(after),
              (std::vector<std::string>{"moving.txt", "grow.txt", "keep.txt", "new\tfile.txt"}));
    EXPECT_EQ(after[0].Path, root + "/New");
    EXPECT_EQ(after[1].Size, 5);

    // Nothing left to remove: the counts say so, and no removal line follows.
    const CliTestEnv::Output again = record({"--update", "--prune"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "4 files seen: 0 recorded, 4 already catalogued, 0 skipped for a single "
                         "quote, 0 errors\n"
                         "0 new, 0 changed, 0 moved, 0 gone\n");
}

TEST_F(CliEveryFile, AFolderTheProgramMayNotReadKeepsItsRecordsThroughUpdateAndPrune)
{
    std::string why;
    if (!CliTestEnv::canRunAsNobody(&why))
        GTEST_SKIP() << why;
    writeStampedFile(env.path("tree/Locked/secret.txt"), "secret");
    writeStampedFile(env.path("tree/Locked/Deeper/deep.txt"), "deep");
    // The catalogue is the user's own, as one they made (its journal files too, which the
    // test's own reads as root may have left).
    const auto giveToTheUser = [this] {
        for (const char* suffix : {"", "-wal", "-shm"})
            if (::chown((env.catalogue() + suffix).c_str(), 65534, 65534) != 0 && *suffix == 0)
                ADD_FAILURE() << "chown " << env.catalogue();
    };
    giveToTheUser();
    const CliTestEnv::Output first = env.runAsNobody(
        {"record", "tree", "--disk", "Tree", "--comment", "c", "--update", "--prune"});
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(storedFilesIn(env.catalogue()).size(), 6u);

    ASSERT_EQ(::unlink(env.path("tree/keep.txt").c_str()), 0);
    ::chmod(env.path("tree/Locked").c_str(), 0); // root's: the user may not read it
    giveToTheUser();
    const CliTestEnv::Output r = env.runAsNobody(
        {"record", "tree", "--disk", "Tree", "--comment", "c", "--update", "--prune"});
    ::chmod(env.path("tree/Locked").c_str(), 0755);

    EXPECT_EQ(r.status, 2) << "an error met on the way shows in the exit status";
    EXPECT_EQ(r.err, "velmora-cli: The directory " + root +
                         "/Locked cannot be opened: Permission denied.\n");
    EXPECT_EQ(r.out, "3 files seen: 0 recorded, 3 already catalogued, 0 skipped for a single "
                     "quote, 1 error\n"
                     "0 new, 0 changed, 0 moved, 1 gone\n"
                     "1 record of a gone file removed\n");
    EXPECT_EQ(namesOf(storedFilesIn(env.catalogue())),
              (std::vector<std::string>{"moving.txt", "grow.txt", "deep.txt", "secret.txt",
                                        "new\tfile.txt"}));
}

// Another program holds the catalogue past --wait: the walk stops before its end, so the
// update is not finished. What it met so far is no count of the disk's changes (the moved
// file would pass for new, the gone one for none, and the changed facts were never written):
// the summary alone is told, and nothing is removed.
TEST_F(CliEveryFile, AnUpdateThatStopsEarlyTellsNoCountsAndRemovesNothing)
{
    OtherWriter other(env.catalogue());
    other.hold();
    const CliTestEnv::Output r = record({"--update", "--prune", "--wait", "1"});
    other.release();

    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("is in use by another program"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "4 files seen: 0 recorded, 2 already catalogued, 0 skipped for a single "
                     "quote, 2 not recorded, 1 error\n");
    EXPECT_EQ(storedFilesIn(env.catalogue()), recorded);
}

// A folder the user may list but not search (r-- for them): its names can be read, but
// nothing below it can be reached. Its subfolder is no less there for that: it is said to
// be unreadable, as any folder that cannot be opened, and its records are not gone.
TEST_F(CliEveryFile, ASubfolderBehindAFolderTheUserMayOnlyListIsReportedAndNotGone)
{
    std::string why;
    if (!CliTestEnv::canRunAsNobody(&why))
        GTEST_SKIP() << why;
    writeStampedFile(env.path("tree/Listed/own.txt"), "own");
    writeStampedFile(env.path("tree/Listed/Sub/deep.txt"), "deep");
    const auto giveToTheUser = [this] {
        for (const char* suffix : {"", "-wal", "-shm"})
            if (::chown((env.catalogue() + suffix).c_str(), 65534, 65534) != 0 && *suffix == 0)
                ADD_FAILURE() << "chown " << env.catalogue();
    };
    giveToTheUser();
    const CliTestEnv::Output first = env.runAsNobody(
        {"record", "tree", "--disk", "Tree", "--comment", "c", "--update", "--prune"});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::vector<StoredFile> before = storedFilesIn(env.catalogue());
    ASSERT_EQ(before.size(), 6u);

    ::chmod(env.path("tree/Listed").c_str(), 0744); // root's: others may read, not search
    giveToTheUser();
    const CliTestEnv::Output r = env.runAsNobody(
        {"record", "tree", "--disk", "Tree", "--comment", "c", "--update", "--prune"});
    ::chmod(env.path("tree/Listed").c_str(), 0755);

    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "velmora-cli: The directory " + root +
                         "/Listed/Sub cannot be opened: Permission denied.\n");
    EXPECT_EQ(r.out, "5 files seen: 0 recorded, 5 already catalogued, 0 skipped for a single "
                     "quote, 1 error\n"
                     "0 new, 0 changed, 0 moved, 0 gone\n");
    EXPECT_EQ(storedFilesIn(env.catalogue()), before);
}

// ---- a catalogue that does not record every file ----

struct Refused
{
    const char* what;
    const char* option;
    bool catalogueExists;
};

class CliWithoutEveryFile : public ::testing::TestWithParam<Refused>
{
};

TEST_P(CliWithoutEveryFile, RefusesDryRunAndPruneSayingWhatTheyNeedAndWritesNothing)
{
    CliTestEnv env;
    env.make({"tree/a.txt"});
    std::string before;
    if (GetParam().catalogueExists) {
        recordEveryFile(env.catalogue(), false);
        before = CliTestEnv::bytes(env.catalogue());
    }
    const std::vector<std::string> entriesBefore = CliTestEnv::entries(env.dir());

    const CliTestEnv::Output r =
        env.run({"record", "tree", "--disk", "D", "--comment", "c", GetParam().option});

    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("velmora-cli: ") + GetParam().option +
                         " needs a catalogue that records every file (velmora-cli set every-file "
                         "on)\n");
    EXPECT_EQ(CliTestEnv::entries(env.dir()), entriesBefore) << "no catalogue made, no log";
    if (GetParam().catalogueExists) {
        EXPECT_TRUE(CliTestEnv::bytes(env.catalogue()) == before) << "the catalogue changed";
    }
}

INSTANTIATE_TEST_SUITE_P(Options, CliWithoutEveryFile,
                         ::testing::Values(Refused{"dry_run", "--dry-run", true},
                                           Refused{"prune", "--prune", true},
                                           Refused{"dry_run_no_catalogue", "--dry-run", false},
                                           Refused{"prune_no_catalogue", "--prune", false}),
                         [](const auto& info) { return std::string(info.param.what); });

// ---- catalogues that an older version or another program made ----

struct OlderCatalogue
{
    const char* what;
    const char* schema; // the tables as that program left them
    bool everyFile;
};

// Another program's: the four text fields alone, no keys, no tables of ours.
constexpr const char* FourFields =
    "CREATE TABLE Archive (Name TEXT, Disk TEXT, Information TEXT, Path TEXT);";
// The previous version's: the four fields and the lookup keys with their indexes and trigger,
// its settings table, and user_version 1; no facts, no index by place, no table of disks.
constexpr const char* PreviousVersion =
    "CREATE TABLE Archive (Name TEXT NOT NULL DEFAULT '', Disk TEXT NOT NULL DEFAULT '', "
    "Information TEXT NOT NULL DEFAULT '', Path TEXT NOT NULL DEFAULT '', NameKey TEXT, "
    "DiskKey TEXT);"
    "CREATE INDEX ArchiveNameKey ON Archive(NameKey);"
    "CREATE INDEX ArchiveDiskKey ON Archive(DiskKey);"
    "CREATE TRIGGER ArchiveKeysStale AFTER UPDATE OF Name, Disk ON Archive BEGIN UPDATE "
    "Archive SET NameKey = NULL, DiskKey = NULL WHERE rowid = NEW.rowid; END;"
    "CREATE TABLE VelmoraSettings (Name TEXT PRIMARY KEY NOT NULL, Value TEXT);"
    "PRAGMA user_version = 1;";

class CliOlderCatalogue : public ::testing::TestWithParam<OlderCatalogue>
{
};

TEST_P(CliOlderCatalogue, IsRecordedIntoKeepingItsRecordsAndGivingTheNewOnesFacts)
{
    CliTestEnv env;
    writeStampedFile(env.path("tree/old.txt"), "older");
    writeStampedFile(env.path("tree/new.txt"), "new");
    const std::string root = realPath(env.path("tree"));
    runAsAnotherProgram(env.catalogue(), GetParam().schema);
    if (GetParam().everyFile) // as the settings command writes it
        runAsAnotherProgram(env.catalogue(),
                            "CREATE TABLE IF NOT EXISTS VelmoraSettings (Name TEXT PRIMARY KEY "
                            "NOT NULL, Value TEXT);"
                            "INSERT INTO VelmoraSettings VALUES ('RecordEveryFile', '1');");
    // Records of that program's: one at the very place of a file of the disk, one elsewhere.
    CliTestEnv::insertWithoutKeys(env.catalogue(), {"old.txt", "Tree", "by hand", root});
    CliTestEnv::insertWithoutKeys(env.catalogue(), {"other.txt", "Other", "elsewhere", "/x"});

    const CliTestEnv::Output r =
        env.run({"record", "tree", "--disk", "Tree", "--comment", "c", "--update"});

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<StoredFile> expected = {{"old.txt", "Tree", "by hand", root, {}, {}},
                                        {"other.txt", "Other", "elsewhere", "/x", {}, {}},
                                        {"new.txt", "Tree", "c", root, 3, KnownSecond}};
    if (GetParam().everyFile) {
        // Met at its place: the old record is the file's, and learns its facts unasked.
        EXPECT_EQ(r.out, "2 files seen: 1 recorded, 1 already catalogued, 0 skipped for a "
                         "single quote, 0 errors\n"
                         "1 new, 0 changed, 0 moved, 0 gone\n");
        expected[0].Size = 5;
        expected[0].Modified = KnownSecond;
    } else {
        EXPECT_EQ(r.out, "2 files seen: 1 recorded, 1 already catalogued, 0 skipped for a "
                         "single quote, 0 errors\n");
    }
    EXPECT_EQ(storedFilesIn(env.catalogue()), expected);

    // The catalogue is whole now: the next recording finds it so, and reads the same.
    const CliTestEnv::Output check = env.run({"check"});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
}

INSTANTIATE_TEST_SUITE_P(
    Catalogues, CliOlderCatalogue,
    ::testing::Values(OlderCatalogue{"four_fields_every_file_off", FourFields, false},
                      OlderCatalogue{"four_fields_every_file_on", FourFields, true},
                      OlderCatalogue{"previous_version_every_file_off", PreviousVersion, false},
                      OlderCatalogue{"previous_version_every_file_on", PreviousVersion, true}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
