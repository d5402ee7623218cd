// velmora-cli record: that it records through the window program's walk (one tree that shows
// its rules, which the walk's own tests check one by one), the known-disk rule, an unreadable
// directory reported on stderr as a line of its own, and a recording beside a running window
// program's store.
#include "CatalogueStore.h"
#include "CliTestEnv.h"
#include "LookupCriterion.h"
#include "OpenCatalogue.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Record = CliTestEnv::Record;

std::string realPath(const std::string& path)
{
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

// A tmpfs on a fresh directory, holding one file, for as long as the object lives.
class MountInside
{
public:
    explicit MountInside(const std::string& directory) : m_directory(directory)
    {
        ::mkdir(directory.c_str(), 0755);
        if (::mount("tmpfs", directory.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") != 0) {
            m_reason = std::strerror(errno);
            ::rmdir(directory.c_str());
            return;
        }
        m_mounted = true;
        const std::string file = directory + "/on-the-mount.txt";
        std::fclose(std::fopen(file.c_str(), "w"));
    }
    ~MountInside()
    {
        if (m_mounted)
            ::umount2(m_directory.c_str(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    const std::string& reason() const { return m_reason; }

private:
    std::string m_directory;
    bool m_mounted = false;
    std::string m_reason;
};

TEST(CliRecord, RecordsATreeByTheWalksRulesAndSaysWhatBecameOfItsFiles)
{
    CliTestEnv env;
    env.make({"tree/a.txt", "tree/zeta's.txt", "tree/.hidden.txt", "tree/.hiddendir/inside.txt",
              "tree/A/x.txt", "tree/A/dup.txt", "tree/B/y.txt", "tree/B/DUP.TXT"});
    ASSERT_EQ(::symlink("A", env.path("tree/link").c_str()), 0);
    // A file system mounted inside the tree is another disk: not entered.
    const MountInside mount(env.path("tree/mnt"));
    if (!mount.mounted())
        RecordProperty("mount", "not tried: " + mount.reason());
    const std::string root = realPath(env.path("tree"));

    // A relative directory, recorded under its absolute path; the catalogue is created.
    const CliTestEnv::Output r = env.run({"record", "tree", "--disk", "D1", "--comment", "first"});

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "no progress and no messages: stderr is not a terminal";
    EXPECT_EQ(r.out, "6 files seen: 4 recorded, 1 already catalogued, 1 skipped for a single "
                     "quote (noted in velmora-log.log), 0 errors\n");
    // Subdirectories from the last listed to the first, then the directory's own files; of two
    // names that differ in letter case only, the first in walk order.
    const std::vector<Record> expected = {{"DUP.TXT", "D1", "first", root + "/B"},
                                          {"y.txt", "D1", "first", root + "/B"},
                                          {"x.txt", "D1", "first", root + "/A"},
                                          {"a.txt", "D1", "first", root}};
    EXPECT_EQ(CliTestEnv::records(env.catalogue()), expected);
    // The skipped-files log lies in the current directory, as the window program's does.
    const std::string log = CliTestEnv::bytes(env.path("velmora-log.log"));
    EXPECT_NE(log.find(root + "/"), std::string::npos) << log;
    EXPECT_EQ(log.substr(log.size() - std::strlen("zeta's.txt\r\n")), "zeta's.txt\r\n") << log;
}

TEST(CliRecord, AKnownDiskIsRefusedUnlessUpdateIsGiven)
{
    CliTestEnv env;
    env.make({"tree/old.txt"});
    ASSERT_EQ(env.run({"record", "tree", "--disk", "Backup", "--comment", "first"}).status, 0);
    env.make({"tree/new.txt"});
    const std::vector<Record> before = CliTestEnv::records(env.catalogue());

    // The disk name as the Disk Checker compares it: letter case aside.
    const CliTestEnv::Output refused =
        env.run({"record", "tree", "--disk", "BACKUP", "--comment", "second"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "velmora-cli: the disk 'BACKUP' is in the catalogue " + env.catalogue() +
                               " already; give --update to record its files that are not "
                               "catalogued yet\n");
    EXPECT_EQ(CliTestEnv::records(env.catalogue()), before);

    const CliTestEnv::Output updated =
        env.run({"record", "tree", "--disk", "BACKUP", "--comment", "second", "--update"});
    EXPECT_EQ(updated.status, 0) << updated.err;
    EXPECT_EQ(updated.out, "2 files seen: 1 recorded, 1 already catalogued, 0 skipped for a "
                           "single quote, 0 errors\n");
    std::vector<Record> after = before;
    after.push_back({"new.txt", "BACKUP", "second", realPath(env.path("tree"))});
    EXPECT_EQ(CliTestEnv::records(env.catalogue()), after);
}

TEST(CliRecord, AnUnreadableDirectoryIsALineOnStderrNamingItAndTheRestIsRecorded)
{
    std::string why;
    if (!CliTestEnv::canRunAsNobody(&why))
        GTEST_SKIP() << why;
    CliTestEnv env;
    env.make({"tree/a_open/o.txt", "tree/mid/m.txt", "tree/mid/secret/s.txt", "tree/r.txt"});
    ::chmod(env.path("tree/mid/secret").c_str(), 0700); // root's: nobody may not read it
    const std::string root = realPath(env.path("tree"));

    const CliTestEnv::Output r =
        env.runAsNobody({"record", "tree", "--disk", "D", "--comment", "c", "--quiet"});

    // The window program's error report without its request to write to the support address.
    EXPECT_EQ(r.err, "velmora-cli: The directory " + root +
                         "/mid/secret cannot be opened: Permission denied.\n");
    EXPECT_EQ(r.status, 2) << "an error met on the way shows in the exit status, as grep's";
    EXPECT_EQ(r.out, "3 files seen: 3 recorded, 0 already catalogued, 0 skipped for a single "
                     "quote, 1 error\n");
    // Only the directory that cannot be opened is given up: its parent's files are recorded.
    const std::vector<Record> expected = {{"m.txt", "D", "c", root + "/mid"},
                                          {"o.txt", "D", "c", root + "/a_open"},
                                          {"r.txt", "D", "c", root}};
    EXPECT_EQ(CliTestEnv::records(env.catalogue()), expected);
}

TEST(CliRecord, RecordsBesideAWindowProgramsStoreWhichSeesTheRecordsAtItsNextLookup)
{
    CliTestEnv env;
    env.make({"tree/new.txt", "tree/old.txt"});
    env.setModified({"tree/new.txt", "tree/old.txt"}, 1777636800);
    // The window program's store, open for the whole test, as while the program runs.
    const auto window = openCatalogue(env.catalogue());
    window->AddRecord("old.txt", "W", "by hand", "/w");
    const LookupCriterion newFile = LookupCriterion::exact(LookupField::Name, "new.txt");
    window->FindFirst(newFile);
    ASSERT_TRUE(window->NoMatch());

    const CliTestEnv::Output r = env.run({"record", "tree", "--disk", "CLI", "--comment", "c"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "2 files seen: 1 recorded, 1 already catalogued, 0 skipped for a single "
                     "quote, 0 errors\n");

    window->FindFirst(newFile);
    ASSERT_FALSE(window->NoMatch());
    EXPECT_EQ(window->Disk(), "CLI");
    EXPECT_EQ(window->Path(), realPath(env.path("tree")));
    // Nobody holds the catalogue now: the window program writes, and the CLI reads it all.
    window->AddRecord("after.txt", "W", "", "/w");
    const CliTestEnv::Output listed = env.run({"search", "--format", "tsv", "*"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    // The window program's records carry no size or time; the walk's new.txt is an empty file
    // changed at 2026-05-01 12:00:00 UTC, unless the walk keeps no facts.
    const std::string newFacts =
        CliTestEnv::anyFacts(env.catalogue()) ? "0\t2026-05-01T12:00:00Z" : "\t";
    EXPECT_EQ(listed.out, "old.txt\tW\tby hand\t/w\t\t\n"
                          "new.txt\tCLI\tc\t" +
                              realPath(env.path("tree")) + "\t" + newFacts +
                              "\n"
                              "after.txt\tW\t\t/w\t\t\n");
}

} // namespace
