// How the Disks window puts sizes, counts, times and paths into words, and reads the size and
// date bounds of its find.

#include "BrowseText.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

namespace {

// Below 1024 the bytes are given whole, without a decimal. The largest 64-bit value, 2^63 - 1,
// rounds to 8.0 EB.
TEST(BrowseTextTest, SizesAreForPeopleWithOneDecimalOf1024)
{
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {1023, "1023 bytes"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048575, "1.0 MB"}, // 1023.999 KB rounds up to the next unit, never "1024.0 KB"
        {std::int64_t(4.2 * 1024 * 1024 * 1024), "4.2 GB"},
        {std::int64_t(1) << 40, "1.0 TB"},
        {std::numeric_limits<std::int64_t>::max(), "8.0 EB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(BrowseText::size(bytes).toStdString(), text) << bytes;
    // No size gives an empty text, distinct from the "0 bytes" of an empty file.
    EXPECT_EQ(BrowseText::size(std::optional<std::int64_t>()), "");
}

// The arguments are the sum of the known sizes, how many files have one, and how many files there
// are. With 2 of 3 known the sum is a lower bound, hence the ≥; with none of 3 it is unknown, and
// with no files there is nothing to say.
TEST(BrowseTextTest, ATotalSaysWhetherEverySizeIsKnown)
{
    EXPECT_EQ(BrowseText::total(2048, 3, 3), "2.0 KB");
    EXPECT_EQ(BrowseText::total(2048, 2, 3), "≥ 2.0 KB");
    EXPECT_EQ(BrowseText::total(0, 0, 3), "unknown");
    EXPECT_EQ(BrowseText::total(0, 0, 0), "");
}

TEST(BrowseTextTest, CountsHaveTheirThousandsGrouped)
{
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0"},          {999, "999"},
        {1000, "1,000"},   {1234567, "1,234,567"},
        {-1234, "-1,234"}, {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"}};
    for (const auto& [number, text] : cases)
        EXPECT_EQ(BrowseText::count(number).toStdString(), text) << number;
    EXPECT_EQ(BrowseText::counted(1, "file", "files"), "1 file");
    EXPECT_EQ(BrowseText::counted(1204, "file", "files"), "1,204 files");
}

TEST(BrowseTextTest, TimesAreLocalToTheMinute)
{
    const std::int64_t moment = 1688212800;
    // The expected text goes through local time too, so the test holds in any time zone.
    EXPECT_EQ(
        BrowseText::time(moment),
        QDateTime::fromSecsSinceEpoch(moment, Qt::UTC).toLocalTime().toString("yyyy-MM-dd HH:mm"));
    EXPECT_EQ(BrowseText::time(std::optional<std::int64_t>()), "");
}

TEST(BrowseTextTest, NamesAreShownAsTheResultListShowsThem)
{
    EXPECT_EQ(BrowseText::shown("tab\there.txt"), "tab\\x09here.txt");
    // The backslash here is a real character: a name that already holds an escape passes through
    // without its backslash being doubled.
    EXPECT_EQ(BrowseText::shown("caf\\xE9.txt"), "caf\\xE9.txt");
    // These three bytes are the UTF-8 form of U+FEFF, which would otherwise be invisible in a
    // list.
    EXPECT_EQ(BrowseText::shown("\xEF\xBB\xBFreport.pdf"), "\\u{FEFF}report.pdf");
    EXPECT_EQ(BrowseText::shown("line\nbreak"), "line\\x0Abreak");
}

// A separator is added only where the folder does not end in one, as both roots do; an empty
// folder leaves the bare name.
TEST(BrowseTextTest, AFilesWholePathJoinsItsFolderAndName)
{
    EXPECT_EQ(BrowseText::fullPath("/", "a.txt"), "/a.txt");
    EXPECT_EQ(BrowseText::fullPath("/media/usb", "a.txt"), "/media/usb/a.txt");
    EXPECT_EQ(BrowseText::fullPath("C:\\", "a.txt"), "C:\\a.txt");
    EXPECT_EQ(BrowseText::fullPath("", "a.txt"), "a.txt");
}

// 1.5G is 3 * 2^29 bytes. The largest 64-bit value must come back exactly, which a detour through
// a double would round up to 2^63; one more, or 9999999999G, overflows and gives no bound.
TEST(BrowseTextTest, SizeBoundsTakeBytesOrKMAndG)
{
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"500", 500},
        {"0", 0},
        {"1k", 1024},
        {"1K", 1024},
        {" 2 M ", 2 * 1024 * 1024},
        {"1.5G", std::int64_t(3) << 29},
        {"0.5k", 512},
        {"1.5", std::nullopt}, // a part of a byte
        {"", std::nullopt},
        {"big", std::nullopt},
        {"-1", std::nullopt},
        {"1T", std::nullopt},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775808", std::nullopt},
        {"9999999999G", std::nullopt},
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(BrowseText::parseSize(QString::fromUtf8(text)), bytes) << text;
}

// Blanks around the date are ignored, but the form is strict: 2026-5-1 lacks its zeros, and
// 2026-02-30 has the right form but is no real day.
TEST(BrowseTextTest, DateBoundsAreTheFirstSecondOfALocalDay)
{
    EXPECT_EQ(BrowseText::parseDay("2026-05-01"),
              QDateTime(QDate(2026, 5, 1), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch());
    EXPECT_EQ(BrowseText::parseDay(" 2026-05-01 "),
              QDateTime(QDate(2026, 5, 1), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch());
    for (const char* bad : {"2026-13-01", "2026-02-30", "2026-5-1", "01/05/2026", "", "today"})
        EXPECT_EQ(BrowseText::parseDay(QString::fromUtf8(bad)), std::nullopt) << bad;
}

} // namespace
