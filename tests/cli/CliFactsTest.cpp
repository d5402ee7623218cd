// velmora-cli and the facts the catalogue keeps beside each record and each disk: search's
// tsv, json and --long output with facts known and unknown, its size, date, disk and directory
// filters (at their boundaries, and never passing a fact that is not known), and disks with
// each disk's total size and volume.
#include "CatalogueStore.h"
#include "CliTestEnv.h"
#include "OpenCatalogue.h"

#include <gtest/gtest.h>

#include <ostream>

#include <sstream>

namespace {

constexpr std::int64_t May1Noon = 1777636800; // 2026-05-01 12:00:00 UTC
constexpr std::int64_t Day = 86400;
// The cast comes before the shift because 4 << 30 is 2^32, too large for a 32-bit int.
constexpr std::int64_t FourGiB = std::int64_t(4) << 30;

// Seven files of three disks (one of them spelt in two letter cases), with every mix of known
// and unknown facts, and sizes and times on both sides of the filters' boundaries.
void makeFiles(const CliTestEnv& env)
{
    const auto store = openCatalogue(env.catalogue());
    // Rows are added in the order that the expected outputs and the filters' lists of names
    // follow, so moving a call below changes those too.
    const auto add = [&](const char* name, const char* disk, const char* comment, const char* path,
                         FileFacts facts) {
        store->AddRecord(name, disk, comment, path, CatalogueStore::Commit::Now, facts);
    };
    // Size and time are both exact limits: --larger-than 4G and --newer-than 2026-05-01T12:00:00Z
    // must each leave it out, while 4095M, one MiB less, lets it through.
    add("big.iso", "Backup", "films", "/media/b/films", {FourGiB, May1Noon});
    // Exactly 1 KiB: neither --larger-than 1k nor --smaller-than 1k takes it, since both limits
    // are exclusive.
    add("small.txt", "Backup", "films", "/media/b/docs", {1024, May1Noon - Day});
    // Neither fact is known, so it can appear only in searches without a size or time filter.
    add("old.txt", "Photos 3", "summer", "/media/p", {});
    // One byte under a KiB, with no time: --smaller-than 1k finds it, --larger-than 1023 does not,
    // and no date filter does.
    add("sized.jpg", "Photos 3", "summer", "/media/p/2024", {1023, std::nullopt});
    // Time 0 is a known time, 1970-01-01T00:00:00Z, and must not be taken for an unknown one; what
    // is missing here is the size.
    add("dated.jpg", "Photos 3", "summer", "/media/p/2024", {std::nullopt, 0});
    // Size 0 is likewise known, so --smaller-than 1 finds it and --larger-than 0 does not. The
    // time is one second past noon, the first that --newer-than noon accepts.
    add("empty.log", "photos 3", "logs", "/media/p/logs", {0, May1Noon + 1});
    // One byte over a KiB and one second before 1970, so the time is negative. The path / already
    // ends in a slash, so the text output must join it as /before.txt, not //before.txt.
    add("before.txt", "Other", "", "/", {1025, -1});
}

std::vector<std::string> firstColumn(const std::string& tsv)
{
    // Output with no lines gives an empty list, which is what a filter that matches nothing is
    // compared with. A line without a tab is returned whole, since find then gives npos.
    std::vector<std::string> names;
    std::istringstream lines(tsv);
    for (std::string line; std::getline(lines, line);)
        names.push_back(line.substr(0, line.find('\t')));
    return names;
}

// GoogleTest takes only letters, digits and underscores in a parameter's name, so "text, long"
// becomes text__long. Labels of one suite that differ only in punctuation would turn into the same
// name, which GoogleTest rejects.
std::string testName(std::string name)
{
    // The cast to unsigned char matters: std::isalnum is undefined for a negative value, which a
    // plain char outside ASCII may be.
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

struct OutputCase
{
    const char* what;
    std::vector<std::string> args;
    std::string expected;
};

// GoogleTest finds this operator by argument-dependent lookup and prints the label for a failing
// case; without it the message would show the object's raw bytes.
std::ostream& operator<<(std::ostream& out, const OutputCase& c)
{
    return out << c.what;
}

class CliSearchFacts : public ::testing::TestWithParam<OutputCase>
{
};

TEST_P(CliSearchFacts, ShowEachFilesSizeAndTimeOrThatTheyAreNotKnown)
{
    CliTestEnv env;
    makeFiles(env);
    // Taken after the catalogue is filled and before the command runs, so the last comparison
    // shows whether a search wrote to the file.
    const std::string before = CliTestEnv::bytes(env.catalogue());

    const CliTestEnv::Output r = env.run(GetParam().args);

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, GetParam().expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(CliTestEnv::bytes(env.catalogue()), before);
}

// An unknown fact is a dash in long text, an empty field in tsv and null in json, so it is not
// confused with size 0 or time 0. In long text the size is right-aligned to 13 characters, the
// width of 4,294,967,296, even when before.txt is the only match, and an unknown time is padded to
// the 20 characters of a full one. Digits are grouped in long text only: tsv and json give
// 4294967296. Each file keeps the spelling of its own disk, so empty.log shows photos 3.
INSTANTIATE_TEST_SUITE_P(
    Formats, CliSearchFacts,
    ::testing::Values(
        // Without --long, text is as it always was.
        OutputCase{"text",
                   {"search", "*"},
                   "Backup: /media/b/films/big.iso\n"
                   "Backup: /media/b/docs/small.txt\n"
                   "Photos 3: /media/p/old.txt\n"
                   "Photos 3: /media/p/2024/sized.jpg\n"
                   "Photos 3: /media/p/2024/dated.jpg\n"
                   "photos 3: /media/p/logs/empty.log\n"
                   "Other: /before.txt\n"},
        OutputCase{"text, long",
                   {"search", "--long", "*"},
                   "4,294,967,296  2026-05-01T12:00:00Z  Backup: /media/b/films/big.iso\n"
                   "        1,024  2026-04-30T12:00:00Z  Backup: /media/b/docs/small.txt\n"
                   "            -  -                     Photos 3: /media/p/old.txt\n"
                   "        1,023  -                     Photos 3: /media/p/2024/sized.jpg\n"
                   "            -  1970-01-01T00:00:00Z  Photos 3: /media/p/2024/dated.jpg\n"
                   "            0  2026-05-01T12:00:01Z  photos 3: /media/p/logs/empty.log\n"
                   "        1,025  1969-12-31T23:59:59Z  Other: /before.txt\n"},
        OutputCase{"text, short long option",
                   {"search", "-l", "before.txt"},
                   "        1,025  1969-12-31T23:59:59Z  Other: /before.txt\n"},
        OutputCase{"tsv",
                   {"search", "--format", "tsv", "*"},
                   "big.iso\tBackup\tfilms\t/media/b/films\t4294967296\t2026-05-01T12:00:00Z\n"
                   "small.txt\tBackup\tfilms\t/media/b/docs\t1024\t2026-04-30T12:00:00Z\n"
                   "old.txt\tPhotos 3\tsummer\t/media/p\t\t\n"
                   "sized.jpg\tPhotos 3\tsummer\t/media/p/2024\t1023\t\n"
                   "dated.jpg\tPhotos 3\tsummer\t/media/p/2024\t\t1970-01-01T00:00:00Z\n"
                   "empty.log\tphotos 3\tlogs\t/media/p/logs\t0\t2026-05-01T12:00:01Z\n"
                   "before.txt\tOther\t\t/\t1025\t1969-12-31T23:59:59Z\n"},
        // --long changes text alone: tsv and json always have the facts.
        OutputCase{"tsv, long",
                   {"search", "--format", "tsv", "--long", "old.txt"},
                   "old.txt\tPhotos 3\tsummer\t/media/p\t\t\n"},
        OutputCase{
            "json",
            {"search", "--format", "json", "*"},
            "{\"name\":\"big.iso\",\"disk\":\"Backup\",\"comment\":\"films\",\"path\":\"/media/"
            "b/films\",\"size\":4294967296,\"modified\":\"2026-05-01T12:00:00Z\"}\n"
            "{\"name\":\"small.txt\",\"disk\":\"Backup\",\"comment\":\"films\",\"path\":\"/"
            "media/b/docs\",\"size\":1024,\"modified\":\"2026-04-30T12:00:00Z\"}\n"
            "{\"name\":\"old.txt\",\"disk\":\"Photos 3\",\"comment\":\"summer\",\"path\":\"/"
            "media/p\",\"size\":null,\"modified\":null}\n"
            "{\"name\":\"sized.jpg\",\"disk\":\"Photos 3\",\"comment\":\"summer\",\"path\":\"/"
            "media/p/2024\",\"size\":1023,\"modified\":null}\n"
            "{\"name\":\"dated.jpg\",\"disk\":\"Photos 3\",\"comment\":\"summer\",\"path\":\"/"
            "media/p/2024\",\"size\":null,\"modified\":\"1970-01-01T00:00:00Z\"}\n"
            "{\"name\":\"empty.log\",\"disk\":\"photos 3\",\"comment\":\"logs\",\"path\":\"/"
            "media/p/logs\",\"size\":0,\"modified\":\"2026-05-01T12:00:01Z\"}\n"
            "{\"name\":\"before.txt\",\"disk\":\"Other\",\"comment\":\"\",\"path\":\"/\","
            "\"size\":1025,\"modified\":\"1969-12-31T23:59:59Z\"}\n"}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return testName(info.param.what); });

// One filtered search and the names it must find. An empty list of names also means that the
// expected exit status is 1, not 0.
struct FilterCase
{
    const char* what;
    std::vector<std::string> options; // before the pattern
    std::string pattern;
    std::vector<std::string> names; // in store order
};

std::ostream& operator<<(std::ostream& out, const FilterCase& c)
{
    return out << c.what;
}

class CliSearchFilters : public ::testing::TestWithParam<FilterCase>
{
};

TEST_P(CliSearchFilters, NarrowTheSearchAndPassNoFactThatIsNotKnown)
{
    const FilterCase& c = GetParam();
    CliTestEnv env;
    makeFiles(env);
    const std::string before = CliTestEnv::bytes(env.catalogue());
    // The tsv format is chosen so that firstColumn can pick out the names. One case comes out as:
    // search --format tsv --larger-than 1k *.
    std::vector<std::string> args = {"search", "--format", "tsv"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(c.pattern);

    const CliTestEnv::Output r = env.run(args);

    EXPECT_EQ(firstColumn(r.out), c.names);
    EXPECT_EQ(r.status, c.names.empty() ? 1 : 0) << "grep's status: 1 when nothing matched";
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(CliTestEnv::bytes(env.catalogue()), before);
}

// Limits are exclusive at both ends: between 1023 and 1025 lies small.txt alone. Offsets are
// turned into UTC first, so 14:00+02:00 and 07:00-05:00 both mean noon. A day means its first
// second, so --newer-than 2026-05-01 takes big.iso, modified at noon that day. Filters given
// together must all pass. The --on pattern ignores letter case, so photos* finds both spellings. A
// path pattern must match the whole directory: /MEDIA/P finds old.txt and nothing beneath it,
// while /media/p* takes the subdirectories too. When --by is repeated, the last one counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliSearchFilters,
    ::testing::Values(
        FilterCase{"larger than a size, which itself is not larger",
                   {"--larger-than", "1023"},
                   "*",
                   {"big.iso", "small.txt", "before.txt"}},
        FilterCase{"larger than a KiB", {"--larger-than", "1k"}, "*", {"big.iso", "before.txt"}},
        FilterCase{"a suffix in upper case", {"--larger-than=1K"}, "*", {"big.iso", "before.txt"}},
        FilterCase{"larger than exactly its size", {"--larger-than", "4G"}, "*", {}},
        FilterCase{"larger than MiB", {"--larger-than", "4095M"}, "*", {"big.iso"}},
        FilterCase{"smaller than a KiB", {"--smaller-than", "1k"}, "*", {"sized.jpg", "empty.log"}},
        FilterCase{"smaller than one byte", {"--smaller-than", "1"}, "*", {"empty.log"}},
        FilterCase{"between two sizes",
                   {"--larger-than", "1023", "--smaller-than", "1025"},
                   "*",
                   {"small.txt"}},
        FilterCase{"newer than exactly a file's time",
                   {"--newer-than", "2026-05-01T12:00:00Z"},
                   "*",
                   {"empty.log"}},
        FilterCase{"a time without seconds or Z",
                   {"--newer-than", "2026-05-01T12:00"},
                   "*",
                   {"empty.log"}},
        FilterCase{
            "a space for the T", {"--newer-than", "2026-05-01 12:00:00"}, "*", {"empty.log"}},
        FilterCase{"an offset from UTC",
                   {"--newer-than", "2026-05-01T14:00:00+02:00"},
                   "*",
                   {"empty.log"}},
        FilterCase{"a negative offset",
                   {"--older-than", "2026-05-01T07:00:00-05:00"},
                   "*",
                   {"small.txt", "dated.jpg", "before.txt"}},
        FilterCase{"newer than a day: its first second",
                   {"--newer-than", "2026-05-01"},
                   "*",
                   {"big.iso", "empty.log"}},
        FilterCase{"older than a day",
                   {"--older-than", "2026-05-01"},
                   "*",
                   {"small.txt", "dated.jpg", "before.txt"}},
        FilterCase{"older than 1970", {"--older-than", "1970-01-01"}, "*", {"before.txt"}},
        FilterCase{"a leap day", {"--older-than", "2024-02-29"}, "*", {"dated.jpg", "before.txt"}},
        FilterCase{"between two times",
                   {"--newer-than", "2026-04-30", "--older-than", "2026-05-01T12:00:01Z"},
                   "*",
                   {"big.iso", "small.txt"}},
        FilterCase{"a size and a time",
                   {"--larger-than", "0", "--older-than", "2026-05-01"},
                   "*",
                   {"small.txt", "before.txt"}},
        FilterCase{"on the disks a pattern matches, letter case aside",
                   {"--on", "photos*"},
                   "*",
                   {"old.txt", "sized.jpg", "dated.jpg", "empty.log"}},
        FilterCase{"on one disk, by name", {"--on", "Backup"}, "*.txt", {"small.txt"}},
        FilterCase{
            "on a disk, by size", {"--on", "backup", "--larger-than", "2k"}, "*", {"big.iso"}},
        FilterCase{"on a disk that is not there", {"--on", "Nowhere"}, "*", {}},
        FilterCase{"by comment on a disk",
                   {"--by", "comment", "--on", "PHOTOS 3"},
                   "summer",
                   {"old.txt", "sized.jpg", "dated.jpg"}},
        FilterCase{
            "by disk, by size", {"--by", "disk", "--smaller-than", "2k"}, "other", {"before.txt"}},
        FilterCase{"by path",
                   {"--by", "path"},
                   "/media/p*",
                   {"old.txt", "sized.jpg", "dated.jpg", "empty.log"}},
        FilterCase{"by path, the whole path", {"--by", "path"}, "/MEDIA/P", {"old.txt"}},
        FilterCase{"by path, a root", {"--by", "path"}, "/", {"before.txt"}},
        FilterCase{"by path, every record",
                   {"--by", "path"},
                   "*",
                   {"big.iso", "small.txt", "old.txt", "sized.jpg", "dated.jpg", "empty.log",
                    "before.txt"}},
        FilterCase{"by path on a disk",
                   {"--by", "path", "--on", "P*"},
                   "*/2024",
                   {"sized.jpg", "dated.jpg"}},
        FilterCase{"by path, by size", {"--by=path", "--larger-than", "0"}, "*2024", {"sized.jpg"}},
        FilterCase{"by path, then by name again",
                   {"--by", "path", "--by", "name"},
                   "*.jpg",
                   {"sized.jpg", "dated.jpg"}},
        FilterCase{"by name, by time", {"--older-than", "2026-01-01"}, "*.jpg", {"dated.jpg"}}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return testName(info.param.what); });

// What the recordings noted of the disks: Backup twice (its first recording kept), "photos 3"
// under another spelling of the disk Photos 3, and nothing of Other or of Bare, whose one
// record another program wrote, without a size.
void makeDisks(const CliTestEnv& env)
{
    // The seven files come first, so the facts noted below belong to disks that already have
    // records.
    makeFiles(env);
    {
        const auto store = openCatalogue(env.catalogue());
        // The fields are, in order, the name, first and last recording, capacity, free bytes,
        // label, file system and uuid. From the last recording onwards each value differs from the
        // one in the second note, so any that wrongly survives shows up in the output.
        DiskFacts backup{"Backup", 1777536000, 1777536000, 32000000000,
                         2000000,  "OLD",      "vfat",     "1111-2222"};
        store->noteDiskRecorded(backup);
        backup.lastRecorded = 1777638600;
        // Divided by 2^30 this is 29.72, which long text shows as 29.7 GB.
        backup.capacity = 31914983424;
        backup.freeBytes = 1048576;
        backup.label = "BACKUP";
        backup.fileSystem = "ext4";
        backup.uuid = "0f3c6a52-7d1e-4b8e-9a37-2f4c1d9e8b10";
        store->noteDiskRecorded(backup);
        // Only a last recording is given, and the output shows 2026-04-02T09:15:00Z as the first
        // one too. The tab in the label checks escaping: it must not split a tsv field, so text
        // and tsv write \x09 and json writes \t. The empty file system and uuid come out as not
        // known.
        store->noteDiskRecorded({"photos 3", std::nullopt, 1775121300, std::nullopt, std::nullopt,
                                 "PHOTOS\tCARD", "", ""});
    }
    // Added last, and Bare is the last disk listed. It has one file yet no known size, which the
    // total must show as unknown, not 0.
    CliTestEnv::insertWithoutKeys(env.catalogue(), {"bare.txt", "Bare", "", "/bare"});
}

class CliDisksFacts : public ::testing::TestWithParam<OutputCase>
{
};

TEST_P(CliDisksFacts, GiveEachDisksTotalSizeAndWhatItsRecordingsNoted)
{
    CliTestEnv env;
    makeDisks(env);
    const std::string before = CliTestEnv::bytes(env.catalogue());

    const CliTestEnv::Output r = env.run(GetParam().args);

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, GetParam().expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(CliTestEnv::bytes(env.catalogue()), before);
}

// Totals add the sizes that are known: Backup is 4294967296 + 1024 = 4294968320, and Photos 3 is
// 1023 + 0, with old.txt and dated.jpg as the 2 files of unknown size. That count appears in long
// text only; tsv and json give the bare 1023. Spellings that differ only in letter case share one
// line, under the spelling added first, which is why Photos 3 has 4 files. A tsv row has 11 fields
// whatever is known, so the lines of Other and Bare end in runs of tabs.
INSTANTIATE_TEST_SUITE_P(
    Formats, CliDisksFacts,
    ::testing::Values(
        OutputCase{"text",
                   {"disks"},
                   "Backup: 2 files, films\n"
                   "Photos 3: 4 files, summer\n"
                   "Other: 1 file\n"
                   "Bare: 1 file\n"},
        OutputCase{"text, long",
                   {"disks", "--long"},
                   "Backup: 2 files, films\n"
                   "  size:           4,294,968,320 bytes (4.0 GB)\n"
                   "  first recorded: 2026-04-30T08:00:00Z\n"
                   "  last recorded:  2026-05-01T12:30:00Z\n"
                   "  capacity:       31,914,983,424 bytes (29.7 GB)\n"
                   "  free:           1,048,576 bytes (1.0 MB)\n"
                   "  label:          BACKUP\n"
                   "  file system:    ext4\n"
                   "  uuid:           0f3c6a52-7d1e-4b8e-9a37-2f4c1d9e8b10\n"
                   "Photos 3: 4 files, summer\n"
                   "  size:           1,023 bytes; 2 files of unknown size\n"
                   "  first recorded: 2026-04-02T09:15:00Z\n"
                   "  last recorded:  2026-04-02T09:15:00Z\n"
                   "  capacity:       -\n"
                   "  free:           -\n"
                   "  label:          PHOTOS\\x09CARD\n"
                   "  file system:    -\n"
                   "  uuid:           -\n"
                   "Other: 1 file\n"
                   "  size:           1,025 bytes (1 KB)\n"
                   "  first recorded: -\n"
                   "  last recorded:  -\n"
                   "  capacity:       -\n"
                   "  free:           -\n"
                   "  label:          -\n"
                   "  file system:    -\n"
                   "  uuid:           -\n"
                   "Bare: 1 file\n"
                   "  size:           -\n"
                   "  first recorded: -\n"
                   "  last recorded:  -\n"
                   "  capacity:       -\n"
                   "  free:           -\n"
                   "  label:          -\n"
                   "  file system:    -\n"
                   "  uuid:           -\n"},
        OutputCase{"tsv",
                   {"disks", "--format", "tsv"},
                   "Backup\t2\tfilms\t4294968320\t2026-04-30T08:00:00Z\t2026-05-01T12:30:00Z\t"
                   "31914983424\t1048576\tBACKUP\text4\t0f3c6a52-7d1e-4b8e-9a37-2f4c1d9e8b10\n"
                   "Photos 3\t4\tsummer\t1023\t2026-04-02T09:15:00Z\t2026-04-02T09:15:00Z\t\t\t"
                   "PHOTOS\\x09CARD\t\t\n"
                   "Other\t1\t\t1025\t\t\t\t\t\t\t\n"
                   "Bare\t1\t\t\t\t\t\t\t\t\t\n"},
        OutputCase{
            "json",
            {"disks", "--format", "json"},
            "{\"disk\":\"Backup\",\"files\":2,\"comment\":\"films\",\"size\":4294968320,"
            "\"firstRecorded\":\"2026-04-30T08:00:00Z\",\"lastRecorded\":\"2026-05-01T12:30:00Z\","
            "\"capacity\":31914983424,\"free\":1048576,\"label\":\"BACKUP\",\"fileSystem\":"
            "\"ext4\",\"uuid\":\"0f3c6a52-7d1e-4b8e-9a37-2f4c1d9e8b10\"}\n"
            "{\"disk\":\"Photos 3\",\"files\":4,\"comment\":\"summer\",\"size\":1023,"
            "\"firstRecorded\":\"2026-04-02T09:15:00Z\",\"lastRecorded\":\"2026-04-02T09:15:00Z\","
            "\"capacity\":null,\"free\":null,\"label\":\"PHOTOS\\tCARD\",\"fileSystem\":null,"
            "\"uuid\":null}\n"
            "{\"disk\":\"Other\",\"files\":1,\"comment\":\"\",\"size\":1025,\"firstRecorded\":"
            "null,\"lastRecorded\":null,\"capacity\":null,\"free\":null,\"label\":null,"
            "\"fileSystem\":null,\"uuid\":null}\n"
            "{\"disk\":\"Bare\",\"files\":1,\"comment\":\"\",\"size\":null,\"firstRecorded\":"
            "null,\"lastRecorded\":null,\"capacity\":null,\"free\":null,\"label\":null,"
            "\"fileSystem\":null,\"uuid\":null}\n"}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return testName(info.param.what); });

// A disk recorded under two spellings has one line: its first recording from the earlier
// spelling's, its last recording and volume from the later's.
TEST(CliDisksFacts, ADiskRecordedUnderTwoSpellingsTakesItsLatestVolumeFacts)
{
    CliTestEnv env;
    {
        const auto store = openCatalogue(env.catalogue());
        // With the next record the total must come to 10 + 20 = 30 under Card, the spelling added
        // first.
        store->AddRecord("a", "Card", "c", "/", CatalogueStore::Commit::Now, {10, May1Noon});
        store->AddRecord("b", "CARD", "c", "/", CatalogueStore::Commit::Now, {20, May1Noon});
        // The later recording is noted first and the earlier one second, so the result cannot come
        // from the order of the calls: CARD's time, a day after Card's, is what makes its
        // capacity, free bytes, label, file system and uuid win.
        store->noteDiskRecorded({"CARD", std::nullopt, May1Noon, 100, 50, "NEW", "exfat", "N"});
        // Neither note has a first recording time, so the earlier of the two last times, noon on
        // 30 April, serves as the first.
        store->noteDiskRecorded(
            {"Card", std::nullopt, May1Noon - Day, 90, 40, "OLDER", "vfat", "O"});
    }

    const CliTestEnv::Output r = env.run({"disks", "--format", "tsv"});

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Card\t2\tc\t30\t2026-04-30T12:00:00Z\t2026-05-01T12:00:00Z\t100\t50\tNEW\t"
                     "exfat\tN\n");
}

} // namespace
