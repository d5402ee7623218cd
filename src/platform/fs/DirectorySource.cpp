/*
 * Turns a directory path into a sorted listing and the system's mount table into a list of drives.
 * A plain read on the live source goes through readWith with default options, which opens and
 * reads the directory first and then builds the listing from that result. A walk gets its own
 * reader, which refers back to the source that made it. Sorting works on positions rather than on
 * names, so one computed order can be applied in turn to the names, their facts and their folded
 * keys.
 */
#include "DirectorySource.h"

#include "CaseFold.h"
#include "KeptReadings.h"
#include "PosixDirectoryReading.h"
#include "VolumeFacts.h"

#include <algorithm>
#include <cstdio>
#include <mntent.h>
#include <numeric>
#include <set>
#include <sys/stat.h>

namespace {

// The lists' order of items by their text: order[k] is the position of the item that comes
// k-th. Fold each name once, then sort positions: a directory of a million files sorts in one
// pass without folding a name per comparison, and what goes with each name (its facts) can
// follow it.
// The folded keys are left in keys, in the items' own order, for a caller that keeps them.
template <typename T, typename TextOf>
std::vector<std::size_t> foldedOrder(const std::vector<T>& items, TextOf textOf,
                                     std::vector<std::string>& keys)
{
    keys.clear();
    keys.reserve(items.size());
    for (const T& item : items)
        keys.push_back(CaseFold::foldUtf8(textOf(item)));
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Exact text settles equal keys, because std::sort is not stable and would leave names
    // differing only in case in an unspecified order. For "b", "A", "a" the keys of positions 1
    // and 2 are equal, "A" is less than "a" byte for byte, and the order comes out as 1, 2, 0.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int c = keys[a].compare(keys[b]);
        if (c != 0)
            return c < 0;
        return textOf(items[a]) < textOf(items[b]);
    });
    return order;
}

template <typename T, typename TextOf>
std::vector<std::size_t> foldedOrder(const std::vector<T>& items, TextOf textOf)
{
    std::vector<std::string> keys;
    return foldedOrder(items, textOf, keys);
}

// The order must name each position exactly once: items are moved out, so a repeated position
// would yield an emptied item and a missing one would lose its item.
template <typename T> void arrange(std::vector<T>& items, const std::vector<std::size_t>& order)
{
    std::vector<T> arranged;
    arranged.reserve(items.size());
    for (std::size_t i : order)
        arranged.push_back(std::move(items[i]));
    items = std::move(arranged);
}

const std::string& textOfName(const std::string& name)
{
    return name;
}

const std::string& textOfPath(const FsPath& path)
{
    return path.text;
}

// File system types that hold a user's files although they do not sit on a block device.
bool isNetworkOrMemoryType(const std::string& type)
{
    static const std::set<std::string> types = {"nfs",   "nfs4",  "cifs", "smb3",     "smbfs",
                                                "ncpfs", "afs",   "9p",   "virtiofs", "fuse.sshfs",
                                                "davfs", "tmpfs", "ramfs"};
    return types.count(type) > 0;
}

// The match is on whole path components, so "/run/media/x" is left out while "/running" is not.
bool isLeftOutPlace(const std::string& dir)
{
    for (const char* place : {"/proc", "/sys", "/dev", "/run"})
        if (isPathUnder(dir, place))
            return true;
    return false;
}

class PosixDirectorySource : public DirectorySource
{
public:
    std::shared_ptr<const DirectoryListing> read(const FsPath& directory) override
    {
        return readWith(directory, ReadingOptions{});
    }

    std::shared_ptr<const DirectoryListing> readWith(const FsPath& directory,
                                                     const ReadingOptions& options) override
    {
        const PosixDirectoryReading::OpenedDirectory opened =
            PosixDirectoryReading::readDirectory(directory, options);
        return PosixDirectoryReading::listingOf(directory, opened, options);
    }

    std::unique_ptr<DirectorySource> readerForOneWalk(ReadingOptions options) override
    {
        return std::make_unique<KeptReadings>(*this, std::make_unique<KeptReadings::System>(),
                                              options);
    }

    std::vector<Drive> drives() override
    {
        std::vector<Drive> out;
        // Root goes in before the table is opened, so the result has a drive even when the table
        // cannot be read.
        out.push_back(Drive{FsPath::fromText("/"), {}});
        FILE* table = setmntent("/proc/self/mounts", "r");
        if (!table)
            return out;
        mntent entry{};
        char buffer[4096];
        // The entry's strings point into buffer, which the next call overwrites, so what outlives
        // this pass has to be copied.
        while (getmntent_r(table, &entry, buffer, sizeof buffer)) {
            const std::string dir = entry.mnt_dir;
            const std::string source = entry.mnt_fsname;
            const std::string type = entry.mnt_type;
            if (dir == "/" || isLeftOutPlace(dir))
                continue;
            // This rfind can match only at position 0, which makes it a prefix test.
            const bool block = source.rfind("/dev/", 0) == 0;
            if (!block && !isNetworkOrMemoryType(type))
                continue;
            struct stat st
            {
            };
            if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                continue; // a single file mounted over another (a container's /etc/hosts)
            Drive drive{FsPath::fromRaw(dir), block ? deviceLabel(source) : std::string()};
            // A path mounted twice shows once, as its latest mount.
            auto same = std::find_if(out.begin(), out.end(),
                                     [&](const Drive& d) { return d.path == drive.path; });
            if (same != out.end())
                *same = drive;
            else
                out.push_back(std::move(drive));
        }
        endmntent(table);
        // The sort starts after the first element to keep "/" in front; begin() + 1 is valid
        // because root is always in the list.
        std::sort(out.begin() + 1, out.end(),
                  [](const Drive& a, const Drive& b) { return a.path.text < b.path.text; });
        return out;
    }
};

// Reads every directory afresh through the source it was made for, as one walk's options ask.
class FreshReadings : public DirectorySource
{
public:
    FreshReadings(DirectorySource& source, ReadingOptions options)
        : m_source(source), m_options(options)
    {
    }
    // The options given at construction apply here. The inherited readWith ends up here too, so
    // options passed to that call have no effect on this reader.
    std::shared_ptr<const DirectoryListing> read(const FsPath& directory) override
    {
        return m_source.readWith(directory, m_options);
    }
    std::vector<Drive> drives() override { return m_source.drives(); }

private:
    // Held by reference and not owned: the source must outlive this reader.
    DirectorySource& m_source;
    ReadingOptions m_options;
};

} // namespace

std::shared_ptr<const DirectoryListing> DirectorySource::readWith(const FsPath& directory,
                                                                  const ReadingOptions&)
{
    // A source whose read calls readWith must override readWith, or the two would call each other
    // without end.
    return read(directory);
}

std::unique_ptr<DirectorySource> DirectorySource::readerForOneWalk(ReadingOptions options)
{
    return std::make_unique<FreshReadings>(*this, options);
}

DirectorySource& systemDirectorySource()
{
    // Built on the first call and kept until the program exits, so readers may hold a reference to
    // it.
    static PosixDirectorySource source;
    return source;
}

void sortListingNames(std::vector<std::string>& names)
{
    arrange(names, foldedOrder(names, textOfName));
}

void sortListingNames(std::vector<FsPath>& names)
{
    arrange(names, foldedOrder(names, textOfPath));
}

void sortListing(DirectoryListing& listing, bool keepKeys)
{
    sortListingNames(listing.directories);
    std::vector<std::string> keys;
    // The order is worked out before any name moves, since it compares the names where they stand;
    // the same order then serves facts and keys.
    const std::vector<std::size_t> order = foldedOrder(listing.files, textOfName, keys);
    arrange(listing.files, order);
    // Facts are moved only when there is one per file; a reading without facts has an empty list,
    // which the order would index out of range.
    if (listing.fileFacts.size() == order.size())
        arrange(listing.fileFacts, order);
    if (keepKeys) {
        // The keys are still in the order the files had before sorting, so they need the same
        // rearrangement to line up with the names.
        arrange(keys, order);
        listing.fileKeys = std::move(keys);
    } else {
        listing.fileKeys.clear();
    }
}

const Drive* driveOfPath(const std::vector<Drive>& drives, const FsPath& path)
{
    const Drive* best = nullptr;
    // With drives "/", "/media" and "/media/usb", the path "/media/usb/a" matches all three and
    // the longest, 10 bytes, wins. The result points into drives and is valid only while that
    // vector is unchanged.
    for (const Drive& d : drives)
        if (isPathUnder(path.raw, d.path.raw) &&
            (!best || d.path.raw.size() > best->path.raw.size()))
            best = &d;
    if (!best && !drives.empty())
        best = &drives.front();
    return best;
}
