/*
 * Resolves a disk name in two full passes: an exact spelling on a later disk beats a folded match
 * on an earlier one.
 */
#include "DiskChoice.h"

#include "CaseFold.h"

#include <algorithm>
#include <string>

// The result points into disks, so it must not outlive that vector.
const DiskOverview* chooseDisk(const std::vector<DiskOverview>& disks, std::string_view name)
{
    for (const DiskOverview& disk : disks)
        if (std::find(disk.spellings.begin(), disk.spellings.end(), name) != disk.spellings.end())
            return &disk;
    const std::string folded = CaseFold::foldUtf8(name);
    for (const DiskOverview& disk : disks)
        if (CaseFold::foldUtf8(disk.disk) == folded)
            return &disk;
    return nullptr;
}
