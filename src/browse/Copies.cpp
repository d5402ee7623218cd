#include "Copies.h"

#include "CaseFold.h"
#include "ListingOrder.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <utility>

namespace {

// Mixes a size into a name's hash, so that files of one name and different sizes spread apart.
std::uint64_t keyHash(std::string_view name, std::int64_t size)
{
    std::uint64_t h = std::hash<std::string_view>{}(name);
    h ^= std::uint64_t(size) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

std::uint32_t narrow(std::size_t value)
{
    if (value >= std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("too many folders or disks to compare");
    return std::uint32_t(value);
}

} // namespace

std::uint32_t Copies::pathId(std::string_view path)
{
    if (m_lastPath != UINT32_MAX && m_paths[m_lastPath] == path)
        return m_lastPath;
    auto found = m_pathIds.find(path);
    if (found == m_pathIds.end()) {
        found = m_pathIds.emplace(std::string(path), narrow(m_paths.size())).first;
        m_paths.emplace_back(path);
    }
    return m_lastPath = found->second;
}

std::uint32_t Copies::diskId(std::string_view disk)
{
    if (m_lastDisk != UINT32_MAX && m_disks[m_lastDisk] == disk)
        return m_lastDisk;
    auto found = m_diskIds.find(disk);
    if (found == m_diskIds.end()) {
        found = m_diskIds.emplace(std::string(disk), narrow(m_disks.size())).first;
        m_disks.emplace_back(disk);
        const auto group =
            m_groupIds.try_emplace(CaseFold::foldUtf8(disk), narrow(m_groupIds.size())).first;
        m_diskGroup.push_back(group->second);
    }
    return m_lastDisk = found->second;
}

void Copies::add(std::int64_t id, std::string_view disk, std::string_view path,
                 std::string_view name, const FileFacts& facts)
{
    if (!facts.size)
        return;
    Entry entry{};
    entry.id = id;
    entry.size = *facts.size;
    entry.hasModified = facts.modified.has_value();
    entry.modified = facts.modified.value_or(0);
    entry.nameAt = m_names.size();
    entry.nameLength = narrow(name.size());
    entry.path = pathId(path);
    entry.disk = diskId(disk);
    m_names.append(name);
    m_entries.push_back(entry);
}

CatalogueStore::PlaceReceiver Copies::receiver()
{
    return
        [this](std::int64_t id, std::string_view disk, std::string_view path, std::string_view name,
               const FileFacts& facts) { add(id, disk, path, name, facts); };
}

std::vector<CopyGroup> Copies::groups() const
{
    // By hash first, which puts the records of one name and size side by side without
    // comparing names; equal hashes are then told apart by the name and the size themselves.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> order;
    order.reserve(m_entries.size());
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        order.emplace_back(keyHash(nameOf(m_entries[i]), m_entries[i].size), std::uint32_t(i));
    const auto sameFile = [this](std::uint32_t a, std::uint32_t b) {
        return m_entries[a].size == m_entries[b].size &&
               nameOf(m_entries[a]) == nameOf(m_entries[b]);
    };
    std::sort(order.begin(), order.end(), [this](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        const Entry& x = m_entries[a.second];
        const Entry& y = m_entries[b.second];
        if (const int c = nameOf(x).compare(nameOf(y)); c != 0)
            return c < 0;
        if (x.size != y.size)
            return x.size < y.size;
        return a.second < b.second;
    });

    std::vector<CopyGroup> groups;
    std::vector<std::uint32_t> disks;
    for (std::size_t begin = 0; begin < order.size();) {
        std::size_t end = begin + 1;
        while (end < order.size() && order[end].first == order[begin].first &&
               sameFile(order[end].second, order[begin].second))
            ++end;
        if (end - begin >= 2) {
            disks.clear();
            for (std::size_t k = begin; k < end; ++k)
                disks.push_back(m_diskGroup[m_entries[order[k].second].disk]);
            std::sort(disks.begin(), disks.end());
            const std::size_t distinct =
                std::size_t(std::unique(disks.begin(), disks.end()) - disks.begin());
            if (distinct >= 2) {
                const Entry& first = m_entries[order[begin].second];
                CopyGroup group{std::string(nameOf(first)), first.size, std::int64_t(distinct), {}};
                for (std::size_t k = begin; k < end; ++k) {
                    const Entry& e = m_entries[order[k].second];
                    group.files.push_back(
                        {e.id, m_disks[e.disk], m_paths[e.path], group.name,
                         FileFacts{e.size,
                                   e.hasModified ? std::optional(e.modified) : std::nullopt}});
                }
                std::sort(group.files.begin(), group.files.end(),
                          [](const Place& a, const Place& b) {
                              if (a.disk != b.disk)
                                  return ListingOrder::less(a.disk, b.disk);
                              if (a.path != b.path)
                                  return ListingOrder::less(a.path, b.path);
                              return a.id < b.id;
                          });
                groups.push_back(std::move(group));
            }
        }
        begin = end;
    }

    // Names in the lists' order; one name of several sizes, by size.
    std::vector<std::string> keys;
    keys.reserve(groups.size());
    for (const CopyGroup& group : groups)
        keys.push_back(ListingOrder::key(group.name));
    std::vector<std::size_t> sorted(groups.size());
    std::iota(sorted.begin(), sorted.end(), std::size_t{0});
    std::sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) {
        if (const int c = keys[a].compare(keys[b]); c != 0)
            return c < 0;
        if (const int c = groups[a].name.compare(groups[b].name); c != 0)
            return c < 0;
        return groups[a].size < groups[b].size;
    });
    std::vector<CopyGroup> arranged;
    arranged.reserve(groups.size());
    for (const std::size_t k : sorted)
        arranged.push_back(std::move(groups[k]));
    return arranged;
}

std::vector<CopyGroup> Copies::find(CatalogueStore& store)
{
    Copies copies;
    store.scanPlaces(std::nullopt, copies.receiver());
    return copies.groups();
}
