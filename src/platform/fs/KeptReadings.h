#pragma once

#include "DirectorySource.h"
#include "PosixDirectoryReading.h"

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// Which directory a path names and when it last changed, as one stat tells it.
struct DirectoryStamp
{
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};      // st_mtim: an entry made, removed or renamed
    timespec statusChanged{}; // st_ctim: that, or a change of owner or rights

    bool operator==(const DirectoryStamp& other) const noexcept;
};

// The live file system for one walk (DirectorySource::readerForOneWalk): a walk opens a
// directory again after each of its subdirectories, and this reader may answer such a reading
// from the walk's own earlier reading of that directory. It is made when a recording starts and
// dropped when it ends, so nothing read for one recording serves another, nor any list a window
// shows: those read afresh (another disk may be at the same path by then, with the same inode
// and times, as the root of every FAT stick has).
//
// An earlier reading serves in two ways:
// - without reading the directory again, when one stat shows the same device, inode and times
//   as then, the file system stamps every change of a directory's entries with a time that can
//   be trusted (not FAT, FUSE or a network file system: see timesTrusted), and the reading was
//   made more than SettleMarginNanoseconds after the directory's last change;
// - after reading it again, when its entries are those of the earlier reading name for name:
//   the earlier classification, sorting and files' facts still hold, and a wide directory is
//   not classified, stat'ed and sorted once per subdirectory.
// Either way the facts served are those of the walk's earlier reading: a file changed since
// then within the walk shows as it stood then, as it would had the walk read it only once.
// A file system mounted or unmounted anywhere (the mount table's change notice) drops every
// reading kept, since a mount changes what a path holds without touching the directory's
// entries or times.
class KeptReadings : public DirectorySource
{
public:
    // What the kept readings ask of the system besides the readings themselves: tests put a
    // system of their own in its place (the same inode and times for two trees, a file system
    // whose times cannot be trusted, a clock at a chosen moment).
    class System
    {
    public:
        System();
        virtual ~System();
        System(const System&) = delete;
        System& operator=(const System&) = delete;

        // The stamp of the directory at path, by one stat; none when it is not a directory or
        // cannot be looked at.
        virtual std::optional<DirectoryStamp> stamp(const FsPath& directory);
        // The stamp of a directory just opened to be read, from its own fstat.
        virtual DirectoryStamp stampOfOpened(const FsPath& directory, const struct stat& opened);
        // The type of the file system that holds the open directory (statfs's f_type); none
        // when the system does not tell.
        virtual std::optional<std::int64_t> fileSystemType(int directoryFd);
        // Whether a file system was mounted or unmounted since the last call (the first call:
        // since this object was made). True whenever that cannot be told.
        virtual bool mountsChanged();
        // The time of day at full precision.
        virtual timespec now();

    private:
        int m_mountTable = -1; // /proc/self/mountinfo, polled for its change notice
    };

    // A directory whose last change lies less than this before a reading may still change
    // within the same tick of the file system's clock (a tick may be coarse: FAT's is two
    // seconds), and a later change could then carry the very times that the reading saw. As
    // plocate does, a reading is served again without reading only when it was made more than
    // this after the last change, compared at full precision.
    static constexpr std::int64_t SettleMarginNanoseconds = 3'000'000'000;

    // Every reading is made as options ask, so every reading it keeps was made so too.
    explicit KeptReadings(DirectorySource& drivesFrom,
                          std::unique_ptr<System> system = std::make_unique<System>(),
                          ReadingOptions options = {});
    ~KeptReadings() override;

    std::shared_ptr<const DirectoryListing> read(const FsPath& directory) override;
    std::vector<Drive> drives() override { return m_drivesFrom.drives(); }

    // Whether a file system of this type (statfs's f_type) stamps every change of a
    // directory's entries with a modification and status-change time of fine grain that a
    // later change cannot repeat: the common local POSIX file systems. FAT and exFAT (coarse
    // times, and no times at all at the root), FUSE (whatever its server says), network file
    // systems (another machine changes the directory) and every type not known here are not.
    static bool timesTrusted(std::int64_t fileSystemType);
    // Whether a reading made at readAt came more than SettleMarginNanoseconds after both of
    // the directory's times.
    static bool settledBefore(const DirectoryStamp& stamp, const timespec& readAt);

private:
    struct Kept
    {
        DirectoryStamp stamp;
        bool settled; // served again after one stat while the stamp stands (see read)
        std::vector<PosixDirectoryReading::RawEntry> entries;
        std::shared_ptr<const DirectoryListing> listing;
        std::uint64_t used;
    };

    bool timesTrustedFor(dev_t device, int directoryFd);
    void remember(const FsPath& directory, const DirectoryStamp& stamp, bool settled,
                  std::vector<PosixDirectoryReading::RawEntry> entries,
                  const std::shared_ptr<const DirectoryListing>& listing);

    DirectorySource& m_drivesFrom;
    std::unique_ptr<System> m_system;
    const ReadingOptions m_options;
    std::map<std::string, Kept> m_kept;
    std::map<dev_t, bool> m_trusted; // by device, for as long as no mount changes
    std::uint64_t m_uses = 0;
};
