#include "TestSupport.h"

#include "CatalogueStore.h"
#include "OpenCatalogue.h"
#include "ResultListModel.h"
#include "VelmoraError.h"
#include "WriteDatabase.h"
#include "frmFileInfo.h"

#include "../reliability/Watchdog.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Records = std::vector<std::array<std::string, 4>>;

const std::string Header = "Filename      Disk          Comments      Path\r\n";

std::string bytesOf(const QString& path)
{
    std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t openDescriptors()
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

class WriteDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(program.start()); }

    // Chooses Write Database to Text File, answering the input box with fileName.
    void exportTo(const QString& fileName)
    {
        program.input->answers.push_back(fileName);
        program.trigger("mnuWriteData");
    }
    std::string exported(const QString& name = QStringLiteral("database.txt")) const
    {
        return bytesOf(program.file(name));
    }

    ProgramFixture program;
};

TEST_F(WriteDatabaseTest, AsksForTheFileNameWithItsPromptTitleAndDefault)
{
    program.trigger("mnuWriteData");
    ASSERT_EQ(program.input->asked.size(), 1u);
    EXPECT_EQ(program.input->asked[0].prompt, "Select a filename for output");
    EXPECT_EQ(program.input->asked[0].title, "Write to text file");
    EXPECT_EQ(program.input->asked[0].defaultText, "database.txt");
    // The default answer is relative to the start-up directory.
    EXPECT_TRUE(QFile::exists(program.file("database.txt")));
}

TEST_F(WriteDatabaseTest, TwoRecordsGiveTheHeaderAndTheirLinesInStoreOrder)
{
    program.addRecords(
        {{"zeta.txt", "D2", "holiday", "/media/cd"}, {"alpha.doc", "D1", "work", "/"}});
    exportTo("database.txt");
    EXPECT_EQ(exported(), Header + "zeta.txt      D2            holiday       /media/cd\r\n"
                                   "alpha.doc     D1            work          /\r\n");
    ASSERT_EQ(program.messages->shown.size(), 1u);
    EXPECT_EQ(program.messages->shown[0], (ShownMessage{"Done", 0, "Velmora"}));
}

TEST_F(WriteDatabaseTest, EmptyCatalogueGivesTheHeaderOnlyThenBothMessages)
{
    exportTo("database.txt");
    EXPECT_EQ(exported(), Header);
    EXPECT_EQ(
        program.messages->shown,
        (std::vector<ShownMessage>{{"Database is empty", 0, "Velmora"}, {"Done", 0, "Velmora"}}));
}

TEST_F(WriteDatabaseTest, ExportsAppendOneAfterAnotherEachWithItsHeader)
{
    {
        std::ofstream out(program.file("out.txt").toStdString(), std::ios::binary);
        out << "kept line\r\n";
    }
    program.addRecords({{"a.txt", "D1", "c", "/p"}});
    exportTo("out.txt");
    exportTo("out.txt");
    const std::string once = Header + "a.txt         D1            c             /p\r\n";
    EXPECT_EQ(exported("out.txt"), "kept line\r\n" + once + once);
    EXPECT_EQ(program.messages->texts(), (std::vector<QString>{"Done", "Done"}));
}

// Item widths at and beyond the zone: the empty comment keeps the path in its own column,
// longer items run on and push the next one to the following zone start, and positions count
// characters, not bytes.
struct LineCase
{
    const char* what;
    std::array<std::string, 4> record;
    std::string line;
};

void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << c.what;
}

class WriteDatabaseLineTest : public WriteDatabaseTest,
                              public ::testing::WithParamInterface<LineCase>
{
};

TEST_P(WriteDatabaseLineTest, RecordLineFollowsTheZones)
{
    program.addRecords({GetParam().record});
    exportTo("database.txt");
    EXPECT_EQ(exported(), Header + GetParam().line);
    EXPECT_EQ(program.messages->texts(), std::vector<QString>{"Done"});
}

INSTANTIATE_TEST_SUITE_P(
    Zones, WriteDatabaseLineTest,
    ::testing::Values(
        LineCase{"EmptyComment",
                 {"a.txt", "D1", "", "/home"},
                 "a.txt         D1            " + std::string(14, ' ') + "/home\r\n"},
        LineCase{"NameOfExactlyOneZone",
                 {"fourteen-chars", "D1", "c", "/"},
                 "fourteen-chars" + std::string(14, ' ') + "D1            c             /\r\n"},
        LineCase{"LongNameRunsOn",
                 {"a-twenty-char-name.x", "D1", "c", "/"},
                 "a-twenty-char-name.x" + std::string(8, ' ') +
                     "D1            c             /\r\n"},
        LineCase{"LongComment",
                 {"a", "D1", "a comment of thirty characters", "/p"},
                 "a             D1            a comment of thirty characters" +
                     std::string(12, ' ') + "/p\r\n"},
        LineCase{"LongPathIsLastAndGetsNoSpaces",
                 {"a", "D1", "c", "/a/path/much/longer/than/a/zone"},
                 "a             D1            c             /a/path/much/longer/than/a/zone\r\n"},
        LineCase{"NonAsciiNameCountsCharacters",
                 {"Grüße-Ω.txt", "Dïsk", "日本語", "/home/zoë"},
                 "Grüße-Ω.txt" + std::string(3, ' ') + "Dïsk" + std::string(10, ' ') + "日本語" +
                     std::string(11, ' ') + "/home/zoë\r\n"},
        // A file name may hold a line break; the record still takes one line of the file.
        LineCase{"LineBreaksStayOnOneLine",
                 {"a\nb.txt", "D1", "two\r\nlines", "/p"},
                 "a\\x0Ab.txt" + std::string(4, ' ') + "D1" + std::string(12, ' ') +
                     "two\\x0D\\x0Alines" + std::string(12, ' ') + "/p\r\n"},
        LineCase{"QuotesAndSeparatorsAreWrittenAsTheyStand",
                 {"it's \"x\".txt", "D,1", "a|b", "/"},
                 "it's \"x\".txt" + std::string(2, ' ') + "D,1" + std::string(11, ' ') + "a|b" +
                     std::string(11, ' ') + "/\r\n"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(WriteDatabaseTest, CancelWritesNothingSaysNothingAndShowsTheMainWindow)
{
    program.addRecords({{"a.txt", "D1", "c", "/p"}});
    program.main().hide();
    exportTo(QString()); // Cancel gives empty text
    EXPECT_TRUE(QDir(program.dir()).entryList({"*.txt"}, QDir::Files).isEmpty());
    EXPECT_TRUE(program.messages->shown.empty());
    // An empty name is a bad file name: the main window comes back to the front.
    EXPECT_TRUE(program.main().isVisible());
    EXPECT_TRUE(program.endedWith.empty());
}

TEST_F(WriteDatabaseTest, NameInAMissingDirectoryWritesNothingAndSaysNothing)
{
    program.addRecords({{"a.txt", "D1", "c", "/p"}});
    program.main().hide();
    exportTo("no-such-dir/out.txt");
    EXPECT_FALSE(QFile::exists(program.file("no-such-dir")));
    EXPECT_TRUE(program.messages->shown.empty());
    // Not a bad file name (52), so the main window is left as it was.
    EXPECT_FALSE(program.main().isVisible());
    EXPECT_TRUE(program.endedWith.empty());
}

// A named pipe, a device or a directory given as the file: the command ends at once (a pipe
// used to hold the program in open() for ever), writes nothing, and the program goes on: the
// next export into a file works. Guarded by a watchdog, so that a wait fails the test instead
// of hanging it.
TEST_F(WriteDatabaseTest, ANameThatIsNoFileEndsTheCommandAtOnceAndTheProgramGoesOn)
{
    program.addRecords({{"a.txt", "D1", "c", "/p"}});
    const QByteArray pipe = QFile::encodeName(program.file("pipe"));
    ASSERT_EQ(mkfifo(pipe.constData(), 0666), 0);
    ASSERT_TRUE(QDir(program.dir()).mkdir("folder"));
    program.main().hide();
    const std::size_t descriptorsBefore = openDescriptors();
    struct Case
    {
        QString name;
        bool pipeReader; // a program holds the pipe open for reading, waiting for the export
    } cases[] = {{program.file("pipe"), false},
                 {program.file("pipe"), true},
                 {QStringLiteral("/dev/null"), false},
                 {program.file("folder"), false},
                 {QStringLiteral("folder"), false}};
    for (const Case& c : cases) {
        const std::string what = c.name.toStdString() + (c.pipeReader ? " (with a reader)" : "");
        const int reader = c.pipeReader ? ::open(pipe.constData(), O_RDONLY | O_NONBLOCK) : -1;
        ASSERT_EQ(c.pipeReader, reader >= 0) << what;
        {
            const Watchdog watchdog(std::chrono::seconds(20), "exporting to " + what);
            exportTo(c.name);
        }
        EXPECT_TRUE(program.messages->shown.empty()) << what;
        // Not a bad file name: the main window is left as it was.
        EXPECT_FALSE(program.main().isVisible()) << what;
        EXPECT_TRUE(program.endedWith.empty()) << what;
        if (reader >= 0) {
            char byte = 0;
            EXPECT_LE(::read(reader, &byte, 1), 0) << what << ": a line went into the pipe";
            ::close(reader);
        }
    }
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
    EXPECT_TRUE(QDir(program.file("folder")).isEmpty());

    exportTo("database.txt");
    EXPECT_EQ(exported(), Header + "a.txt         D1            c             /p\r\n");
    EXPECT_EQ(program.messages->texts(), std::vector<QString>{"Done"});
}

TEST_F(WriteDatabaseTest, LeavesTheResultListAndThePopupAsTheyWere)
{
    program.addRecords({{"a.txt", "D1", "c", "/p"}});
    program.main().resultList().append(std::string_view("a.txt"));
    frmFileInfo& popup = program.main().windows().fileInfo();
    popup.show();
    exportTo("database.txt");
    EXPECT_EQ(program.main().resultList().count(), 1);
    EXPECT_TRUE(popup.isVisible());
}

// A disk that fills up halfway: the command stops at the line that does not fit, keeps every
// line before it, shows no message (not even "Done") and leaves no file open.
TEST_F(WriteDatabaseTest, FullDiskMidwayKeepsTheLinesWrittenAndClosesTheFile)
{
    Records records;
    for (int i = 0; i < 5; ++i)
        records.push_back({"file" + std::to_string(i) + ".txt", "D1", "c", "/p"});
    program.addRecords(records);
    const std::string line0 = "file0.txt     D1            c             /p\r\n";
    const std::string line1 = "file1.txt     D1            c             /p\r\n";
    const std::size_t fits = Header.size() + line0.size() + line1.size();

    // The file size limit stands in for a full disk: writes beyond it fail with EFBIG.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const std::size_t descriptorsBefore = openDescriptors();
    rlimit limited = previous;
    limited.rlim_cur = fits;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    program.input->answers.push_back("database.txt");
    program.trigger("mnuWriteData");
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(exported(), Header + line0 + line1);
    EXPECT_TRUE(program.messages->shown.empty());
    EXPECT_TRUE(program.endedWith.empty());
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
}

TEST(ExportCatalogueTest, ReportsEachFailureWithItsNumber)
{
    QTemporaryDir dir;
    const auto store = openCatalogue(dir.filePath("VelmoraData.mdb").toStdString());
    FixedClock clock;
    auto numberOf = [&](const std::string& file) {
        try {
            ExportCatalogue(*store, file, clock);
        } catch (const VelmoraError& error) {
            return error.number();
        }
        return 0;
    };
    EXPECT_EQ(numberOf(""), VelmoraError::BadFileNameOrNumber);
    EXPECT_EQ(numberOf(dir.filePath("missing/out.txt").toStdString()), VelmoraError::PathNotFound);
    EXPECT_EQ(numberOf(dir.path().toStdString()), VelmoraError::PathFileAccessError);
    EXPECT_EQ(numberOf(dir.filePath("fine.txt").toStdString()), 0);
}

TEST(ExportCatalogueTest, CountsTheRecordLinesItWrote)
{
    QTemporaryDir dir;
    const auto store = openCatalogue(dir.filePath("VelmoraData.mdb").toStdString());
    for (int i = 0; i < 250; ++i)
        store->AddRecord("n" + std::to_string(i), "d", "", "/");
    FixedClock clock;
    std::int64_t count = -1;
    EXPECT_EQ(ExportCatalogue(*store, dir.filePath("out.txt").toStdString(), clock, &count),
              ExportOutcome::Written);
    EXPECT_EQ(count, 250);
    const std::string text = bytesOf(dir.filePath("out.txt"));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 251);
    EXPECT_EQ(text.substr(Header.size(), 2), "n0");
}

} // namespace
