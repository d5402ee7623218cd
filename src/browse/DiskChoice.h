#pragma once

#include "CatalogueBrowsing.h"

#include <string_view>
#include <vector>

// The disk of the disk list that a name given by the user means: the disk one of whose
// spellings it is, byte for byte; failing that, the disk whose name it is without regard to
// letter case, as the known-disk rule compares disk names. None when no disk is called so.
// velmora-cli's ls, du and missing take a disk's name this way.
const DiskOverview* chooseDisk(const std::vector<DiskOverview>& disks, std::string_view name);
