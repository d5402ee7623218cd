/*
 * Sets up real file system conditions for the recording tests and judges the catalogue that a
 * recording leaves behind. The mount classes do their work in the constructor, keep any failure as
 * text beside a mounted flag, and undo the mount in the destructor, so a test asks mounted()
 * before it uses the path. Tree building instead throws on the first failed system call, with
 * errno in the message. For checking, the stored records are read over a separate SQLite
 * connection, the disk is walked independently, and the two lists are compared by case-folded
 * name.
 */
#include "WalkFaultSupport.h"

#include "CaseFold.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/loop.h>
#include <map>
#include <ostream>
#include <spawn.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Takes the reason from errno as it stands at the call, so it belongs directly after the system
// call that failed.
[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void makeDirectories(const std::string& path)
{
    // Starting at 1 steps over the leading slash, which would otherwise give an empty first
    // prefix. For "/a/b" the prefixes are "/a" and then, when find returns npos, the whole "/a/b".
    std::size_t pos = 1;
    while (true) {
        pos = path.find('/', pos);
        const std::string prefix = path.substr(0, pos);
        // A level that already exists counts as made, so overlapping paths can be asked for again
        // and again.
        if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
            fail("mkdir " + prefix);
        if (pos == std::string::npos)
            return;
        ++pos;
    }
}

std::string parentOf(const std::string& path)
{
    // "/a/b" gives "/a"; "/a", whose only slash is the first character, gives "/" and not an empty
    // string.
    const auto slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Removes every entry of the directory open at fd, then closes fd.
void removeContents(int fd)
{
    // On success the stream owns fd and closedir closes it; on failure fd is still ours, hence the
    // separate close.
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    // The names are collected before anything is removed, because what readdir returns while its
    // directory is changing is not specified. The stream stays open during the recursion, so each
    // level of depth holds one descriptor.
    std::vector<std::pair<std::string, bool>> entries;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st
        {
        };
        // The entry itself is examined, not what it points to: a symlink to a directory counts as
        // a plain entry and is unlinked, so nothing outside the tree is touched.
        const bool isDir =
            ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        entries.emplace_back(name, isDir);
    }
    for (const auto& [name, isDir] : entries) {
        // The mode is reset first, so that a directory a test has locked can be opened and
        // emptied. Each call names one entry relative to fd, which is why the length of the full
        // path does not matter here.
        if (isDir) {
            ::fchmodat(fd, name.c_str(), 0755, 0);
            const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            if (child >= 0)
                removeContents(child);
            ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(fd, name.c_str(), 0);
        }
    }
    ::closedir(dir);
}

// The full path of a system tool, looked for on PATH and in the administrator's directories
// (which an ordinary PATH may leave out); empty when it is nowhere.
std::string findTool(const std::string& name)
{
    // PATH comes first, so its tools win over those in the fixed directories appended after it.
    std::string dirs = ::getenv("PATH") ? ::getenv("PATH") : "";
    dirs += ":/usr/sbin:/sbin:/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        // An empty PATH entry, as in "/a::/b", has end equal to start and is passed over; it would
        // otherwise turn into "/" plus the name.
        if (end > start && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        // At the last entry end is dirs.size(), so start becomes one more than that and the loop
        // ends.
        start = end + 1;
    }
    return {};
}

// Runs a tool with its output thrown away; its exit code, or -1 when it could not run or was
// killed.
int runTool(const std::vector<std::string>& arguments)
{
    // The first argument must be a full path, as findTool gives it, since posix_spawn does not
    // search PATH. The pointers refer to the strings in arguments, which outlive the call, and the
    // list has to end with a null pointer.
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    // A signal can interrupt the wait; it is repeated so that the child is reaped and status is
    // filled in before it is read.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Closes the database on every way out, exceptions included. SQLite usually hands out a handle
// even when opening fails, and that one needs closing too; closing a null handle does nothing.
// Statements must be finalized before this runs, or sqlite3_close refuses with SQLITE_BUSY.
struct Connection
{
    sqlite3* db = nullptr;
    ~Connection() { sqlite3_close(db); }
};

} // namespace

// ---- ScopedTmpfs ----

ScopedTmpfs::ScopedTmpfs(std::string where, const std::string& options) : m_where(std::move(where))
{
    // makeDirectories throws, but a constructor here reports through whyNot() and leaves mounted()
    // false, so the exception is turned into text.
    try {
        makeDirectories(m_where);
    } catch (const std::exception& e) {
        m_whyNot = e.what();
        return;
    }
    if (::mount("tmpfs", m_where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        m_whyNot = "cannot mount a tmpfs at " + m_where + " (" + std::strerror(errno) +
                   "); this test needs root and the right to mount";
        return;
    }
    m_mounted = true;
}

ScopedTmpfs::~ScopedTmpfs()
{
    detach();
}

// The flag is cleared only when the unmount worked. A second call, or the destructor after a
// detach, then does nothing, while a failed detach is tried once more at destruction.
void ScopedTmpfs::detach()
{
    if (m_mounted && ::umount2(m_where.c_str(), MNT_DETACH) == 0)
        m_mounted = false;
}

ScopedBindMount::ScopedBindMount(const std::string& source, std::string where)
    : m_where(std::move(where))
{
    try {
        makeDirectories(m_where);
    } catch (const std::exception& e) {
        m_whyNot = e.what();
        return;
    }
    // A bind mount takes no file system type and no mount data, so both are null.
    if (::mount(source.c_str(), m_where.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        m_whyNot = "cannot bind-mount " + source + " at " + m_where + " (" + std::strerror(errno) +
                   "); this test needs root and the right to mount";
        return;
    }
    m_mounted = true;
}

ScopedBindMount::~ScopedBindMount()
{
    if (m_mounted)
        ::umount2(m_where.c_str(), MNT_DETACH);
}

// ---- ScopedExt4Image ----

ScopedExt4Image::ScopedExt4Image(const std::string& image, std::string where, long long size)
    : m_where(std::move(where))
{
    if (::geteuid() != 0) {
        m_whyNot = "making and mounting an ext4 image needs root";
        return;
    }
    // Both tools are looked up before a directory or image is made, so a machine without them is
    // left unchanged.
    const std::string mkfs = findTool("mkfs.ext4");
    const std::string mount = findTool("mount");
    if (mkfs.empty() || mount.empty()) {
        m_whyNot = "mkfs.ext4 or mount (e2fsprogs, util-linux) is not installed";
        return;
    }
    try {
        makeDirectories(m_where);
        makeDirectories(parentOf(image));
    } catch (const std::exception& e) {
        m_whyNot = e.what();
        return;
    }
    const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // ftruncate gives the file its length without writing data; the default 8 << 20 is 8388608
    // bytes. mkfs.ext4 is given no size and takes it from the file.
    const bool sized = fd >= 0 && ::ftruncate(fd, off_t(size)) == 0;
    // Saved at once, because the close that follows may change errno.
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (!sized) {
        m_whyNot = "cannot make the image file " + image + " (" + std::strerror(error) + ")";
        return;
    }
    // -F lets mkfs.ext4 work on a regular file, which is not a block device.
    if (runTool({mkfs, "-q", "-F", image}) != 0) {
        m_whyNot = "mkfs.ext4 failed on " + image;
        return;
    }
    if (runTool({mount, "-o", "loop", image, m_where}) != 0) {
        m_whyNot = "cannot mount " + image + " through a loop device at " + m_where +
                   "; this test needs root and a free loop device";
        return;
    }
    m_mounted = true;
}

ScopedExt4Image::~ScopedExt4Image()
{
    // The loop device that mount set up is let go with the last use of the file system.
    if (m_mounted && ::umount2(m_where.c_str(), 0) != 0)
        ::umount2(m_where.c_str(), MNT_DETACH);
}

// ---- SwappableDisks ----

SwappableDisks::SwappableDisks(const std::string& images, std::string where,
                               const std::vector<std::string>& trees)
    : m_where(std::move(where))
{
    if (::geteuid() != 0) {
        m_whyNot = "making ext4 images and mounting them through a loop device needs root";
        return;
    }
    const std::string mkfs = findTool("mkfs.ext4");
    const std::string debugfs = findTool("debugfs");
    if (mkfs.empty() || debugfs.empty()) {
        m_whyNot = "mkfs.ext4 or debugfs (e2fsprogs) is not installed";
        return;
    }
    try {
        makeDirectories(m_where);
        makeDirectories(images);
    } catch (const std::exception& e) {
        m_whyNot = e.what();
        return;
    }
    // The root's times, all of them to the nanosecond: those of every disk.
    const std::string sameTimes = images + "/same-times.debugfs";
    {
        const int fd = ::open(sameTimes.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // Inode 2 is the root directory of an ext4 file system. The _extra fields hold the part of
        // each time below a second, so they are set to 0 along with the seconds.
        const std::string commands = "sif <2> mtime @1000000000\nsif <2> mtime_extra 0\n"
                                     "sif <2> ctime @1000000000\nsif <2> ctime_extra 0\n"
                                     "sif <2> atime @1000000000\nsif <2> atime_extra 0\n";
        // A short write counts as a failure too: a cut-off command file would leave some of the
        // times unset.
        const bool written =
            fd >= 0 && ::write(fd, commands.data(), commands.size()) == ssize_t(commands.size());
        if (fd >= 0)
            ::close(fd);
        if (!written) {
            m_whyNot = "cannot write " + sameTimes;
            return;
        }
    }
    for (std::size_t i = 0; i < trees.size(); ++i) {
        // The images are numbered and stored in the order of trees, and a failure ends the
        // constructor, so the index given to swapTo is the index in trees.
        const std::string image = images + "/disk" + std::to_string(i) + ".img";
        const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // Every image has the same size, 8 MiB, so copying one onto the loop device in swapTo
        // covers the whole device and leaves no blocks of the disk before it.
        const bool sized = fd >= 0 && ::ftruncate(fd, off_t(8) << 20) == 0;
        if (fd >= 0)
            ::close(fd);
        // The times are set after mkfs.ext4 has filled the image, since making the file system
        // writes times of its own.
        if (!sized || runTool({mkfs, "-q", "-F", "-d", trees[i], image}) != 0 ||
            runTool({debugfs, "-w", "-f", sameTimes, image}) != 0) {
            m_whyNot = "cannot make the ext4 image " + image + " of " + trees[i];
            return;
        }
        m_images.push_back(image);
    }
    // attach() takes the front of this list, which must therefore not be empty.
    if (m_images.empty()) {
        m_whyNot = "no disk given";
        return;
    }
    // Whichever of the two steps fails has already filled in m_whyNot. A loop device taken before
    // a failed mount stays in m_loop for the destructor to release.
    if (attach())
        mount();
}

SwappableDisks::~SwappableDisks()
{
    // An ordinary unmount is tried first, as it is finished when it returns and leaves the loop
    // device free to be cleared below. The lazy one is for a path that is still in use.
    if (m_mounted && ::umount2(m_where.c_str(), 0) != 0)
        ::umount2(m_where.c_str(), MNT_DETACH);
    if (m_loop >= 0) {
        ::ioctl(m_loop, LOOP_CLR_FD, 0);
        ::close(m_loop);
    }
}

// The first disk on a free loop device, which then holds every disk in turn.
bool SwappableDisks::attach()
{
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) {
        m_whyNot = std::string("cannot open /dev/loop-control (") + std::strerror(errno) + ")";
        return false;
    }
    const int image = ::open(m_images.front().c_str(), O_RDWR | O_CLOEXEC);
    // Another program may take the free device first: ask again.
    for (int attempt = 0; attempt < 10 && m_loop < 0 && image >= 0; ++attempt) {
        // This only names a free device and does not reserve it. If another process binds it
        // first, LOOP_SET_FD fails and the next attempt asks for a new number, ten times at most.
        const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
        if (number < 0)
            break;
        const std::string device = "/dev/loop" + std::to_string(number);
        const int loop = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
        if (loop >= 0 && ::ioctl(loop, LOOP_SET_FD, image) == 0) {
            // The descriptor stays open for the life of the object: swapTo writes the disks
            // through it and the destructor detaches the device with it.
            m_loop = loop;
            m_device = device;
        } else if (loop >= 0) {
            ::close(loop);
        }
    }
    const int error = errno;
    if (image >= 0)
        ::close(image); // the loop device holds its own reference
    ::close(control);
    if (m_loop < 0) {
        m_whyNot = std::string("no free loop device (") + std::strerror(error) + ")";
        return false;
    }
    return true;
}

bool SwappableDisks::mount()
{
    if (::mount(m_device.c_str(), m_where.c_str(), "ext4", 0, nullptr) != 0) {
        m_whyNot =
            "cannot mount " + m_device + " at " + m_where + " (" + std::strerror(errno) + ")";
        return false;
    }
    m_mounted = true;
    return true;
}

// i must be an index into the trees given to the constructor; at() throws for any other. If the
// unmount fails, the old disk stays in place; if a later step fails, nothing is mounted at the
// path and mounted() is false.
bool SwappableDisks::swapTo(std::size_t i)
{
    if (m_mounted) {
        // Not a lazy unmount: that could leave the old file system alive on the device while its
        // blocks are being overwritten.
        if (::umount2(m_where.c_str(), 0) != 0) {
            m_whyNot = "cannot unmount " + m_where + " (" + std::strerror(errno) + ")";
            return false;
        }
        m_mounted = false;
    }
    // Written through the loop device itself, so that the device's own cache holds the new
    // disk and not blocks of the old one.
    const int in = ::open(m_images.at(i).c_str(), O_RDONLY | O_CLOEXEC);
    // The descriptor's offset is wherever the last swap left it, so each copy starts by going back
    // to 0.
    bool copied = in >= 0 && ::lseek(m_loop, 0, SEEK_SET) == 0;
    char buffer[1 << 16];
    while (copied) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n <= 0) {
            // Zero bytes read is the end of the image and a success; a negative count is a read
            // error.
            copied = n == 0;
            break;
        }
        // Writing fewer bytes than were read ends the loop as a failure.
        copied = ::write(m_loop, buffer, std::size_t(n)) == n;
    }
    if (in >= 0)
        ::close(in);
    // fsync brings out write errors that the earlier write calls, which only fill the cache, could
    // not report.
    if (!copied || ::fsync(m_loop) != 0) {
        m_whyNot = "cannot write " + m_images.at(i) + " onto " + m_device;
        return false;
    }
    return mount();
}

// ---- TreeBuilder ----

TreeBuilder::TreeBuilder(std::string root) : m_root(std::move(root))
{
    makeDirectories(m_root);
}

std::string TreeBuilder::path(const std::string& relative) const
{
    // An empty relative path stands for the root itself, with no slash added.
    return relative.empty() ? m_root : m_root + "/" + relative;
}

TreeBuilder& TreeBuilder::dir(const std::string& relative)
{
    makeDirectories(path(relative));
    return *this;
}

// A file that already exists is emptied and rewritten. Returns the builder, as its siblings do, so
// calls can be chained.
TreeBuilder& TreeBuilder::file(const std::string& relative, std::string_view content)
{
    const std::string full = path(relative);
    makeDirectories(parentOf(full));
    const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        fail("create " + full);
    const bool written =
        content.empty() || ::write(fd, content.data(), content.size()) == ssize_t(content.size());
    ::close(fd);
    if (!written)
        fail("write " + full);
    return *this;
}

// The target goes into the link exactly as given, without the root in front, and need not exist.
// Only relative is taken below the root.
TreeBuilder& TreeBuilder::symlink(const std::string& target, const std::string& relative)
{
    const std::string full = path(relative);
    makeDirectories(parentOf(full));
    if (::symlink(target.c_str(), full.c_str()) != 0)
        fail("symlink " + full);
    return *this;
}

// Take rights from a directory after its contents are made: a process without root's rights cannot
// add files below it later.
TreeBuilder& TreeBuilder::chmod(const std::string& relative, unsigned mode)
{
    if (::chmod(path(relative).c_str(), mode) != 0)
        fail("chmod " + path(relative));
    return *this;
}

int generateTree(const std::string& root, int dirs, int filesPerDir, unsigned seed,
                 const std::string& prefix)
{
    TreeBuilder tree(root);
    // Xorshift never leaves the state 0, and the + 1 keeps seed 0 away from it. With seed 0 the
    // state starts at 1 and the first draw is 270369; its remainder by 10 is 9, so the first file
    // is prefix followed by "0-0.TXT".
    std::uint32_t state = seed * 2654435761u + 1;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    int made = 0;
    std::string dir;
    // With four directories or more the paths run Dir0, Dir0/Sub1, Dir0/Sub1/Sub2,
    // Dir0/Sub1/Sub2/Sub3 and then Dir4, so the nesting is at most four deep.
    for (int d = 0; d < dirs; ++d) {
        // Every fourth directory starts again near the top; the others go one level deeper.
        dir = (d % 4 == 0 || dir.empty()) ? "Dir" + std::to_string(d)
                                          : dir + "/Sub" + std::to_string(d);
        tree.dir(dir);
        for (int f = 0; f < filesPerDir; ++f) {
            std::string name;
            // A recurring name uses three draws (whether, which of 50, upper case or not) and any
            // other name one. Adding or reordering draws changes the whole tree that a seed gives.
            if (next() % 10 == 0) {
                name = "Shared" + std::to_string(next() % 50) + ".txt";
                if (next() % 2)
                    for (char& ch : name)
                        ch = char(std::toupper(static_cast<unsigned char>(ch)));
            } else {
                name = prefix + std::to_string(d) + "-" + std::to_string(f) +
                       (f % 3 ? ".dat" : ".TXT");
            }
            // O_EXCL makes a name drawn twice in one directory fail with EEXIST. That is accepted
            // but not counted, so the result can be below dirs times filesPerDir.
            const int fd =
                ::open(tree.path(dir + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0 && errno != EEXIST)
                fail("create " + name);
            if (fd >= 0) {
                ::close(fd);
                ++made;
            }
        }
    }
    return made;
}

std::string makeDirectoryDeeperThanPathMax(const std::string& parent,
                                           const std::string& deepFileName)
{
    // 200 characters stay below the usual limit of 255 for a single name, so only the whole path
    // becomes too long.
    const std::string component(200, 'd');
    makeDirectories(parent);
    std::string full = parent;
    int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        fail("open " + parent);
    // Each step adds 201 characters. With a PATH_MAX of 4096 and a parent of 6 characters, the
    // loop stops after 21 steps at 4227, the first length above 4112.
    while (full.size() <= PATH_MAX + 16) {
        if (::mkdirat(fd, component.c_str(), 0755) != 0 && errno != EEXIST)
            fail("mkdirat below " + parent);
        // The next level is opened relative to the current one, which is then closed, so one or
        // two descriptors are enough at any depth. The long path is only built as text and is not
        // passed to a system call.
        const int next = ::openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        if (next < 0)
            fail("openat below " + parent);
        fd = next;
        full += "/" + component;
    }
    const int file = ::openat(fd, deepFileName.c_str(), O_WRONLY | O_CREAT, 0644);
    ::close(fd);
    if (file < 0)
        fail("create " + deepFileName + " below " + parent);
    ::close(file);
    return full;
}

void removeTree(const std::string& path)
{
    // With O_NOFOLLOW and O_DIRECTORY a symlink or a file fails to open and is unlinked as a
    // single entry. Errors are not reported, so a path that does not exist is simply left at that.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd < 0) {
        ::unlink(path.c_str());
        return;
    }
    // Closes fd as well, so it must not be used or closed again here.
    removeContents(fd);
    ::rmdir(path.c_str());
}

// ---- The catalogue, read from outside ----

std::ostream& operator<<(std::ostream& out, const StoredRecord& r)
{
    return out << "{" << r.Name << " | " << r.Disk << " | " << r.Information << " | " << r.Path
               << "}";
}

std::vector<StoredRecord> readCatalogue(const std::string& file)
{
    std::vector<StoredRecord> out;
    if (::access(file.c_str(), F_OK) != 0)
        return out;
    Connection c;
    // Read-write without create: a write-ahead log left by a killed writer is recovered, the
    // way the program itself would find the file at its next start.
    if (sqlite3_open_v2(file.c_str(), &c.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + file + ": " + sqlite3_errmsg(c.db));
    // Waits up to 10 seconds for a lock held by another connection instead of failing at once with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(c.db, 10000);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(c.db, "SELECT Name, Disk, Information, Path FROM Archive ORDER BY rowid",
                           -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot read " + file + ": " + sqlite3_errmsg(c.db));
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // A NULL column becomes an empty string. The text is copied with its byte count, because
        // SQLite's pointer is good only until the next step, and a zero byte inside a value would
        // otherwise cut it short.
        auto text = [&](int i) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            return t ? std::string(t, std::size_t(sqlite3_column_bytes(stmt, i))) : std::string();
        };
        out.push_back({text(0), text(1), text(2), text(3)});
    }
    // Finalized before the result is checked, so that the connection can close when the throw
    // unwinds; rc still tells whether the rows ended normally or by an error.
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        throw std::runtime_error("reading " + file + " failed: " + sqlite3_errmsg(c.db));
    return out;
}

// Comparing two of these ignores the order of the records but not their number: a record stored
// twice differs from the same record stored once.
std::multiset<StoredRecord> asSet(const std::vector<StoredRecord>& records)
{
    return {records.begin(), records.end()};
}

// Failures come back as text rather than as exceptions, so a test that compares the result with
// "ok" shows the reason.
std::string integrityCheck(const std::string& file)
{
    Connection c;
    if (sqlite3_open_v2(file.c_str(), &c.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return std::string("cannot open: ") + sqlite3_errmsg(c.db);
    sqlite3_busy_timeout(c.db, 10000);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(c.db, "PRAGMA integrity_check", -1, &stmt, nullptr) != SQLITE_OK)
        return std::string("cannot check: ") + sqlite3_errmsg(c.db);
    std::string verdict;
    int rc;
    // SQLite gives a single row "ok" for a sound file, or otherwise a row for each problem;
    // several rows are joined by line breaks.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        if (!verdict.empty())
            verdict += "\n";
        verdict += t ? t : "";
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        return std::string("check failed: ") + sqlite3_errmsg(c.db);
    return verdict;
}

// A name is added when its count reaches exactly 2, so it is listed once however often it occurs,
// in the spelling of its second record.
std::vector<std::string> duplicateNames(const std::vector<StoredRecord>& records)
{
    std::map<std::string, int> seen;
    std::vector<std::string> out;
    for (const auto& r : records)
        if (++seen[CaseFold::foldUtf8(r.Name)] == 2)
            out.push_back(r.Name);
    return out;
}

std::vector<TreeFile> listTree(const std::string& root)
{
    std::vector<TreeFile> out;
    struct stat top
    {
    };
    if (::lstat(root.c_str(), &top) != 0)
        return out;
    // A list of directories still to visit takes the place of recursion. The last one found is
    // visited first, so the result is in no sorted order.
    std::vector<std::string> pending{root};
    while (!pending.empty()) {
        const std::string dir = pending.back();
        pending.pop_back();
        // A directory that cannot be opened adds nothing and raises no error.
        DIR* d = ::opendir(dir.c_str());
        if (d == nullptr)
            continue;
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.empty() || name[0] == '.')
                continue;
            const std::string full = dir == "/" ? "/" + name : dir + "/" + name;
            struct stat st
            {
            };
            if (::lstat(full.c_str(), &st) != 0)
                continue;
            if (S_ISDIR(st.st_mode)) {
                // A different device number marks another file system's mount point, which is not
                // entered. A bind mount of the same file system has the same number and is walked
                // like any directory.
                if (st.st_dev == top.st_dev)
                    pending.push_back(full);
                continue;
            }
            struct stat target
            {
            };
            // A link to a directory is left out, while a link to a file is listed. So is a
            // dangling link, because stat fails on it.
            if (S_ISLNK(st.st_mode) && ::stat(full.c_str(), &target) == 0 &&
                S_ISDIR(target.st_mode))
                continue;
            out.push_back({dir, name});
        }
        ::closedir(d);
    }
    return out;
}

// Files whose names fold alike form one group that needs exactly one record, from any of its
// places. With x.txt in /d/A and X.TXT in /d/B, one record for either is complete, two are "held
// more than once", and none is reported as x.txt missing in /d/A, the first place in sorted order.
std::string completenessProblems(const std::vector<StoredRecord>& records,
                                 const std::vector<TreeFile>& files)
{
    std::map<std::string, std::set<std::string>>
        dirsByName; // folded name -> directories holding it
    for (const auto& f : files)
        dirsByName[CaseFold::foldUtf8(f.name)].insert(f.dir + "\n" + f.name);
    std::map<std::string, int> held;
    std::string problems;
    for (const auto& r : records) {
        const std::string key = CaseFold::foldUtf8(r.Name);
        if (++held[key] == 2)
            problems += "held more than once: " + r.Name + "\n";
        const auto it = dirsByName.find(key);
        // The group is found by folded name, but the record must match one of its places byte for
        // byte, in directory and in spelling.
        if (it == dirsByName.end() || it->second.count(r.Path + "\n" + r.Name) == 0)
            problems += "no such file on the disk: " + r.Path + " / " + r.Name + "\n";
    }
    for (const auto& [key, where] : dirsByName)
        if (held.count(key) == 0)
            problems += "missing: " + where.begin()->substr(where.begin()->find('\n') + 1) +
                        " (in " + where.begin()->substr(0, where.begin()->find('\n')) + ")\n";
    return problems;
}

std::string recordDriverPath()
{
    // A macro that the build has to define as a string, so the path is fixed when the tests are
    // compiled.
    return VELMORA_RECORD_DRIVER;
}
