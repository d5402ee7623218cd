// velmora-cli, as a process, on a catalogue on a real user-space (FUSE) file system: it says
// once on stderr that only one computer may use the catalogue there, keeps it with a rollback
// journal, and its standard output is what it is on a local disk. Skipped where the machine
// allows no FUSE mount.
#include "CliTestEnv.h"
#include "FuseMount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

std::string formatVersions(const std::string& path)
{
    const std::string bytes = CliTestEnv::bytes(path);
    return bytes.size() >= 20 ? bytes.substr(18, 2) : "(too short)";
}

TEST(CliOnFuse, RecordAndSearchSayOnceThatOnlyOneComputerMayUseIt)
{
    FuseMount fuse;
    if (!fuse.ok())
        GTEST_SKIP() << "no FUSE mount: " << fuse.reason();
    CliTestEnv env;
    env.make({"tree/a.txt", "tree/sub/b.txt"});
    const std::string catalogue = fuse.mounted("VelmoraData.mdb");

    const CliTestEnv::Output recorded =
        env.run({"record", env.path("tree"), "--catalogue", catalogue, "--disk", "Backup",
                 "--comment", "on the share", "--quiet"});
    EXPECT_EQ(recorded.status, 0) << recorded.err;
    EXPECT_EQ(recorded.err.rfind("velmora-cli: The catalogue " + catalogue +
                                     " lies on a network share (FUSE, such as sshfs): only one "
                                     "computer may use it at a time.",
                                 0),
              0u)
        << recorded.err;
    EXPECT_EQ(std::count(recorded.err.begin(), recorded.err.end(), '\n'), 1) << recorded.err;
    EXPECT_NE(recorded.out.find("2 recorded"), std::string::npos) << recorded.out;
    EXPECT_EQ(formatVersions(fuse.underneath("VelmoraData.mdb")), std::string("\x01\x01", 2));
    EXPECT_EQ(CliTestEnv::entries(fuse.mounted("")), std::vector<std::string>{"VelmoraData.mdb"});

    // Standard output holds the records alone, as it does for the same file read from its
    // local disk underneath.
    const CliTestEnv::Output shared =
        env.run({"search", "--catalogue", catalogue, "--format", "tsv", "*"});
    const CliTestEnv::Output local = env.run(
        {"search", "--catalogue", fuse.underneath("VelmoraData.mdb"), "--format", "tsv", "*"});
    EXPECT_EQ(shared.status, 0) << shared.err;
    EXPECT_EQ(shared.out, local.out);
    EXPECT_EQ(local.err, "");
    EXPECT_NE(shared.err.find("lies on a network share (FUSE"), std::string::npos) << shared.err;
    EXPECT_EQ(std::count(shared.err.begin(), shared.err.end(), '\n'), 1) << shared.err;
}

} // namespace
