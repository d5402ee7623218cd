// What the reading commands of the command-line program need of CatalogueStore beyond its
// lookups: the list of disks, the check, and reading a catalogue on a read-only medium. Each
// prepares its statements here and finalizes them when it returns: they run once per command,
// so they take no slot among the store's kept statements.
#include "SqliteCatalogue.h"

#include "CaseFold.h"
#include "ImmutableUri.h"
#include "StoreInternals.h"
#include "VelmoraError.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Finalize
{
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// How many wrong rows a check names, so that a badly damaged catalogue gives a short answer.
constexpr std::size_t NamedRows = 5;

// Runs the statements of one query in one read snapshot, so that the counts and the rows they
// name agree even while another program writes; ended on every way out.
class QuerySnapshot
{
public:
    explicit QuerySnapshot(sqlite3* db) : m_db(db)
    {
        if (sqlite3_get_autocommit(m_db) != 0 &&
            sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK)
            m_began = true;
    }
    ~QuerySnapshot()
    {
        // A read transaction writes nothing: ending it cannot lose anything.
        if (m_began && sqlite3_get_autocommit(m_db) == 0)
            sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    }
    QuerySnapshot(const QuerySnapshot&) = delete;
    QuerySnapshot& operator=(const QuerySnapshot&) = delete;

private:
    sqlite3* m_db;
    bool m_began = false;
};

// Whether a descriptor of this process is open on the file at path.
bool openedElsewhereInThisProcess(const std::string& path)
{
    struct stat file
    {
    };
    if (::stat(path.c_str(), &file) != 0)
        return false;
    DIR* fds = ::opendir("/proc/self/fd");
    if (fds == nullptr)
        return true; // cannot tell: assume it is
    bool open = false;
    while (const dirent* entry = ::readdir(fds)) {
        struct stat target
        {
        };
        if (entry->d_name[0] == '.' || ::fstatat(::dirfd(fds), entry->d_name, &target, 0) != 0)
            continue;
        if (target.st_dev == file.st_dev && target.st_ino == file.st_ino) {
            open = true;
            break;
        }
    }
    ::closedir(fds);
    return open;
}

} // namespace

std::vector<DiskSummary> SqliteCatalogue::diskSummaries()
{
    beginCommandRead();
    clearCurrent();
    m_noMatch = true;
    const QuerySnapshot snapshot(m_connection.db());

    struct Group
    {
        std::int64_t files = 0;
        std::int64_t first = 0; // rowid of the disk's first record
    };
    std::unordered_map<std::string, Group> groups;
    const auto add = [&groups](std::string key, std::int64_t files, std::int64_t first) {
        Group& group = groups[std::move(key)];
        if (group.files == 0 || first < group.first)
            group.first = first;
        group.files += files;
    };
    int rc;
    // Keys of another folding group disks otherwise than this program does: every Disk is
    // folded here then.
    const bool keysTrusted = m_hasKeyColumns && !m_foldingDiffers;
    bool keylessRows = !keysTrusted;
    if (keysTrusted) {
        // The disk key index answers it alone: it holds every DiskKey with its rowid, in key
        // order, so the groups come out of one pass over the index and no record is read.
        const Statement groupsByKey(m_connection.prepareOnce(
            "SELECT DiskKey, count(*), min(rowid) FROM Archive GROUP BY DiskKey"));
        while ((rc = sqlite3_step(groupsByKey.get())) == SQLITE_ROW) {
            if (sqlite3_column_type(groupsByKey.get(), 0) == SQLITE_NULL) {
                keylessRows = true;
                continue;
            }
            add(std::string(columnView(groupsByKey.get(), 0)),
                sqlite3_column_int64(groupsByKey.get(), 1),
                sqlite3_column_int64(groupsByKey.get(), 2));
        }
        if (rc != SQLITE_DONE)
            m_connection.throwEngine(rc);
    }
    if (keylessRows) {
        // Rows that another program added carry no key (or the catalogue has no key columns at
        // all): their Disk is folded here, as the store folds it for its keys. With key columns
        // the index finds the keyless rows; without, every row is read.
        const Statement keyless(m_connection.prepareOnce(
            keysTrusted ? "SELECT rowid, Disk FROM Archive WHERE DiskKey IS NULL"
                        : "SELECT rowid, Disk FROM Archive"));
        while ((rc = sqlite3_step(keyless.get())) == SQLITE_ROW)
            add(CaseFold::foldUtf8(columnView(keyless.get(), 1)), 1,
                sqlite3_column_int64(keyless.get(), 0));
        if (rc != SQLITE_DONE)
            m_connection.throwEngine(rc);
    }

    std::vector<std::pair<std::int64_t, std::int64_t>> order; // first rowid, files
    order.reserve(groups.size());
    for (const auto& [key, group] : groups)
        order.emplace_back(group.first, group.files);
    std::sort(order.begin(), order.end());

    // One probe by rowid per disk for its spelling and comment.
    const Statement firstRecord(
        m_connection.prepareOnce("SELECT Disk, Information FROM Archive WHERE rowid = ?1"));
    std::vector<DiskSummary> disks;
    disks.reserve(order.size());
    for (const auto& [first, files] : order) {
        sqlite3_bind_int64(firstRecord.get(), 1, first);
        rc = sqlite3_step(firstRecord.get());
        if (rc != SQLITE_ROW)
            m_connection.throwEngine(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc);
        disks.push_back({std::string(columnView(firstRecord.get(), 0)),
                         std::string(columnView(firstRecord.get(), 1)), files});
        sqlite3_reset(firstRecord.get());
    }
    return disks;
}

CatalogueCheck SqliteCatalogue::checkCatalogue()
{
    beginCommandRead();
    clearCurrent();
    m_noMatch = true;
    const QuerySnapshot snapshot(m_connection.db());
    CatalogueCheck check;
    int rc;

    {
        // At most a hundred findings: a badly damaged file gives a short answer. (A PRAGMA
        // takes no bound parameter; the limit is ours, not a value from outside.)
        const Statement integrity(m_connection.prepareOnce("PRAGMA integrity_check(100)"));
        while ((rc = sqlite3_step(integrity.get())) == SQLITE_ROW) {
            std::string finding(columnView(integrity.get(), 0));
            if (finding != "ok")
                check.integrity.push_back(std::move(finding));
        }
        if (rc != SQLITE_DONE)
            m_connection.throwEngine(rc);
    }

    // Whether each index holds one entry for every record, as the opening to write checks it:
    // those that do not are rebuilt then.
    rc = indexesNotMatchingTable(m_connection.db(), &check.disagreeingIndexes);
    if (rc != SQLITE_ROW)
        m_connection.throwEngine(rc);

    check.keyColumns = m_hasKeyColumns;
    check.keyFolding = recordedKeyFolding(m_connection.db());
    check.programFolding = CaseFold::version();
    {
        // Every row once, in store order: the keys are compared with the folded fields here,
        // with the fold that wrote them.
        const Statement rows(m_connection.prepareOnce(
            m_hasKeyColumns ? "SELECT rowid, Name, Disk, NameKey, DiskKey FROM Archive"
                            : "SELECT rowid FROM Archive"));
        while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
            ++check.records;
            if (!m_hasKeyColumns)
                continue;
            if (sqlite3_column_type(rows.get(), 3) == SQLITE_NULL ||
                sqlite3_column_type(rows.get(), 4) == SQLITE_NULL) {
                ++check.missingKeys;
                continue;
            }
            const bool nameWrong =
                CaseFold::foldUtf8(columnView(rows.get(), 1)) != columnView(rows.get(), 3);
            const bool diskWrong =
                CaseFold::foldUtf8(columnView(rows.get(), 2)) != columnView(rows.get(), 4);
            check.wrongNameKeys += nameWrong ? 1 : 0;
            check.wrongDiskKeys += diskWrong ? 1 : 0;
            if ((nameWrong || diskWrong) && check.wrongKeyRows.size() < NamedRows)
                check.wrongKeyRows.push_back(sqlite3_column_int64(rows.get(), 0));
        }
        if (rc != SQLITE_DONE)
            m_connection.throwEngine(rc);
    }

    if (m_hasKeyColumns) {
        check.nameKeyIndex = check.diskKeyIndex = check.staleKeysTrigger = false;
        const Statement schema(
            m_connection.prepareOnce("SELECT type, name FROM sqlite_schema "
                                     "WHERE tbl_name = 'Archive' COLLATE NOCASE"));
        while ((rc = sqlite3_step(schema.get())) == SQLITE_ROW) {
            const std::string type(columnView(schema.get(), 0));
            const std::string name(columnView(schema.get(), 1));
            const auto is = [&name](const char* wanted) {
                return sqlite3_stricmp(name.c_str(), wanted) == 0;
            };
            if (type == "index" && is("ArchiveNameKey"))
                check.nameKeyIndex = true;
            else if (type == "index" && is("ArchiveDiskKey"))
                check.diskKeyIndex = true;
            else if (type == "trigger" && is("ArchiveKeysStale"))
                check.staleKeysTrigger = true;
        }
        if (rc != SQLITE_DONE)
            m_connection.throwEngine(rc);
    }
    return check;
}

void SqliteCatalogue::readAsItStandsWhereUnshareable()
{
    // The first read is where SQLite opens a shared catalogue's -wal and -shm files. A reader
    // needs the -shm, and makes it when it is missing (the last connection to close removes
    // it); where the directory or the medium may not be written it cannot, and every read
    // fails. Catalogues that are not shared, and failures of any other kind, are left to the
    // quick check that follows.
    sqlite3_stmt* probe = nullptr;
    int rc = sqlite3_prepare_v2(m_connection.db(), "SELECT count(*) FROM sqlite_schema", -1, &probe,
                                nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(probe);
    sqlite3_finalize(probe);
    if ((rc & 0xff) != SQLITE_CANTOPEN && (rc & 0xff) != SQLITE_READONLY)
        return;
    // Read as it stands, SQLite takes no lock and reads the main file alone. That is the whole
    // catalogue only while no -wal holds commits not yet copied into it; and nobody can add
    // any meanwhile, since a writer too would need the -shm.
    struct stat wal
    {
    };
    if (::stat((m_connection.path() + "-wal").c_str(), &wal) == 0 && wal.st_size > 0)
        throw VelmoraError(VelmoraError::NotACatalogue,
                           "The catalogue file " + m_connection.path() +
                               " cannot be read here: its journal " + m_connection.path() +
                               "-wal holds changes not yet written into it, and they " +
                               "can only be read where the catalogue's directory may be " +
                               "written. Open the catalogue there once, which writes them in.");
    rc = m_connection.open(immutableUri(m_connection.path()),
                           SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
    if (rc != SQLITE_OK)
        throw VelmoraError(VelmoraError::NotACatalogue,
                           "The catalogue file " + m_connection.path() +
                               " cannot be used: " + m_connection.openFailureText(rc) + ".");
}

void SqliteCatalogue::removeJournalsLeftByReading() noexcept
{
    // SQLite's last connection to close a shared catalogue removes its -wal and -shm, once an
    // exclusive lock on the file has shown it to be the last. A read-only connection cannot
    // take that lock, so every reading command would leave the two behind, and a -shm made by
    // one user keeps the next user's window program from writing. The same test is made here
    // with a descriptor that may lock: the write lock on the range every connection holds a
    // read lock on while it is open (SQLite's SHARED bytes, after its PENDING and RESERVED
    // bytes at 1 GiB). An open-file-description lock, because it meets the locks of other
    // connections of this very process too. Held while removing, so nobody opens meanwhile.
    constexpr off_t SharedFirst = 0x40000000 + 2;
    constexpr off_t SharedSize = 510;
    const std::string wal = m_connection.path() + "-wal";
    const std::string shm = m_connection.path() + "-shm";
    struct stat status
    {
    };
    if (::stat(shm.c_str(), &status) != 0)
        return;
#ifdef F_OFD_SETLK
    // Another connection of this process (a second store on the same file) holds its lock with
    // the descriptors SQLite keeps for the file, which this process's open descriptor shows;
    // then nothing is removed. Nor may the descriptor below be opened then: POSIX drops every
    // lock a process holds on a file when it closes any descriptor of it.
    if (openedElsewhereInThisProcess(m_connection.path()))
        return;
    const int fd = ::open(m_connection.path().c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return; // a file this user may not write: what is left stays
    struct flock lock
    {
    };
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = SharedFirst;
    lock.l_len = SharedSize;
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) {
        // A -wal that holds anything is a writer's, left by a crash or by a refused file: the
        // next writer needs it. Its -shm is rebuilt from it by whoever opens the file next.
        if (::stat(wal.c_str(), &status) != 0 || status.st_size == 0)
            ::unlink(wal.c_str());
        ::unlink(shm.c_str());
        lock.l_type = F_UNLCK;
        ::fcntl(fd, F_OFD_SETLK, &lock);
    }
    ::close(fd);
#endif
}
