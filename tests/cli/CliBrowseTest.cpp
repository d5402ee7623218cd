// velmora-cli ls, du, copies and missing: what a disk holds folder by folder, with du's
// totals, the files that several disks hold and what a backup lacks, in each format, on disks
// named in another letter case, at a root "/", in folders that hold nothing but folders, with
// sizes and times not known, with names that are not UTF-8 or hold control characters; their
// refusals of a disk or folder the catalogue does not hold; and a catalogue of another program's,
// four fields and nothing else. Each leaves the catalogue byte for byte as it was.
#include "CatalogueStore.h"
#include "CliTestEnv.h"
#include "OpenCatalogue.h"
#include "OtherWriter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Noon is half a day past midnight: 1777636800 / 86400 is 20574.5 days. The expected texts spell
// this time out as 2026-05-01T12:00:00Z, so changing the number means changing them in the
// listings too.
constexpr std::int64_t May1Noon = 1777636800; // 2026-05-01 12:00:00 UTC
constexpr std::int64_t Day = 86400;
// 5,368,709,120, more than 32 bits hold, so the shift has to start from a 64-bit 5. With its
// commas the number is 13 characters, which just fills the size column of the text listings.
constexpr std::int64_t FiveGiB = std::int64_t(5) << 30;

// Five disks:
//   Photos 3   recorded from /media/usb, one record spelt "photos 3"; /media/usb/2024 holds
//              folders alone; sizes and times partly unknown; in /media/usb/odd names that are
//              not UTF-8 (recorded as \xNN, and raw bytes another program wrote) or hold a tab
//   Backup     recorded from "/": copies of two of Photos 3's files, one of another size, and
//              notes.txt, whose size Photos 3 does not know
//   Card       recorded from /media/card, which holds nothing but DCIM/100CANON
//   Disk 1: films, odd:/name   disk names with a colon, and with ":/"
void makeDisks(const CliTestEnv& env)
{
    {
        // The block ends the life of this handle before insertWithoutKeys writes to the same file,
        // and before a test reads the file's bytes to compare them later.
        const auto store = openCatalogue(env.catalogue());
        // Takes its arguments in the order name, disk, comment, folder, then size and time. Empty
        // facts, as for notes.txt, leave both unknown, and a std::nullopt leaves only the size
        // unknown.
        const auto add = [&](const char* name, const char* disk, const char* comment,
                             const char* path, FileFacts facts) {
            store->AddRecord(name, disk, comment, path, CatalogueStore::Commit::Now, facts);
        };
        // The same name and size as Backup's index.html, which makes the two a pair for copies. It
        // also puts 1,024 bytes straight into /media/usb, beside the sums of its subfolders.
        add("index.html", "Photos 3", "summer", "/media/usb", {1024, May1Noon});
        // Neither size nor time is known, so text shows two dashes, tsv two empty fields and json
        // two nulls. Backup's notes.txt has 77 bytes: copies leaves the pair out, while missing
        // takes the name as enough.
        add("notes.txt", "Photos 3", "summer", "/media/usb", {});
        // The one record of the disk spelt with a small p. Folder listings and totals count it
        // with the others, but copies prints the spelling of the record itself, "photos 3".
        add("beach.jpg", "photos 3", "summer", "/media/usb/2024/summer", {3000, May1Noon - Day});
        // An empty comment, so the text listing ends at the name with no brackets after it. The
        // size is one byte below the 2001 of Backup's snow.jpg, which keeps the two from passing
        // for copies and makes each disk lack the other's file.
        add("snow.jpg", "Photos 3", "", "/media/usb/2024/winter", {2000, May1Noon});
        // Known time, unknown size. It counts as a file of winter and of the folders above, and
        // turns their sums into lower bounds: winter shows 2,000+ with 2 files.
        add("unsized.raw", "Photos 3", "summer", "/media/usb/2024/winter",
            {std::nullopt, May1Noon});
        // The doubled backslash puts the four characters \xE9 into the name, not one byte. The
        // time 0 is a known time and must print as 1970-01-01T00:00:00Z, unlike the dash of an
        // unknown one.
        add("caf\\xE9.txt", "Photos 3", "summer", "/media/usb/odd", {5, 0});
        // The name holds a real tab. Text and tsv print it as \x09, which keeps it from splitting
        // a tsv row into one field too many, and json uses its own \t.
        add("tab\there.txt", "Photos 3", "summer", "/media/usb/odd", {6, 0});
        // A file in the root itself. Joining folder and name must give /index.html with one slash,
        // as the copies cases expect.
        add("index.html", "Backup", "nightly", "/", {1024, May1Noon});
        add("beach.jpg", "Backup", "nightly", "/backup", {3000, May1Noon});
        add("snow.jpg", "Backup", "nightly", "/backup", {2001, May1Noon});
        add("notes.txt", "Backup", "nightly", "/", {77, May1Noon});
        // With the 4,002 bytes of the next file this makes the 8,003 of 100CANON. The sizes rise
        // with the names, so sorting by size has to turn the two rows round.
        add("IMG_0001.JPG", "Card", "camera", "/media/card/DCIM/100CANON", {4001, May1Noon});
        add("IMG_0002.JPG", "Card", "camera", "/media/card/DCIM/100CANON", {4002, May1Noon});
        add("a.mkv", "Disk 1: films", "", "/media/films", {FiveGiB, May1Noon});
        // The disk's name holds the very ":/" that parts a disk from a folder in one word. It can
        // be listed only when its folder is given as a word of its own.
        add("y.txt", "odd:/name", "", "/x", {1, May1Noon});
    }
    // Unlike caf\xE9.txt this name carries the single byte FE, and only the four text fields are
    // given, so its size and time are unknown. It is the third of odd's files and the reason for
    // the + in 11+. The escape ends at the dot; a hex digit straight after \xFE would be read as
    // part of it.
    CliTestEnv::insertWithoutKeys(env.catalogue(),
                                  {"raw\xFE.txt", "Photos 3", "summer", "/media/usb/odd"});
}

// One run of the program and what it must print. The args are separate words, with no shell
// quoting, so "Photos 3" is one of them; out is compared in full, down to the padding and the last
// newline.
struct BrowseCase
{
    // Describes the case and, through testName, becomes the end of the test's name, so within one
    // instantiation two texts must differ in more than punctuation.
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string out;
};

// googletest prints the parameter of a failed test with this operator; without it the struct would
// appear as a dump of its bytes.
std::ostream& operator<<(std::ostream& out, const BrowseCase& c)
{
    return out << c.what;
}

// googletest takes only letters, digits and underscores in a parameter's name, so every other
// character becomes an underscore: "a disk's top as /" gives "a_disk_s_top_as__". Two texts that
// come out alike within one instantiation are refused as duplicates.
std::string testName(std::string name)
{
    // The loop changes the by-value copy in place. The cast matters because isalnum is undefined
    // for a negative char, which a byte above 127 can be.
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

// Holds no state: each test makes its own environment and disks. The class is there so that the
// Ls, Du, Copies and Missing cases can share one test body.
class CliBrowse : public ::testing::TestWithParam<BrowseCase>
{
};

// Fills a fresh catalogue, takes its bytes, runs the command and compares output and file. The
// order matters: bytes taken before makeDisks was done would differ whatever the command did.
TEST_P(CliBrowse, ListsWhatTheDisksHoldAndLeavesTheCatalogueAsItWas)
{
    CliTestEnv env;
    makeDisks(env);
    const std::string before = CliTestEnv::bytes(env.catalogue());

    const CliTestEnv::Output r = env.run(GetParam().args);

    // The message on stderr is added to a failure here, since a wrong status alone would not tell
    // why the program refused.
    EXPECT_EQ(r.status, GetParam().status) << r.err;
    EXPECT_EQ(r.out, GetParam().out);
    // Unknown sizes and names that are not UTF-8 are ordinary content: they show in the rows
    // themselves and cause no warning.
    EXPECT_EQ(r.err, "");
    // Comparing the whole file catches more than changed rows: an index or a column added while
    // reading would also show up here.
    EXPECT_EQ(CliTestEnv::bytes(env.catalogue()), before);
}

// Shared by the instantiations whose parameter is a BrowseCase. The refusals and the empty results
// have parameter types of their own and so bring their own naming functions.
const auto caseName = [](const ::testing::TestParamInfo<BrowseCase>& info) {
    return testName(info.param.what);
};

// The top of Photos 3, named in another letter case than either of its spellings.
const std::string PhotosTop = "       5,000+  3 files               2024/\n"
                              "          11+  3 files               odd/\n"
                              "        1,024  2026-05-01T12:00:00Z  index.html  (summer)\n"
                              "            -  -                     notes.txt  (summer)\n";
// The files stand in the same order by name and by size, as an unknown size comes after the known
// 2,000, so cases of both sorts can expect this text.
const std::string WinterFiles = "        2,000  2026-05-01T12:00:00Z  snow.jpg\n"
                                "            -  2026-05-01T12:00:00Z  unsized.raw  (summer)\n";

// In these listings folders come before files. A folder's size sums what lies below it, with a +
// when part of it is unknown: 2024 has 3000 + 2000 and unsized.raw, so 5,000+. A tsv row has nine
// fields: type, name, disk, comment, path, size, time, files, unknown sizes. A folder leaves
// comment and time empty, a file the last two. The path is the folder's own for a folder, but the
// containing folder for a file. Where --sort is given twice, the last one counts.
INSTANTIATE_TEST_SUITE_P(
    Ls, CliBrowse,
    ::testing::Values(
        BrowseCase{"a disk's top, letter case aside", {"ls", "PHOTOS 3"}, 0, PhotosTop},
        BrowseCase{"a disk's top as /", {"ls", "Photos 3:/"}, 0, PhotosTop},
        BrowseCase{"a disk's top as / apart", {"ls", "photos 3", "/"}, 0, PhotosTop},
        BrowseCase{
            "tsv",
            {"ls", "--format", "tsv", "Photos 3"},
            0,
            "folder\t2024\tPhotos 3\t\t/media/usb/2024\t5000\t\t3\t1\n"
            "folder\todd\tPhotos 3\t\t/media/usb/odd\t11\t\t3\t1\n"
            "file\tindex.html\tPhotos 3\tsummer\t/media/usb\t1024\t2026-05-01T12:00:00Z\t\t\n"
            "file\tnotes.txt\tPhotos 3\tsummer\t/media/usb\t\t\t\t\n"},
        BrowseCase{"json",
                   {"ls", "--format=json", "photos 3"},
                   0,
                   "{\"type\":\"folder\",\"name\":\"2024\",\"disk\":\"Photos 3\",\"path\":\"/media/"
                   "usb/2024\",\"size\":5000,\"files\":3,\"unknownSizes\":1}\n"
                   "{\"type\":\"folder\",\"name\":\"odd\",\"disk\":\"Photos 3\",\"path\":\"/media/"
                   "usb/odd\",\"size\":11,\"files\":3,\"unknownSizes\":1}\n"
                   "{\"type\":\"file\",\"name\":\"index.html\",\"disk\":\"Photos 3\",\"comment\":"
                   "\"summer\",\"path\":\"/media/usb\",\"size\":1024,\"modified\":\"2026-05-01T12:"
                   "00:00Z\"}\n"
                   "{\"type\":\"file\",\"name\":\"notes.txt\",\"disk\":\"Photos 3\",\"comment\":"
                   "\"summer\",\"path\":\"/media/usb\",\"size\":null,\"modified\":null}\n"},
        // 2024 holds no file of its own: its subfolders, one of them of the other spelling.
        BrowseCase{"a folder of folders alone, by its recorded path",
                   {"ls", "Photos 3:/media/usb/2024"},
                   0,
                   "        3,000  1 file                summer/\n"
                   "       2,000+  2 files               winter/\n"},
        BrowseCase{
            "a folder by its path on the disk", {"ls", "Photos 3:/2024/winter"}, 0, WinterFiles},
        BrowseCase{"a path on the disk apart, without a / before it and with one after it",
                   {"ls", "Photos 3", "2024/winter/"},
                   0,
                   WinterFiles},
        BrowseCase{"a recorded path with a / at its end",
                   {"ls", "Photos 3:/media/usb/2024/winter/"},
                   0,
                   WinterFiles},
        BrowseCase{"a folder above the disk's top",
                   {"ls", "Photos 3:/media"},
                   0,
                   "       6,035+  8 files               usb/\n"},
        BrowseCase{"the largest first, unknown sizes last",
                   {"ls", "--sort", "size", "Photos 3:/2024/winter"},
                   0,
                   WinterFiles},
        BrowseCase{"the largest folder first",
                   {"ls", "--sort=size", "Photos 3:/media/usb/2024"},
                   0,
                   "        3,000  1 file                summer/\n"
                   "       2,000+  2 files               winter/\n"},
        BrowseCase{"by name again",
                   {"ls", "--sort", "size", "--sort", "name", "Backup"},
                   0,
                   "        5,001  2 files               backup/\n"
                   "        1,024  2026-05-01T12:00:00Z  index.html  (nightly)\n"
                   "           77  2026-05-01T12:00:00Z  notes.txt  (nightly)\n"},
        BrowseCase{"a disk recorded from the root",
                   {"ls", "backup:/backup"},
                   0,
                   "        3,000  2026-05-01T12:00:00Z  beach.jpg  (nightly)\n"
                   "        2,001  2026-05-01T12:00:00Z  snow.jpg  (nightly)\n"},
        // Its names as the result list shows them; a name typed as shown finds its folder.
        BrowseCase{"names that are not UTF-8 or hold a tab",
                   {"ls", "Photos 3:/odd"},
                   0,
                   "            5  1970-01-01T00:00:00Z  caf\\xE9.txt  (summer)\n"
                   "            -  -                     raw\\xFE.txt  (summer)\n"
                   "            6  1970-01-01T00:00:00Z  tab\\x09here.txt  (summer)\n"},
        BrowseCase{"names that are not UTF-8, in json",
                   {"ls", "--format", "json", "Photos 3:/odd"},
                   0,
                   "{\"type\":\"file\",\"name\":\"caf\\\\xE9.txt\",\"disk\":\"Photos 3\","
                   "\"comment\":\"summer\",\"path\":\"/media/usb/odd\",\"size\":5,\"modified\":"
                   "\"1970-01-01T00:00:00Z\"}\n"
                   "{\"type\":\"file\",\"name\":\"raw\\\\xFE.txt\",\"disk\":\"Photos 3\","
                   "\"comment\":\"summer\",\"path\":\"/media/usb/odd\",\"size\":null,"
                   "\"modified\":null}\n"
                   "{\"type\":\"file\",\"name\":\"tab\\there.txt\",\"disk\":\"Photos 3\","
                   "\"comment\":\"summer\",\"path\":\"/media/usb/odd\",\"size\":6,\"modified\":"
                   "\"1970-01-01T00:00:00Z\"}\n"},
        // Card's top is 100CANON, the one folder that holds its files; its path on the card
        // begins above that.
        BrowseCase{"a card's top below folders that hold one folder each",
                   {"ls", "card"},
                   0,
                   "        4,001  2026-05-01T12:00:00Z  IMG_0001.JPG  (camera)\n"
                   "        4,002  2026-05-01T12:00:00Z  IMG_0002.JPG  (camera)\n"},
        BrowseCase{"the largest file first",
                   {"ls", "--sort", "size", "card"},
                   0,
                   "        4,002  2026-05-01T12:00:00Z  IMG_0002.JPG  (camera)\n"
                   "        4,001  2026-05-01T12:00:00Z  IMG_0001.JPG  (camera)\n"},
        BrowseCase{"a card's folder by its path on the card",
                   {"ls", "Card:/DCIM"},
                   0,
                   "        8,003  2 files               100CANON/\n"},
        BrowseCase{"a disk's name with a colon",
                   {"ls", "Disk 1: films"},
                   0,
                   "5,368,709,120  2026-05-01T12:00:00Z  a.mkv\n"},
        BrowseCase{"a disk's name with a colon, and a folder",
                   {"ls", "disk 1: films:/media/films"},
                   0,
                   "5,368,709,120  2026-05-01T12:00:00Z  a.mkv\n"},
        BrowseCase{"a disk's name with \":/\", its folder apart",
                   {"ls", "odd:/name", "/"},
                   0,
                   "            1  2026-05-01T12:00:00Z  y.txt\n"}),
    caseName);

// Sums are cumulative: /media/usb is 5000 + 11 + 1024 = 6,035, with a + for its three unknown
// sizes, and 3 + 3 + 2 = 8 files. Backup's 5001 + 1024 + 77 = 6,102 has no +, as each size is
// known. --max-depth only hides rows; what lies deeper still counts in those shown. A tsv row is
// size, files, unknown sizes and path, the size without a + because the third field tells it.
INSTANTIATE_TEST_SUITE_P(
    Du, CliBrowse,
    ::testing::Values(
        BrowseCase{"each folder after those below it, the total last",
                   {"du", "PHOTOS 3"},
                   0,
                   "        3,000  1 file           /media/usb/2024/summer\n"
                   "       2,000+  2 files          /media/usb/2024/winter\n"
                   "       5,000+  3 files          /media/usb/2024\n"
                   "          11+  3 files          /media/usb/odd\n"
                   "       6,035+  8 files          /media/usb\n"},
        BrowseCase{"the largest first, the total still last",
                   {"du", "--sort", "size", "Photos 3"},
                   0,
                   "       5,000+  3 files          /media/usb/2024\n"
                   "        3,000  1 file           /media/usb/2024/summer\n"
                   "       2,000+  2 files          /media/usb/2024/winter\n"
                   "          11+  3 files          /media/usb/odd\n"
                   "       6,035+  8 files          /media/usb\n"},
        BrowseCase{"one level down",
                   {"du", "--max-depth", "1", "Photos 3"},
                   0,
                   "       5,000+  3 files          /media/usb/2024\n"
                   "          11+  3 files          /media/usb/odd\n"
                   "       6,035+  8 files          /media/usb\n"},
        BrowseCase{"the total alone",
                   {"du", "--max-depth=0", "Photos 3:/2024"},
                   0,
                   "       5,000+  3 files          /media/usb/2024\n"},
        BrowseCase{"a disk recorded from the root",
                   {"du", "Backup"},
                   0,
                   "        5,001  2 files          /backup\n"
                   "        6,102  4 files          /\n"},
        BrowseCase{"a folder's, tsv",
                   {"du", "--format", "tsv", "Photos 3:/2024"},
                   0,
                   "3000\t1\t0\t/media/usb/2024/summer\n"
                   "2000\t2\t1\t/media/usb/2024/winter\n"
                   "5000\t3\t1\t/media/usb/2024\n"},
        BrowseCase{"a folder's, json",
                   {"du", "--format", "json", "Photos 3", "2024"},
                   0,
                   "{\"path\":\"/media/usb/2024/summer\",\"size\":3000,\"files\":1,"
                   "\"unknownSizes\":0}\n"
                   "{\"path\":\"/media/usb/2024/winter\",\"size\":2000,\"files\":2,"
                   "\"unknownSizes\":1}\n"
                   "{\"path\":\"/media/usb/2024\",\"size\":5000,\"files\":3,\"unknownSizes\":1}\n"},
        BrowseCase{"a card from the top of the folders above its files",
                   {"du", "Card:/"},
                   0,
                   "        8,003  2 files          /media/card/DCIM/100CANON\n"}),
    caseName);

// A file is listed when two disks hold its name at one known size; folder and time play no part,
// as the two beach.jpg lie in different folders and are a day apart. Text and json group the
// copies under their file, while tsv repeats the name on a row per copy, with folder and name in
// separate fields. Each copy keeps the disk spelling of its own record.
INSTANTIATE_TEST_SUITE_P(
    Copies, CliBrowse,
    ::testing::Values(
        // Two disks hold beach.jpg and index.html at one size; snow.jpg differs in size, and
        // notes.txt's size is not known on Photos 3.
        BrowseCase{"text",
                   {"copies"},
                   0,
                   "beach.jpg: 3,000 bytes (3 KB) on 2 disks\n"
                   "  Backup: /backup/beach.jpg\n"
                   "  photos 3: /media/usb/2024/summer/beach.jpg\n"
                   "index.html: 1,024 bytes (1 KB) on 2 disks\n"
                   "  Backup: /index.html\n"
                   "  Photos 3: /media/usb/index.html\n"},
        BrowseCase{"tsv",
                   {"copies", "--format", "tsv"},
                   0,
                   "beach.jpg\tBackup\t/backup\t3000\t2026-05-01T12:00:00Z\n"
                   "beach.jpg\tphotos 3\t/media/usb/2024/summer\t3000\t2026-04-30T12:00:00Z\n"
                   "index.html\tBackup\t/\t1024\t2026-05-01T12:00:00Z\n"
                   "index.html\tPhotos 3\t/media/usb\t1024\t2026-05-01T12:00:00Z\n"},
        BrowseCase{"json",
                   {"copies", "--format", "json"},
                   0,
                   "{\"name\":\"beach.jpg\",\"size\":3000,\"disks\":2,\"copies\":[{\"disk\":"
                   "\"Backup\",\"path\":\"/backup\",\"modified\":\"2026-05-01T12:00:00Z\"},{"
                   "\"disk\":\"photos 3\",\"path\":\"/media/usb/2024/summer\",\"modified\":"
                   "\"2026-04-30T12:00:00Z\"}]}\n"
                   "{\"name\":\"index.html\",\"size\":1024,\"disks\":2,\"copies\":[{\"disk\":"
                   "\"Backup\",\"path\":\"/\",\"modified\":\"2026-05-01T12:00:00Z\"},{\"disk\":"
                   "\"Photos 3\",\"path\":\"/media/usb\",\"modified\":\"2026-05-01T12:00:00Z\"}]}"
                   "\n"}),
    caseName);

// Lists the files of the first disk that the second lacks, in whatever folder they lie there. Of
// the eight on Photos 3, index.html and beach.jpg match by name and size and notes.txt by name,
// which leaves five. The other way round only snow.jpg is left of Backup's four, so the order of
// the two disks matters. Finding something lacking is status 0; the status 1 cases are further
// down.
INSTANTIATE_TEST_SUITE_P(
    Missing, CliBrowse,
    ::testing::Values(
        // notes.txt of unknown size is on Backup by its name; snow.jpg of another size is not.
        BrowseCase{"text, by folder then name",
                   {"missing", "Photos 3", "backup"},
                   0,
                   "Photos 3: /media/usb/2024/winter/snow.jpg\n"
                   "Photos 3: /media/usb/2024/winter/unsized.raw\n"
                   "Photos 3: /media/usb/odd/caf\\xE9.txt\n"
                   "Photos 3: /media/usb/odd/raw\\xFE.txt\n"
                   "Photos 3: /media/usb/odd/tab\\x09here.txt\n"},
        BrowseCase{
            "text, long",
            {"missing", "-l", "photos 3", "Backup"},
            0,
            "        2,000  2026-05-01T12:00:00Z  Photos 3: /media/usb/2024/winter/snow.jpg\n"
            "            -  2026-05-01T12:00:00Z  Photos 3: "
            "/media/usb/2024/winter/unsized.raw\n"
            "            5  1970-01-01T00:00:00Z  Photos 3: /media/usb/odd/caf\\xE9.txt\n"
            "            -  -                     Photos 3: /media/usb/odd/raw\\xFE.txt\n"
            "            6  1970-01-01T00:00:00Z  Photos 3: "
            "/media/usb/odd/tab\\x09here.txt\n"},
        BrowseCase{"tsv",
                   {"missing", "--format", "tsv", "Photos 3", "Backup"},
                   0,
                   "snow.jpg\tPhotos 3\t/media/usb/2024/winter\t2000\t2026-05-01T12:00:00Z\n"
                   "unsized.raw\tPhotos 3\t/media/usb/2024/winter\t\t2026-05-01T12:00:00Z\n"
                   "caf\\xE9.txt\tPhotos 3\t/media/usb/odd\t5\t1970-01-01T00:00:00Z\n"
                   "raw\\xFE.txt\tPhotos 3\t/media/usb/odd\t\t\n"
                   "tab\\x09here.txt\tPhotos 3\t/media/usb/odd\t6\t1970-01-01T00:00:00Z\n"},
        BrowseCase{"json, the other way",
                   {"missing", "--format", "json", "Backup", "PHOTOS 3"},
                   0,
                   "{\"name\":\"snow.jpg\",\"disk\":\"Backup\",\"path\":\"/backup\",\"size\":2001,"
                   "\"modified\":\"2026-05-01T12:00:00Z\"}\n"},
        BrowseCase{"disks named with a colon and with \":/\"",
                   {"missing", "odd:/name", "Disk 1: films"},
                   0,
                   "odd:/name: /x/y.txt\n"}),
    caseName);

// A disk or folder that the catalogue does not hold: status 2, a message that names it, and
// nothing on stdout.
struct RefusalCase
{
    // Becomes the test's name through testName, as in BrowseCase. There is no field for status or
    // stdout, because the refusals all share status 2 and an empty stdout.
    const char* what;
    std::vector<std::string> args;
    std::string err; // DIR for the test's directory
};

std::ostream& operator<<(std::ostream& out, const RefusalCase& c)
{
    return out << c.what;
}

// Kept apart from CliBrowse because the expectations are turned round: here stdout is empty and
// the whole text is on stderr.
class CliBrowseRefusals : public ::testing::TestWithParam<RefusalCase>
{
};

// Runs on the same disks as the listings, so a refusal such as the one for Backup:/media/usb is
// for a folder that does exist, only on another disk.
TEST_P(CliBrowseRefusals, NameWhatTheCatalogueDoesNotHold)
{
    CliTestEnv env;
    makeDisks(env);
    const std::string before = CliTestEnv::bytes(env.catalogue());
    // The test's directory is known only once env exists, long after the cases were written down,
    // so the expected message is finished here.
    std::string expected = GetParam().err;
    // Replaces the first DIR, three characters long. Messages about a folder name the disk and not
    // the catalogue's path, hold no DIR and stay as they are.
    if (const std::size_t at = expected.find("DIR"); at != std::string::npos)
        expected.replace(at, 3, env.dir());

    const CliTestEnv::Output r = env.run(GetParam().args);

    // 2 is a refusal, to be told apart from 1, which means that the command ran and had nothing to
    // list.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, expected);
    EXPECT_EQ(CliTestEnv::bytes(env.catalogue()), before);
}

// The start shared by the messages about an unknown disk. It ends in a space, so that a case goes
// on directly with the quoted name.
const std::string NoDisk = "velmora-cli: the catalogue DIR/VelmoraData.mdb holds no disk ";

INSTANTIATE_TEST_SUITE_P(
    Cases, CliBrowseRefusals,
    ::testing::Values(
        RefusalCase{"a disk that is not there",
                    {"ls", "Nowhere"},
                    NoDisk + "'Nowhere' (velmora-cli disks lists its disks)\n"},
        RefusalCase{"a disk named with a tab, shown as output shows it",
                    {"du", "No\twhere:/x"},
                    NoDisk + "'No\\x09where' (velmora-cli disks lists its disks)\n"},
        RefusalCase{"a disk named with a character that takes no room, shown once escaped",
                    {"ls", "\xEF\xBB\xBFNowhere", "/x"},
                    NoDisk + "'\\u{FEFF}Nowhere' (velmora-cli disks lists its disks)\n"},
        RefusalCase{"a folder named so",
                    {"ls", "Photos 3", "/\xEF\xBB\xBFx"},
                    "velmora-cli: the disk 'Photos 3' holds no folder '/\\u{FEFF}x' (velmora-cli "
                    "ls 'Photos 3' lists its top folders)\n"},
        RefusalCase{"a path without a / at the one word's colon is the disk's name",
                    {"ls", "Photos 3:2024"},
                    NoDisk + "'Photos 3:2024' (velmora-cli disks lists its disks)\n"},
        RefusalCase{"a folder that is not there",
                    {"ls", "photos 3:/nowhere"},
                    "velmora-cli: the disk 'Photos 3' holds no folder '/nowhere' (velmora-cli ls "
                    "'Photos 3' lists its top folders)\n"},
        RefusalCase{"a file is no folder",
                    {"du", "Photos 3", "/media/usb/index.html"},
                    "velmora-cli: the disk 'Photos 3' holds no folder '/media/usb/index.html' "
                    "(velmora-cli ls 'Photos 3' lists its top folders)\n"},
        RefusalCase{"a path of another disk",
                    {"ls", "Backup:/media/usb"},
                    "velmora-cli: the disk 'Backup' holds no folder '/media/usb' (velmora-cli ls "
                    "'Backup' lists its top folders)\n"},
        RefusalCase{"a disk whose name holds \":/\", in one word",
                    {"ls", "odd:/name"},
                    NoDisk + "'odd'; to name the disk 'odd:/name', give its folder as a word of "
                             "its own: velmora-cli ls 'odd:/name' /\n"},
        RefusalCase{"the same for du",
                    {"du", "odd:/name"},
                    NoDisk + "'odd'; to name the disk 'odd:/name', give its folder as a word of "
                             "its own: velmora-cli du 'odd:/name' /\n"},
        RefusalCase{"missing, the first disk not there",
                    {"missing", "Nowhere", "Backup"},
                    NoDisk + "'Nowhere' (velmora-cli disks lists its disks)\n"},
        RefusalCase{"missing, the second disk not there",
                    {"missing", "Backup", "Nowhere"},
                    NoDisk + "'Nowhere' (velmora-cli disks lists its disks)\n"},
        // Nothing lacks in a disk compared with itself, which would pass for a whole backup.
        RefusalCase{"missing, one disk twice",
                    {"missing", "Photos 3", "photos 3"},
                    "velmora-cli: 'Photos 3' and 'photos 3' name the same disk: give missing two "
                    "different disks to compare\n"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return testName(info.param.what); });

// Another program's catalogue: the four fields alone, with no facts, no keys and no index by
// place. Every size is unknown: folders have none, no file is a copy, and a backup is checked
// by names.
class CliBrowseAnotherProgram : public ::testing::TestWithParam<BrowseCase>
{
};

// Follows the same steps as the CliBrowse test, but on a table made by plain SQL, and looks at the
// directory as well as at the file.
TEST_P(CliBrowseAnotherProgram, ListsItWithEverySizeUnknown)
{
    CliTestEnv env;
    // Card and card differ in case alone and count as one disk, with its top at /m/card/DCIM. Of
    // its two files a.txt is also on Backup and b.txt is not, which is what the missing cases rest
    // on.
    runAsAnotherProgram(env.catalogue(),
                        "CREATE TABLE Archive (Name TEXT, Disk TEXT, Information TEXT, Path TEXT);"
                        "INSERT INTO Archive VALUES ('a.txt', 'Card', 'c', '/m/card/DCIM'),"
                        "('b.txt', 'card', 'c', '/m/card/DCIM/100'), ('a.txt', 'Backup', 'b', "
                        "'/b'), ('c.txt', 'Backup', 'b', '/b');");
    const std::string before = CliTestEnv::bytes(env.catalogue());

    const CliTestEnv::Output r = env.run(GetParam().args);

    EXPECT_EQ(r.status, GetParam().status) << r.err;
    EXPECT_EQ(r.out, GetParam().out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(CliTestEnv::bytes(env.catalogue()), before);
    // The catalogue must be the directory's one entry after the run: a listing may leave no
    // journal, copy or other file beside it.
    EXPECT_EQ(CliTestEnv::entries(env.dir()), std::vector<std::string>{"VelmoraData.mdb"});
}

// Where no size at all is known a folder shows a dash, not 0 or 0+, and json has null and tsv an
// empty field. The count of files still holds, so DCIM has 2 files of which 2 are unknown. copies
// finds nothing and ends with 1, although a.txt is on both disks, because without sizes a shared
// name does not make a copy. A file row keeps its record's spelling, card, while a folder row has
// Card.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliBrowseAnotherProgram,
    ::testing::Values(
        BrowseCase{"ls",
                   {"ls", "CARD"},
                   0,
                   "            -  1 file                100/\n"
                   "            -  -                     a.txt  (c)\n"},
        BrowseCase{"ls json",
                   {"ls", "--format", "json", "card"},
                   0,
                   "{\"type\":\"folder\",\"name\":\"100\",\"disk\":\"Card\",\"path\":\"/m/card/"
                   "DCIM/100\",\"size\":null,\"files\":1,\"unknownSizes\":1}\n"
                   "{\"type\":\"file\",\"name\":\"a.txt\",\"disk\":\"Card\",\"comment\":\"c\","
                   "\"path\":\"/m/card/DCIM\",\"size\":null,\"modified\":null}\n"},
        BrowseCase{"ls a folder of the other spelling, by its path on the disk",
                   {"ls", "--format", "tsv", "Card:/100"},
                   0,
                   "file\tb.txt\tcard\tc\t/m/card/DCIM/100\t\t\t\t\n"},
        BrowseCase{"du",
                   {"du", "Card"},
                   0,
                   "            -  1 file           /m/card/DCIM/100\n"
                   "            -  2 files          /m/card/DCIM\n"},
        BrowseCase{"du tsv",
                   {"du", "--format", "tsv", "Card"},
                   0,
                   "\t1\t1\t/m/card/DCIM/100\n"
                   "\t2\t2\t/m/card/DCIM\n"},
        BrowseCase{"copies", {"copies"}, 1, ""},
        BrowseCase{"missing", {"missing", "Card", "Backup"}, 0, "card: /m/card/DCIM/100/b.txt\n"},
        BrowseCase{"missing json",
                   {"missing", "--format", "json", "Backup", "Card"},
                   0,
                   "{\"name\":\"c.txt\",\"disk\":\"Backup\",\"path\":\"/b\",\"size\":null,"
                   "\"modified\":null}\n"}),
    caseName);

// Paths in the form of another platform ("C:\\photos"), which no "/" joins into one tree: each
// is a folder of the disk's top, named by its whole path, and the top itself, which no record
// names, has an empty path.
TEST(CliBrowseAnotherProgramsPaths, WithoutASlashAreFoldersOfTheDisksTop)
{
    // Unlike the parameterised tests this one runs several commands on one catalogue, which works
    // because they only read it.
    CliTestEnv env;
    runAsAnotherProgram(env.catalogue(),
                        "CREATE TABLE Archive (Name TEXT, Disk TEXT, Information TEXT, Path TEXT);"
                        "INSERT INTO Archive VALUES ('a.txt', 'Old', 'c', 'C:\\photos'), "
                        "('b.txt', 'Old', 'c', 'C:\\photos'), ('c.txt', 'Old', 'c', 'D:\\');");

    const CliTestEnv::Output ls = env.run({"ls", "old"});
    EXPECT_EQ(ls.status, 0) << ls.err;
    EXPECT_EQ(ls.out, "            -  2 files               C:\\photos/\n"
                      "            -  1 file                D:\\/\n");
    const CliTestEnv::Output du = env.run({"du", "Old"});
    EXPECT_EQ(du.status, 0) << du.err;
    // The total of 2 + 1 = 3 files belongs to the top, whose path is empty. Text shows it as a
    // pair of quotes, so that the row does not seem to have lost its path.
    EXPECT_EQ(du.out, "            -  2 files          C:\\photos\n"
                      "            -  1 file           D:\\\n"
                      "            -  3 files          \"\"\n");
    // With depth 0 just the total is left. json gives the empty path as an empty string, while the
    // unknown size is null.
    EXPECT_EQ(env.run({"du", "--format", "json", "--max-depth", "0", "Old"}).out,
              "{\"path\":\"\",\"size\":null,\"files\":3,\"unknownSizes\":3}\n");
    // Named as a word of its own: no ":/" splits it.
    const CliTestEnv::Output folder = env.run({"ls", "Old", "C:\\photos"});
    EXPECT_EQ(folder.status, 0) << folder.err;
    EXPECT_EQ(folder.out, "            -  -                     a.txt  (c)\n"
                          "            -  -                     b.txt  (c)\n");
}

// Nothing to list is told apart from a list, as search tells a search that matched nothing:
// status 1, and no output.
struct NothingCase
{
    // Handed to googletest unchanged, without testName, so it must be made of letters, digits and
    // underscores as it stands.
    const char* what;
    std::vector<std::string> args;
};

std::ostream& operator<<(std::ostream& out, const NothingCase& c)
{
    return out << c.what;
}

class CliBrowseNothing : public ::testing::TestWithParam<NothingCase>
{
};

// Builds its own small catalogue instead of makeDisks, whose disks do hold copies and lack files,
// and checks that both output streams stay empty.
TEST_P(CliBrowseNothing, EndsWithOneAndPrintsNothing)
{
    CliTestEnv env;
    {
        // Backup holds all of Photos, whose sizes are not known: by name, in any folder.
        // c.txt of one size in two folders of Backup alone is no copy, nor are the case twins
        // A.JPG and a.jpg, nor d.txt, whose sizes are not known.
        const auto store = openCatalogue(env.catalogue());
        // Photos has b.txt with no size, Backup has it with 99 bytes. One unknown side is enough
        // for missing to go by name, so the file counts as backed up.
        store->AddRecord("b.txt", "Photos", "p", "/p", CatalogueStore::Commit::Now, {});
        store->AddRecord("A.JPG", "Backup", "b", "/b", CatalogueStore::Commit::Now, {10, 1});
        // Same size as A.JPG but another time and folder. Both records are on Backup, so copies
        // would have no second disk to report even if it matched the names without regard to case.
        store->AddRecord("a.jpg", "Backup", "b", "/b/old", CatalogueStore::Commit::Now, {10, 9});
        store->AddRecord("b.txt", "Backup", "b", "/b", CatalogueStore::Commit::Now, {99, 1});
        // This record and the next agree in name, size and time and differ in folder. Copies are
        // counted by disks, not by records, so two on one disk are not enough.
        store->AddRecord("c.txt", "Backup", "b", "/b/1", CatalogueStore::Commit::Now, {5, 1});
        store->AddRecord("c.txt", "Backup", "b", "/b/2", CatalogueStore::Commit::Now, {5, 1});
        store->AddRecord("d.txt", "Photos", "p", "/p", CatalogueStore::Commit::Now, {});
        // With the size unknown on both sides the two commands part ways: copies does not claim
        // the d.txt files are the same, while missing accepts the name and does not list the file
        // as lacking.
        store->AddRecord("d.txt", "Backup", "b", "/b", CatalogueStore::Commit::Now, {});
    }
    const std::string before = CliTestEnv::bytes(env.catalogue());

    const CliTestEnv::Output r = env.run(GetParam().args);

    // Status 1 lets a script tell an empty result from a refusal, which has status 2, without
    // reading any output.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(CliTestEnv::bytes(env.catalogue()), before);
}

// The formats are tried as well, because an empty result must print nothing in them either: no
// empty json array and no tsv heading. The disks of missing are also given in another letter case,
// which must still find them rather than refuse.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliBrowseNothing,
    ::testing::Values(NothingCase{"no_copies", {"copies"}},
                      NothingCase{"no_copies_json", {"copies", "--format", "json"}},
                      NothingCase{"nothing_lacking", {"missing", "photos", "BACKUP"}},
                      NothingCase{"nothing_lacking_tsv",
                                  {"missing", "--format=tsv", "Photos", "Backup"}}),
    [](const ::testing::TestParamInfo<NothingCase>& info) { return std::string(info.param.what); });

} // namespace
