/*
 * Finds what one disk lacks in two passes: of notes the records of b by name in m_held, then scans
 * a and keeps those for which lacks is true. The pass over b must finish first, since a name not
 * yet noted counts as lacking. The kept places are then sorted by folded keys worked out
 * beforehand.
 */
#include "Missing.h"

#include "ListingOrder.h"

#include <algorithm>
#include <numeric>

namespace {

// A disk's spellings, or its name alone for an overview made without them.
std::vector<std::string> spellingsOf(const DiskOverview& disk)
{
    return disk.spellings.empty() ? std::vector<std::string>{disk.disk} : disk.spellings;
}

} // namespace

void Missing::addHeld(std::string_view name, const FileFacts& facts)
{
    auto found = m_held.find(name);
    if (found == m_held.end())
        found = m_held.emplace(std::string(name), Held{}).first;
    Held& held = found->second;
    if (!facts.size)
        held.unsized = true;
    else if (std::find(held.sizes.begin(), held.sizes.end(), *facts.size) == held.sizes.end())
        held.sizes.push_back(*facts.size);
}

CatalogueStore::PlaceReceiver Missing::heldReceiver()
{
    return [this](std::int64_t, std::string_view, std::string_view, std::string_view name,
                  const FileFacts& facts) { addHeld(name, facts); };
}

bool Missing::lacks(std::string_view name, const FileFacts& facts) const
{
    const auto found = m_held.find(name);
    if (found == m_held.end())
        return true;
    const Held& held = found->second;
    // With sizes 100 and 200 noted for a name, a file of 200 is held and one of 300 is lacking;
    // once an unsized record is noted too, 300 also counts as held.
    if (!facts.size || held.unsized)
        return false;
    return std::find(held.sizes.begin(), held.sizes.end(), *facts.size) == held.sizes.end();
}

std::vector<Place> Missing::of(CatalogueStore& store, const DiskOverview& a, const DiskOverview& b)
{
    Missing held;
    for (const std::string& spelling : spellingsOf(b))
        store.scanPlaces(spelling, held.heldReceiver());
    std::vector<Place> lacking;
    for (const std::string& spelling : spellingsOf(a))
        store.scanPlaces(spelling,
                         [&](std::int64_t id, std::string_view disk, std::string_view path,
                             std::string_view name, const FileFacts& facts) {
                             if (held.lacks(name, facts))
                                 lacking.push_back({id, std::string(disk), std::string(path),
                                                    std::string(name), facts});
                         });

    // Both key lists run parallel to lacking, so the sort below arranges positions: moving the
    // places themselves would part them from their keys.
    std::vector<std::string> pathKeys, nameKeys;
    pathKeys.reserve(lacking.size());
    nameKeys.reserve(lacking.size());
    for (const Place& place : lacking) {
        pathKeys.push_back(ListingOrder::key(place.path));
        nameKeys.push_back(ListingOrder::key(place.name));
    }
    std::vector<std::size_t> order(lacking.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        const Place& p = lacking[x];
        const Place& q = lacking[y];
        if (const int c = pathKeys[x].compare(pathKeys[y]); c != 0)
            return c < 0;
        // Compared before the names, so that folders differing only in case, such as /A and /a,
        // each keep their files together.
        if (const int c = p.path.compare(q.path); c != 0)
            return c < 0;
        if (const int c = nameKeys[x].compare(nameKeys[y]); c != 0)
            return c < 0;
        if (const int c = p.name.compare(q.name); c != 0)
            return c < 0;
        return p.id < q.id;
    });
    std::vector<Place> arranged;
    arranged.reserve(lacking.size());
    // Each position occurs once in order, so no place is moved from twice.
    for (const std::size_t k : order)
        arranged.push_back(std::move(lacking[k]));
    return arranged;
}
