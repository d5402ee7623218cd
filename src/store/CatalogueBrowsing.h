#pragma once

#include "CatalogueFacts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the browsing reads of CatalogueStore give (the Disks window, velmora-cli's ls, du,
// copies and missing): the disks with their totals, and a disk's folders. Plain data: the
// callers arrange and put it into words.

// One disk of the catalogue, grouped as the disk list groups them: names that differ only in
// letter case are one disk, named as its first record in store order spells it.
struct DiskOverview
{
    std::string disk;        // as the disk's first record spells it
    std::string information; // that record's comment
    // Every spelling of the disk's name among its records, byte for byte, the first record's
    // first and the others in byte order: the per-disk reads (folderSummaries, scanFolder,
    // scanPlaces) take one spelling each, so a disk of several spellings is read by each.
    std::vector<std::string> spellings;
    std::int64_t files = 0;         // records on the disk
    std::int64_t knownBytes = 0;    // the total of the sizes that are known
    std::int64_t filesWithSize = 0; // records whose size is known
    // What the catalogue knows of the disk besides its records, where it knows anything: of
    // the spelling most recently recorded, when several spellings have facts.
    std::optional<DiskFacts> facts;

    bool operator==(const DiskOverview&) const = default;
};

// One folder of a disk, as its records name it: the files that lie in it directly.
struct FolderSummary
{
    std::string path;               // the records' Path, byte for byte
    std::int64_t files = 0;         // records at that path
    std::int64_t knownBytes = 0;    // the total of their known sizes
    std::int64_t filesWithSize = 0; // how many of them have a known size

    bool operator==(const FolderSummary&) const = default;
};
