// velmora-cli settings and set: the catalogue's two recording settings listed in each format,
// changed one at a time (the other kept), seen by a window program's store that has the
// catalogue open, and refused where the catalogue may not be written. Bad names and values
// are in the table of CliOptionsTest.
#include "CatalogueStore.h"
#include "CliTestEnv.h"
#include "OpenCatalogue.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <sys/mount.h>
#include <sys/stat.h>

namespace {

// Opens a store of its own for each call, so the value comes from the catalogue file and not from
// a store the test already holds; read-only, so the check cannot change what it checks.
CatalogueSettings settingsOf(const std::string& catalogue)
{
    return openCatalogue(catalogue, CatalogueStore::Access::ReadOnly)->settings();
}

// GoogleTest accepts only letters, digits and underscores in a parameterised test's name, so each
// other character becomes an underscore: "on, then off again" gives on__then_off_again. Two labels
// that differ in punctuation alone would collide.
std::string testName(std::string name)
{
    // The cast matters where char is signed: std::isalnum is undefined for a negative value other
    // than EOF.
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

struct SetCase
{
    const char* what;
    std::vector<std::vector<std::string>> sets; // the arguments after "set", run in turn
    // Standard output of the last run alone; the earlier runs are checked for status 0 and an
    // empty stderr.
    std::string lastOut;
    // In the order every-file, hidden-files: {true, false} is every-file on and hidden-files off.
    CatalogueSettings after;
};

// GoogleTest prints a parameter through this operator, so a failure shows the label instead of a
// dump of the object's bytes.
std::ostream& operator<<(std::ostream& out, const SetCase& c)
{
    return out << c.what;
}

class CliSet : public ::testing::TestWithParam<SetCase>
{
};

TEST_P(CliSet, ChangesOneSettingAndKeepsTheOther)
{
    const SetCase& c = GetParam();
    CliTestEnv env;
    {
        // The store is a temporary, gone before the first run; its record lets the last check show
        // that set leaves the records alone.
        openCatalogue(env.catalogue())->AddRecord("a.txt", "D", "c", "/x");
    }
    CliTestEnv::Output r;
    for (const std::vector<std::string>& set : c.sets) {
        std::vector<std::string> args = {"set"};
        args.insert(args.end(), set.begin(), set.end());
        r = env.run(args);
        // Each run builds on the settings the one before left, so a failed run ends the test.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(r.out, c.lastOut);
    EXPECT_EQ(settingsOf(env.catalogue()), c.after);
    EXPECT_EQ(CliTestEnv::records(env.catalogue()),
              std::vector<CliTestEnv::Record>({{"a.txt", "D", "c", "/x"}}));
}

// The case "on, then off again" goes from {false, false} through {true, false} and {true, true} to
// {false, true}: a set that wrote the other setting's default instead of its stored value would
// lose hidden-files in the third run.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliSet,
    ::testing::Values(
        SetCase{"every file on", {{"every-file", "on"}}, "every-file: on\n", {true, false}},
        SetCase{"hidden files on", {{"hidden-files", "on"}}, "hidden-files: on\n", {false, true}},
        SetCase{"both on",
                {{"every-file", "on"}, {"hidden-files", "on"}},
                "hidden-files: on\n",
                {true, true}},
        SetCase{"on, then off again",
                {{"every-file", "on"}, {"hidden-files", "on"}, {"every-file", "off"}},
                "every-file: off\n",
                {false, true}},
        SetCase{"off while off", {{"hidden-files", "off"}}, "hidden-files: off\n", {false, false}},
        SetCase{"on twice",
                {{"every-file", "on"}, {"every-file", "on"}},
                "every-file: on\n",
                {true, false}},
        SetCase{"options after the arguments",
                {{"hidden-files", "on", "--catalogue", "VelmoraData.mdb"}},
                "hidden-files: on\n",
                {false, true}}),
    [](const ::testing::TestParamInfo<SetCase>& info) { return testName(info.param.what); });

struct ListCase
{
    const char* format;
    std::string expected;
};

std::ostream& operator<<(std::ostream& out, const ListCase& c)
{
    return out << c.format;
}

class CliSettings : public ::testing::TestWithParam<ListCase>
{
};

TEST_P(CliSettings, ListsBothSettingsAndChangesNothing)
{
    CliTestEnv env;
    // The two values differ, so a listing that swapped them would fail.
    openCatalogue(env.catalogue())->setSettings({true, false});
    // Comparing bytes also catches a write that stores the same values again.
    const std::string before = CliTestEnv::bytes(env.catalogue());

    const CliTestEnv::Output r = env.run({"settings", "--format", GetParam().format});

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, GetParam().expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(CliTestEnv::bytes(env.catalogue()), before);
}

// text and tsv use the names that set takes, with on and off; json has camel-case keys and real
// booleans.
INSTANTIATE_TEST_SUITE_P(
    Formats, CliSettings,
    ::testing::Values(ListCase{"text", "every-file: on\nhidden-files: off\n"},
                      ListCase{"tsv", "every-file\ton\nhidden-files\toff\n"},
                      ListCase{"json", "{\"everyFile\":true,\"hiddenFiles\":false}\n"}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.format); });

// A catalogue that an older Velmora or another program made has never set them: both off.
TEST(CliSettings, ACatalogueWithoutSettingsHasBothOff)
{
    CliTestEnv env;
    {
        // Opened just to create the catalogue, and closed before the table is dropped.
        const auto store = openCatalogue(env.catalogue());
    }
    CliTestEnv::execute(env.catalogue(), "DROP TABLE VelmoraSettings");
    const std::string before = CliTestEnv::bytes(env.catalogue());

    const CliTestEnv::Output r = env.run({"settings"});

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "every-file: off\nhidden-files: off\n");
    EXPECT_EQ(CliTestEnv::bytes(env.catalogue()), before);
}

// The settings of a new catalogue are chosen before its first recording: set makes the
// catalogue, as record does.
TEST(CliSet, MakesAMissingCatalogue)
{
    CliTestEnv env;

    const CliTestEnv::Output r = env.run({"set", "every-file", "on"});

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "every-file: on\n");
    // The extra parentheses keep the macro from taking the comma inside the braces as an argument
    // separator.
    EXPECT_EQ(settingsOf(env.catalogue()), (CatalogueSettings{true, false}));
    EXPECT_TRUE(CliTestEnv::records(env.catalogue()).empty());
}

// The settings are kept in the catalogue, so a window program that has it open reads what
// velmora-cli set at its next read, and velmora-cli reads what the window program set.
TEST(CliSet, AWindowProgramWithTheCatalogueOpenAgrees)
{
    CliTestEnv env;
    const auto window = openCatalogue(env.catalogue());
    ASSERT_EQ(window->settings(), (CatalogueSettings{false, false}));

    ASSERT_EQ(env.run({"set", "hidden-files", "on"}).status, 0);
    // The same store object is asked again without reopening, so an answer remembered from the
    // first read would fail here.
    EXPECT_EQ(window->settings(), (CatalogueSettings{false, true}));

    window->setSettings({true, true});
    EXPECT_EQ(env.run({"settings"}).out, "every-file: on\nhidden-files: on\n");
    // The window program has just set both on, so hidden-files must survive a set that names
    // every-file.
    ASSERT_EQ(env.run({"set", "every-file", "off"}).status, 0);
    EXPECT_EQ(window->settings(), (CatalogueSettings{false, true}));
}

// Permission bits do not stop root, so that case runs as nobody; a read-only mount refuses root as
// well.
enum class Place
{
    ReadOnlyFileAsNobody,
    ReadOnlyFileSystem
};

class CliSetReadOnly : public ::testing::TestWithParam<Place>
{
protected:
    // Runs after a skip or a failed assertion too, so a mount whose read-only remount failed is
    // still detached.
    void TearDown() override
    {
        if (!m_mountPoint.empty())
            ::umount2(m_mountPoint.c_str(), MNT_DETACH);
    }

    // Empty until a mount has succeeded, which is how TearDown knows whether there is one to undo.
    std::string m_mountPoint;
};

// A catalogue that may not be written is refused with the message record gets, and is left
// byte for byte as it was.
TEST_P(CliSetReadOnly, IsRefusedAsRecordIsAndLeftAsItWas)
{
    CliTestEnv env;
    const std::string dir = env.path("cat");
    ::mkdir(dir.c_str(), 0755);
    std::string why;
    const bool nobody = GetParam() == Place::ReadOnlyFileAsNobody;
    if (nobody && !CliTestEnv::canRunAsNobody(&why))
        GTEST_SKIP() << why;
    if (!nobody) {
        if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs (" << std::strerror(errno) << ")";
        m_mountPoint = dir;
    }
    const std::string catalogue = dir + "/VelmoraData.mdb";
    {
        // The catalogue must be made while its directory is still writable; the steps below take
        // that away.
        openCatalogue(catalogue)->AddRecord("a.txt", "D1", "c", "/x");
    }
    env.make({"tree/b.txt"});
    // Mode 0555 on the directory also keeps nobody from creating files beside the catalogue, and
    // 0755 on the tree lets nobody read it, so that record is refused for the catalogue and not
    // for the tree.
    if (nobody) {
        ::chmod(dir.c_str(), 0555);
        ::chmod(catalogue.c_str(), 0444);
        ::chmod(env.path("tree").c_str(), 0755);
    } else if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                       "size=2m") != 0) {
        GTEST_SKIP() << "cannot remount read-only (" << std::strerror(errno) << ")";
    }
    const std::string before = CliTestEnv::bytes(catalogue);
    // The directory listing would show a file left beside the catalogue, which the byte comparison
    // cannot.
    const std::vector<std::string> entries = CliTestEnv::entries(dir);
    // Puts the option before the command word, and gives both commands the same relative path, so
    // that messages naming the catalogue can be compared.
    const auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--catalogue", "cat/VelmoraData.mdb"});
        return nobody ? env.runAsNobody(args) : env.run(args);
    };

    const CliTestEnv::Output set = run({"set", "every-file", "on"});
    const CliTestEnv::Output record = run({"record", "tree", "--disk", "D2", "--comment", "c"});

    EXPECT_EQ(set.status, 2);
    EXPECT_EQ(set.out, "");
    // Without this, two empty messages would pass the comparison that follows.
    EXPECT_NE(set.err, "");
    EXPECT_EQ(set.err, record.err);
    EXPECT_EQ(record.status, 2);
    EXPECT_EQ(CliTestEnv::bytes(catalogue), before);
    EXPECT_EQ(CliTestEnv::entries(dir), entries);
    // Reading must still work where writing is refused, and the refused set must have left no
    // trace.
    EXPECT_EQ(run({"settings"}).out, "every-file: off\nhidden-files: off\n");
}

INSTANTIATE_TEST_SUITE_P(Places, CliSetReadOnly,
                         ::testing::Values(Place::ReadOnlyFileAsNobody, Place::ReadOnlyFileSystem),
                         [](const ::testing::TestParamInfo<Place>& info) {
                             return info.param == Place::ReadOnlyFileAsNobody
                                        ? std::string("ReadOnlyFileAsNobody")
                                        : std::string("ReadOnlyFileSystem");
                         });

} // namespace
