/*
 * Compares isKnownDisk with names held in a small catalogue on disk, and recordingSummary with
 * sentences written out in full. The disk cases share a fixture that fills a fresh store in a
 * temporary directory before each case, so the names asked for only make sense next to those
 * records. The summary cases need no catalogue: a helper builds their counts by hand.
 */
#include "CatalogueStore.h"
#include "KnownDisk.h"
#include "OpenCatalogue.h"
#include "RecordingSummary.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

// The rules that the Disk Checker and velmora-cli record share: whether a disk is known, and
// the words that sum a recording up.

namespace {

struct KnownDiskCase
{
    // Becomes the gtest case name, so it must be unique in its table and hold only letters, digits
    // and underscores.
    const char* name;
    std::string asked;
    bool known;
};

class KnownDiskTest : public ::testing::TestWithParam<KnownDiskCase>
{
protected:
    // A failed ASSERT here ends SetUp, and gtest then skips the test body, so a null store is not
    // dereferenced.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        store = openCatalogue(dir.filePath("VelmoraData.mdb").toStdString());
        store->AddRecord("a.txt", "Photos 3", "holidays", "/media/usb");
        store->AddRecord("b.txt", "Été à Nice", "", "/media/usb");
        store->AddRecord("c.txt", "D*", "", "/");
    }

    // Declared before store so that it is destroyed after it: the catalogue closes before its
    // directory is removed.
    QTemporaryDir dir;
    std::unique_ptr<CatalogueStore> store;
};

TEST_P(KnownDiskTest, ADiskIsKnownByItsExactNameLetterCaseAside)
{
    EXPECT_EQ(isKnownDisk(*store, GetParam().asked), GetParam().known);
}

INSTANTIATE_TEST_SUITE_P(
    Names, KnownDiskTest,
    ::testing::Values(KnownDiskCase{"the_same_name", "Photos 3", true},
                      KnownDiskCase{"another_letter_case", "PHOTOS 3", true},
                      KnownDiskCase{"letters_beyond_ascii", "été à nice", true},
                      KnownDiskCase{"a_prefix_of_it", "Photos", false},
                      KnownDiskCase{"a_trailing_space", "Photos 3 ", false},
                      KnownDiskCase{"a_pattern_is_taken_as_it_stands", "Photos*", false},
                      KnownDiskCase{"a_disk_named_like_a_pattern", "d*", true},
                      KnownDiskCase{"a_disk_of_no_record", "Photos 4", false},
                      KnownDiskCase{"an_empty_name", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain TEST, so the fixture's three records are absent.
TEST(KnownDiskTest, AnEmptyCatalogueKnowsNoDisk)
{
    QTemporaryDir dir;
    const auto store = openCatalogue(dir.filePath("VelmoraData.mdb").toStdString());
    EXPECT_FALSE(isKnownDisk(*store, "Photos 3"));
}

struct SummaryCase
{
    const char* name;
    DirectoryWalk::Tally tally;
    std::string line;
};

class RecordingSummaryTest : public ::testing::TestWithParam<SummaryCase>
{
};

TEST_P(RecordingSummaryTest, SaysWhatBecameOfTheFiles)
{
    EXPECT_EQ(recordingSummary(GetParam().tally), GetParam().line);
}

// Six counts of one type, so a swap compiles unnoticed; errors come before notRecorded here,
// though the sentence names them the other way round.
DirectoryWalk::Tally tally(std::int64_t seen, std::int64_t recorded, std::int64_t catalogued,
                           std::int64_t skippedQuote, std::int64_t errors, std::int64_t notRecorded)
{
    DirectoryWalk::Tally t;
    t.seen = seen;
    t.recorded = recorded;
    t.catalogued = catalogued;
    t.skippedQuote = skippedQuote;
    t.errors = errors;
    t.notRecorded = notRecorded;
    return t;
}

// The "not recorded" part and the log's name appear only when their counts are above zero. In the
// last case 2 recorded, 2 skipped and 1 not recorded make the 5 seen; the 3 errors are counted
// apart.
INSTANTIATE_TEST_SUITE_P(
    Tallies, RecordingSummaryTest,
    ::testing::Values(
        SummaryCase{"nothing", tally(0, 0, 0, 0, 0, 0),
                    "0 files seen: 0 recorded, 0 already catalogued, 0 skipped for a single "
                    "quote, 0 errors"},
        SummaryCase{"one_file_one_error", tally(1, 0, 0, 0, 1, 1),
                    "1 file seen: 0 recorded, 0 already catalogued, 0 skipped for a single "
                    "quote, 1 not recorded, 1 error"},
        SummaryCase{"a_skipped_file_names_the_log", tally(6, 4, 1, 1, 0, 0),
                    "6 files seen: 4 recorded, 1 already catalogued, 1 skipped for a single "
                    "quote (noted in velmora-log.log), 0 errors"},
        SummaryCase{"files_not_recorded_are_counted", tally(5, 2, 0, 2, 3, 1),
                    "5 files seen: 2 recorded, 0 already catalogued, 2 skipped for a single "
                    "quote (noted in velmora-log.log), 1 not recorded, 3 errors"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
