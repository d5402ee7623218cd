#include "DiskComparisons.h"

#include "Copies.h"
#include "Missing.h"

#include <utility>

namespace {

ComparedFile compared(Place&& place)
{
    return {place.id, std::move(place.disk), std::move(place.path), std::move(place.name),
            place.facts};
}

} // namespace

namespace DiskComparisons {

std::vector<CopiedFile> copies(CatalogueStore& store)
{
    std::vector<CopiedFile> found;
    for (CopyGroup& group : Copies::find(store)) {
        CopiedFile file{std::move(group.name), group.size, group.disks, {}};
        file.copies.reserve(group.files.size());
        for (Place& place : group.files)
            file.copies.push_back(compared(std::move(place)));
        found.push_back(std::move(file));
    }
    return found;
}

std::vector<ComparedFile> missing(CatalogueStore& store, const DiskOverview& a,
                                  const DiskOverview& b)
{
    std::vector<ComparedFile> lacking;
    for (Place& place : Missing::of(store, a, b))
        lacking.push_back(compared(std::move(place)));
    return lacking;
}

} // namespace DiskComparisons
