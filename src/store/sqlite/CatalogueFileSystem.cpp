#include "CatalogueFileSystem.h"

#include <filesystem>
#include <mutex>
#include <utility>

#include <sys/stat.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif

#if defined(__has_include)
#if __has_include(<linux/magic.h>)
#include <linux/magic.h>
#endif
#endif

namespace {

// Where the system's header has a number, ours is the same.
#ifdef EXT4_SUPER_MAGIC
static_assert(FileSystemMagic::Ext4 == EXT4_SUPER_MAGIC);
#endif
#ifdef TMPFS_MAGIC
static_assert(FileSystemMagic::Tmpfs == TMPFS_MAGIC);
#endif
#ifdef BTRFS_SUPER_MAGIC
static_assert(FileSystemMagic::Btrfs == BTRFS_SUPER_MAGIC);
#endif
#ifdef XFS_SUPER_MAGIC
static_assert(FileSystemMagic::Xfs == XFS_SUPER_MAGIC);
#endif
#ifdef NFS_SUPER_MAGIC
static_assert(FileSystemMagic::Nfs == NFS_SUPER_MAGIC);
#endif
#ifdef SMB_SUPER_MAGIC
static_assert(FileSystemMagic::Smb == SMB_SUPER_MAGIC);
#endif
#ifdef CIFS_SUPER_MAGIC
static_assert(FileSystemMagic::Cifs == CIFS_SUPER_MAGIC);
#endif
#ifdef SMB2_SUPER_MAGIC
static_assert(FileSystemMagic::Smb2 == SMB2_SUPER_MAGIC);
#endif
#ifdef FUSE_SUPER_MAGIC
static_assert(FileSystemMagic::Fuse == FUSE_SUPER_MAGIC);
#endif
#ifdef V9FS_MAGIC
static_assert(FileSystemMagic::V9fs == V9FS_MAGIC);
#endif
#ifdef AFS_SUPER_MAGIC
static_assert(FileSystemMagic::Afs == AFS_SUPER_MAGIC);
#endif
#ifdef AFS_FS_MAGIC
static_assert(FileSystemMagic::KernelAfs == AFS_FS_MAGIC);
#endif
#ifdef CEPH_SUPER_MAGIC
static_assert(FileSystemMagic::Ceph == CEPH_SUPER_MAGIC);
#endif
#ifdef CODA_SUPER_MAGIC
static_assert(FileSystemMagic::Coda == CODA_SUPER_MAGIC);
#endif
#ifdef NCP_SUPER_MAGIC
static_assert(FileSystemMagic::Ncp == NCP_SUPER_MAGIC);
#endif
#ifdef OCFS2_SUPER_MAGIC
static_assert(FileSystemMagic::Ocfs2 == OCFS2_SUPER_MAGIC);
#endif

struct SharedType
{
    std::uint32_t magic;
    const char* name;
};

// Every file system on which two computers may open one file: SQLite's shared memory cannot
// span them, and their locks are the server's (or a daemon's) to keep, often loosely. OCFS2 and
// GFS2 are disks shared by several computers, with the same trouble. FUSE is here whatever is
// behind it: a user-space file system may pass locks and shared maps on, or not, and most
// (sshfs, GlusterFS, rclone) lead to another computer.
constexpr SharedType SharedTypes[] = {
    {FileSystemMagic::Nfs, "NFS"},
    {FileSystemMagic::Smb, "SMB/CIFS"},
    {FileSystemMagic::Cifs, "SMB/CIFS"},
    {FileSystemMagic::Smb2, "SMB/CIFS"},
    {FileSystemMagic::Fuse, "FUSE, such as sshfs"},
    {FileSystemMagic::V9fs, "9p"},
    {FileSystemMagic::Afs, "AFS"},
    {FileSystemMagic::KernelAfs, "AFS"},
    {FileSystemMagic::Ceph, "Ceph"},
    {FileSystemMagic::Coda, "Coda"},
    {FileSystemMagic::Ncp, "NetWare"},
    {FileSystemMagic::Ocfs2, "OCFS2"},
    {FileSystemMagic::Lustre, "Lustre"},
    {FileSystemMagic::Gfs2, "GFS2"},
    {FileSystemMagic::Gpfs, "GPFS"},
    {FileSystemMagic::OrangeFs, "OrangeFS"},
    {FileSystemMagic::BeeGfs, "BeeGFS"},
    {FileSystemMagic::Panfs, "PanFS"},
    {FileSystemMagic::VirtualBoxShared, "VirtualBox shared folder"},
};

std::mutex& probeMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The probe in use; the store may open on another thread than a test's (the Disks window's
// reader), so it is read under the mutex.
CatalogueFileSystem::Probe& currentProbe()
{
    static CatalogueFileSystem::Probe probe = &CatalogueFileSystem::statfsType;
    return probe;
}

} // namespace

std::optional<std::uint32_t> CatalogueFileSystem::statfsType(const std::string& path)
{
#if defined(__linux__)
    struct statfs fs
    {
    };
    if (::statfs(path.c_str(), &fs) != 0)
        return std::nullopt;
    // f_type is a signed word: 0xFF534D42 comes as a negative number on some systems.
    return static_cast<std::uint32_t>(fs.f_type);
#else
    // The numbers are Linux's; another system names its file systems otherwise.
    (void)path;
    return std::nullopt;
#endif
}

CatalogueFileSystem::Found CatalogueFileSystem::ofType(std::uint32_t magic)
{
    for (const SharedType& shared : SharedTypes)
        if (shared.magic == magic)
            return {Kind::NetworkShare, shared.name};
    return {};
}

CatalogueFileSystem::Found CatalogueFileSystem::holding(const std::string& path)
{
    // Where the file does not exist yet it is made in its directory.
    struct stat status
    {
    };
    std::string probed = path;
    if (::stat(path.c_str(), &status) != 0) {
        const std::string parent = std::filesystem::path(path).parent_path().string();
        probed = parent.empty() ? std::string(1, '.') : parent;
    }
    Probe probe;
    {
        const std::lock_guard<std::mutex> lock(probeMutex());
        probe = currentProbe();
    }
    const std::optional<std::uint32_t> magic = probe(probed);
    return magic ? ofType(*magic) : Found{};
}

CatalogueFileSystem::ScopedProbe::ScopedProbe(Probe probe)
{
    const std::lock_guard<std::mutex> lock(probeMutex());
    m_previous = std::exchange(currentProbe(), std::move(probe));
}

CatalogueFileSystem::ScopedProbe::~ScopedProbe()
{
    const std::lock_guard<std::mutex> lock(probeMutex());
    currentProbe() = std::move(m_previous);
}
