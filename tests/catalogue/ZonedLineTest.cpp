/*
 * Checks how a line is laid out in zones of 14 columns and how it is appended to a file. The
 * layout tests call the formatter directly with a fixed clock, so date and time items give known
 * values. The append tests write into a temporary directory made afresh for each test and read the
 * bytes back, or expect a VelmoraError whose number tells the kind of failure.
 */
#include "VelmoraError.h"
#include "ZonedLine.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FixedTestClock : public Clock
{
public:
    // Day 14, minute 26 and second 53 are the digits that the date and time test looks for.
    QDateTime now() const override { return {QDate(2026, 3, 14), QTime(9, 26, 53)}; }
};

// Wraps plain strings as text items, for the lines that need no date or time.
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
    // Binary mode keeps "\r\n" as written, so the comparisons see the real line ends.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Zones start at columns 0, 14, 28 and 42, and an item is padded up to the next start after its
// end. Twenty characters need 8 spaces to reach 28, thirty need 12 to reach 42. An empty item
// still uses up its zone: "Disk1" ends at 19, 9 spaces lead to 28 and 14 more to 42.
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
         "a.txt         Disk1" + std::string(9, ' ') + std::string(14, ' ') +
             "/home\r\n"},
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
    // The second zone starts at column 14, so the time is cut from there up to its first space.
    const std::string time = line.substr(14, line.find(' ', 14) - 14);
    EXPECT_NE(time.find("26"), std::string::npos);
    EXPECT_NE(time.find("53"), std::string::npos);
    // "end" at column 28 shows that date and time each stayed within one zone.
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
    // The temporary stream is closed at the end of this statement, so "tail" is in the file before
    // the append opens it.
    std::ofstream(open, std::ios::binary) << "tail";
    AppendZonedLine(open, texts({"x", "y"}));
    // Zones are counted from the start of the new text, not from the column where "tail" ends: "x"
    // still gets 13 spaces.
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
    // "/dev/full" is the Linux device that opens normally and refuses writes for lack of space, so
    // this failure shows up only once data is written out. The other rows fail by their path.
    const Case cases[] = {
        {"", VelmoraError::BadFileNameOrNumber},
        {dir + "/missing/out.txt", VelmoraError::PathNotFound},
        {dir, VelmoraError::PathFileAccessError},
        {"/dev/full", VelmoraError::DiskFull},
    };
    for (const Case& c : cases) {
        try {
            AppendZonedLine(c.path, texts({"x"}));
            // Without this an append that throws nothing would let the row pass unnoticed.
            ADD_FAILURE() << "no error for " << c.path;
        } catch (const VelmoraError& e) {
            EXPECT_EQ(e.number(), c.number) << c.path;
            EXPECT_FALSE(e.description().empty());
        }
    }
}

TEST_F(AppendTest, NoRightToWriteIsPermissionDenied)
{
    // Permission bits do not hold root back, so the append would succeed and the test would fail
    // for no fault of the code.
    if (geteuid() == 0) {
        GTEST_SKIP() << "root may write any file; needs an ordinary user";
    }
    const std::string path = file("locked.txt");
    std::ofstream(path) << "";
    // Read-only for everyone, the owner included. The file exists already, so it is the right to
    // write that is missing and not the path.
    chmod(path.c_str(), 0444);
    try {
        AppendZonedLine(path, texts({"x"}));
        ADD_FAILURE() << "no error";
    } catch (const VelmoraError& e) {
        EXPECT_EQ(e.number(), VelmoraError::PermissionDenied);
    }
}

} // namespace
