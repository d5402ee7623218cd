#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The kind of file system that holds a catalogue file, told by statfs's f_type: a local one
// (a disk of this computer, tmpfs), where SQLite's shared form (WAL) works, or a network or
// user-space one (NFS, SMB/CIFS, FUSE such as sshfs, 9p, AFS, Ceph, Lustre and the like), where
// it does not: WAL needs every program that opens the file to share one memory map of its -shm
// file, which programs on two computers never do, and the locks of such file systems are not
// to be trusted either. CatalogueFile picks the journal from this; it tells nothing itself.
//
// The probe that reads f_type can be replaced (ScopedProbe), so that a test can put a
// catalogue on any kind of file system without mounting one.
class CatalogueFileSystem
{
public:
    // The statfs f_type of the file system that holds path, or none when statfs fails.
    using Probe = std::function<std::optional<std::uint32_t>(const std::string& path)>;

    enum class Kind
    {
        Local,
        NetworkShare
    };

    struct Found
    {
        Kind kind = Kind::Local;
        // What the user knows the file system as ("NFS", "SMB/CIFS"); empty for a local one.
        std::string name;
        bool networkShare() const noexcept { return kind == Kind::NetworkShare; }
    };

    // The file system that holds the catalogue at path: the file's own where it exists (a
    // symbolic link is followed, to where the catalogue really lies), else its directory's.
    // One that statfs cannot tell is taken as local, as before this was asked.
    static Found holding(const std::string& path);
    // What a file system of type magic is.
    static Found ofType(std::uint32_t magic);

    // Replaces the probe while it lives; the real one (statfs) comes back after. For tests.
    class ScopedProbe
    {
    public:
        explicit ScopedProbe(Probe probe);
        ~ScopedProbe();
        ScopedProbe(const ScopedProbe&) = delete;
        ScopedProbe& operator=(const ScopedProbe&) = delete;

    private:
        Probe m_previous;
    };

    // The probe that asks the system.
    static std::optional<std::uint32_t> statfsType(const std::string& path);
};

// The f_type numbers of the file systems named here, as Linux gives them (<linux/magic.h>
// where it has them, else the numbers their kernel modules use), so that this code needs no
// Linux header to build.
namespace FileSystemMagic {
// Local file systems, where WAL works.
inline constexpr std::uint32_t Ext4 = 0xEF53; // ext2 and ext3 too
inline constexpr std::uint32_t Tmpfs = 0x01021994;
inline constexpr std::uint32_t Btrfs = 0x9123683E;
inline constexpr std::uint32_t Xfs = 0x58465342;
// Network and user-space file systems, where it does not.
inline constexpr std::uint32_t Nfs = 0x6969;
inline constexpr std::uint32_t Smb = 0x517B;
inline constexpr std::uint32_t Cifs = 0xFF534D42;
inline constexpr std::uint32_t Smb2 = 0xFE534D42;
inline constexpr std::uint32_t Fuse = 0x65735546; // sshfs, GlusterFS, bindfs, rclone, virtiofs
inline constexpr std::uint32_t V9fs = 0x01021997;
inline constexpr std::uint32_t Afs = 0x5346414F;
inline constexpr std::uint32_t KernelAfs = 0x6B414653;
inline constexpr std::uint32_t Ceph = 0x00C36400;
inline constexpr std::uint32_t Coda = 0x73757245;
inline constexpr std::uint32_t Ncp = 0x564C;
inline constexpr std::uint32_t Ocfs2 = 0x7461636F;
inline constexpr std::uint32_t Lustre = 0x0BD00BD0;
inline constexpr std::uint32_t Gfs2 = 0x01161970;
inline constexpr std::uint32_t Gpfs = 0x47504653;
inline constexpr std::uint32_t OrangeFs = 0x20030528;
inline constexpr std::uint32_t BeeGfs = 0x19830326;
inline constexpr std::uint32_t Panfs = 0xAAD7AAEA;
inline constexpr std::uint32_t VirtualBoxShared = 0x786F4256;
} // namespace FileSystemMagic
