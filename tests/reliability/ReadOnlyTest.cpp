// A start-up directory or catalogue file that the user may not write to: the program says so
// plainly at start-up, naming the file, and neither crashes nor changes anything. We are root
// here, and root may write anywhere, so each start runs in a process of its own as the user
// nobody (setpriv), in-process on the scripted seams, printing what it showed.
#include "CatalogueStore.h"
#include "FaultSupport.h"
#include "OpenCatalogue.h"
#include "TestSupport.h"
#include "VelmoraError.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace FaultSupport;

namespace {

// Carries the directory from the parent test to the child process. Its presence is also what makes
// the child test run instead of skipping.
constexpr const char* StartDirVariable = "VELMORA_FAULTS_START_DIR";
// Has to match the suite and test name below, since it is passed as the gtest filter. A filter
// that matches nothing runs no test, and the parent would then miss the "started: 0" line.
constexpr const char* ChildTest = "ReadOnlyChild.StartInTheGivenDirectory";

// The start-up, run in the child process: the program starts in the given directory and every
// message it shows is printed, one to a line.
TEST(ReadOnlyChild, StartInTheGivenDirectory)
{
    const QString dir = qEnvironmentVariable(StartDirVariable);
    // In an ordinary run of the whole test program the variable is not set, and this test steps
    // aside.
    if (dir.isEmpty())
        GTEST_SKIP() << "runs only as the child of the read-only start-up tests";
    // Held here as well as in the seams, because the seams are moved into the program and the
    // messages are read after that.
    auto messages = std::make_shared<ScriptedMessages>();
    // The seams take the screen and the clock by plain pointer, so both are declared before the
    // program and outlive it.
    FixedScreen screen;
    FixedClock clock;
    MainWindowSeams seams;
    seams.messages = messages;
    seams.input = std::make_shared<ScriptedInput>();
    seams.help = std::make_shared<RecordingHelp>();
    seams.screen = &screen;
    seams.clock = &clock;
    seams.yield = [] { QCoreApplication::processEvents(); };
    // Does nothing, so that a request to end the program leaves the process running to print its
    // results.
    seams.endProgram = [](int) {};
    seams.startDirectory = QFile::encodeName(dir).toStdString();
    ASSERT_TRUE(QDir::setCurrent(dir));
    std::unique_ptr<frmMain> program = frmMain::create(std::move(seams));
    // A refused start gives a null program, printed as 0. The parent looks for exactly this line.
    std::printf("started: %d\n", program ? 1 : 0);
    // Reached only if the start was not refused. The result of the trial write then appears in the
    // parent's failure output, and a write that succeeds also upsets its comparison of the
    // catalogue.
    if (program) {
        try {
            program->store().AddRecord("probe.txt", "D", "", "/");
            std::printf("write: ok\n");
        } catch (const VelmoraError& e) {
            std::printf("write: %s\n", e.description().c_str());
        }
    }
    // The parent splits the output at line ends and keeps lines with this prefix, so of a message
    // with several lines it would see only the first.
    for (const ShownMessage& m : messages->shown)
        std::printf("message: %s\n", m.text.toStdString().c_str());
    program.reset();
}

struct Situation
{
    // Becomes the test's name with other characters turned to underscores, so it has to stay
    // unique after that change.
    const char* what;
    // Prepares the start-up directory; the catalogue file, where there is one, is made by root.
    std::function<void(const QString& dir, const std::string& catalogue)> prepare;
    // Searched for as a part of the message, not compared with the whole.
    const char* reason; // what the message must say of the problem
};

// The store goes out of scope on return, so file modes are changed and snapshots taken with no
// store from here still open.
void makeCatalogue(const std::string& path)
{
    const auto store = openCatalogue(path);
    store->AddRecord("kept.txt", "D1", "", "/");
}

class ReadOnlyStart : public ::testing::TestWithParam<Situation>
{
};

TEST_P(ReadOnlyStart, SaysWhyAtStartUpAndChangesNothing)
{
    if (::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "setpriv is not installed";
    // Only root can switch to another user. The files are also root's own, so for the child the
    // last digit of each mode decides: 0444 lets it read, 0200 gives it nothing.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the start-up directory to another user";
    // QTemporaryDir makes a directory for its owner alone. Without 0755 the child could not even
    // reach the start directory inside it.
    QTemporaryDir root;
    ::chmod(root.path().toLocal8Bit().constData(), 0755);
    const QString dir = root.filePath(QStringLiteral("start"));
    ASSERT_TRUE(QDir().mkdir(dir));
    ::chmod(dir.toLocal8Bit().constData(), 0777);
    const std::string catalogue =
        QDir(dir).filePath(QStringLiteral("VelmoraData.mdb")).toStdString();
    // Runs before the snapshots, as it makes the catalogue and sets the modes. The snapshots are
    // taken as root, who can read even the 0200 file.
    GetParam().prepare(dir, catalogue);
    const std::string before = readBytes(catalogue);
    const QStringList entriesBefore = entries(dir);

    QProcessEnvironment env;
    env.insert(QString::fromLatin1(StartDirVariable), dir);
    env.insert(QStringLiteral("HOME"), dir);
    // Runs this same test program again as user and group 65534, with the filter choosing the
    // child test alone. Clearing the groups matters because root's supplementary groups would
    // otherwise stay and might still grant access.
    const ProcessResult r =
        run(QStringLiteral("/usr/bin/setpriv"),
            {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
             QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
             QStringLiteral("--gtest_filter=") + QString::fromLatin1(ChildTest)},
            env);
    ASSERT_TRUE(r.finished) << "the start-up hung";
    EXPECT_FALSE(r.crashed) << r.err.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'));
    const QStringList shown = lines.filter(QRegularExpression(QStringLiteral("^message: ")));
    // The exit code is not enough: a child that skipped its test, or ran none, would also return
    // 0.
    EXPECT_TRUE(lines.contains(QStringLiteral("started: 0"))) << r.out.toStdString();
    // An ASSERT, because the lines below read the first entry.
    ASSERT_EQ(shown.size(), 1) << r.out.toStdString();
    EXPECT_TRUE(shown[0].contains(QString::fromStdString(catalogue))) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(QString::fromLatin1(GetParam().reason)))
        << shown[0].toStdString();
    // Puts the message into the gtest report, so that its wording can be read there when the test
    // passes too.
    RecordProperty("message", shown[0].toStdString());
    EXPECT_EQ(readBytes(catalogue), before);
    // Catches files left beside the catalogue, which comparing its bytes would not show.
    EXPECT_EQ(entries(dir), entriesBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Situations, ReadOnlyStart,
    ::testing::Values(Situation{"a read-only directory without a catalogue",
                                [](const QString& dir, const std::string&) {
                                    ::chmod(dir.toLocal8Bit().constData(), 0555);
                                },
                                "directory"},
                      Situation{"a read-only directory holding a catalogue",
                                [](const QString& dir, const std::string& catalogue) {
                                    // The catalogue itself is made writable for everyone, so the
                                    // directory is the only obstacle: SQLite's write-ahead log
                                    // needs to create files beside the database.
                                    makeCatalogue(catalogue);
                                    ::chmod(catalogue.c_str(), 0666);
                                    ::chmod(dir.toLocal8Bit().constData(), 0555);
                                },
                                "directory"},
                      Situation{"a read-only catalogue file",
                                [](const QString&, const std::string& catalogue) {
                                    // The directory keeps its 0777, so here the refusal comes from
                                    // the file's own mode.
                                    makeCatalogue(catalogue);
                                    ::chmod(catalogue.c_str(), 0444);
                                },
                                "read-only"},
                      Situation{"an unreadable catalogue file",
                                [](const QString&, const std::string& catalogue) {
                                    makeCatalogue(catalogue);
                                    ::chmod(catalogue.c_str(), 0200);
                                },
                                "cannot be read"},
                      Situation{"journal files left by another user",
                                [](const QString&, const std::string& catalogue) {
                                    makeCatalogue(catalogue);
                                    ::chmod(catalogue.c_str(), 0666);
                                    // Empty files owned by root with mode 0644: the child may read
                                    // but not write them, while catalogue and directory are both
                                    // open to it. The message must therefore name the journal
                                    // file.
                                    for (const char* suffix : {"-wal", "-shm"}) {
                                        writeBytes(catalogue + suffix, std::string());
                                        ::chmod((catalogue + suffix).c_str(), 0644);
                                    }
                                },
                                "-wal may not be written by you"}),
    [](const auto& info) {
        // gtest accepts only letters, digits and underscores here, so "a read-only catalogue file"
        // becomes "a_read_only_catalogue_file".
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

} // namespace

namespace {

// A start-up directory on a file system mounted read-only: the same plain refusal, for root too.
TEST(ReadOnlyFileSystem, AStartOnAReadOnlyMountSaysSoAndChangesNothing)
{
    ProgramFixture program;
    const QByteArray dir = program.dir().toLocal8Bit();
    // Mounted writable at first, so that the catalogue can be made on it. Root is not exempt from
    // a read-only mount as it is from file modes, so this test starts the program in its own
    // process.
    if (::mount("tmpfs", dir.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0777") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << "); needs root";
    // Declared after the fixture and so destroyed before it: the mount is gone when the fixture
    // cleans up, also when an ASSERT leaves early. MNT_DETACH lets it go even if something is
    // still in use.
    struct Unmount
    {
        QByteArray dir;
        ~Unmount() { ::umount2(dir.constData(), MNT_DETACH); }
    } unmount{dir};
    makeCatalogue(program.catalogue());
    // A remount replaces the flags, so nosuid and nodev are given again beside the read-only one.
    ASSERT_EQ(::mount("tmpfs", dir.constData(), "tmpfs",
                      MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, "size=1m"),
              0)
        << std::strerror(errno);
    const std::string before = readBytes(program.catalogue());

    EXPECT_FALSE(program.start());
    ASSERT_EQ(program.messages->shown.size(), 1u);
    const QString text = program.messages->shown[0].text;
    EXPECT_TRUE(text.contains(program.file(QStringLiteral("VelmoraData.mdb"))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("read-only"))) << text.toStdString();
    EXPECT_EQ(readBytes(program.catalogue()), before);
    // The catalogue is the only entry, so neither making it nor the refused start left journal
    // files behind.
    EXPECT_EQ(entries(program.dir()), QStringList{QStringLiteral("VelmoraData.mdb")});
}

} // namespace
