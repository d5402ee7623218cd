// The disk fills while Write Database to Text File runs: the command ends at the line that did
// not fit, with no message and without "Done"; the file holds the header and whole record lines
// only, and once space is freed the next export writes all of it after them.
#include "FaultSupport.h"
#include "TestSupport.h"
#include "ZonedLine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace FaultSupport;

namespace {

std::string exportOf(const std::vector<std::array<std::string, 4>>& records, const Clock& clock)
{
    std::string out = FormatZonedLine({ZonedItem::Text("Filename"), ZonedItem::Text("Disk"),
                                       ZonedItem::Text("Comments"), ZonedItem::Text("Path")},
                                      clock);
    for (const auto& r : records)
        out += FormatZonedLine({ZonedItem::Text(r[0]), ZonedItem::Text(r[1]), ZonedItem::Text(r[2]),
                                ZonedItem::Text(r[3])},
                               clock);
    return out;
}

TEST(ExportFullDisk, EndsAtTheLineThatDidNotFitWithWholeLinesOnlyAndWorksAgainOnceSpaceIsFreed)
{
    TmpfsMount disk("64k");
    if (!disk.ok())
        GTEST_SKIP() << disk.reason();
    ProgramFixture program;
    ASSERT_TRUE(program.start());
    std::vector<std::array<std::string, 4>> records;
    for (int i = 0; i < 300; ++i)
        records.push_back({"file" + std::to_string(i) + ".txt", "Disk " + std::to_string(i % 9),
                           i % 5 ? "a comment" : "", "/data/dir" + std::to_string(i)});
    program.addRecords(records);
    FaultSupport::fillAllButAPage(disk.path("filler"));

    const std::string target = disk.path("database.txt");
    program.input->answers = {QString::fromStdString(target)};
    program.trigger("mnuWriteData");
    EXPECT_TRUE(program.messages->shown.empty()) << program.messages->shown.front();

    // The header and some records, each line whole: which lines fit is what the file shows.
    const std::string written = readBytes(target);
    const std::string complete = exportOf(records, program.clock);
    ASSERT_LT(written.size(), complete.size());
    ASSERT_EQ(complete.compare(0, written.size(), written), 0);
    ASSERT_GE(written.size(), 2u);
    EXPECT_EQ(written.substr(written.size() - 2), "\r\n");
    RecordProperty("bytes_before_full", std::to_string(written.size()));

    ASSERT_EQ(::unlink(disk.path("filler").c_str()), 0);
    program.input->answers = {QString::fromStdString(target)};
    program.trigger("mnuWriteData");
    EXPECT_EQ(program.messages->texts(), std::vector<QString>{QStringLiteral("Done")});
    EXPECT_EQ(readBytes(target), written + complete);
}

TEST(ExportFullDisk, ADiskWithNoRoomForTheHeaderEndsTheCommandWithNothingWritten)
{
    ProgramFixture program;
    ASSERT_TRUE(program.start());
    program.addRecords({{"a.txt", "D1", "", "/"}});
    // A file size limit of nothing stands in for a disk with no room at all (a device that is
    // always full, /dev/full, is no file and is refused before anything is written).
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    program.input->answers = {QStringLiteral("database.txt")};
    program.trigger("mnuWriteData");
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(program.messages->shown.empty()) << program.messages->shown.front();
    EXPECT_EQ(readBytes(program.file("database.txt").toStdString()), "");
}

} // namespace
