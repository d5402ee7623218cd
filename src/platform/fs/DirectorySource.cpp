#include "DirectorySource.h"

#include "CaseFold.h"
#include "VelmoraError.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mntent.h>
#include <numeric>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

template <typename T, typename TextOf> void sortByFold(std::vector<T>& items, TextOf textOf)
{
    // Fold each name once, then sort positions: a directory of a million files sorts in one
    // pass without folding a name per comparison.
    std::vector<std::string> keys;
    keys.reserve(items.size());
    for (const T& item : items)
        keys.push_back(CaseFold::foldUtf8(textOf(item)));
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int c = keys[a].compare(keys[b]);
        if (c != 0)
            return c < 0;
        return textOf(items[a]) < textOf(items[b]);
    });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (std::size_t i : order)
        sorted.push_back(std::move(items[i]));
    items = std::move(sorted);
}

struct DirCloser
{
    void operator()(DIR* d) const { closedir(d); }
};

bool isPathUnder(const std::string& path, const std::string& mount)
{
    if (mount == "/")
        return !path.empty() && path.front() == '/';
    return path == mount ||
           (path.size() > mount.size() && path.compare(0, mount.size(), mount) == 0 &&
            path[mount.size()] == '/');
}

// File system types that hold a user's files although they do not sit on a block device.
bool isNetworkOrMemoryType(const std::string& type)
{
    static const std::set<std::string> types = {"nfs",   "nfs4",  "cifs", "smb3",     "smbfs",
                                                "ncpfs", "afs",   "9p",   "virtiofs", "fuse.sshfs",
                                                "davfs", "tmpfs", "ramfs"};
    return types.count(type) > 0;
}

bool isLeftOutPlace(const std::string& dir)
{
    for (const char* place : {"/proc", "/sys", "/dev", "/run"})
        if (isPathUnder(dir, place))
            return true;
    return false;
}

// The label of a block device, from the udev links under /dev/disk/by-label.
std::string labelOf(const std::string& device)
{
    DIR* d = opendir("/dev/disk/by-label");
    if (!d)
        return {};
    std::unique_ptr<DIR, DirCloser> dir(d);
    char wanted[PATH_MAX];
    if (!realpath(device.c_str(), wanted))
        return {};
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        const std::string link = std::string("/dev/disk/by-label/") + e->d_name;
        char target[PATH_MAX];
        if (realpath(link.c_str(), target) && std::strcmp(target, wanted) == 0) {
            // udev writes characters outside [A-Za-z0-9#+-.:=@_] as \xNN.
            std::string label;
            const std::string name = e->d_name;
            for (std::size_t i = 0; i < name.size(); ++i) {
                if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
                    label += char(std::stoi(name.substr(i + 2, 2), nullptr, 16));
                    i += 3;
                } else
                    label += name[i];
            }
            return displayText(label);
        }
    }
    return {};
}

class PosixDirectorySource : public DirectorySource
{
public:
    std::shared_ptr<const DirectoryListing> read(const FsPath& directory) override
    {
        if (auto kept = settledReading(directory))
            return kept;
        const timespec readAt = now();
        const int fd = open(directory.raw.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            throw VelmoraError::fromErrno(errno);
        DIR* d = fdopendir(fd);
        if (!d) {
            const int err = errno;
            close(fd);
            throw VelmoraError::fromErrno(err);
        }
        std::unique_ptr<DIR, DirCloser> dir(d);
        struct stat self
        {
        };
        if (fstat(fd, &self) != 0)
            throw VelmoraError::fromErrno(errno);

        std::vector<RawEntry> raw;
        for (;;) {
            errno = 0;
            dirent* e = readdir(d);
            if (!e) {
                if (errno != 0)
                    throw VelmoraError::fromErrno(errno);
                break;
            }
            if (e->d_name[0] == '.')
                continue; // hidden, and "." and ".."
            raw.push_back({e->d_name, e->d_type});
        }

        // A walk opens a directory again after each of its subdirectories. When the entries
        // read now are those of the last reading, name for name and in the same order, that
        // reading's sorted lists still hold, and a directory of many subdirectories is not
        // classified and sorted once per subdirectory. (A file system mounted on one of its
        // subdirectories in between is noticed at the next reading that changes anything.)
        if (auto hit = m_recent.find(directory.raw); hit != m_recent.end()) {
            Recent& r = hit->second;
            if (r.device == self.st_dev && r.inode == self.st_ino && r.raw == raw) {
                r.used = ++m_uses;
                r.changed = self.st_mtim;
                r.statusChanged = self.st_ctim;
                r.settled = settledBefore(self, readAt);
                return r.listing;
            }
        }

        auto listing = std::make_shared<DirectoryListing>();
        listing->path = directory;
        for (const RawEntry& e : raw) {
            switch (classify(fd, self.st_dev, e)) {
            case Kind::Directory:
                if (isUnreadableLostAndFound(fd, self, e.name))
                    break;
                listing->directories.push_back(FsPath::fromRaw(e.name));
                break;
            case Kind::File:
                listing->files.push_back(displayText(e.name));
                break;
            case Kind::LeftOut:
                break;
            }
        }
        sortListingNames(listing->directories);
        sortListingNames(listing->files);
        remember(directory, self, readAt, std::move(raw), listing);
        return listing;
    }

    std::vector<Drive> drives() override
    {
        std::vector<Drive> out;
        out.push_back(Drive{FsPath::fromText("/"), {}});
        FILE* table = setmntent("/proc/self/mounts", "r");
        if (!table)
            return out;
        mntent entry{};
        char buffer[4096];
        while (getmntent_r(table, &entry, buffer, sizeof buffer)) {
            const std::string dir = entry.mnt_dir;
            const std::string source = entry.mnt_fsname;
            const std::string type = entry.mnt_type;
            if (dir == "/" || isLeftOutPlace(dir))
                continue;
            const bool block = source.rfind("/dev/", 0) == 0;
            if (!block && !isNetworkOrMemoryType(type))
                continue;
            struct stat st
            {
            };
            if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                continue; // a single file mounted over another (a container's /etc/hosts)
            Drive drive{FsPath::fromRaw(dir), block ? labelOf(source) : std::string()};
            // A path mounted twice shows once, as its latest mount.
            auto same = std::find_if(out.begin(), out.end(),
                                     [&](const Drive& d) { return d.path == drive.path; });
            if (same != out.end())
                *same = drive;
            else
                out.push_back(std::move(drive));
        }
        endmntent(table);
        std::sort(out.begin() + 1, out.end(),
                  [](const Drive& a, const Drive& b) { return a.path.text < b.path.text; });
        return out;
    }

private:
    enum class Kind
    {
        Directory,
        File,
        LeftOut
    };

    struct RawEntry
    {
        std::string name;
        unsigned char type;
        bool operator==(const RawEntry&) const = default;
    };
    struct Recent
    {
        dev_t device;
        ino_t inode;
        std::vector<RawEntry> raw;
        std::shared_ptr<const DirectoryListing> listing;
        std::uint64_t used;
        // The directory's modification and status-change times when it was read, and whether
        // both lay well before that reading (see settledReading).
        timespec changed;
        timespec statusChanged;
        bool settled;
    };

    static timespec now()
    {
        timespec t{};
        clock_gettime(CLOCK_REALTIME, &t);
        return t;
    }

    static bool sameTime(const timespec& a, const timespec& b)
    {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    }

    // Whether the directory's last change lay at least SettleSeconds before the reading. The
    // file system stamps a change with a clock that may advance only every few milliseconds,
    // so a change made just after a reading can carry the very time the reading saw; a change
    // older than that margin cannot be confused with a later one.
    static bool settledBefore(const struct stat& self, const timespec& readAt)
    {
        return self.st_mtim.tv_sec + SettleSeconds <= readAt.tv_sec &&
               self.st_ctim.tv_sec + SettleSeconds <= readAt.tv_sec;
    }

    // A walk opens a directory again after each of its subdirectories. Every entry made,
    // removed or renamed in a directory, and every change of its owner or rights, stamps the
    // directory with a new modification or status-change time: when both are still those of a
    // settled reading, that reading is the directory as it stands, and it is not read again.
    std::shared_ptr<const DirectoryListing> settledReading(const FsPath& directory)
    {
        auto hit = m_recent.find(directory.raw);
        if (hit == m_recent.end() || !hit->second.settled)
            return nullptr;
        struct stat self
        {
        };
        if (::stat(directory.raw.c_str(), &self) != 0 || !S_ISDIR(self.st_mode))
            return nullptr;
        Recent& r = hit->second;
        if (r.device != self.st_dev || r.inode != self.st_ino ||
            !sameTime(r.changed, self.st_mtim) || !sameTime(r.statusChanged, self.st_ctim))
            return nullptr;
        r.used = ++m_uses;
        return r.listing;
    }

    // Only directories with subdirectories are read again by a walk; a few dozen of them (the
    // directories above the one being walked) are worth keeping, within a bound on names.
    void remember(const FsPath& directory, const struct stat& self, const timespec& readAt,
                  std::vector<RawEntry> raw, const std::shared_ptr<const DirectoryListing>& listing)
    {
        m_recent.erase(directory.raw);
        if (listing->directories.empty() || raw.size() > MaxRememberedNames / 4)
            return;
        std::size_t names = raw.size();
        for (const auto& entry : m_recent)
            names += entry.second.raw.size();
        while (!m_recent.empty() &&
               (m_recent.size() >= MaxRemembered || names > MaxRememberedNames)) {
            auto oldest = std::min_element(
                m_recent.begin(), m_recent.end(),
                [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
            names -= oldest->second.raw.size();
            m_recent.erase(oldest);
        }
        m_recent.emplace(directory.raw,
                         Recent{self.st_dev, self.st_ino, std::move(raw), listing, ++m_uses,
                                self.st_mtim, self.st_ctim, settledBefore(self, readAt)});
    }

    static Kind classify(int dirFd, dev_t device, const RawEntry& e)
    {
        unsigned char type = e.type;
        const char* name = e.name.c_str();
        struct stat st
        {
        };
        bool haveStat = false;
        if (type == DT_UNKNOWN) {
            if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                return Kind::LeftOut; // gone since readdir
            haveStat = true;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
        }
        if (type == DT_LNK) {
            // A link to a directory is neither followed nor listed; any other link is a file.
            struct stat target
            {
            };
            if (fstatat(dirFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode))
                return Kind::LeftOut;
            return Kind::File;
        }
        if (type != DT_DIR)
            return Kind::File;
        if (!haveStat && fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return Kind::LeftOut;
        // A subdirectory on another device is a mount point: the recording stays on its volume.
        // So is a bind mount, which shows the same device (or this very tree) a second time.
        return st.st_dev == device && !isMountRoot(dirFd, name) ? Kind::Directory : Kind::LeftOut;
    }

    // lost+found at the root of a volume belongs to the file system's checker, and only root
    // may read it: where it cannot be opened it is left out, as the volume's hidden entries
    // are, rather than listed for a walk that would fail on it.
    static bool isUnreadableLostAndFound(int dirFd, const struct stat& self,
                                         const std::string& name)
    {
        if (name != "lost+found" || !isVolumeRoot(dirFd, self))
            return false;
        const int sub = openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (sub < 0)
            return true;
        close(sub);
        return false;
    }

    // Whether the directory open at dirFd is the root of its file system.
    static bool isVolumeRoot(int dirFd, const struct stat& self)
    {
#ifdef STATX_ATTR_MOUNT_ROOT
        struct statx sx
        {
        };
        if (statx(dirFd, "", AT_EMPTY_PATH | AT_NO_AUTOMOUNT, 0, &sx) == 0 &&
            (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
            return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#endif
        // The parent is on another device, or is the directory itself ("/").
        struct stat parent
        {
        };
        return fstatat(dirFd, "..", &parent, 0) == 0 &&
               (parent.st_dev != self.st_dev || parent.st_ino == self.st_ino);
    }

    static bool isMountRoot(int dirFd, const char* name)
    {
#ifdef STATX_ATTR_MOUNT_ROOT
        struct statx sx
        {
        };
        if (statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, 0, &sx) == 0 &&
            (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
            return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#endif
        return false; // a system that cannot tell: the device check alone
    }

    static constexpr std::size_t MaxRemembered = 64;
    static constexpr time_t SettleSeconds = 2;
    static constexpr std::size_t MaxRememberedNames = 1'000'000;
    std::map<std::string, Recent> m_recent;
    std::uint64_t m_uses = 0;
};

} // namespace

DirectorySource& systemDirectorySource()
{
    static PosixDirectorySource source;
    return source;
}

void sortListingNames(std::vector<std::string>& names)
{
    sortByFold(names, [](const std::string& s) -> const std::string& { return s; });
}

void sortListingNames(std::vector<FsPath>& names)
{
    sortByFold(names, [](const FsPath& p) -> const std::string& { return p.text; });
}

const Drive* driveOfPath(const std::vector<Drive>& drives, const FsPath& path)
{
    const Drive* best = nullptr;
    for (const Drive& d : drives)
        if (isPathUnder(path.raw, d.path.raw) &&
            (!best || d.path.raw.size() > best->path.raw.size()))
            best = &d;
    if (!best && !drives.empty())
        best = &drives.front();
    return best;
}
