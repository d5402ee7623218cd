// The exchange formats' times and numbers over more values than a run of the program per
// value could take: every time that export writes is read back to the same second, from the
// first 64-bit second to the last, expanded years included.
#include "CatalogueExchange.h"
#include "FactsText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

TEST(CatalogueExchangeTime, ReadsBackEveryTimeThatTheFormatsWrite)
{
    std::vector<std::int64_t> seconds = {0,
                                         1,
                                         -1,
                                         86399,
                                         86400,
                                         -86400,
                                         951782400 /* 2000-02-29 */,
                                         4107542400 /* 2100-03-01 */,
                                         253402300799 /* 9999-12-31T23:59:59 */,
                                         253402300800 /* +10000 */,
                                         -62167219200 /* 0000-01-01 */,
                                         -62167219201 /* -0001-12-31T23:59:59 */,
                                         -62198755200 /* -0001-01-01 */,
                                         std::numeric_limits<std::int64_t>::max(),
                                         std::numeric_limits<std::int64_t>::min()};
    // A walk through the whole range in uneven steps, so that every kind of year comes by.
    for (std::int64_t s = -(std::int64_t(1) << 62); s < (std::int64_t(1) << 62);
         s += (std::int64_t(1) << 52) + 12345678901)
        seconds.push_back(s);
    for (std::int64_t s = -20000000000; s < 20000000000; s += 86400 * 37 + 3601)
        seconds.push_back(s);
    for (const std::int64_t s : seconds) {
        const std::string text = FactsText::isoTime(s);
        EXPECT_EQ(CatalogueExchange::parseTime(text), s) << text;
    }
}

TEST(CatalogueExchangeTime, RefusesWhatIsNoTime)
{
    for (const char* text :
         {"", "+", "-", "+123-01-01T00:00:00Z", "+10000", "+10000-02-30",
          "+99999999999999999999-01-01", "2026-02-29", "2026-05-01T24:00",
          "+292277026597-01-01T00:00:00Z", "-9223372036854775807-01-01T00:00:00Z", "12345"})
        EXPECT_EQ(CatalogueExchange::parseTime(text), std::nullopt) << text;
}

TEST(CatalogueExchangeFormat, IsToldByTheNameAndElseByTheFirstLine)
{
    using Format = CatalogueExchange::Format;
    EXPECT_EQ(CatalogueExchange::formatOf("a.CSV", "{"), Format::Csv);
    EXPECT_EQ(CatalogueExchange::formatOf("a.ndjson", "name,"), Format::Json);
    EXPECT_EQ(CatalogueExchange::formatOf("a", "  \n{\"name\":1}"), Format::Json);
    EXPECT_EQ(CatalogueExchange::formatOf("a", "disk,name,comment,path\r\n"), Format::Csv);
    EXPECT_EQ(CatalogueExchange::formatOf("a", "Filename      Disk"), std::nullopt);
    EXPECT_EQ(CatalogueExchange::formatOf("a.txt", ""), std::nullopt);
}

} // namespace
