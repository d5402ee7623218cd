/*
 * Converts the comparison results of Copies and Missing into ComparedFile records; both functions
 * pass each Place through compared(), which takes over its strings.
 */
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

std::size_t eachCopiedFile(CatalogueStore& store,
                           const std::function<void(const CopiedFile&)>& visit)
{
    const CopyList found = Copies::find(store);
    // One object serves all the visits, so visit must copy whatever it keeps past its call.
    CopiedFile file;
    for (const CopyGroup& group : found.groups()) {
        file.name = group.name;
        file.size = group.size;
        file.disks = group.disks;
        // Without this, a group would also list the copies of the groups before it.
        file.copies.clear();
        for (const CopyFile& copy : found.files(group))
            file.copies.push_back(compared(found.place(group, copy)));
        visit(file);
    }
    return found.groups().size();
}

std::vector<ComparedFile> missing(CatalogueStore& store, const DiskOverview& a,
                                  const DiskOverview& b)
{
    std::vector<ComparedFile> lacking;
    // The reference is non-const so that the strings can be moved out.
    for (Place& place : Missing::of(store, a, b))
        lacking.push_back(compared(std::move(place)));
    return lacking;
}

} // namespace DiskComparisons
