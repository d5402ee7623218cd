#pragma once

#include "CatalogueBrowsing.h"
#include "FileFacts.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CatalogueStore;

// One file as copies and missing list it: its place and its facts (no comment: the
// comparisons do not read one).
struct ComparedFile
{
    std::int64_t id = 0;
    std::string disk; // as the record spells it
    std::string path;
    std::string name;
    FileFacts facts;
};

// A file that two or more disks hold: one name (byte for byte) and one known size.
struct CopiedFile
{
    std::string name;
    std::int64_t size = 0;
    std::int64_t disks = 0;           // how many disks, letter case aside
    std::vector<ComparedFile> copies; // by disk, then path
};

// velmora-cli's copies and missing over the browsing library's comparisons: the one place that
// names them, so that the commands and their output keep to these types while the library's
// own may grow. What a copy is and what a backup lacks is the library's rule, the Disks
// window's too.
namespace DiskComparisons {

// Visits every file held by two or more disks, in the lists' order of the names, then by
// size, found in one read of the catalogue; returns how many. The copies are kept in the
// library's compact list meanwhile, each file made whole only for its visit.
std::size_t eachCopiedFile(CatalogueStore& store,
                           const std::function<void(const CopiedFile&)>& visit);

// The files of disk a that disk b lacks (by name and size, or by name where a size is not
// known), by folder, then name.
std::vector<ComparedFile> missing(CatalogueStore& store, const DiskOverview& a,
                                  const DiskOverview& b);

} // namespace DiskComparisons
