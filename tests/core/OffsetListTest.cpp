/*
 * Runs one parameterised test over a table of bit widths and sorted offsets, with std::vector as
 * the model that OffsetList must agree with. Each row fills a fresh list, shrinks it, then
 * compares its reads and searches with the model. The same list is then cleared and used again.
 */
#include "OffsetList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct OffsetCase
{
    const char* label;
    unsigned bits;
    std::vector<std::uint64_t> offsets;
};

void PrintTo(const OffsetCase& c, std::ostream* out)
{
    *out << c.label;
}

// Offsets in a row must not decrease, since std::upper_bound needs a sorted model. With 4 bits, 16
// is the first value too wide for the width, and the step from 16 to 80 leaves 17 to 79 without an
// offset.
const OffsetCase OffsetCases[] = {
    {"below-the-width", 32, {0, 0, 3, 19, 19, 4000000000u, 4294967295u}},
    {"past-4-gb", 32, {0, 7, 4294967295u, 4294967296u, 4294967297u, 12884901888u, 12884901889u}},
    {"a-gap-over-several-parts", 4, {0, 1, 15, 16, 16, 80, 81, 81, 200}},
    {"every-part-once", 4, {0, 16, 32, 48, 64}},
    {"repeats-at-a-step", 4, {0, 0, 16, 16, 16, 17}},
    {"one-bit", 1, {0, 0, 1, 2, 3, 3, 4, 9, 10}},
    {"empty", 4, {}},
};

class OffsetListCases : public ::testing::TestWithParam<OffsetCase>
{
};

// Every offset comes back as pushed, and upperBound answers as std::upper_bound on the plain
// list does, for each offset, its neighbours and values past the end.
TEST_P(OffsetListCases, AnswersAsThePlainList)
{
    const OffsetCase& c = GetParam();
    OffsetList list(c.bits);
    for (std::uint64_t offset : c.offsets)
        list.push_back(offset);
    list.shrink_to_fit();
    // A wrong size ends the test here, so the loop below never indexes past the list.
    ASSERT_EQ(list.size(), c.offsets.size());
    for (std::size_t i = 0; i < c.offsets.size(); ++i)
        EXPECT_EQ(list[i], c.offsets[i]) << "position " << i;

    std::vector<std::uint64_t> probes = {0, 1, 2};
    for (std::uint64_t offset : c.offsets) {
        probes.push_back(offset);
        probes.push_back(offset + 1);
        if (offset > 0)
            probes.push_back(offset - 1);
        probes.push_back(offset * 4 + 100);
    }
    for (std::uint64_t probe : probes) {
        const auto expected = std::size_t(
            std::upper_bound(c.offsets.begin(), c.offsets.end(), probe) - c.offsets.begin());
        EXPECT_EQ(list.upperBound(probe), expected) << "probe " << probe;
    }

    // After the clear, 5 may follow an old last offset of 200, so no earlier contents or order may
    // remain.
    list.clear();
    EXPECT_TRUE(list.empty());
    list.push_back(5);
    EXPECT_EQ(list[0], 5u);
    EXPECT_EQ(list.upperBound(4), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, OffsetListCases, ::testing::ValuesIn(OffsetCases),
                         [](const auto& info) {
                             // GoogleTest allows no hyphen in a test name: "past-4-gb" becomes
                             // "past4gb".
                             std::string label = info.param.label;
                             std::erase(label, '-');
                             return label;
                         });

} // namespace
