// The reading commands open the catalogue read-only: they work in a directory the user may not
// write and on a file system mounted read-only, where a shared catalogue's -shm cannot be made,
// and they leave the catalogue byte for byte as it was and its directory without journal files.
#include "CatalogueStore.h"
#include "CliTestEnv.h"
#include "OpenCatalogue.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <tuple>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct ReadingCommand
{
    const char* name;
    std::vector<std::string> args; // after --catalogue cat/VelmoraData.mdb
    std::string out;
    int status = 0;
};

std::ostream& operator<<(std::ostream& out, const ReadingCommand& c)
{
    return out << c.name;
}

enum class Place
{
    WritableDirectory,
    ReadOnlyDirectoryAsNobody,
    ReadOnlyFileSystem
};

const char* placeName(Place p)
{
    switch (p) {
    case Place::WritableDirectory:
        return "WritableDirectory";
    case Place::ReadOnlyDirectoryAsNobody:
        return "ReadOnlyDirectoryAsNobody";
    case Place::ReadOnlyFileSystem:
        return "ReadOnlyFileSystem";
    }
    return "";
}

std::ostream& operator<<(std::ostream& out, Place p)
{
    return out << placeName(p);
}

class CliReadOnly : public ::testing::TestWithParam<std::tuple<ReadingCommand, Place>>
{
protected:
    void TearDown() override
    {
        if (m_mounted)
            ::umount2(m_mountPoint.c_str(), MNT_DETACH);
    }

    // Makes cat/VelmoraData.mdb (shared, closed cleanly: no -wal, no -shm) in the place asked
    // for; false, with a reason, where the place cannot be had.
    bool prepare(const CliTestEnv& env, Place place, std::string* why)
    {
        const std::string dir = env.path("cat");
        ::mkdir(dir.c_str(), 0755);
        if (place == Place::ReadOnlyDirectoryAsNobody && !CliTestEnv::canRunAsNobody(why))
            return false;
        if (place == Place::ReadOnlyFileSystem) {
            if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m") != 0) {
                *why = std::string("cannot mount a tmpfs (") + std::strerror(errno) + ")";
                return false;
            }
            m_mounted = true;
            m_mountPoint = dir;
        }
        {
            // a.txt on two disks at one size: a copy.
            const auto store = openCatalogue(dir + "/VelmoraData.mdb");
            store->AddRecord("a.txt", "D1", "c", "/x", CatalogueStore::Commit::Now, {1, 0});
            store->AddRecord("a.txt", "D2", "c", "/y", CatalogueStore::Commit::Now, {1, 0});
        }
        if (place == Place::ReadOnlyDirectoryAsNobody)
            ::chmod(dir.c_str(), 0555);
        if (place == Place::ReadOnlyFileSystem &&
            ::mount("tmpfs", dir.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                    "size=2m") != 0) {
            *why = std::string("cannot remount read-only (") + std::strerror(errno) + ")";
            return false;
        }
        return true;
    }

private:
    bool m_mounted = false;
    std::string m_mountPoint;
};

TEST_P(CliReadOnly, WorksAndLeavesTheCatalogueAsItWas)
{
    const auto& [command, place] = GetParam();
    CliTestEnv env;
    std::string why;
    if (!prepare(env, place, &why))
        GTEST_SKIP() << why;
    const std::string catalogue = env.path("cat/VelmoraData.mdb");
    const std::string before = CliTestEnv::bytes(catalogue);
    const std::vector<std::string> entries = CliTestEnv::entries(env.path("cat"));
    ASSERT_EQ(entries, std::vector<std::string>{"VelmoraData.mdb"});

    std::vector<std::string> args = {"--catalogue", "cat/VelmoraData.mdb"};
    args.insert(args.end(), command.args.begin(), command.args.end());
    const CliTestEnv::Output r =
        place == Place::ReadOnlyDirectoryAsNobody ? env.runAsNobody(args) : env.run(args);

    EXPECT_EQ(r.status, command.status) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(command.out), std::string::npos) << r.out;
    EXPECT_EQ(CliTestEnv::bytes(catalogue), before);
    EXPECT_EQ(CliTestEnv::entries(env.path("cat")), entries) << "no -wal or -shm left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CliReadOnly,
    ::testing::Combine(
        ::testing::Values(ReadingCommand{"search", {"search", "*.TXT"}, "D1: /x/a.txt\n"},
                          ReadingCommand{"disks", {"disks"}, "D1: 1 file, c\n"},
                          ReadingCommand{
                              "export", {"export", "out.txt"}, "Wrote 2 records to out.txt.\n"},
                          ReadingCommand{"check", {"check"}, "No problems found.\n"},
                          ReadingCommand{"ls", {"ls", "d1"}, "a.txt  (c)\n"},
                          ReadingCommand{"du", {"du", "D1:/x"}, "1 file           /x\n"},
                          ReadingCommand{"copies", {"copies"}, "a.txt: 1 byte on 2 disks\n"},
                          // D2 holds a.txt: nothing lacking.
                          ReadingCommand{"missing", {"missing", "D1", "D2"}, "", 1}),
        ::testing::Values(Place::WritableDirectory, Place::ReadOnlyDirectoryAsNobody,
                          Place::ReadOnlyFileSystem)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + placeName(std::get<1>(info.param));
    });

// A reading command beside a window program that has the catalogue open, and has not written
// since (its -wal is empty): the -wal and -shm are the window program's, and stay, and both
// programs go on seeing each other's records.
TEST(CliReadOnlyBeside, AWindowProgramsJournalFilesStayWhileItHasTheCatalogueOpen)
{
    CliTestEnv env;
    {
        openCatalogue(env.catalogue())->AddRecord("a.txt", "D1", "c", "/x");
    }
    const auto window = openCatalogue(env.catalogue());
    window->FindFirst(LookupCriterion::exact(LookupField::Name, "a.txt"));
    ASSERT_FALSE(window->NoMatch());

    const CliTestEnv::Output r = env.run({"search", "*"});

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "D1: /x/a.txt\n");
    EXPECT_TRUE(std::filesystem::exists(env.catalogue() + "-shm"));
    EXPECT_TRUE(std::filesystem::exists(env.catalogue() + "-wal"));
    window->AddRecord("b.txt", "D1", "c", "/x");
    EXPECT_EQ(env.run({"search", "*"}).out, "D1: /x/a.txt\nD1: /x/b.txt\n");
    window->FindFirst(LookupCriterion::exact(LookupField::Name, "b.txt"));
    EXPECT_FALSE(window->NoMatch());
}

// Changes that wait in a -wal can only be read with the -shm: in a directory where that cannot
// be made, the reading commands say so instead of showing a catalogue without them.
TEST(CliReadOnlyBeside, ChangesWaitingInAJournalOfAReadOnlyDirectoryAreNotPassedOver)
{
    std::string why;
    if (!CliTestEnv::canRunAsNobody(&why))
        GTEST_SKIP() << why;
    CliTestEnv env;
    const std::string dir = env.path("cat");
    ::mkdir(dir.c_str(), 0755);
    {
        // A copy taken while a window program had committed records to its journal only.
        CliTestEnv source;
        const auto window = openCatalogue(source.catalogue());
        window->AddRecord("a.txt", "D1", "c", "/x");
        std::filesystem::copy_file(source.catalogue(), dir + "/VelmoraData.mdb");
        std::filesystem::copy_file(source.catalogue() + "-wal", dir + "/VelmoraData.mdb-wal");
    }
    ::chmod(dir.c_str(), 0555);
    const std::string before = CliTestEnv::bytes(dir + "/VelmoraData.mdb");

    const CliTestEnv::Output r =
        env.runAsNobody({"--catalogue", "cat/VelmoraData.mdb", "search", "*"});

    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("cat/VelmoraData.mdb-wal holds changes not yet written into it"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(CliTestEnv::bytes(dir + "/VelmoraData.mdb"), before);
}

} // namespace
