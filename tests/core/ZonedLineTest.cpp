#include "ZonedLine.h"
#include "VelmoraError.h"

#include "../reliability/Watchdog.h"

#include <QTemporaryDir>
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

class FixedTestClock : public Clock
{
public:
    QDateTime now() const override { return {QDate(2026, 3, 14), QTime(9, 26, 53)}; }
};

std::vector<ZonedItem> texts(std::initializer_list<const char*> items)
{
    std::vector<ZonedItem> out;
    for (const char* t : items) {
        out.push_back(ZonedItem::Text(t));
    }
    return out;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t openDescriptors()
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

TEST(ZonedLine, LaysItemsOutInZonesOfFourteen)
{
    const FixedTestClock clock;
    struct Case
    {
        std::vector<ZonedItem> items;
        std::string line;
    };
    const std::string twenty(20, 'x');
    const std::string thirty(30, 'y');
    const std::string fourteen(14, 'p');
    const Case cases[] = {
        {texts({"Filename", "Disk", "Comments", "Path"}),
         "Filename      Disk          Comments      Path\r\n"},
        {texts({twenty.c_str(), "next"}), twenty + std::string(8, ' ') + "next\r\n"},
        {texts({thirty.c_str(), "next"}), thirty + std::string(12, ' ') + "next\r\n"},
        {texts({"only"}), "only\r\n"},
        // At a zone start the next item goes one whole zone further, so columns never touch.
        {texts({fourteen.c_str(), "after"}), fourteen + std::string(14, ' ') + "after\r\n"},
        {texts({"a.txt", "Disk1", "", "/home"}),
         "a.txt         Disk1" + std::string(9, ' ') + std::string(14, ' ') + "/home\r\n"},
        // Characters, not bytes, fill a zone.
        {texts({"\xC3\xA9t\xC3\xA9", "x"}), "\xC3\xA9t\xC3\xA9" + std::string(11, ' ') + "x\r\n"},
        // A line break inside an item never splits the line: it is written as \x0A / \x0D.
        {texts({"a\nb", "c\r\nd"}), "a\\x0Ab" + std::string(8, ' ') + "c\\x0D\\x0Ad\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatZonedLine(c.items, clock), c.line);
    }
}

TEST(ZonedLine, DateAndTimeItemsAreWrittenBare)
{
    const FixedTestClock clock;
    const std::string line =
        FormatZonedLine({ZonedItem::Date(), ZonedItem::Time(), ZonedItem::Text("end")}, clock);
    // Under the C locale the short date is yyyy-MM-dd... whatever the locale, the date comes
    // first, each item starts on a zone and the time holds its seconds.
    const std::string date = line.substr(0, line.find(' '));
    EXPECT_FALSE(date.empty());
    EXPECT_NE(date.find("14"), std::string::npos);
    const std::string time = line.substr(14, line.find(' ', 14) - 14);
    EXPECT_NE(time.find("26"), std::string::npos);
    EXPECT_NE(time.find("53"), std::string::npos);
    EXPECT_EQ(line.substr(28), "end\r\n");
}

class AppendTest : public ::testing::Test
{
protected:
    std::string file(const char* name) const { return m_dir.filePath(name).toStdString(); }
    QTemporaryDir m_dir;
};

TEST_F(AppendTest, CreatesThenAppendsWithoutTruncating)
{
    const std::string path = file("out.txt");
    AppendZonedLine(path, texts({"a", "b"}));
    AppendZonedLine(path, texts({"c"}));
    EXPECT_EQ(readFile(path), "a             b\r\nc\r\n");

    // A last line without its line end: the new line follows it directly.
    const std::string open = file("open.txt");
    std::ofstream(open, std::ios::binary) << "tail";
    AppendZonedLine(open, texts({"x", "y"}));
    EXPECT_EQ(readFile(open), "tailx             y\r\n");
}

TEST_F(AppendTest, FailuresCarryTheFileErrorNumbers)
{
    struct Case
    {
        std::string path;
        int number;
    };
    const std::string dir = m_dir.path().toStdString();
    const Case cases[] = {
        {"", VelmoraError::BadFileNameOrNumber},
        {dir + "/missing/out.txt", VelmoraError::PathNotFound},
        {dir, VelmoraError::PathFileAccessError},
    };
    for (const Case& c : cases) {
        try {
            AppendZonedLine(c.path, texts({"x"}));
            ADD_FAILURE() << "no error for " << c.path;
        } catch (const VelmoraError& e) {
            EXPECT_EQ(e.number(), c.number) << c.path;
            EXPECT_FALSE(e.description().empty());
        }
    }
}

// A file that cannot grow (its size limit stands in for a full disk) is Disk full, and keeps
// no part of the line.
TEST_F(AppendTest, AFileThatCannotGrowIsDiskFull)
{
    const std::string path = file("full.txt");
    std::ofstream(path, std::ios::binary) << "kept\r\n";
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    int number = 0;
    try {
        AppendZonedLine(path, texts({"a line too long to fit"}));
    } catch (const VelmoraError& e) {
        number = e.number();
    }
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(number, VelmoraError::DiskFull);
    EXPECT_EQ(readFile(path), "kept\r\n");
}

// Names of things that are not files: a named pipe would hold the program in open() until some
// reader came (for ever), and a device or a pipe takes lines that no file keeps. Each fails at
// once as a file access error whose description names the file and what it is (the walk shows
// it for the skipped-files log, a name the user never typed), writes nothing and leaves no
// descriptor open. Guarded by a watchdog, so that an open that waits fails the test instead of
// hanging it.
TEST_F(AppendTest, ThingsThatAreNotFilesAreRefusedAtOnce)
{
    const std::string fifo = file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    const std::string linkToFifo = file("link-to-pipe");
    ASSERT_EQ(symlink(fifo.c_str(), linkToFifo.c_str()), 0);
    struct Case
    {
        const char* what;
        std::string path;
        bool withReader; // a program holds the pipe open for reading
        const char* shownAs;
    };
    const Case cases[] = {
        {"a named pipe without a reader", fifo, false, "a named pipe"},
        {"a named pipe with a reader", fifo, true, "a named pipe"},
        {"a link to a named pipe", linkToFifo, false, "a named pipe"},
        {"a character device that discards", "/dev/null", false, "a device"},
        {"a character device that is always full", "/dev/full", false, "a device"},
    };
    for (const Case& c : cases) {
        const int reader = c.withReader ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        ASSERT_EQ(c.withReader, reader >= 0) << c.what;
        const std::size_t descriptorsBefore = openDescriptors();
        int number = 0;
        std::string description;
        {
            const Watchdog watchdog(std::chrono::seconds(20), c.what);
            try {
                AppendZonedLine(c.path, texts({"x", "y"}));
            } catch (const VelmoraError& e) {
                number = e.number();
                description = e.description();
            }
        }
        EXPECT_EQ(number, VelmoraError::PathFileAccessError) << c.what;
        EXPECT_EQ(description,
                  c.path + " is " + c.shownAs + ", not a file: no line can be written to it")
            << c.what;
        EXPECT_EQ(openDescriptors(), descriptorsBefore) << c.what;
        if (reader >= 0) {
            char byte = 0;
            EXPECT_LE(::read(reader, &byte, 1), 0) << c.what << ": the line went into the pipe";
            ::close(reader);
        }
    }
}

// A symbolic link to an ordinary file is that file: the line is appended to it.
TEST_F(AppendTest, ALinkToAFileAppendsToThatFile)
{
    const std::string target = file("target.txt");
    std::ofstream(target, std::ios::binary) << "first\r\n";
    const std::string link = file("link.txt");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    AppendZonedLine(link, texts({"second"}));
    EXPECT_EQ(readFile(target), "first\r\nsecond\r\n");
}

TEST_F(AppendTest, NoRightToWriteIsPermissionDenied)
{
    if (geteuid() == 0) {
        GTEST_SKIP() << "root may write any file; needs an ordinary user";
    }
    const std::string path = file("locked.txt");
    std::ofstream(path) << "";
    chmod(path.c_str(), 0444);
    try {
        AppendZonedLine(path, texts({"x"}));
        ADD_FAILURE() << "no error";
    } catch (const VelmoraError& e) {
        EXPECT_EQ(e.number(), VelmoraError::PermissionDenied);
    }
}

} // namespace
