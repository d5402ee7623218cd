// velmora-cli on a catalogue on a network share, through its library entry point with the
// file system chosen by the probe: the user is told once, in one line on stderr naming the
// file, and standard output is byte for byte what it is on a local disk; a catalogue in WAL
// that another program has open is refused, in one line, and left as it was.
#include "CatalogueFileSystem.h"
#include "CatalogueStore.h"
#include "CliProgram.h"
#include "OpenCatalogue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// Runs the command line program inside the test process while a probe reports NFS for every path,
// so an ordinary temporary file is treated as one on a share. The fixture makes a catalogue in WAL
// before the probe is in place, and run() then gives each command that catalogue and collects its
// status and both output streams. Tests compare such a run with one on the local disk, or with the
// exact notice expected. An OnNfs object must therefore be alive during the runs meant to be on a
// share, and be made after those meant to be local.
class OnNfs
{
public:
    // The probe ignores the path it is asked about, so whatever file the program opens appears to
    // lie on NFS.
    OnNfs()
        : m_probe(
              [](const std::string&) { return std::optional<std::uint32_t>(FileSystemMagic::Nfs); })
    {
    }

private:
    CatalogueFileSystem::ScopedProbe m_probe;
};

// Reads back what the program wrote. The flush and the rewind are both needed: a C stream must be
// repositioned between writing and reading, and reading has to start at the beginning.
std::string contentsOf(std::FILE* file)
{
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    return text;
}

// A file that cannot be opened gives an empty string, not an error.
std::string bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Bytes 18 and 19 of an SQLite file are its write and read format versions: 1 for a rollback
// journal, 2 for WAL. Both are needed, hence at least 20 bytes; a shorter file gives a text that
// matches neither.
std::string formatVersions(const std::string& path)
{
    const std::string bytes = bytesOf(path);
    return bytes.size() >= 20 ? bytes.substr(18, 2) : "(too short)";
}

class CliNetworkShare : public ::testing::Test
{
protected:
    struct Run
    {
        CliProgram::ExitStatus status;
        std::string out;
        std::string err;
    };

    std::string catalogue() const { return m_dir.filePath("VelmoraData.mdb").toStdString(); }
    std::string tree() const { return m_dir.filePath("tree").toStdString(); }

    // Runs before the test body makes an OnNfs, so the store is opened as on a local disk. It is
    // released at the end, before any command runs.
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath("tree/sub")));
        std::ofstream(tree() + "/a.txt") << "a";
        std::ofstream(tree() + "/sub/b.txt") << "bb";
        // A catalogue of the window program's, on a local disk: in WAL.
        const auto store = openCatalogue(catalogue());
        store->AddRecord("photo.jpg", "Photos 3", "holidays", "/dcim");
        store->AddRecord("notes.txt", "Photos 3", "holidays", "/");
    }

    // The vector must hold at least the command's name, since the location is inserted after it:
    // {"search", "*"} becomes search --catalogue FILE *. A new CliProgram is made for each call,
    // so what carries over between two runs belongs to the process and not to the program object.
    Run run(std::vector<std::string> args)
    {
        args.insert(args.begin() + 1, {"--catalogue", catalogue()});
        // Temporary files without a name, which disappear when closed. They take the place of
        // stdout and stderr, so the two streams can be checked apart.
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        CliProgram program(out, err);
        const CliProgram::ExitStatus status = program.run(args);
        Run result{status, contentsOf(out), contentsOf(err)};
        std::fclose(out);
        std::fclose(err);
        return result;
    }

    // The complete notice with its line end. Comparing all of stderr with it shows both the
    // wording and that it was said just once.
    std::string noticeLine() const
    {
        return "velmora-cli: The catalogue " + catalogue() +
               " lies on a network share (NFS): only one computer may use it at a time. A "
               "catalogue on a PostgreSQL server serves several computers at once.\n";
    }

    QTemporaryDir m_dir;
};

struct ReadingCommand
{
    const char* what;
    std::vector<std::string> args;
};

// Joins the fixture with a parameter, so the commands below share the catalogue set up by
// CliNetworkShare.
class CliNetworkShareReading : public CliNetworkShare,
                               public ::testing::WithParamInterface<ReadingCommand>
{
};

TEST_P(CliNetworkShareReading, TellsOnceOnStderrAndPrintsWhatItPrintsOnALocalDisk)
{
    // The local run must come before OnNfs is made: it is the measure for the run on the share.
    const Run local = run(GetParam().args);
    ASSERT_EQ(local.err, "");
    const std::string before = bytesOf(catalogue());

    const OnNfs onNfs;
    const Run shared = run(GetParam().args);
    // Compared with the local status and not with Done, since a search that finds nothing need not
    // end with the same status as one that does.
    EXPECT_EQ(shared.status, local.status);
    EXPECT_EQ(shared.out, local.out);
    EXPECT_EQ(shared.err, noticeLine());
    // Read-only: the catalogue stays as it was, in WAL.
    EXPECT_TRUE(bytesOf(catalogue()) == before) << "the file changed";

    // Once in the run: a second command in the same process says nothing more of it.
    const Run again = run(GetParam().args);
    EXPECT_EQ(again.out, local.out);
    EXPECT_EQ(again.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CliNetworkShareReading,
    ::testing::Values(ReadingCommand{"search_text", {"search", "*"}},
                      ReadingCommand{"search_tsv", {"search", "--format", "tsv", "*.jpg"}},
                      ReadingCommand{"search_json", {"search", "--format", "json", "*"}},
                      ReadingCommand{"search_nothing", {"search", "nothing.here"}},
                      ReadingCommand{"disks_json", {"disks", "--format", "json"}},
                      ReadingCommand{"export_stdout", {"export", "-"}},
                      ReadingCommand{"settings", {"settings"}},
                      ReadingCommand{"ls", {"ls", "Photos 3:/"}},
                      ReadingCommand{"check", {"check"}}),
    [](const auto& info) { return std::string(info.param.what); });

// Recording writes, so here the catalogue does change: it starts in WAL, which needs memory shared
// between its users and so cannot work across computers, and must end with a rollback journal.
TEST_F(CliNetworkShare, RecordTellsOnceAndKeepsTheCatalogueWithARollbackJournal)
{
    const OnNfs onNfs;
    const Run recorded =
        run({"record", tree(), "--disk", "Backup 1", "--comment", "tree", "--quiet"});
    EXPECT_EQ(recorded.status, CliProgram::ExitStatus::Done) << recorded.err;
    EXPECT_EQ(recorded.err, noticeLine());
    EXPECT_NE(recorded.out.find("2 recorded"), std::string::npos) << recorded.out;
    // Both bytes are 1, so the change of journal is kept in the file itself and holds for the next
    // program that opens it.
    EXPECT_EQ(formatVersions(catalogue()), std::string("\x01\x01", 2));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(catalogue() + "-wal")));
}

// check --compact opens the catalogue twice (to read, then to write): still one line.
TEST_F(CliNetworkShare, CheckAndCompactTellsOnce)
{
    const OnNfs onNfs;
    const Run checked = run({"check", "--compact"});
    EXPECT_EQ(checked.status, CliProgram::ExitStatus::Done) << checked.err;
    EXPECT_EQ(checked.err, noticeLine());
}

TEST_F(CliNetworkShare, ACatalogueInWalThatAnotherProgramHasOpenIsRefusedInOneLine)
{
    const std::string before = bytesOf(catalogue());
    // The timeout is a default for the whole process, so it is saved here and put back after the
    // run. 200 ms keeps the wait for the other connection short.
    const std::chrono::milliseconds standard = CatalogueStore::defaultBusyTimeout();
    CatalogueStore::setDefaultBusyTimeout(std::chrono::milliseconds(200));
    const OnNfs onNfs;
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(catalogue().c_str(), &other), SQLITE_OK);
    // Closing the last connection to a catalogue in WAL normally writes the log back into the
    // file. That is turned off here, so that closing this connection cannot alter the bytes
    // compared at the end.
    sqlite3_db_config(other, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // sqlite3_open alone does not yet read the file. The query makes the connection take its lock,
    // which it keeps in WAL, so the catalogue really is in use when the command runs.
    ASSERT_EQ(sqlite3_exec(other, "SELECT count(*) FROM Archive", nullptr, nullptr, nullptr),
              SQLITE_OK);
    const Run refused = run({"set", "hidden-files", "on"});
    sqlite3_close(other);
    CatalogueStore::setDefaultBusyTimeout(standard);

    EXPECT_EQ(refused.status, CliProgram::ExitStatus::Error);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err.rfind("velmora-cli: The catalogue file " + catalogue() +
                                    " cannot be used: it lies on a network share (NFS), where "
                                    "only one computer may use it at a time",
                                0),
              0u)
        << refused.err;
    EXPECT_NE(refused.err.find("another program has it open now"), std::string::npos);
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    // Compared with == inside EXPECT_TRUE, so that a failure prints a short message and not two
    // whole binary files.
    EXPECT_TRUE(bytesOf(catalogue()) == before) << "the file changed";
}

} // namespace
