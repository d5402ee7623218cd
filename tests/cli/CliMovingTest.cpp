// velmora-cli copy, export --format csv|json and import: a whole catalogue moved into an empty
// one with its store order, facts, settings and names that are not UTF-8; a target that holds
// records refused and left byte for byte; export then import giving the same catalogue for a
// table of awkward values; a malformed file refused, naming its line, with nothing added.
#include "CatalogueStore.h"
#include "CliTestEnv.h"
#include "OpenCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Checks that catalogues moved by copy, export and import keep their records, by running the
// program as a process and reading the outcome back through the store. A test fills a catalogue
// with fill(), runs commands through CliTestEnv::run, and compares the lists that filesOf()
// returns, so that contents, facts and order are judged in one comparison. Stores opened for
// filling are released before the process starts. AwkwardFiles is the shared table of inputs:
// tests pick entries by index and expect its length of 15, so reordering or extending it changes
// their results. Relative names given to the commands mean the same files as env.path().
struct File
{
    CatalogueRecord record;
    FileFacts facts;
    // Compares member by member, facts included. A size that is not known is an empty optional and
    // differs from a size of 0, so a transfer that turns one into the other is caught.
    bool operator==(const File&) const = default;
};

// GoogleTest uses this to print a File when a comparison fails. PrintToString escapes control
// characters and quotes, so that a line break or a stray byte in a name can be seen in the
// message.
std::ostream& operator<<(std::ostream& out, const File& f)
{
    out << "{" << ::testing::PrintToString(f.record.Name) << ", "
        << ::testing::PrintToString(f.record.Disk) << ", "
        << ::testing::PrintToString(f.record.Information) << ", "
        << ::testing::PrintToString(f.record.Path) << ", size ";
    // Facts that are not known print as "?", which keeps them apart from a real 0.
    out << (f.facts.size ? std::to_string(*f.facts.size) : "?") << ", modified ";
    return out << (f.facts.modified ? std::to_string(*f.facts.modified) : "?") << "}";
}

// Every record of a catalogue in store order, with its facts, read through the store.
std::vector<File> filesOf(const std::string& catalogue)
{
    std::vector<File> files;
    // The store is held by a temporary that lives to the end of this statement: long enough for
    // the scan, and gone before the function returns, so it does not stay open while a command
    // runs.
    openCatalogue(catalogue, CatalogueStore::Access::ReadOnly)
        ->scanFiles(LookupCriterion::pattern(LookupField::Name, "*"),
                    [&](std::int64_t, const CatalogueRecord& record, const FileFacts& facts) {
                        // The identity passed as the first argument is dropped, since a copy may
                        // number its records differently. Only the order of the calls is kept, as
                        // the order of the vector.
                        files.push_back({record, facts});
                    });
    return files;
}

// Appends the files in vector order, which thereby becomes the store order that later comparisons
// expect. The catalogue is made if it does not exist, and records it already holds stay in front.
void fill(const std::string& catalogue, const std::vector<File>& files)
{
    // Released when the function returns, so the command run next finds the catalogue closed by
    // this process.
    const auto store = openCatalogue(catalogue);
    for (const File& f : files)
        store->AddRecord(f.record.Name, f.record.Disk, f.record.Information, f.record.Path,
                         CatalogueStore::Commit::Now, f.facts);
}

// Replaces whatever the file held. Binary mode keeps CR, LF and bytes that are not UTF-8 exactly
// as given, and the temporary stream is flushed and closed at the end of the statement, before a
// command reads the file.
void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Size and time are left out where they are not known, which is not the same as passing 0. Times
// are seconds since 1970 in UTC and may be negative: -86400 is exported as 1969-12-31T00:00:00Z.
File file(std::string name, std::string disk, std::string comment, std::string path,
          std::optional<std::int64_t> size = std::nullopt,
          std::optional<std::int64_t> modified = std::nullopt)
{
    return {{std::move(name), std::move(disk), std::move(comment), std::move(path)},
            {size, modified}};
}

// Values that a careless writer or reader of CSV or JSON would get wrong.
const std::vector<File> AwkwardFiles = {
    file("plain.txt", "Disk 1", "holidays", "/media/usb", 1234, 1767225600),
    file("comma,in,name.txt", "Disk, with comma", "a, b", "/media/a,b", 0, 0),
    file("quote\"d \"\".txt", "\"Disk\"", "say \"hi\"", "/media/\"q\"", 5, -86400),
    file("line\nbreak", "Disk\r\nCRLF", "lone\rCR", "/media/new\nline", 7, 1),
    file("tab\there", "Disk\t1", "\ttab first", "/media/t\tb"),
    file("caf\xE9.txt", "Disk \xFF", "not \xC3 UTF-8", "/media/\xFE\xFF", 9, 2000000000),
    file("shown as caf\\xE9.txt", "\\x5C", "\\u{FEFF}", "/media/\\xFF"),
    file("empty comment.txt", "Disk 1", "", "/media/usb", 3),
    file("unknown facts", "Disk 1", "none known", "/"),
    file("", "", "", ""),
    file(" spaces around ", " Disk ", " c ", " /p "),
    file("{\"name\":\"json\"}", "[1,2]", "null", "true", std::nullopt, 99),
    file("\xEF\xBB\xBF"
         "bom and \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\x89",
         "\x01\x1F\x7F", "\\", "/media/\xC3\xA9", 9223372036854775807LL, -62135596800LL),
    file("far future", "Disk 1", "year 10000 and beyond", "/x", 1, 253402300800LL),
    file("plain.txt", "Disk 2", "the same name again", "/media/usb", 1234, 1767225600),
};

// Settings and disk facts are stored beside the records, so a copy of the records alone would pass
// the first comparison and fail the later two.
TEST(CliCopy, CopiesEveryRecordInStoreOrderWithFactsSettingsAndDiskFacts)
{
    CliTestEnv env;
    const std::string from = env.path("from.mdb");
    fill(from, AwkwardFiles);
    CatalogueSettings settings;
    settings.everyFile = true;
    settings.hiddenFiles = true;
    DiskFacts disk;
    // The same disk name as in AwkwardFiles[5]. Its last byte is not UTF-8, so the name has to
    // survive in the disk facts as well as in the records.
    disk.disk = "Disk \xFF";
    disk.firstRecorded = 1000;
    disk.lastRecorded = 2000;
    disk.capacity = 1 << 30;
    disk.freeBytes = 12345;
    disk.label = "LABEL";
    disk.fileSystem = "vfat";
    disk.uuid = "1234-ABCD";
    {
        // The inner block releases this store before the deletion and the copy open the same file.
        const auto store = openCatalogue(from);
        store->setSettings(settings);
        store->noteDiskRecorded(disk);
    }
    // A record deleted before the copy: store order, not identities, is what the copy keeps.
    CliTestEnv::execute(from, "DELETE FROM Archive WHERE rowid = 2");
    // Read after the deletion, so the expected list is what the source really holds at the time of
    // the copy.
    const std::vector<File> expected = filesOf(from);
    // Shows that the deletion took out exactly one record: 15 become 14, the number the message
    // below must give. Without it, a deletion that matched nothing would leave no gap in the
    // identities to test.
    ASSERT_EQ(expected.size(), AwkwardFiles.size() - 1);

    // The directory "sub" does not exist yet, so this run must fail. The same command is repeated
    // once the directory is there, which shows that the directory alone made the difference.
    const CliTestEnv::Output r = env.run({"copy", "from.mdb", "sub/to.mdb"});
    EXPECT_EQ(r.status, 2) << "a missing directory is not made";
    std::filesystem::create_directory(env.path("sub"));
    const CliTestEnv::Output copied = env.run({"copy", "from.mdb", "sub/to.mdb"});

    ASSERT_EQ(copied.status, 0) << copied.err;
    EXPECT_EQ(copied.out, "Copied 14 records from from.mdb to sub/to.mdb.\n");
    EXPECT_EQ(copied.err, "");
    const std::string to = env.path("sub/to.mdb");
    EXPECT_EQ(filesOf(to), expected);
    // Opened read-only, after filesOf() has released its own store on the same file.
    const auto target = openCatalogue(to, CatalogueStore::Access::ReadOnly);
    EXPECT_EQ(target->settings(), settings);
    // Exactly one entry, although the records name several disks: only the disk passed to
    // noteDiskRecorded has facts to carry over.
    EXPECT_EQ(target->diskFacts(), std::vector<DiskFacts>{disk});
    // The source is read only.
    EXPECT_EQ(filesOf(from), expected);
}

// What decides is whether the target holds records, not whether the file exists.
TEST(CliCopy, CopiesIntoAnEmptyCatalogueThatExistsAlready)
{
    CliTestEnv env;
    fill(env.path("from.mdb"), {AwkwardFiles[0], AwkwardFiles[5]});
    {
        const auto empty = openCatalogue(env.path("to.mdb"));
        // Adding a record and deleting it again leaves a target that has been used but is empty.
        // The record "gone" must not turn up in the result.
        empty->AddRecord("gone", "D", "c", "/");
        empty->DeleteAll();
    }
    const CliTestEnv::Output r = env.run({"copy", "from.mdb", "to.mdb"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(filesOf(env.path("to.mdb")), filesOf(env.path("from.mdb")));
}

// The copy is all or nothing: one record in the target is enough to refuse it, and the refusal
// must come before anything is written.
TEST(CliCopy, RefusesATargetThatHoldsRecordsAndLeavesItAsItWas)
{
    CliTestEnv env;
    fill(env.path("from.mdb"), AwkwardFiles);
    fill(env.path("to.mdb"), {file("mine.txt", "Mine", "keep me", "/home", 1, 2)});
    // Taken after fill() has released its store, so the bytes are those the command will find.
    const std::string before = CliTestEnv::bytes(env.path("to.mdb"));

    const CliTestEnv::Output r = env.run({"copy", "from.mdb", "to.mdb"});

    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("velmora-cli: the catalogue to.mdb holds records already"),
              std::string::npos)
        << r.err;
    // Compared as bytes before filesOf() opens the file again, so a difference here can only come
    // from the command. Equal bytes also rule out a change that leaves the records alone, such as
    // one to the settings.
    EXPECT_EQ(CliTestEnv::bytes(env.path("to.mdb")), before);
    EXPECT_EQ(filesOf(env.path("to.mdb")),
              std::vector<File>{file("mine.txt", "Mine", "keep me", "/home", 1, 2)});
}

// A mistyped TO may name some other file of the user's, so its contents must outlast the refusal.
// The message has to name the file; its wording is left open here.
TEST(CliCopy, RefusesATargetThatIsNoCatalogueAndLeavesItAsItWas)
{
    CliTestEnv env;
    fill(env.path("from.mdb"), {AwkwardFiles[0]});
    writeFile(env.path("notes.txt"), "my notes, not a catalogue\n");
    const CliTestEnv::Output r = env.run({"copy", "from.mdb", "notes.txt"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("notes.txt"), std::string::npos) << r.err;
    EXPECT_EQ(CliTestEnv::bytes(env.path("notes.txt")), "my notes, not a catalogue\n");
}

// The second spelling, with "./", differs as text but leads to the same file, so comparing the two
// arguments as strings would not be enough.
TEST(CliCopy, RefusesToCopyACatalogueOntoItself)
{
    CliTestEnv env;
    fill(env.catalogue(), {AwkwardFiles[0]});
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"copy", "VelmoraData.mdb", "VelmoraData.mdb"},
          std::vector<std::string>{"copy", "VelmoraData.mdb", "./VelmoraData.mdb"}}) {
        const CliTestEnv::Output r = env.run(args);
        EXPECT_EQ(r.status, 2) << args[2];
        EXPECT_NE(r.err.find("FROM and TO are the same catalogue"), std::string::npos) << r.err;
    }
    // Still one record: the source was neither emptied nor doubled.
    EXPECT_EQ(filesOf(env.catalogue()).size(), 1u);
}

// The source has to be found before the target is made. In the other order, a mistyped FROM would
// leave an empty catalogue behind.
TEST(CliCopy, RefusesAMissingSourceAndMakesNoTarget)
{
    CliTestEnv env;
    const CliTestEnv::Output r = env.run({"copy", "missing.mdb", "to.mdb"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("missing.mdb"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(env.path("to.mdb")));
}

// Pairs a --format value with an output name bearing the matching extension, so that import can
// tell the format from the name when no --format is given.
struct ExchangeCase
{
    const char* format;
    const char* file;
};

// Names the parameter by its format in test listings and failures, where GoogleTest would
// otherwise print the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const ExchangeCase& c)
{
    return out << c.format;
}

class CliExchange : public ::testing::TestWithParam<ExchangeCase>
{
};

// Importing into a new catalogue gives the records, and exporting that one again gives the bytes.
// The second half also catches a value that is written in two different ways yet reads back alike.
TEST_P(CliExchange, ExportThenImportGivesTheSameCatalogue)
{
    const ExchangeCase& c = GetParam();
    CliTestEnv env;
    fill(env.catalogue(), AwkwardFiles);
    // Read back through the store instead of using AwkwardFiles directly, so both sides of the
    // comparison have gone through the same storage.
    const std::vector<File> expected = filesOf(env.catalogue());

    const CliTestEnv::Output exported = env.run({"export", "--format", c.format, c.file});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.out, "Wrote 15 records to " + std::string(c.file) + ".\n");
    // new.mdb does not exist yet: import makes it. No --format is given, so the extension of the
    // file has to be enough.
    const CliTestEnv::Output imported = env.run({"--catalogue", "new.mdb", "import", c.file});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out,
              "Added 15 records from " + std::string(c.file) + " to the catalogue new.mdb.\n");
    EXPECT_EQ(filesOf(env.path("new.mdb")), expected);

    // The same catalogue exports to the same bytes, on standard output as in a file.
    const CliTestEnv::Output again =
        env.run({"--catalogue", "new.mdb", "export", "--format", c.format, "-"});
    ASSERT_EQ(again.status, 0) << again.err;
    // With "-" the export itself goes to standard output. The "Wrote 15 records" line must not
    // appear there, or the bytes would differ from those of the file.
    EXPECT_EQ(again.out, CliTestEnv::bytes(env.path(c.file)));
}

// Unlike copy, import accepts a catalogue that holds records. AwkwardFiles[1] is both in the
// catalogue and in the file, so merging duplicates would show as a shorter list.
TEST_P(CliExchange, ImportAppendsAfterTheRecordsTheCatalogueHolds)
{
    const ExchangeCase& c = GetParam();
    CliTestEnv env;
    fill(env.path("other.mdb"), {AwkwardFiles[1], AwkwardFiles[5]});
    ASSERT_EQ(env.run({"--catalogue", "other.mdb", "export", "--format", c.format, c.file}).status,
              0);
    // Filled only after the export, which read other.mdb, so the file holds entries 1 and 5 and
    // nothing of this catalogue.
    fill(env.catalogue(), {AwkwardFiles[1], AwkwardFiles[0]});

    // Twice: every record is added, whatever the catalogue holds already.
    for (int i = 0; i < 2; ++i) {
        const CliTestEnv::Output r = env.run({"import", "--format", c.format, c.file});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // The two records held before come first, then entries 1 and 5 once for each of the two
    // imports: six in all, in file order within each import.
    EXPECT_EQ(filesOf(env.catalogue()),
              (std::vector<File>{AwkwardFiles[1], AwkwardFiles[0], AwkwardFiles[1], AwkwardFiles[5],
                                 AwkwardFiles[1], AwkwardFiles[5]}));
}

// The name "exported" says nothing of the format, so import must look into the file. The record
// used has line breaks in its name and disk and a lone CR in its comment.
TEST_P(CliExchange, TellsTheFormatByTheContentWithoutAnExtension)
{
    const ExchangeCase& c = GetParam();
    CliTestEnv env;
    fill(env.catalogue(), {AwkwardFiles[3]});
    ASSERT_EQ(env.run({"export", "--format", c.format, "exported"}).status, 0);
    const CliTestEnv::Output r = env.run({"--catalogue", "new.mdb", "import", "exported"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(filesOf(env.path("new.mdb")), filesOf(env.catalogue()));
}

// The format serves as the test's name suffix, which must be made of letters, digits and
// underscores and be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Formats, CliExchange,
                         ::testing::Values(ExchangeCase{"csv", "out.csv"},
                                           ExchangeCase{"json", "out.json"}),
                         [](const auto& info) { return std::string(info.param.format); });

// The round trip above would also pass if writer and reader shared the same mistake. Here the
// exact bytes are fixed, as other programs will read them.
TEST(CliExchangeFormats, WritesCsvByRfc4180AndJsonLinesWithTheBytesOfTextThatIsNotUtf8)
{
    CliTestEnv env;
    fill(env.catalogue(), {AwkwardFiles[2], AwkwardFiles[5], AwkwardFiles[8]});
    const CliTestEnv::Output csv = env.run({"export", "--format", "csv", "-"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    // Fields with quotes are enclosed and their inner quotes doubled: say "hi" becomes "say
    // ""hi""". The other fields stay bare, bytes that are not UTF-8 are written raw, and facts
    // that are not known are empty fields, so the last row ends in two commas. Rows end in CRLF.
    EXPECT_EQ(csv.out, "name,disk,comment,path,size,modified\r\n"
                       "\"quote\"\"d \"\"\"\".txt\",\"\"\"Disk\"\"\",\"say \"\"hi\"\"\","
                       "\"/media/\"\"q\"\"\",5,1969-12-31T00:00:00Z\r\n"
                       "caf\xE9.txt,Disk \xFF,not \xC3 UTF-8,/media/\xFE\xFF,9,"
                       "2033-05-18T03:33:20Z\r\n"
                       "unknown facts,Disk 1,none known,/,,\r\n");
    const CliTestEnv::Output json = env.run({"export", "--format", "json", "-"});
    ASSERT_EQ(json.status, 0) << json.err;
    // JSON text must be valid Unicode, so a value that is not UTF-8 is written twice: readable,
    // with \xE9 for the byte, and as hexadecimal of the true bytes, where caf and the byte E9
    // begin 636166e9. The _hex key appears only beside such values, and facts that are not known
    // are null.
    EXPECT_EQ(json.out,
              "{\"name\":\"quote\\\"d \\\"\\\".txt\",\"disk\":\"\\\"Disk\\\"\",\"comment\":"
              "\"say \\\"hi\\\"\",\"path\":\"/media/\\\"q\\\"\",\"size\":5,\"modified\":"
              "\"1969-12-31T00:00:00Z\"}\n"
              "{\"name\":\"caf\\\\xE9.txt\",\"name_hex\":\"636166e92e747874\",\"disk\":"
              "\"Disk \\\\xFF\",\"disk_hex\":\"4469736b20ff\",\"comment\":\"not \\\\xC3 UTF-8\","
              "\"comment_hex\":\"6e6f7420c3205554462d38\",\"path\":\"/media/\\\\xFE\\\\xFF\","
              "\"path_hex\":\"2f6d656469612ffeff\",\"size\":9,\"modified\":"
              "\"2033-05-18T03:33:20Z\"}\n"
              "{\"name\":\"unknown facts\",\"disk\":\"Disk 1\",\"comment\":\"none known\","
              "\"path\":\"/\",\"size\":null,\"modified\":null}\n");
}

// One file to be refused. Its name matters as well as its content, since the import is run without
// --format.
struct MalformedCase
{
    const char* what;
    const char* file;
    std::string content;
    std::string error; // after "velmora-cli: FILE: "
};

// Prints only the label, which keeps the malformed content out of test listings.
std::ostream& operator<<(std::ostream& out, const MalformedCase& c)
{
    return out << c.what;
}

// The cases share one test body, so a new kind of malformed file needs only an entry in the list
// below.
class CliMalformedImport : public ::testing::TestWithParam<MalformedCase>
{
};

// Good rows may stand before the bad one, as in CsvBadSize with two of them. They must not be
// added either, so the user can mend the file and import it again without making duplicates.
TEST_P(CliMalformedImport, IsRefusedNamingTheLineAndAddsNothing)
{
    const MalformedCase& c = GetParam();
    CliTestEnv env;
    fill(env.catalogue(), {AwkwardFiles[0]});
    const std::string before = CliTestEnv::bytes(env.catalogue());
    writeFile(env.path(c.file), c.content);

    const CliTestEnv::Output r = env.run({"import", c.file});

    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // The whole of stderr is compared, so the refusal is a single line with nothing before or
    // after it.
    EXPECT_EQ(r.err, "velmora-cli: " + std::string(c.file) + ": " + c.error + "\n");
    // Checked before the store opens the file again below, so that only the command can have
    // changed it.
    EXPECT_EQ(CliTestEnv::bytes(env.catalogue()), before);
    EXPECT_EQ(filesOf(env.catalogue()), std::vector<File>{AwkwardFiles[0]});
    // Nor is a catalogue made for a file that is refused.
    const CliTestEnv::Output elsewhere = env.run({"--catalogue", "new.mdb", "import", c.file});
    EXPECT_EQ(elsewhere.status, 2);
    EXPECT_FALSE(std::filesystem::exists(env.path("new.mdb")));
}

const std::string Header = "name,disk,comment,path,size,modified\r\n";
const std::string Good = "a.txt,D,c,/p,1,2026-05-01T12:00:00Z\r\n";
const std::string GoodJson =
    "{\"name\":\"a.txt\",\"disk\":\"D\",\"comment\":\"c\",\"path\":\"/p\",\"size\":1,"
    "\"modified\":\"2026-05-01T12:00:00Z\"}\n";

INSTANTIATE_TEST_SUITE_P(
    Files, CliMalformedImport,
    ::testing::Values(
        MalformedCase{"CsvTooFewFields", "in.csv", Header + Good + "b.txt,D,c\r\n",
                      "line 3: the row has 3 fields where the header row has 6; nothing was "
                      "added"},
        MalformedCase{"CsvBadSize", "in.csv", Header + Good + Good + "b,D,c,/p,12x,\r\n",
                      "line 4: the size '12x' is not a number of bytes (empty where not "
                      "known); nothing was added"},
        MalformedCase{"CsvBadTime", "in.csv", Header + "b,D,c,/p,,2026-13-01\r\n",
                      "line 2: the time '2026-13-01' is not an ISO 8601 time such as "
                      "2026-05-01T12:00:00Z (empty where not known); nothing was added"},
        MalformedCase{"CsvQuoteNotClosed", "in.csv", Header + Good + "\"b,D,c,/p,,\r\n",
                      "line 3: a quoted field is not closed; nothing was added"},
        MalformedCase{"CsvTextAfterQuote", "in.csv", Header + "\"b\"x,D,c,/p,,\r\n",
                      "line 2: text follows a quoted field's closing quote; nothing was added"},
        MalformedCase{"CsvLineCountedAcrossQuotedBreaks", "in.csv",
                      Header + "\"two\nlines\",D,c,/p,,\r\n" + "b,D,c,/p,-1,\r\n",
                      "line 4: the size '-1' is not a number of bytes (empty where not known); "
                      "nothing was added"},
        MalformedCase{"CsvUnknownColumn", "in.csv", "name,disk,comment,path,colour\r\n",
                      "line 1: the header row names an unknown column 'colour' (the columns are "
                      "name, disk, comment, path, size, modified); nothing was added"},
        MalformedCase{"CsvNoPath", "in.csv", "name,disk,comment\r\n",
                      "line 1: the header row has no column path (a CSV export begins with "
                      "name,disk,comment,path,size,modified); nothing was added"},
        MalformedCase{"CsvEmpty", "in.csv", "",
                      "line 1: the file is empty: a CSV export begins with its header row; "
                      "nothing was added"},
        MalformedCase{"JsonNotAnObject", "in.json", GoodJson + "[1]\n",
                      "line 2: a line holds one JSON object, beginning with '{'; nothing was "
                      "added"},
        MalformedCase{"JsonCut", "in.json", GoodJson + GoodJson + "{\"name\":\"a\n",
                      "line 3: a string is not closed; nothing was added"},
        MalformedCase{"JsonNoPath", "in.json",
                      "\n{\"name\":\"a\",\"disk\":\"D\",\"comment\":\"c\"}\n",
                      "line 2: the key \"path\" must be given, as a string; nothing was added"},
        MalformedCase{"JsonBadHex", "in.json",
                      "{\"name\":\"a\",\"name_hex\":\"6g\",\"disk\":\"D\",\"comment\":\"c\","
                      "\"path\":\"/\"}\n",
                      "line 1: \"name_hex\" must be a string of hexadecimal digits, two a byte; "
                      "nothing was added"},
        MalformedCase{"JsonLoneSurrogate", "in.json",
                      "{\"name\":\"\\ud800\",\"disk\":\"D\",\"comment\":\"c\",\"path\":\"/\"}\n",
                      "line 1: a \\u surrogate is not followed by its pair; nothing was added"},
        MalformedCase{"JsonUnknownKey", "in.json",
                      GoodJson + "{\"name\":\"a\",\"colour\":\"red\"}\n",
                      "line 2: unknown key \"colour\" (the keys are name, disk, comment, path, "
                      "size, modified, and name_hex, disk_hex, comment_hex, path_hex); nothing "
                      "was added"},
        MalformedCase{"JsonSizeAsText", "in.json",
                      "{\"name\":\"a\",\"disk\":\"D\",\"comment\":\"c\",\"path\":\"/\","
                      "\"size\":\"1\"}\n",
                      "line 1: \"size\" must be a number or null; nothing was added"},
        MalformedCase{"JsonTrailingText", "in.json", GoodJson + "{} x\n",
                      "line 2: text follows the object's closing '}'; nothing was added"},
        MalformedCase{"TextExport", "database.txt", "Filename      Disk          Comments\r\n",
                      "a text export, which cannot be read back: export the catalogue with "
                      "velmora-cli export --format csv or --format json"},
        MalformedCase{"NeitherFormat", "notes", "hello\n",
                      "neither CSV nor JSON by its name or its first line: give --format csv or "
                      "--format json"}),
    [](const auto& info) { return std::string(info.param.what); });

// Three targets for an export: the catalogue being read, a path that cannot be written, and an
// existing file.
TEST(CliExchangeFormats, RefusesToWriteOverTheCatalogueItselfAndLeavesAFileWholeOnFailure)
{
    CliTestEnv env;
    fill(env.catalogue(), {AwkwardFiles[0]});
    const std::string before = CliTestEnv::bytes(env.catalogue());
    const CliTestEnv::Output r = env.run({"export", "--format", "csv", "VelmoraData.mdb"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("is the catalogue itself"), std::string::npos) << r.err;
    EXPECT_EQ(CliTestEnv::bytes(env.catalogue()), before);

    // An export into a directory that does not exist writes nothing anywhere.
    const CliTestEnv::Output missing = env.run({"export", "--format", "json", "no/such.json"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("cannot write no/such.json"), std::string::npos) << missing.err;
    // The catalogue is the only entry, so neither a partly written export nor a temporary file
    // stays behind after the failure.
    EXPECT_EQ(CliTestEnv::entries(env.dir()), std::vector<std::string>{"VelmoraData.mdb"});

    // An existing file is replaced whole, not appended to.
    writeFile(env.path("out.csv"), "old contents\n");
    ASSERT_EQ(env.run({"export", "--format", "csv", "out.csv"}).status, 0);
    // rfind with position 0 matches only at the start, so the header row must be the first thing
    // in the file; "old contents" in front of it would fail.
    EXPECT_EQ(CliTestEnv::bytes(env.path("out.csv")).rfind("name,disk,", 0), 0u);
    EXPECT_EQ(CliTestEnv::entries(env.dir()),
              (std::vector<std::string>{"VelmoraData.mdb", "out.csv"}));
}

// Errors about a location tend to repeat it, and here it carries a password. Both ways of writing
// a PostgreSQL location are tried, the URI and the key=value form, and the URI also as FROM and as
// TO of copy.
TEST(CliLocation, NeverShowsAPasswordWrittenIntoTheLocation)
{
    CliTestEnv env;
    fill(env.catalogue(), {AwkwardFiles[0]});
    // The host is a directory that does not exist, where libpq would look for a local socket, so
    // the connection fails without a server and the error path is the one tested.
    const std::string uri = "postgresql://ann:secret@/velmora-nowhere?host=" + env.path("none");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--catalogue", uri, "search", "x"},
          std::vector<std::string>{"--catalogue", uri, "disks"},
          std::vector<std::string>{"--catalogue", "host=nowhere password=secret", "check"},
          std::vector<std::string>{"copy", uri, "to.mdb"},
          std::vector<std::string>{"copy", env.catalogue(), uri}}) {
        const CliTestEnv::Output r = env.run(args);
        EXPECT_EQ(r.status, 2) << args[1];
        // Both streams are searched, since a location could be repeated in a result as well as in
        // an error.
        EXPECT_EQ(r.err.find("secret"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("secret"), std::string::npos) << r.out;
    }
}

} // namespace
