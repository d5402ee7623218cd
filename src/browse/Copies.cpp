/*
 * Collects catalogue records one at a time and later groups those of equal name and size that lie
 * on more than one disk. Each record becomes a small fixed-size entry whose name sits in one
 * shared string and whose folder and disk are numbers into tables of distinct texts. Grouping
 * sorts record indexes rather than the records, cuts the sorted order into runs, and copies the
 * qualifying runs into a list of their own. It changes nothing collected, so more records may be
 * added and grouped again.
 */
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

// Kept records count their names' bytes, folders and disks in 32 bits (disks in 31).
std::uint32_t narrow(std::size_t value,
                     std::size_t most = std::numeric_limits<std::uint32_t>::max())
{
    // Refusing the limit itself keeps UINT32_MAX free as the "no last one" mark of m_lastPath and
    // m_lastDisk, and with 1u << 31 leaves 2147483647 as the highest disk number, which just fits
    // the 31-bit field.
    if (value >= most)
        throw std::length_error("too many names, folders or disks to compare at once");
    return std::uint32_t(value);
}

} // namespace

std::uint32_t Copies::pathId(std::string_view path)
{
    // The mark is tested first, since before the first record there is no element to compare with.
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
        found = m_diskIds.emplace(std::string(disk), narrow(m_disks.size(), 1u << 31)).first;
        m_disks.emplace_back(disk);
        // A spelling that differs only in letter case finds the group already there and shares its
        // number: "Usb" then "USB" get disk numbers 0 and 1 but both group 0.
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
    entry.modified = facts.modified.value_or(0);
    // Kept apart from the value, so that a real time of 0 is not taken for an unknown one.
    entry.hasModified = facts.modified.has_value() ? 1 : 0;
    // The cast is unchecked here because the next line checks the name's end, which is never less
    // than its start.
    entry.nameAt = std::uint32_t(m_names.size());
    narrow(m_names.size() + name.size()); // its end too
    entry.nameLength = narrow(name.size());
    entry.path = pathId(path);
    entry.disk = diskId(disk);
    // Appended only after every call to narrow has passed, so a record refused for length leaves
    // no stray bytes in m_names.
    m_names.append(name);
    m_entries.push_back(entry);
}

CatalogueStore::PlaceReceiver Copies::receiver()
{
    // Captures this, so the Copies object must neither move nor end while the receiver is in use.
    return
        [this](std::int64_t id, std::string_view disk, std::string_view path, std::string_view name,
               const FileFacts& facts) { add(id, disk, path, name, facts); };
}

CopyList Copies::groups() const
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
    // Name and size break ties between equal hashes, so two different files with one hash cannot
    // interleave and split a run. The index comes last and makes the order fully determined.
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

    // The runs of one name and size that lie on two disks or more, as ranges of order.
    struct Run
    {
        std::size_t begin, end, disks;
    };
    std::vector<Run> runs;
    std::vector<std::uint32_t> disks;
    for (std::size_t begin = 0; begin < order.size();) {
        std::size_t end = begin + 1;
        while (end < order.size() && order[end].first == order[begin].first &&
               sameFile(order[end].second, order[begin].second))
            ++end;
        // A single record cannot lie on two disks, so its disks need no counting.
        if (end - begin >= 2) {
            disks.clear();
            for (std::size_t k = begin; k < end; ++k)
                disks.push_back(m_diskGroup[m_entries[order[k].second].disk]);
            // Counts distinct disks by group, not spelling: groups 1, 0, 1 sort to 0, 1, 1 and
            // leave 2, while two spellings of one disk leave 1 and the run is dropped.
            std::sort(disks.begin(), disks.end());
            const std::size_t distinct =
                std::size_t(std::unique(disks.begin(), disks.end()) - disks.begin());
            if (distinct >= 2)
                runs.push_back({begin, end, distinct});
        }
        begin = end;
    }

    // Names in the lists' order; one name of several sizes, by size.
    std::vector<std::string> keys;
    keys.reserve(runs.size());
    for (const Run& run : runs)
        keys.push_back(ListingOrder::key(nameOf(m_entries[order[run.begin].second])));
    // Indexes are sorted instead of the runs, because keys[i] belongs to runs[i] and the two must
    // stay in step.
    std::vector<std::size_t> sorted(runs.size());
    std::iota(sorted.begin(), sorted.end(), std::size_t{0});
    std::sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) {
        if (const int c = keys[a].compare(keys[b]); c != 0)
            return c < 0;
        const Entry& x = m_entries[order[runs[a].begin].second];
        const Entry& y = m_entries[order[runs[b].begin].second];
        if (const int c = nameOf(x).compare(nameOf(y)); c != 0)
            return c < 0;
        return x.size < y.size;
    });

    // Disks and folders in the lists' order, each once, so that files sort by their places.
    const std::vector<std::size_t> diskOrder =
        ListingOrder::order(m_disks, [](const std::string& d) -> const std::string& { return d; });
    const std::vector<std::size_t> pathOrder =
        ListingOrder::order(m_paths, [](const std::string& p) -> const std::string& { return p; });
    // Turns each order into its inverse, so that comparing two files' places compares numbers, not
    // texts: an order of 2, 0, 1 gives number 2 rank 0, number 0 rank 1 and number 1 rank 2.
    std::vector<std::size_t> diskRank(m_disks.size()), pathRank(m_paths.size());
    for (std::size_t k = 0; k < diskOrder.size(); ++k)
        diskRank[diskOrder[k]] = k;
    for (std::size_t k = 0; k < pathOrder.size(); ++k)
        pathRank[pathOrder[k]] = k;

    CopyList list;
    // The tables are copied whole, so the numbers in each CopyFile stay valid as they are and the
    // list does not depend on this object.
    list.m_disks = m_disks;
    list.m_paths = m_paths;
    list.m_groups.reserve(runs.size());
    for (const std::size_t r : sorted) {
        const Run& run = runs[r];
        const Entry& first = m_entries[order[run.begin].second];
        // The size of m_files before this group's files are added is where they will start.
        CopyGroup group{std::string(nameOf(first)), first.size, std::int64_t(run.disks),
                        list.m_files.size(), run.end - run.begin};
        for (std::size_t k = run.begin; k < run.end; ++k) {
            const Entry& e = m_entries[order[k].second];
            list.m_files.push_back(
                {e.id, e.hasModified ? std::optional(e.modified) : std::nullopt, e.disk, e.path});
        }
        // Sorts only the tail just added; earlier groups keep their ranges.
        std::sort(list.m_files.begin() + std::ptrdiff_t(group.firstFile), list.m_files.end(),
                  [&](const CopyFile& a, const CopyFile& b) {
                      if (a.disk != b.disk)
                          return diskRank[a.disk] < diskRank[b.disk];
                      if (a.path != b.path)
                          return pathRank[a.path] < pathRank[b.path];
                      return a.id < b.id;
                  });
        list.m_groups.push_back(std::move(group));
    }
    return list;
}

CopyList Copies::find(CatalogueStore& store)
{
    // Lives until the scan has returned, as its receiver requires.
    Copies copies;
    // A hint: records added before the scan's own snapshot are only more to grow into.
    copies.reserve(std::size_t(std::max<std::int64_t>(0, store.recordCount())));
    store.scanPlaces(std::nullopt, copies.receiver());
    return copies.groups();
}
