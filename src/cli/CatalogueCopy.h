#pragma once

#include "CatalogueExchange.h"

#include <cstdint>
#include <vector>

class CatalogueStore;

// Moving a catalogue's contents between stores, through the store's interface alone, so that
// it works for every engine: a whole catalogue into an empty one (velmora-cli copy), and the
// records of an export into a catalogue (velmora-cli import). Each writes in one transaction:
// it is all there or none of it.
namespace CatalogueCopy {

struct Copied
{
    bool refused = false; // the target holds records: nothing was written
    std::int64_t records = 0;
};

// Copies every record of source, in store order and with its facts, the disks' facts and the
// settings into target, when target holds no record. The records are read from one snapshot.
Copied copyCatalogue(CatalogueStore& source, CatalogueStore& target);

// Appends the entries after target's records, in their order, with their facts.
std::int64_t addEntries(CatalogueStore& target,
                        const std::vector<CatalogueExchange::Entry>& entries);

} // namespace CatalogueCopy
