// The texts of velmora-cli's sizes and times: ISO 8601 in UTC against the C library's own
// calendar over centuries either side of 1970, read back by the date filters' reader, and the
// sizes the size filters take.
#include "FactsText.h"

#include <gtest/gtest.h>

#include <ctime>
#include <limits>

namespace {

// gmtime_r fills the caller's own tm and works in UTC, so the machine's time zone plays no part.
// The buffer has ample room for the 20 characters that a four-digit year needs.
std::string libcIso(std::int64_t seconds)
{
    const std::time_t t = std::time_t(seconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// Every 3,601,003 seconds (so hours, minutes and seconds all change) from 1700 to 2400, which
// takes in the leap-year rules of 1800, 1900, 2000 and 2100.
TEST(FactsText, IsoTimeAgreesWithTheCLibraryAndReadsBack)
{
    const std::int64_t from = -8520336000; // 1700-01-01
    const std::int64_t to = 13569465600;   // 2400-01-01
    // The step is 1000 hours and 1003 seconds, a little under 42 days, so no year is skipped in
    // about 6,100 rounds. ASSERT stops at the first that differs.
    for (std::int64_t t = from; t < to; t += 3601003) {
        const std::string iso = FactsText::isoTime(t);
        ASSERT_EQ(iso, libcIso(t)) << t;
        ASSERT_EQ(FactsText::parseTime(iso), t) << iso;
    }
}

TEST(FactsText, IsoTimeOfYearsBeyondFourDigitsTakesASign)
{
    EXPECT_EQ(FactsText::isoTime(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(FactsText::isoTime(-1), "1969-12-31T23:59:59Z");
    // This is the last second with a plain four-digit year; one second on, the year takes a plus
    // and a fifth digit.
    EXPECT_EQ(FactsText::isoTime(253402300799), "9999-12-31T23:59:59Z");
    EXPECT_EQ(FactsText::isoTime(253402300800), "+10000-01-01T00:00:00Z");
    // There is a year 0, whose first second is -62167219200, so one second earlier falls in year
    // -0001.
    EXPECT_EQ(FactsText::isoTime(-62167219201), "-0001-12-31T23:59:59Z");
    // Another program's absurd times are shown, not refused or wrapped round.
    EXPECT_EQ(FactsText::isoTime(std::numeric_limits<std::int64_t>::max()).back(), 'Z');
    EXPECT_EQ(FactsText::isoTime(std::numeric_limits<std::int64_t>::min()).front(), '-');
}

TEST(FactsText, ParseTimeReadsADayAsItsFirstSecondAndAnOffsetFromUtc)
{
    // An offset is subtracted to reach UTC: 14:30+02:30 and 07:00-05:00 are both noon. Year 0 is a
    // leap year, so its 1 March lies 31 + 29 = 60 days after its start.
    const struct
    {
        const char* text;
        std::int64_t seconds;
    } cases[] = {
        {"2026-05-01", 1777593600},
        {"2026-05-01T12:00", 1777636800},
        {"2026-05-01t12:00:00z", 1777636800},
        {"2026-05-01 12:00:00", 1777636800},
        {"2026-05-01T14:30:00+02:30", 1777636800},
        {"2026-05-01T07:00-05:00", 1777636800},
        {"2024-02-29T23:59:59Z", 1709251199},
        {"1969-12-31T23:59:59Z", -1},
        {"0000-03-01", -62162035200},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FactsText::parseTime(c.text), c.seconds) << c.text;
}

TEST(FactsText, ParseSizeTakesBytesAndPowersOf1024)
{
    // 8589934591 is 2^33 - 1, and times 2^30 it still fits; 2^33 times 2^30 is 2^63, one past the
    // largest value, and must be refused, not wrapped round. Leading zeros do not mean octal.
    // Signs, fractions, the suffix T and a suffix alone give no value.
    const struct
    {
        const char* text;
        std::optional<std::int64_t> bytes;
    } cases[] = {
        {"0", 0},
        {"1023", 1023},
        {"1k", 1024},
        {"1K", 1024},
        {"3m", 3 << 20},
        {"2G", std::int64_t(2) << 30},
        {"0010", 10},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"8589934591G", std::int64_t(8589934591) << 30},
        {"9223372036854775808", std::nullopt},
        {"8589934592G", std::nullopt},
        {"1T", std::nullopt},
        {"1.5k", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"", std::nullopt},
        {"M", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FactsText::parseSize(c.text), c.bytes) << c.text;
}

TEST(FactsText, GroupedDigitsAndSizesForPeople)
{
    EXPECT_EQ(FactsText::groupedDigits(0), "0");
    EXPECT_EQ(FactsText::groupedDigits(999), "999");
    EXPECT_EQ(FactsText::groupedDigits(1000), "1,000");
    EXPECT_EQ(FactsText::groupedDigits(4294967296), "4,294,967,296");
    EXPECT_EQ(FactsText::groupedDigits(-1234567), "-1,234,567");
    // The smallest value has no positive counterpart in 64 bits, so simply negating it before
    // grouping would overflow.
    EXPECT_EQ(FactsText::groupedDigits(std::numeric_limits<std::int64_t>::min()),
              "-9,223,372,036,854,775,808");
    EXPECT_EQ(FactsText::sizeText(1), "1 byte");
    EXPECT_EQ(FactsText::sizeText(1023), "1023 bytes");
    // KB is rounded to a whole number, here 1.5 to 2, while GB keeps one decimal.
    EXPECT_EQ(FactsText::sizeText(1536), "2 KB");
    EXPECT_EQ(FactsText::sizeText(std::int64_t(3) << 29), "1.5 GB");
}

} // namespace
