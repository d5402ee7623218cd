#include "KeptReadings.h"

#include <algorithm>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

constexpr std::size_t MaxKept = 64;
constexpr std::size_t MaxKeptNames = 1'000'000;
constexpr std::int64_t NanosecondsPerSecond = 1'000'000'000;

bool sameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool later(const timespec& a, const timespec& b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

DirectoryStamp stampOf(const struct stat& st)
{
    return DirectoryStamp{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
}

} // namespace

bool DirectoryStamp::operator==(const DirectoryStamp& other) const noexcept
{
    return device == other.device && inode == other.inode && sameTime(modified, other.modified) &&
           sameTime(statusChanged, other.statusChanged);
}

// ---- KeptReadings::System ----

KeptReadings::System::System() : m_mountTable(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC))
{
}

KeptReadings::System::~System()
{
    if (m_mountTable >= 0)
        ::close(m_mountTable);
}

std::optional<DirectoryStamp> KeptReadings::System::stamp(const FsPath& directory)
{
    struct stat st
    {
    };
    if (::stat(directory.raw.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return stampOf(st);
}

DirectoryStamp KeptReadings::System::stampOfOpened(const FsPath&, const struct stat& opened)
{
    return stampOf(opened);
}

std::optional<std::int64_t> KeptReadings::System::fileSystemType(int directoryFd)
{
    struct statfs fs
    {
    };
    if (::fstatfs(directoryFd, &fs) != 0)
        return std::nullopt;
    return std::int64_t(fs.f_type);
}

bool KeptReadings::System::mountsChanged()
{
    // The kernel flags the mount table's file (POLLPRI) at every mount and unmount in this
    // process's namespace, and a poll takes the flag down: one cheap call per reading.
    if (m_mountTable < 0)
        return true;
    pollfd p{m_mountTable, POLLPRI, 0};
    const int ready = ::poll(&p, 1, 0);
    return ready != 0 && (ready < 0 || (p.revents & (POLLPRI | POLLERR)) != 0);
}

timespec KeptReadings::System::now()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

// ---- KeptReadings ----

KeptReadings::KeptReadings(DirectorySource& drivesFrom, std::unique_ptr<System> system,
                           ReadingOptions options)
    : m_drivesFrom(drivesFrom), m_system(std::move(system)), m_options(options)
{
}

KeptReadings::~KeptReadings() = default;

bool KeptReadings::timesTrusted(std::int64_t fileSystemType)
{
    // The magic numbers of <linux/magic.h>, written out so that a system whose headers lack
    // one still builds. A type that is not here reads afresh: slower, never stale.
    switch (std::uint32_t(fileSystemType)) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // XFS
    case 0x9123683E: // Btrfs
    case 0x01021994: // tmpfs
    case 0x858458F6: // ramfs
    case 0xF2F52010: // F2FS
    case 0x3153464A: // JFS
    case 0x52654973: // ReiserFS
    case 0x2FC12FC1: // ZFS
    case 0xCA451A4E: // bcachefs
    case 0x3434:     // NILFS
    case 0x794C7630: // overlayfs: the upper layer's times, stamped by one of the above
    // Read-only by design: nothing in them changes while they stay mounted.
    case 0x9660:     // ISO 9660
    case 0x73717368: // SquashFS
    case 0xE0F5E1E2: // EROFS
        return true;
    default:
        // Among them: FAT and vfat (0x4D44), exFAT (0x2011BAB0), FUSE (0x65735546), NFS
        // (0x6969), SMB and CIFS (0x517B, 0xFF534D42, 0xFE534D42), 9p (0x01021997), AFS, Ceph,
        // Lustre and NTFS.
        return false;
    }
}

bool KeptReadings::settledBefore(const DirectoryStamp& stamp, const timespec& readAt)
{
    const timespec& last =
        later(stamp.modified, stamp.statusChanged) ? stamp.modified : stamp.statusChanged;
    constexpr time_t MarginSeconds = SettleMarginNanoseconds / NanosecondsPerSecond;
    if (last.tv_sec > std::numeric_limits<time_t>::max() - MarginSeconds - 1)
        return false; // a time at the end of the range (a damaged inode): never settled
    timespec bound{last.tv_sec + MarginSeconds,
                   last.tv_nsec + long(SettleMarginNanoseconds % NanosecondsPerSecond)};
    if (bound.tv_nsec >= NanosecondsPerSecond) {
        bound.tv_nsec -= NanosecondsPerSecond;
        ++bound.tv_sec;
    }
    return later(readAt, bound);
}

bool KeptReadings::timesTrustedFor(dev_t device, int directoryFd)
{
    if (auto known = m_trusted.find(device); known != m_trusted.end())
        return known->second;
    const std::optional<std::int64_t> type = m_system->fileSystemType(directoryFd);
    const bool trusted = type && timesTrusted(*type);
    m_trusted.emplace(device, trusted);
    return trusted;
}

std::shared_ptr<const DirectoryListing> KeptReadings::read(const FsPath& directory)
{
    // The mount table is asked only before a kept reading could serve: a notice stays up until
    // it is asked, so a mount since any reading kept is still seen then, and a directory read
    // for the first time costs no call.
    auto hit = m_kept.find(directory.raw);
    if (hit != m_kept.end() && m_system->mountsChanged()) {
        m_kept.clear();
        m_trusted.clear();
        hit = m_kept.end();
    }
    if (hit != m_kept.end() && hit->second.settled) {
        const std::optional<DirectoryStamp> now = m_system->stamp(directory);
        if (now && *now == hit->second.stamp) {
            hit->second.used = ++m_uses;
            return hit->second.listing;
        }
    }

    // The clock is read before the directory: a change made while it is read then lies after
    // readAt, and keeps the reading from counting as settled.
    const timespec readAt = m_system->now();
    PosixDirectoryReading::OpenedDirectory opened =
        PosixDirectoryReading::readDirectory(directory, m_options);
    const DirectoryStamp stamp = m_system->stampOfOpened(directory, opened.self);
    const bool settled = timesTrustedFor(stamp.device, opened.fd) && settledBefore(stamp, readAt);

    // A file system mounted on a subdirectory leaves the entries as they were; the mount
    // table's notice above has dropped every reading kept from before it.
    if (hit != m_kept.end()) {
        Kept& k = hit->second;
        if (k.stamp.device == stamp.device && k.stamp.inode == stamp.inode &&
            k.entries == opened.entries) {
            k.stamp = stamp;
            k.settled = settled;
            k.used = ++m_uses;
            return k.listing;
        }
    }
    std::shared_ptr<const DirectoryListing> listing =
        PosixDirectoryReading::listingOf(directory, opened, m_options);
    remember(directory, stamp, settled, std::move(opened.entries), listing);
    return listing;
}

// Only directories with subdirectories are read again by a walk; a few dozen of them (the
// directories above the one being walked) are worth keeping, within a bound on names.
void KeptReadings::remember(const FsPath& directory, const DirectoryStamp& stamp, bool settled,
                            std::vector<PosixDirectoryReading::RawEntry> entries,
                            const std::shared_ptr<const DirectoryListing>& listing)
{
    m_kept.erase(directory.raw);
    if (listing->directories.empty() || entries.size() > MaxKeptNames / 4)
        return;
    std::size_t names = entries.size();
    for (const auto& entry : m_kept)
        names += entry.second.entries.size();
    while (!m_kept.empty() && (m_kept.size() >= MaxKept || names > MaxKeptNames)) {
        auto oldest =
            std::min_element(m_kept.begin(), m_kept.end(), [](const auto& a, const auto& b) {
                return a.second.used < b.second.used;
            });
        names -= oldest->second.entries.size();
        m_kept.erase(oldest);
    }
    m_kept.emplace(directory.raw, Kept{stamp, settled, std::move(entries), listing, ++m_uses});
}
