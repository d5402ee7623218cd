// The disk a name given by the user means: a spelling byte for byte first, then letter case
// aside.
#include "DiskChoice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ChoiceCase
{
    std::string name;
    int chosen; // the disk's place in the list, -1 for none
};

TEST(DiskChoice, ASpellingFirstThenTheNameLetterCaseAside)
{
    std::vector<DiskOverview> disks(3);
    disks[0].disk = "Photos";
    disks[0].spellings = {"Photos", "PHOTOS"};
    disks[1].disk = "Ärchiv";
    disks[1].spellings = {"Ärchiv"};
    disks[2].disk = "photos 2"; // no spellings: the name alone
    const std::vector<ChoiceCase> cases = {
        {"Photos", 0},   {"PHOTOS", 0},   {"photos", 0}, {"ärchiv", 1}, {"ÄRCHIV", 1},
        {"Photos 2", 2}, {"photos 2", 2}, {"Photo", -1}, {"", -1},
    };
    for (const ChoiceCase& c : cases) {
        const DiskOverview* chosen = chooseDisk(disks, c.name);
        EXPECT_EQ(chosen ? int(chosen - disks.data()) : -1, c.chosen) << c.name;
    }
}

} // namespace
