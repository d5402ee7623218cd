// velmora-cli and the catalogue file itself: check --compact gives free space back, record
// tells of an index its opening rebuilt, check tells of indexes and of keys of another case
// folding, and a --catalogue that cannot be followed or is refused is named for what it is.
#include "CatalogueStore.h"
#include "CliTestEnv.h"
#include "OpenCatalogue.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Record = CliTestEnv::Record;

// Failure gives -1, a size no real file can have, so it cannot be mistaken for an empty file.
std::int64_t sizeOf(const std::string& file)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    return error ? -1 : std::int64_t(size);
}

// Records are spread over 3 disks and 17 directories, and no name repeats: i = 20 gives "file
// 20.txt" on "Disk 2" under /some/path/3.
void makeCatalogue(const std::string& file, int records)
{
    const auto store = openCatalogue(file);
    // One transaction holds all the inserts. With 6000 records, a commit for each would make the
    // set-up far slower.
    store->inTransaction([&] {
        for (int i = 0; i < records; ++i)
            store->AddRecord("file " + std::to_string(i) + ".txt", "Disk " + std::to_string(i % 3),
                             std::string(60, 'c'), "/some/path/" + std::to_string(i % 17));
    });
}

// The name index without the record hidden.txt, which the table holds: left by a program that
// wrote the file while the index's definition left that name out.
void leaveHiddenOutOfTheNameIndex(const std::string& file)
{
    // The UPDATE changes only the stored text of the definition, not the index's contents. The
    // INSERT obeys the new text only on a connection that has read the schema since.
    CliTestEnv::execute(file, "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = "
                              "'CREATE INDEX ArchiveNameKey ON Archive(NameKey) WHERE NameKey <> "
                              "''hidden.txt''' WHERE name = 'ArchiveNameKey'");
    // The row fails the index's WHERE, so SQLite writes it to the table alone. The insert supplies
    // both keys itself, so the missing index entry is its one oddity.
    CliTestEnv::execute(file, "INSERT INTO Archive (Name, Disk, Information, Path, NameKey, "
                              "DiskKey) VALUES ('hidden.txt', 'Old', '', '/o', 'hidden.txt', "
                              "'old')");
    // Putting the full definition back does not rebuild the index: it now promises an entry for
    // every row and lacks one. Done before the insert, this step would leave no damage at all.
    CliTestEnv::execute(file, "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = "
                              "'CREATE INDEX ArchiveNameKey ON Archive(NameKey)' WHERE name = "
                              "'ArchiveNameKey'");
}

TEST(CliCompact, GivesTheFreeSpaceBackAndKeepsEveryRecord)
{
    CliTestEnv env;
    makeCatalogue(env.catalogue(), 6000);
    // Another program deleted most records: their pages stay in the file, free.
    CliTestEnv::execute(env.catalogue(), "DELETE FROM Archive WHERE rowid > 100");
    // Read after the deletion and before compacting, so it holds exactly what compacting must
    // preserve.
    const std::vector<Record> kept = CliTestEnv::records(env.catalogue());
    ASSERT_EQ(kept.size(), 100u);
    const std::int64_t before = sizeOf(env.catalogue());

    const CliTestEnv::Output r = env.run({"check", "--compact"});

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The two lines are looked for as one string, so the check must report success before it
    // compacts. The sizes after "from" are not pinned.
    EXPECT_NE(r.out.find("No problems found.\nCompacted the catalogue file " + env.catalogue() +
                         " from "),
              std::string::npos)
        << r.out;
    // Only 100 of 6000 records remain, so a quarter of the old size is a generous limit that does
    // not depend on exact page counts.
    EXPECT_LT(sizeOf(env.catalogue()), before / 4) << "from " << before;
    EXPECT_EQ(CliTestEnv::entries(env.dir()), std::vector<std::string>{"VelmoraData.mdb"});
    EXPECT_EQ(CliTestEnv::records(env.catalogue()), kept);

    // The first run leaves nothing free, so a second has nothing to do; that is still a success
    // with status 0.
    const CliTestEnv::Output again = env.run({"check", "--compact"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("has no free space to give back"), std::string::npos) << again.out;
}

TEST(CliCompact, IsNotTriedOnACatalogueTheCheckFindsDamaged)
{
    CliTestEnv env;
    makeCatalogue(env.catalogue(), 10);
    // Losing this trigger is enough for the check to fail, though the ten records are untouched.
    CliTestEnv::execute(env.catalogue(), "DROP TRIGGER ArchiveKeysStale");
    const std::string before = CliTestEnv::bytes(env.catalogue());

    const CliTestEnv::Output r = env.run({"check", "--compact"});

    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out.find("Compacted"), std::string::npos) << r.out;
    // The missing message alone would not prove that compacting was held back; the unchanged bytes
    // do.
    EXPECT_EQ(CliTestEnv::bytes(env.catalogue()), before);
}

TEST(CliCompact, IsAnOptionOfCheckAlone)
{
    CliTestEnv env;
    // The pattern is valid, so the option is the only thing wrong with this command line.
    const CliTestEnv::Output r = env.run({"search", "--compact", "*"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("option '--compact' does not go with search"), std::string::npos) << r.err;
    const CliTestEnv::Output help = env.run({"check", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: velmora-cli check [--compact]\n"), std::string::npos)
        << help.out;
    EXPECT_NE(help.out.find("  --compact "), std::string::npos) << help.out;
}

TEST(CliRecordOnADamagedIndex, SaysOnStderrThatTheIndexWasRebuiltAndRecordsNoNameTwice)
{
    CliTestEnv env;
    makeCatalogue(env.catalogue(), 20);
    // The table now holds hidden.txt but a lookup through the name index misses it. The tree below
    // offers the same name again, so without a rebuild it would be recorded a second time.
    leaveHiddenOutOfTheNameIndex(env.catalogue());
    env.make({"tree/hidden.txt", "tree/new.txt"});

    const CliTestEnv::Output r =
        env.run({"record", "tree", "--disk", "New", "--comment", "c", "--quiet"});

    EXPECT_EQ(r.status, 0) << r.err;
    // The whole of standard error is compared, which also shows that --quiet does not silence this
    // warning.
    EXPECT_EQ(r.err, "velmora-cli: The catalogue " + env.catalogue() +
                         " had a damaged index (ArchiveNameKey): it did not list every record, "
                         "so searches and recordings could miss records. The index has been "
                         "rebuilt from the records; none was lost.\n");
    // hidden.txt counts as already catalogued although its row has disk Old and path /o and this
    // run records disk New: the name decides.
    EXPECT_EQ(r.out, "2 files seen: 1 recorded, 1 already catalogued, 0 skipped for a single "
                     "quote, 0 errors\n");
    int hidden = 0;
    for (const Record& record : CliTestEnv::records(env.catalogue()))
        hidden += record[0] == "hidden.txt" ? 1 : 0;
    EXPECT_EQ(hidden, 1);

    // A clean check afterwards shows that the rebuilt index was saved in the file, not just used
    // for that one run.
    const CliTestEnv::Output check = env.run({"check"});
    EXPECT_EQ(check.status, 0) << check.out;
}

// One way to alter a good catalogue and what check must say of it. The label in what is used
// unchanged as the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct CheckFinding
{
    const char* what;
    std::function<void(const std::string& catalogue)> make;
    int status;
    std::string outHas;
};

class CliCheckOfKeys : public ::testing::TestWithParam<CheckFinding>
{
};

TEST_P(CliCheckOfKeys, TellsWhatItFoundAndChangesNothing)
{
    CliTestEnv env;
    makeCatalogue(env.catalogue(), 20);
    GetParam().make(env.catalogue());
    // Taken after the alteration, so the comparison shows that check reports the fault and repairs
    // nothing.
    const std::string before = CliTestEnv::bytes(env.catalogue());

    const CliTestEnv::Output r = env.run({"check"});

    EXPECT_EQ(r.status, GetParam().status) << r.out << r.err;
    EXPECT_NE(r.out.find(GetParam().outHas), std::string::npos) << r.out;
    EXPECT_EQ(CliTestEnv::bytes(env.catalogue()), before);
}

// The first two cases do the same damage because each case looks for one piece of text: SQLite's
// own finding, then the explanation with its remedy. Damage gives status 2; keys of another or an
// unknown folding are only reported, with status 0.
INSTANTIATE_TEST_SUITE_P(
    Findings, CliCheckOfKeys,
    ::testing::Values(
        CheckFinding{"a_row_missing_from_an_index", leaveHiddenOutOfTheNameIndex, 2,
                     "An index of the file is damaged: SQLite's integrity check found:\n"},
        CheckFinding{"a_row_missing_from_an_index_rebuilt_later", leaveHiddenOutOfTheNameIndex, 2,
                     "The index ArchiveNameKey does not hold one entry for each record, so "
                     "lookups through it miss records or find ones that are gone. The records "
                     "themselves are kept: Velmora or velmora-cli record rebuilds the index"},
        CheckFinding{"keys_of_another_folding",
                     [](const std::string& catalogue) {
                         // Record 2 gets a key that does not fit its name, yet the status stays 0:
                         // with another folding on record, a differing key is not damage. The
                         // expected text stops at "unicode-", so this version's own number is not
                         // pinned.
                         CliTestEnv::execute(catalogue,
                                             "UPDATE VelmoraSettings SET Value = 'simple-1 "
                                             "unicode-9.0'; UPDATE Archive SET NameKey = 'zzz' "
                                             "WHERE rowid = 2");
                     },
                     0,
                     "Its lookup keys were made with another case folding (simple-1 "
                     "unicode-9.0) than this version's (simple-1 unicode-"},
        CheckFinding{"keys_of_a_folding_not_recorded",
                     [](const std::string& catalogue) {
                         // The folding's name is kept in this table; the keys themselves stay as
                         // they were.
                         CliTestEnv::execute(catalogue, "DROP TABLE VelmoraSettings");
                     },
                     0, "Its lookup keys do not say which case folding made them"}),
    [](const auto& info) { return std::string(info.param.what); });

struct UnusablePath
{
    const char* what;
    std::vector<std::string> args;
};

class CliLoopOfLinks : public ::testing::TestWithParam<UnusablePath>
{
};

TEST_P(CliLoopOfLinks, IsNamedForWhatItIs)
{
    CliTestEnv env;
    // A relative target is resolved in the link's own directory, so the link points to itself and
    // following it fails with ELOOP.
    ASSERT_EQ(::symlink("loop.mdb", env.path("loop.mdb").c_str()), 0);
    env.make({"tree/a.txt"});
    // The catalogue option goes before the command, and the message must repeat the name as given
    // here, not a full path.
    std::vector<std::string> args = {"--catalogue", "loop.mdb"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());

    const CliTestEnv::Output r = env.run(args);

    EXPECT_EQ(r.status, 2);
    // The reason is taken from strerror because its wording differs between C libraries.
    EXPECT_EQ(r.err, "velmora-cli: The catalogue file loop.mdb cannot be used: it is a symbolic "
                     "link that leads round in a loop (" +
                         std::string(std::strerror(ELOOP)) + ").\n");
    // Even record, which may create a catalogue, must leave the link in place and add nothing
    // beside it.
    EXPECT_EQ(CliTestEnv::entries(env.dir()), (std::vector<std::string>{"loop.mdb", "tree"}));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CliLoopOfLinks,
    ::testing::Values(UnusablePath{"search", {"search", "*"}}, UnusablePath{"check", {"check"}},
                      UnusablePath{"record", {"record", "tree", "--disk", "D", "--comment", "c"}}),
    [](const auto& info) { return std::string(info.param.what); });

// A shared catalogue of a newer version: refused by a reading command, with nothing left
// beside it.
TEST(CliRefusedCatalogue, LeavesNoJournalFilesBesideIt)
{
    CliTestEnv env;
    makeCatalogue(env.catalogue(), 5);
    // user_version is a number SQLite keeps in the file header for the application's use; the
    // records stay readable, so the refusal rests on it alone.
    CliTestEnv::execute(env.catalogue(), "PRAGMA user_version = 9");
    const std::string before = CliTestEnv::bytes(env.catalogue());

    const CliTestEnv::Output r = env.run({"search", "*"});

    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("written by a newer version of Velmora"), std::string::npos) << r.err;
    EXPECT_EQ(CliTestEnv::entries(env.dir()), std::vector<std::string>{"VelmoraData.mdb"});
    EXPECT_EQ(CliTestEnv::bytes(env.catalogue()), before);
}

} // namespace
