#pragma once

// What the recording fault tests share: a tmpfs of their own that can be filled up or pulled
// away, bind mounts, a builder for trees with awkward names and shapes, and a catalogue read
// through a connection of its own.

#include <compare>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// A tmpfs mounted at a directory for as long as the object lives, as a small removable disk or
// a small disk that fills up. Mounting needs root; where it is refused, mounted() is false and
// whyNot() says why, so the test can skip itself.
class ScopedTmpfs
{
public:
    // options: the tmpfs mount data, e.g. "size=1m".
    ScopedTmpfs(std::string where, const std::string& options);
    ~ScopedTmpfs();
    ScopedTmpfs(const ScopedTmpfs&) = delete;
    ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

    bool mounted() const noexcept { return m_mounted; }
    const std::string& whyNot() const noexcept { return m_whyNot; }
    const std::string& path() const noexcept { return m_where; }

    // Takes the file system away at once, as `umount -l` does: open files keep working, every
    // lookup by name from now on sees the empty directory below.
    void detach();

private:
    std::string m_where;
    std::string m_whyNot;
    bool m_mounted = false;
};

// The directory source bind-mounted at where (`mount --bind`), for as long as the object lives:
// the same file system, seen a second time at another place.
class ScopedBindMount
{
public:
    ScopedBindMount(const std::string& source, std::string where);
    ~ScopedBindMount();
    ScopedBindMount(const ScopedBindMount&) = delete;
    ScopedBindMount& operator=(const ScopedBindMount&) = delete;
    bool mounted() const noexcept { return m_mounted; }
    const std::string& whyNot() const noexcept { return m_whyNot; }

private:
    std::string m_where;
    std::string m_whyNot;
    bool m_mounted = false;
};

// An ext4 file system made in an image file (mkfs.ext4) and mounted at a directory through a
// loop device (mount -o loop) for as long as the object lives: a real volume, with the
// lost+found that mkfs makes at its root (owned by root, mode 0700). Needs root, both tools and
// a free loop device; where one is missing, mounted() is false and whyNot() says why.
class ScopedExt4Image
{
public:
    // size: the image's size in bytes.
    ScopedExt4Image(const std::string& image, std::string where, long long size = 8ll << 20);
    ~ScopedExt4Image();
    ScopedExt4Image(const ScopedExt4Image&) = delete;
    ScopedExt4Image& operator=(const ScopedExt4Image&) = delete;

    bool mounted() const noexcept { return m_mounted; }
    const std::string& whyNot() const noexcept { return m_whyNot; }
    const std::string& path() const noexcept { return m_where; }

private:
    std::string m_where;
    std::string m_whyNot;
    bool m_mounted = false;
};

// Disks put in turn at one mount path through one loop device, as a user swaps USB sticks:
// ext4 images made from trees (mkfs.ext4 -d), every root given the same times (debugfs), so
// that each disk's root shows the same device, inode and times at that path, as the roots of
// two FAT sticks do (Linux gives each inode 1 and no times at all). The first disk is mounted
// when the object is made; all is unmounted and let go when it goes. Needs root, mkfs.ext4,
// debugfs and a free loop device; where one is missing, mounted() is false and whyNot() says
// why.
class SwappableDisks
{
public:
    // images: a directory for the image files; trees: one directory per disk, copied in.
    SwappableDisks(const std::string& images, std::string where,
                   const std::vector<std::string>& trees);
    ~SwappableDisks();
    SwappableDisks(const SwappableDisks&) = delete;
    SwappableDisks& operator=(const SwappableDisks&) = delete;

    bool mounted() const noexcept { return m_mounted; }
    const std::string& whyNot() const noexcept { return m_whyNot; }
    const std::string& path() const noexcept { return m_where; }

    // Unmounts the disk at the path, writes disk i onto the same loop device and mounts it.
    bool swapTo(std::size_t i);

private:
    bool attach();
    bool mount();

    std::string m_where;
    std::vector<std::string> m_images;
    std::string m_device; // /dev/loopN
    int m_loop = -1;
    std::string m_whyNot;
    bool m_mounted = false;
};

// Builds a directory tree below a root. Names are bytes: they need not be valid UTF-8.
class TreeBuilder
{
public:
    explicit TreeBuilder(std::string root);

    const std::string& root() const noexcept { return m_root; }
    std::string path(const std::string& relative) const;

    // Each creates the missing parent directories first.
    TreeBuilder& dir(const std::string& relative);
    TreeBuilder& file(const std::string& relative, std::string_view content = {});
    TreeBuilder& symlink(const std::string& target, const std::string& relative);
    TreeBuilder& chmod(const std::string& relative, unsigned mode);

private:
    std::string m_root;
};

// A deterministic tree of about dirs × filesPerDir files in nested directories, with names of
// mixed letter case of which about one in ten recurs in other directories (in another case),
// as the duplicate rule meets them on real disks. The names that do not recur start with
// prefix. Returns the number of files made.
int generateTree(const std::string& root, int dirs, int filesPerDir, unsigned seed,
                 const std::string& prefix = "file ");

// A directory below parent whose full path is longer than PATH_MAX: made step by step with
// mkdirat, since no single call can name it. Holds one file, deepFileName. Returns the full path.
std::string makeDirectoryDeeperThanPathMax(const std::string& parent,
                                           const std::string& deepFileName);

// Removes a tree of any depth (paths longer than PATH_MAX included), without following links.
void removeTree(const std::string& path);

// One catalogue record as the file holds it.
struct StoredRecord
{
    std::string Name, Disk, Information, Path;
    auto operator<=>(const StoredRecord&) const = default;
};
std::ostream& operator<<(std::ostream& out, const StoredRecord& r);

// Every record of the catalogue file, in store order, read through a connection of its own
// (which also recovers a write-ahead log left by a killed program). Empty when there is no file.
std::vector<StoredRecord> readCatalogue(const std::string& file);
std::multiset<StoredRecord> asSet(const std::vector<StoredRecord>& records);

// The verdict of PRAGMA integrity_check on the catalogue file: "ok" when it is sound.
std::string integrityCheck(const std::string& file);

// The names that the catalogue holds more than once (compared without regard to letter case,
// as the lookups compare them).
std::vector<std::string> duplicateNames(const std::vector<StoredRecord>& records);

// One file of a tree on disk: the directory that holds it and its name, as bytes.
struct TreeFile
{
    std::string dir, name;
};
// Every file below root that a recording takes in: not hidden (no leading "."), not a directory,
// not below a directory symlink, a hidden directory or another file system's mount point.
std::vector<TreeFile> listTree(const std::string& root);

// What is wrong with the catalogue as the complete recording of these files (every name held
// exactly once, by a record whose Path holds a file of that name, none that the files do not
// explain); empty when nothing is. For trees of UTF-8 names.
std::string completenessProblems(const std::vector<StoredRecord>& records,
                                 const std::vector<TreeFile>& files);

// The recording driver program built beside the tests.
std::string recordDriverPath();
