#include "PosixDirectoryReading.h"

#include "VelmoraError.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace PosixDirectoryReading {

namespace {

enum class Kind
{
    Directory,
    File,
    LeftOut
};

// Whether the directory open at dirFd is the root of its file system.
bool isVolumeRoot(int dirFd, const struct stat& self)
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

bool isMountRoot(int dirFd, const char* name)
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

FileFacts factsOf(const struct stat& st)
{
    return FileFacts{std::int64_t(st.st_size), std::int64_t(st.st_mtim.tv_sec)};
}

// The facts of the entry called name itself (a link's own, not its target's), by one statx
// that asks for nothing more. It never opens the entry, so a FIFO or a device costs what a
// file does and never blocks.
FileFacts ownFactsAt(int dirFd, const char* name)
{
#ifdef STATX_SIZE
    struct statx sx
    {
    };
    if (statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_SIZE | STATX_MTIME, &sx) ==
        0) {
        FileFacts facts;
        if ((sx.stx_mask & STATX_SIZE) != 0)
            facts.size = std::int64_t(sx.stx_size);
        if ((sx.stx_mask & STATX_MTIME) != 0)
            facts.modified = std::int64_t(sx.stx_mtime.tv_sec);
        return facts;
    }
    // A kernel without statx, or a sandbox that refuses calls it does not know (older container
    // profiles answer EPERM): the stat every system has.
    if (errno != ENOSYS && errno != EPERM)
        return {}; // gone since readdir: still listed, its facts unknown
#endif
    struct stat st
    {
    };
    return fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? factsOf(st) : FileFacts{};
}

// What an entry is and, for a file where they are asked for, its facts.
struct Classified
{
    Kind kind;
    FileFacts facts;
};

// Classifies by d_type where the file system tells it, and by a stat only where it does not or
// where the answer lies behind a link. The facts reuse a stat that classifying already made; a
// file whose type d_type told takes the one stat of its facts, and none without them.
Classified classify(int dirFd, dev_t device, const RawEntry& e, bool withFacts)
{
    unsigned char type = e.type;
    const char* name = e.name.c_str();
    struct stat st
    {
    };
    bool haveStat = false;
    if (type == DT_UNKNOWN) {
        if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return {Kind::LeftOut, {}}; // gone since readdir
        haveStat = true;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
    const auto ownFacts = [&] {
        return !withFacts ? FileFacts{} : haveStat ? factsOf(st) : ownFactsAt(dirFd, name);
    };
    if (type == DT_LNK) {
        // A link to a directory is neither followed nor listed; any other link is a file, with
        // its target's facts, or its own where it leads nowhere.
        struct stat target
        {
        };
        if (fstatat(dirFd, name, &target, 0) != 0)
            return {Kind::File, ownFacts()};
        if (S_ISDIR(target.st_mode))
            return {Kind::LeftOut, {}};
        return {Kind::File, withFacts ? factsOf(target) : FileFacts{}};
    }
    if (type != DT_DIR)
        return {Kind::File, ownFacts()};
    if (!haveStat && fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // Gone since readdir: left out. A directory that may be listed but not searched
        // hides what is below it, but the subdirectory is there all the same: listed, so that
        // opening it fails and is told, rather than passing unseen for a folder that is gone.
        return {errno == ENOENT ? Kind::LeftOut : Kind::Directory, {}};
    }
    // A subdirectory on another device is a mount point: the recording stays on its volume.
    // So is a bind mount, which shows the same device (or this very tree) a second time.
    const bool onThisVolume = st.st_dev == device && !isMountRoot(dirFd, name);
    return {onThisVolume ? Kind::Directory : Kind::LeftOut, {}};
}

// lost+found at the root of a volume belongs to the file system's checker, and only root may
// read it: where it cannot be opened it is left out, as the volume's hidden entries are, rather
// than listed for a walk that would fail on it.
bool isUnreadableLostAndFound(int dirFd, const struct stat& self, const std::string& name)
{
    if (name != "lost+found" || !isVolumeRoot(dirFd, self))
        return false;
    const int sub = openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (sub < 0)
        return true;
    close(sub);
    return false;
}

} // namespace

OpenedDirectory readDirectory(const FsPath& directory, const ReadingOptions& options)
{
    OpenedDirectory opened;
    const int fd = open(directory.raw.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw VelmoraError::fromErrno(errno);
    DIR* d = fdopendir(fd);
    if (!d) {
        const int err = errno;
        close(fd);
        throw VelmoraError::fromErrno(err);
    }
    opened.dir.reset(d);
    opened.fd = fd;
    if (fstat(fd, &opened.self) != 0)
        throw VelmoraError::fromErrno(errno);
    for (;;) {
        errno = 0;
        dirent* e = readdir(d);
        if (!e) {
            if (errno != 0)
                throw VelmoraError::fromErrno(errno);
            break;
        }
        const char* name = e->d_name;
        if (name[0] == '.' &&
            (!options.hidden || name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue; // hidden unless asked for; "." and ".." always
        opened.entries.push_back({name, e->d_type});
    }
    return opened;
}

std::shared_ptr<DirectoryListing> listingOf(const FsPath& directory, const OpenedDirectory& opened,
                                            const ReadingOptions& options)
{
    auto listing = std::make_shared<DirectoryListing>();
    listing->path = directory;
    for (const RawEntry& e : opened.entries) {
        const Classified entry = classify(opened.fd, opened.self.st_dev, e, options.facts);
        switch (entry.kind) {
        case Kind::Directory:
            if (isUnreadableLostAndFound(opened.fd, opened.self, e.name))
                break;
            listing->directories.push_back(FsPath::fromRaw(e.name));
            break;
        case Kind::File:
            listing->files.push_back(displayText(e.name));
            if (options.facts)
                listing->fileFacts.push_back(entry.facts);
            break;
        case Kind::LeftOut:
            break;
        }
    }
    sortListing(*listing, options.keys);
    return listing;
}

} // namespace PosixDirectoryReading
