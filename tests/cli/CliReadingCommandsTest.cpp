// velmora-cli disks, export and check: what each prints and writes, their failures, and that
// each leaves the catalogue byte for byte as it was.
#include "CatalogueStore.h"
#include "CliTestEnv.h"
#include "OpenCatalogue.h"

#include <gtest/gtest.h>

#include <ostream>

#include <fstream>

namespace {

// Three disks, one of them spelt in two letter cases, and two rows another program added
// without lookup keys.
void makeDisks(const CliTestEnv& env)
{
    {
        // The block closes the store before the rows without keys are put in from outside.
        const auto store = openCatalogue(env.catalogue());
        // The first row of its disk, so its spelling "Backup" and its comment are the ones the
        // listing must show, not those of "BACKUP" below.
        store->AddRecord("a.txt", "Backup", "first comment", "/b");
        // With an empty comment the text format drops the comma as well: "Other: 1 file".
        store->AddRecord("b.txt", "Other", "", "/o");
        store->AddRecord("c.txt", "BACKUP", "later comment", "/b");
    }
    // A third spelling, in a row that has no key. It must still be counted under Backup, which
    // brings that disk to 3 files: a.txt, c.txt and d.txt.
    CliTestEnv::insertWithoutKeys(env.catalogue(), {"d.txt", "backup", "x", "/b"});
    // The tab would split a column if it were printed raw: text and tsv must show it as \x09,
    // while JSON has its own \t.
    CliTestEnv::insertWithoutKeys(env.catalogue(), {"e.txt", "New\tDisk", "n", "/n"});
}

struct DisksCase
{
    // Serves both as the value of --format and as the test's name, so it must stay a plain word.
    const char* format;
    // The whole of stdout, compared exactly; NOTHING is shorthand that the test expands before
    // comparing.
    std::string expected;
};

std::ostream& operator<<(std::ostream& out, const DisksCase& c)
{
    return out << c.format;
}

class CliDisks : public ::testing::TestWithParam<DisksCase>
{
};

TEST_P(CliDisks, ListsEachDiskOnceWithItsFirstCommentAndItsFiles)
{
    CliTestEnv env;
    makeDisks(env);
    // Taken after the rows without keys went in, so the comparison at the end also shows that
    // disks does not fill those keys in.
    const std::string before = CliTestEnv::bytes(env.catalogue());

    const CliTestEnv::Output r = env.run({"disks", "--format", GetParam().format});

    EXPECT_EQ(r.status, 0) << r.err;
    // A copy, because the parameter is const and the shorthand is replaced in place.
    std::string expected = GetParam().expected;
    // Eight members, in the order they must be printed; the tsv rows have eight empty fields in
    // their place.
    const std::string nothing = "\"size\":null,\"firstRecorded\":null,\"lastRecorded\":null,"
                                "\"capacity\":null,\"free\":null,\"label\":null,"
                                "\"fileSystem\":null,\"uuid\":null";
    // Replaces each occurrence in turn; 7 is the length of the word NOTHING. The loop ends because
    // the replacement does not contain that word, and the text and tsv expectations pass through
    // untouched.
    for (std::size_t at; (at = expected.find("NOTHING")) != std::string::npos;)
        expected.replace(at, 7, nothing);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(CliTestEnv::bytes(env.catalogue()), before);
}

// The disks come in the order they were first recorded, not by name: Other stands before
// New\x09Disk.
INSTANTIATE_TEST_SUITE_P(
    Formats, CliDisks,
    ::testing::Values(DisksCase{"text", "Backup: 3 files, first comment\n"
                                        "Other: 1 file\n"
                                        "New\\x09Disk: 1 file, n\n"},
                      // Nothing is known of these disks' files and volumes: their details
                      // are empty, or null.
                      DisksCase{"tsv", "Backup\t3\tfirst comment\t\t\t\t\t\t\t\t\n"
                                       "Other\t1\t\t\t\t\t\t\t\t\t\n"
                                       "New\\x09Disk\t1\tn\t\t\t\t\t\t\t\t\n"},
                      DisksCase{"json",
                                "{\"disk\":\"Backup\",\"files\":3,\"comment\":\"first "
                                "comment\",NOTHING}\n"
                                "{\"disk\":\"Other\",\"files\":1,\"comment\":\"\",NOTHING}\n"
                                "{\"disk\":\"New\\tDisk\",\"files\":1,\"comment\":\"n\","
                                "NOTHING}\n"}),
    [](const ::testing::TestParamInfo<DisksCase>& info) { return std::string(info.param.format); });

TEST(CliExport, WritesTheZonedTextFileOfWriteDatabase)
{
    CliTestEnv env;
    {
        const auto store = openCatalogue(env.catalogue());
        store->AddRecord("a.txt", "D1", "c", "/x");
        store->AddRecord("b.txt", "D1", "", "/y");
    }
    // Read once the block has closed the store, since closing can still move journalled changes
    // into the file and alter its bytes.
    const std::string before = CliTestEnv::bytes(env.catalogue());

    const CliTestEnv::Output r = env.run({"export", "out.txt"});

    EXPECT_EQ(r.status, 0) << r.err;
    // The message repeats the file name as it was typed, not as a full path.
    EXPECT_EQ(r.out, "Wrote 2 records to out.txt.\n");
    EXPECT_EQ(r.err, "");
    // Zones of 14 characters; an empty comment is followed by a whole zone.
    EXPECT_EQ(CliTestEnv::bytes(env.path("out.txt")),
              "Filename      Disk          Comments      Path\r\n"
              "a.txt         D1            c             /x\r\n"
              "b.txt         D1                          /y\r\n");
    EXPECT_EQ(CliTestEnv::bytes(env.catalogue()), before);
}

TEST(CliExport, AnEmptyCatalogueGetsTheHeaderLineAndSaysSo)
{
    CliTestEnv env;
    {
        // Opening and closing the store is enough to create a catalogue without records; with no
        // file at all the command would fail instead.
        const auto store = openCatalogue(env.catalogue());
    }

    const CliTestEnv::Output r = env.run({"export", "out.txt"});

    // An empty catalogue is not an error: the status is 0 and the file is still written.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "The catalogue is empty: out.txt got the header line only.\n");
    EXPECT_EQ(CliTestEnv::bytes(env.path("out.txt")),
              "Filename      Disk          Comments      Path\r\n");
}

// "-" is standard output, as the shell's tools take it: the same bytes as the file export,
// through a pipe or a redirection, and no file named "-"; "./-" is a file of that name.
TEST(CliExport, ADashWritesTheSameBytesToStandardOutput)
{
    CliTestEnv env;
    {
        const auto store = openCatalogue(env.catalogue());
        store->AddRecord("a.txt", "D1", "c", "/x");
        // A tab and a line break inside values, to check that both routes treat awkward text
        // alike.
        store->AddRecord("tab\there", "D\n2", "", "/y");
        // The literal is split because a hex escape takes in every hex digit that follows:
        // unsplit, the b of "bom.txt" would become part of \xBF.
        store->AddRecord("\xEF\xBB\xBF"
                         "bom.txt",
                         "D1", "caf\xC3\xA9", "/z");
    }
    const std::string before = CliTestEnv::bytes(env.catalogue());
    const CliTestEnv::Output toFile = env.run({"export", "out.txt"});
    // An assertion that stops the test, as the file export supplies the bytes that the later runs
    // are compared with.
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    const std::string fileBytes = CliTestEnv::bytes(env.path("out.txt"));
    // Listed after out.txt was written, so that file is expected and a stray "-" would stand out.
    const std::vector<std::string> entries = CliTestEnv::entries(env.dir());

    const CliTestEnv::Output piped = env.run({"export", "-"});
    EXPECT_EQ(piped.status, 0) << piped.err;
    // Exact equality also means that the "Wrote 3 records" line must not be mixed into the
    // exported data.
    EXPECT_EQ(piped.out, fileBytes);
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(CliTestEnv::entries(env.dir()), entries); // no file named "-"

    // With sh -c, the word after the script becomes $0 and the rest become "$@", the command to
    // run. exec replaces the shell, so the status is the program's own.
    const CliTestEnv::Output redirected =
        env.run({"export", "-"}, {"/bin/sh", "-c", "exec \"$@\" > redirected.txt", "sh"});
    EXPECT_EQ(redirected.status, 0) << redirected.err;
    EXPECT_EQ(redirected.out, "");
    EXPECT_EQ(CliTestEnv::bytes(env.path("redirected.txt")), fileBytes);
    EXPECT_EQ(CliTestEnv::bytes(env.catalogue()), before);

    const CliTestEnv::Output dashFile = env.run({"export", "./-"});
    EXPECT_EQ(dashFile.status, 0) << dashFile.err;
    EXPECT_EQ(dashFile.out, "Wrote 3 records to ./-.\n");
    EXPECT_EQ(CliTestEnv::bytes(env.path("-")), fileBytes);
}

// Standard output that is the catalogue itself (a redirection that appends to it) is refused
// before a line is written.
TEST(CliExport, StandardOutputThatIsTheCatalogueIsRefused)
{
    CliTestEnv env;
    {
        const auto store = openCatalogue(env.catalogue());
        store->AddRecord("a.txt", "D1", "c", "/x");
    }
    const std::string before = CliTestEnv::bytes(env.catalogue());

    // Appending with >> matters: a plain > would make the shell empty the catalogue before the
    // program had started.
    const CliTestEnv::Output r =
        env.run({"export", "-"}, {"/bin/sh", "-c", "exec \"$@\" >> VelmoraData.mdb", "sh"});

    EXPECT_EQ(r.status, 2);
    // Only stdout is redirected, so the refusal can still be read on stderr.
    EXPECT_EQ(r.err, "velmora-cli: the standard output is the catalogue itself: give another "
                     "file\n");
    EXPECT_EQ(CliTestEnv::bytes(env.catalogue()), before);
}

struct ExportFailure
{
    // Becomes the test's name without an index, so labels must stay different even after their
    // blanks turn into underscores.
    const char* what;
    std::string file;
    // The complete stderr, line break included, because it is compared for equality.
    std::string err;
};

std::ostream& operator<<(std::ostream& out, const ExportFailure& c)
{
    return out << c.what;
}

class CliExportFailures : public ::testing::TestWithParam<ExportFailure>
{
};

TEST_P(CliExportFailures, SayWhatFailedAndWriteNothing)
{
    CliTestEnv env;
    {
        const auto store = openCatalogue(env.catalogue());
        // There is a record to export, so the failure comes from the target and not from an empty
        // catalogue.
        store->AddRecord("a.txt", "D1", "c", "/x");
    }
    const std::string before = CliTestEnv::bytes(env.catalogue());
    // Compared again after the run to show that no partial or temporary file stays behind.
    const std::vector<std::string> entries = CliTestEnv::entries(env.dir());

    const CliTestEnv::Output r = env.run({"export", GetParam().file});

    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, GetParam().err);
    EXPECT_EQ(CliTestEnv::bytes(env.catalogue()), before);
    EXPECT_EQ(CliTestEnv::entries(env.dir()), entries);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliExportFailures,
    ::testing::Values(ExportFailure{"missing directory", "nowhere/out.txt",
                                    "velmora-cli: cannot write nowhere/out.txt: Path not found\n"},
                      ExportFailure{"the catalogue itself", "VelmoraData.mdb",
                                    "velmora-cli: VelmoraData.mdb is the catalogue itself: give "
                                    "another file\n"}),
    [](const ::testing::TestParamInfo<ExportFailure>& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

struct CheckCase
{
    const char* what;
    // The word "keyless" is a marker, not SQL: it makes the test insert two rows without lookup
    // keys.
    std::string damage; // SQL run on the catalogue by another program; "" for none
    // Rows without keys still give 0, since the next write fills them in; a wrong key, a missing
    // index or trigger, or a damaged file gives 2.
    int status;
    std::string outHas;
};

std::ostream& operator<<(std::ostream& out, const CheckCase& c)
{
    return out << c.what;
}

class CliCheck : public ::testing::TestWithParam<CheckCase>
{
};

TEST_P(CliCheck, TellsInWordsWhatIsWrongAndChangesNothing)
{
    const CheckCase& c = GetParam();
    CliTestEnv env;
    {
        const auto store = openCatalogue(env.catalogue());
        store->AddRecord("a.txt", "D1", "c", "/x");
        store->AddRecord("b.txt", "D1", "", "/y");
    }
    // The marker has to be tested before the general branch, which would otherwise run it as SQL.
    if (c.damage == "keyless") {
        CliTestEnv::insertWithoutKeys(env.catalogue(), {"c.txt", "D2", "", "/z"});
        CliTestEnv::insertWithoutKeys(env.catalogue(), {"d.txt", "D2", "", "/z"});
    } else if (!c.damage.empty()) {
        CliTestEnv::execute(env.catalogue(), c.damage);
    }
    // Taken after the damage, so a check that repaired anything would fail the last comparison.
    const std::string before = CliTestEnv::bytes(env.catalogue());

    const CliTestEnv::Output r = env.run({"check"});

    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    // A prefix test that stops before the number, which differs between rows: 2 records as a rule,
    // 4 in the keyless case.
    EXPECT_EQ(r.out.rfind("The catalogue " + env.catalogue() + " holds ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(c.outHas), std::string::npos) << r.out;
    if (c.status == 0) {
        EXPECT_EQ(r.err, "");
    } else {
        // The findings themselves go to stdout; stderr carries just this closing line.
        EXPECT_EQ(r.err, "velmora-cli: the check of the catalogue " + env.catalogue() +
                             " found problems (see above)\n");
    }
    EXPECT_EQ(CliTestEnv::bytes(env.catalogue()), before);
}

// Each UPDATE of a key changes a single rowid, so the message must count 1 record. The last row
// rewrites the index's stored definition to DiskKey while its entries still hold name keys, a
// mismatch that SQLite's integrity check reports.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliCheck,
    ::testing::Values(
        CheckCase{"sound", "", 0, "holds 2 records.\nNo problems found.\n"},
        CheckCase{"rows without keys", "keyless", 0,
                  "2 records have no lookup keys: another program added or changed them. They "
                  "are filled in at the next write"},
        CheckCase{"a wrong name key", "UPDATE Archive SET NameKey = 'zzz' WHERE rowid = 2", 2,
                  "1 record has a name key that is not its case-folded name"},
        CheckCase{"a wrong disk key", "UPDATE Archive SET DiskKey = 'zzz' WHERE rowid = 1", 2,
                  "1 record has a disk key that is not its case-folded disk"},
        CheckCase{"no name key index", "DROP INDEX ArchiveNameKey", 2,
                  "The index ArchiveNameKey is missing"},
        CheckCase{"no disk key index", "DROP INDEX ArchiveDiskKey", 2,
                  "The index ArchiveDiskKey is missing"},
        CheckCase{"no trigger", "DROP TRIGGER ArchiveKeysStale", 2,
                  "The trigger ArchiveKeysStale is missing"},
        CheckCase{"an index that disagrees with its table",
                  "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql = "
                  "'CREATE INDEX ArchiveNameKey ON Archive(DiskKey)' WHERE name = "
                  "'ArchiveNameKey'",
                  2, "The file is damaged: SQLite's integrity check found:"}),
    [](const ::testing::TestParamInfo<CheckCase>& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(CliCheck, AFileThatIsNotACatalogueIsNamedAndLeftAsItWas)
{
    CliTestEnv env;
    {
        // The block closes the stream, which flushes the text to disk before the program reads it.
        std::ofstream junk(env.catalogue(), std::ios::binary);
        // An SQLite file starts with a fixed header string, which this text lacks, so SQLite does
        // not accept it as a database.
        junk << "not a database, only some text";
    }
    const std::string before = CliTestEnv::bytes(env.catalogue());

    const CliTestEnv::Output r = env.run({"check"});

    EXPECT_EQ(r.status, 2);
    // Not even the "holds" line that a damaged catalogue gets, as there are no records to count.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "velmora-cli: The catalogue file " + env.catalogue() +
                         " cannot be used: it is not a Velmora catalogue (not an SQLite "
                         "database).\n");
    EXPECT_EQ(CliTestEnv::bytes(env.catalogue()), before);
}

} // namespace
