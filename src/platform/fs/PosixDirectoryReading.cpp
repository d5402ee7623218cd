#include "PosixDirectoryReading.h"

#include "VelmoraError.h"

#include <cerrno>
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

Kind classify(int dirFd, dev_t device, const RawEntry& e)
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

OpenedDirectory readDirectory(const FsPath& directory)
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
        if (e->d_name[0] == '.')
            continue; // hidden, and "." and ".."
        opened.entries.push_back({e->d_name, e->d_type});
    }
    return opened;
}

std::shared_ptr<DirectoryListing> listingOf(const FsPath& directory, const OpenedDirectory& opened)
{
    auto listing = std::make_shared<DirectoryListing>();
    listing->path = directory;
    for (const RawEntry& e : opened.entries) {
        switch (classify(opened.fd, opened.self.st_dev, e)) {
        case Kind::Directory:
            if (isUnreadableLostAndFound(opened.fd, opened.self, e.name))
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
    return listing;
}

} // namespace PosixDirectoryReading
