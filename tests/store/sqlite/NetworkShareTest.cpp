// A catalogue on a network or user-space file system: no WAL there (its shared memory does not
// reach another computer), but a rollback journal with full syncs; a catalogue found in WAL is
// turned out of it when nobody else has it open and refused, unchanged, otherwise; the user
// hears of it once; and a read-only opening reads it as it stands, changing nothing. The file
// system is the test's choice through the probe, and a real FUSE mount (bindfs) where the
// machine allows one.
#include "CatalogueFileSystem.h"
#include "CatalogueStore.h"
#include "FuseMount.h"
#include "OpenCatalogue.h"
#include "StoreProbe.h"
#include "VelmoraError.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

// Every store opened while it lives is on a file system of this type.
class OnFileSystem
{
public:
    explicit OnFileSystem(std::uint32_t magic)
        : m_probe([magic](const std::string&) { return std::optional<std::uint32_t>(magic); })
    {
    }

private:
    CatalogueFileSystem::ScopedProbe m_probe;
};

// The busy timeout of the stores opened while it lives, cut short: a connection that another
// program keeps open outlasts it at once.
class ShortWait
{
public:
    ShortWait() : m_previous(CatalogueStore::defaultBusyTimeout())
    {
        CatalogueStore::setDefaultBusyTimeout(std::chrono::milliseconds(200));
    }
    ~ShortWait() { CatalogueStore::setDefaultBusyTimeout(m_previous); }
    ShortWait(const ShortWait&) = delete;
    ShortWait& operator=(const ShortWait&) = delete;

private:
    std::chrono::milliseconds m_previous;
};

// The whole file, read with a descriptor of the test's own (only while no connection of this
// process has it open: closing the descriptor would drop their locks).
std::string bytesOf(const std::string& file)
{
    std::string bytes;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "(missing)";
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, std::size_t(n));
    ::close(fd);
    return bytes;
}

bool exists(const std::string& file)
{
    return ::access(file.c_str(), F_OK) == 0;
}

// The file format's read and write versions in the file's header: "\x02\x02" in WAL,
// "\x01\x01" with a rollback journal.
std::string formatVersions(const std::string& file)
{
    const std::string bytes = bytesOf(file);
    return bytes.size() >= 20 ? bytes.substr(18, 2) : "(too short)";
}
const std::string InWal("\x02\x02", 2);
const std::string WithRollbackJournal("\x01\x01", 2);

// Every record's Name in store order, through a connection of its own.
std::vector<std::string> namesIn(const std::string& file)
{
    std::vector<std::string> names;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT Name FROM Archive ORDER BY rowid", -1, &stmt, nullptr),
              SQLITE_OK);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return names;
}

std::string errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const VelmoraError& error) {
        return error.description();
    }
    return "no error";
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Another program that has the catalogue open, as one more computer's Velmora would: its
// connection has read the file and stays open. It closes without copying the journal into
// the file, so that what the test finds in the file afterwards is what the store left.
class OtherConnection
{
public:
    explicit OtherConnection(const std::string& file)
    {
        EXPECT_EQ(sqlite3_open(file.c_str(), &m_db), SQLITE_OK);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        EXPECT_EQ(sqlite3_exec(m_db, "SELECT count(*) FROM Archive", nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(m_db);
    }
    ~OtherConnection() { close(); }
    OtherConnection(const OtherConnection&) = delete;
    OtherConnection& operator=(const OtherConnection&) = delete;
    void close()
    {
        sqlite3_close(m_db);
        m_db = nullptr;
    }

private:
    sqlite3* m_db = nullptr;
};

class NetworkShare : public ::testing::Test
{
protected:
    std::string path() const
    {
        return m_dir.filePath(QStringLiteral("VelmoraData.mdb")).toStdString();
    }
    // A catalogue in WAL, as Velmora keeps it on a local disk, closed.
    void makeLocal(const std::vector<std::string>& names)
    {
        const auto store = openCatalogue(path());
        ASSERT_EQ(sqliteEngine(*store).journalMode(), "wal");
        for (const std::string& name : names)
            store->AddRecord(name, "Disk", "comment", "/dir");
    }
    QStringList entries() const
    {
        return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    QTemporaryDir m_dir;
};

// ---- the journal by the file system ----

struct FileSystemType
{
    const char* name;
    std::uint32_t magic;
    bool networkShare;
    const char* toldAs; // the file system as the notice names it
};

enum class Catalogue
{
    New,
    FoundInWal
};

class JournalByFileSystem
    : public NetworkShare,
      public ::testing::WithParamInterface<std::tuple<FileSystemType, Catalogue>>
{
};

TEST_P(JournalByFileSystem, IsARollbackJournalWithFullSyncsOnlyOnANetworkShare)
{
    const auto& [type, catalogue] = GetParam();
    if (catalogue == Catalogue::FoundInWal)
        makeLocal({"before.txt"});
    {
        const OnFileSystem on(type.magic);
        const auto store = openCatalogue(path());
        store->AddRecord("after.txt", "Disk", "comment", "/dir");
        SqliteCatalogue& engine = sqliteEngine(*store);
        if (type.networkShare) {
            EXPECT_EQ(engine.journalMode(), "delete");
            EXPECT_EQ(engine.synchronousLevel(), 2) << "FULL";
            // Nothing of WAL beside the file while the store has it open.
            EXPECT_FALSE(exists(path() + "-wal"));
            EXPECT_FALSE(exists(path() + "-shm"));
            const std::string notice = store->takeLocationNotice();
            EXPECT_TRUE(contains(notice, "The catalogue " + path() + " lies on a network share (" +
                                             type.toldAs + ")"))
                << notice;
        } else {
            EXPECT_EQ(engine.journalMode(), "wal");
            EXPECT_EQ(engine.synchronousLevel(), 1) << "NORMAL";
            EXPECT_EQ(store->takeLocationNotice(), "");
        }
    }
    EXPECT_EQ(formatVersions(path()), type.networkShare ? WithRollbackJournal : InWal);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("VelmoraData.mdb")});
    const std::vector<std::string> expected =
        catalogue == Catalogue::FoundInWal ? std::vector<std::string>{"before.txt", "after.txt"}
                                           : std::vector<std::string>{"after.txt"};
    EXPECT_EQ(namesIn(path()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    FileSystems, JournalByFileSystem,
    ::testing::Combine(
        ::testing::Values(FileSystemType{"nfs", FileSystemMagic::Nfs, true, "NFS"},
                          FileSystemType{"smb", FileSystemMagic::Smb, true, "SMB/CIFS"},
                          FileSystemType{"cifs", FileSystemMagic::Cifs, true, "SMB/CIFS"},
                          FileSystemType{"smb2", FileSystemMagic::Smb2, true, "SMB/CIFS"},
                          FileSystemType{"fuse", FileSystemMagic::Fuse, true,
                                         "FUSE, such as sshfs"},
                          FileSystemType{"v9fs", FileSystemMagic::V9fs, true, "9p"},
                          FileSystemType{"afs", FileSystemMagic::Afs, true, "AFS"},
                          FileSystemType{"kafs", FileSystemMagic::KernelAfs, true, "AFS"},
                          FileSystemType{"ceph", FileSystemMagic::Ceph, true, "Ceph"},
                          FileSystemType{"lustre", FileSystemMagic::Lustre, true, "Lustre"},
                          FileSystemType{"gpfs", FileSystemMagic::Gpfs, true, "GPFS"},
                          FileSystemType{"ocfs2", FileSystemMagic::Ocfs2, true, "OCFS2"},
                          FileSystemType{"ext4", FileSystemMagic::Ext4, false, ""},
                          FileSystemType{"tmpfs", FileSystemMagic::Tmpfs, false, ""},
                          FileSystemType{"btrfs", FileSystemMagic::Btrfs, false, ""},
                          FileSystemType{"xfs", FileSystemMagic::Xfs, false, ""}),
        ::testing::Values(Catalogue::New, Catalogue::FoundInWal)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == Catalogue::New ? "_new" : "_found_in_wal");
    });

// statfs's answer for a path the probe is given, and one it cannot give.
TEST(FileSystemOfAPath, TheRealProbeTellsTheTemporaryDirectoryAndAFailureIsLocal)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath(QStringLiteral("VelmoraData.mdb")).toStdString();
    // The file does not exist yet: its directory is asked.
    std::vector<std::string> asked;
    {
        const CatalogueFileSystem::ScopedProbe probe([&](const std::string& path) {
            asked.push_back(path);
            return CatalogueFileSystem::statfsType(path);
        });
        CatalogueFileSystem::holding(file);
    }
    EXPECT_EQ(asked, std::vector<std::string>{dir.path().toStdString()});
    EXPECT_TRUE(CatalogueFileSystem::statfsType(dir.path().toStdString()).has_value());
    EXPECT_FALSE(CatalogueFileSystem::statfsType("/no/such/directory/at/all").has_value());
    const CatalogueFileSystem::ScopedProbe failing(
        [](const std::string&) { return std::optional<std::uint32_t>(); });
    EXPECT_FALSE(CatalogueFileSystem::holding(file).networkShare());
}

// ---- a catalogue found in WAL ----

// Commits that another program left in the journal, not yet copied into the file (it was
// stopped), are kept: turning the file out of WAL copies them in first.
TEST_F(NetworkShare, ACatalogueInWalIsTurnedOutOfItWithTheJournalsCommitsKept)
{
    makeLocal({"a.txt"});
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_wal_autocheckpoint(db, 0);
        ASSERT_EQ(sqlite3_exec(db,
                               "INSERT INTO Archive (Name, Disk, Information, Path) "
                               "VALUES ('in the journal.txt', 'Disk', 'c', '/dir')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    ASSERT_TRUE(exists(path() + "-wal"));

    const OnFileSystem on(FileSystemMagic::Nfs);
    {
        const auto store = openCatalogue(path());
        EXPECT_EQ(sqliteEngine(*store).journalMode(), "delete");
        EXPECT_TRUE(store->isCatalogued("in the journal.txt"));
    }
    EXPECT_EQ(formatVersions(path()), WithRollbackJournal);
    EXPECT_EQ(namesIn(path()), (std::vector<std::string>{"a.txt", "in the journal.txt"}));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("VelmoraData.mdb")});
}

// Another program has it open: SQLite cannot turn it out of WAL, and the store does not use it
// in WAL there. It is refused in a message that says why and what to do, and nothing changes.
TEST_F(NetworkShare, ACatalogueInWalThatAnotherProgramHasOpenIsRefusedUnchanged)
{
    makeLocal({"a.txt", "b.txt"});
    const std::string before = bytesOf(path());
    const ShortWait shortWait;
    const OnFileSystem on(FileSystemMagic::Nfs);
    std::string error;
    {
        OtherConnection other(path());
        error = errorOf([&] { const auto store = openCatalogue(path()); });
        other.close();
    }
    EXPECT_TRUE(contains(error, "The catalogue file " + path() +
                                    " cannot be used: it lies on a "
                                    "network share (NFS), where only "
                                    "one computer may use it at a "
                                    "time"))
        << error;
    EXPECT_TRUE(contains(error, "another program has it open now")) << error;
    EXPECT_TRUE(contains(error, "Close Velmora and velmora-cli wherever they use this catalogue"))
        << error;
    EXPECT_TRUE(contains(error, "A catalogue on a PostgreSQL server serves several computers"))
        << error;
    EXPECT_TRUE(bytesOf(path()) == before) << "the file changed";
    EXPECT_EQ(formatVersions(path()), InWal);
    EXPECT_EQ(namesIn(path()), (std::vector<std::string>{"a.txt", "b.txt"}));

    // Once the other program has closed it, it is turned.
    const auto store = openCatalogue(path());
    EXPECT_EQ(sqliteEngine(*store).journalMode(), "delete");
}

// A program that is closing as the store opens: the store waits for it as for any other
// write, and then turns the file.
TEST_F(NetworkShare, AProgramThatClosesWithinTheBusyTimeoutIsWaitedFor)
{
    makeLocal({"a.txt"});
    const OnFileSystem on(FileSystemMagic::Nfs);
    auto other = std::make_unique<OtherConnection>(path());
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other->close();
    });
    std::string mode;
    const std::string error = errorOf([&] {
        const auto store = openCatalogue(path());
        mode = sqliteEngine(*store).journalMode();
    });
    closer.join();
    EXPECT_EQ(error, "no error");
    EXPECT_EQ(mode, "delete");
}

// ---- told once ----

TEST_F(NetworkShare, TheUserIsToldOnceInAProgramRunNamingTheFile)
{
    const OnFileSystem on(FileSystemMagic::Smb2);
    const auto store = openCatalogue(path());
    const std::string notice = store->takeLocationNotice();
    EXPECT_EQ(notice, "The catalogue " + path() +
                          " lies on a network share (SMB/CIFS): only one computer may use it at a "
                          "time. A catalogue on a PostgreSQL server serves several computers at "
                          "once.");
    EXPECT_EQ(store->takeLocationNotice(), "") << "told once";
    // Another store of the same file in the same run, read-only or not, says nothing more.
    const auto reader = openCatalogue(path(), CatalogueStore::Access::ReadOnly);
    EXPECT_EQ(reader->takeLocationNotice(), "");
    const auto writer = openCatalogue(path());
    EXPECT_EQ(writer->takeLocationNotice(), "");
    // Not even through another name of the same file.
    const auto throughDot = openCatalogue(m_dir.path().toStdString() + "/./VelmoraData.mdb");
    EXPECT_EQ(throughDot->takeLocationNotice(), "");
}

// A store whose notice nobody took (the Disks window's reader) does not use it up.
TEST_F(NetworkShare, ANoticeNotTakenIsStillToldByTheNextStore)
{
    makeLocal({});
    const OnFileSystem on(FileSystemMagic::Nfs);
    {
        const auto untaken = openCatalogue(path(), CatalogueStore::Access::ReadOnly);
    }
    const auto store = openCatalogue(path());
    EXPECT_NE(store->takeLocationNotice(), "");
}

// ---- read-only ----

// Reading never writes: a catalogue found in WAL stays in it, and is read as it stands.
TEST_F(NetworkShare, AReadOnlyOpeningReadsACatalogueInWalAndLeavesItSo)
{
    makeLocal({"a.txt", "b.txt"});
    const std::string before = bytesOf(path());
    const OnFileSystem on(FileSystemMagic::Fuse);
    {
        const auto store = openCatalogue(path(), CatalogueStore::Access::ReadOnly);
        EXPECT_EQ(store->recordCount(), 2);
        EXPECT_TRUE(store->isCatalogued("B.TXT"));
        EXPECT_EQ(sqliteEngine(*store).journalMode(), "wal");
        EXPECT_TRUE(contains(store->takeLocationNotice(), "lies on a network share (FUSE"));
    }
    EXPECT_TRUE(bytesOf(path()) == before) << "the file changed";
    EXPECT_EQ(entries(), QStringList{QStringLiteral("VelmoraData.mdb")});
}

// And a read-only opening is not kept out by another program that has the file open.
TEST_F(NetworkShare, AReadOnlyOpeningReadsWhileAnotherProgramHasItOpen)
{
    makeLocal({"a.txt"});
    const OnFileSystem on(FileSystemMagic::Nfs);
    OtherConnection other(path());
    const auto store = openCatalogue(path(), CatalogueStore::Access::ReadOnly);
    EXPECT_EQ(store->recordCount(), 1);
}

TEST_F(NetworkShare, AReadOnlyOpeningReadsACatalogueWithARollbackJournal)
{
    const OnFileSystem on(FileSystemMagic::Nfs);
    {
        const auto store = openCatalogue(path());
        store->AddRecord("a.txt", "Disk", "comment", "/dir");
    }
    ASSERT_EQ(formatVersions(path()), WithRollbackJournal);
    const std::string before = bytesOf(path());
    {
        const auto store = openCatalogue(path(), CatalogueStore::Access::ReadOnly);
        EXPECT_EQ(store->recordCount(), 1);
    }
    EXPECT_TRUE(bytesOf(path()) == before) << "the file changed";
}

// ---- a real FUSE mount ----

TEST(NetworkShareOnFuse, ACatalogueInWalIsTurnedAndANewOneMadeWithARollbackJournal)
{
    FuseMount fuse;
    if (!fuse.ok())
        GTEST_SKIP() << "no FUSE mount: " << fuse.reason();
    // Made in WAL on the local disk underneath, then opened through FUSE.
    const std::string underneath = fuse.underneath("VelmoraData.mdb");
    {
        const auto store = openCatalogue(underneath);
        ASSERT_EQ(sqliteEngine(*store).journalMode(), "wal");
        store->AddRecord("local.txt", "Disk", "comment", "/dir");
    }
    const std::string mounted = fuse.mounted("VelmoraData.mdb");
    {
        const auto store = openCatalogue(mounted);
        EXPECT_EQ(sqliteEngine(*store).journalMode(), "delete");
        EXPECT_EQ(sqliteEngine(*store).synchronousLevel(), 2);
        EXPECT_TRUE(contains(store->takeLocationNotice(),
                             "The catalogue " + mounted + " lies on a network share (FUSE"));
        store->AddRecord("through fuse.txt", "Disk", "comment", "/dir");
    }
    EXPECT_EQ(formatVersions(underneath), WithRollbackJournal);
    EXPECT_EQ(namesIn(underneath), (std::vector<std::string>{"local.txt", "through fuse.txt"}));

    const std::string fresh = fuse.mounted("new.mdb");
    {
        const auto store = openCatalogue(fresh);
        EXPECT_EQ(sqliteEngine(*store).journalMode(), "delete");
        store->AddRecord("a.txt", "Disk", "comment", "/dir");
    }
    EXPECT_EQ(formatVersions(fuse.underneath("new.mdb")), WithRollbackJournal);
}

TEST(NetworkShareOnFuse, ACatalogueInWalThatAnotherProgramHasOpenIsRefused)
{
    FuseMount fuse;
    if (!fuse.ok())
        GTEST_SKIP() << "no FUSE mount: " << fuse.reason();
    const std::string underneath = fuse.underneath("VelmoraData.mdb");
    openCatalogue(underneath)->AddRecord("local.txt", "Disk", "comment", "/dir");
    const ShortWait shortWait;
    OtherConnection other(fuse.mounted("VelmoraData.mdb"));
    const std::string error = errorOf([&] { openCatalogue(fuse.mounted("VelmoraData.mdb")); });
    EXPECT_TRUE(contains(error, "lies on a network share (FUSE, such as sshfs)")) << error;
    EXPECT_TRUE(contains(error, "another program has it open now")) << error;
}

} // namespace
