#pragma once

#include "CatalogueFacts.h"
#include "CatalogueReports.h"

#include <cstdint>
#include <optional>
#include <vector>

class CatalogueStore;

// What disks tells of a disk beyond its summary: the total of its files' known sizes and what
// its recordings noted of the volume.
struct DiskDetails
{
    // The sum of the sizes that are known; none when no file's size is.
    std::optional<std::int64_t> size;
    std::int64_t filesOfUnknownSize = 0;
    // Its first and last recording and the volume's facts (disk is left empty).
    DiskFacts facts;
};

// The details of each summary's disk, in the summaries' order. A disk groups its records as
// the summaries do, without regard to letter case; so do the facts, which the catalogue keeps
// by the name's very bytes: a disk recorded under two spellings has its first recording from
// the earlier and its last recording and volume facts from the later. Reads every record once.
std::vector<DiskDetails> gatherDiskDetails(CatalogueStore& store,
                                           const std::vector<DiskSummary>& summaries);
