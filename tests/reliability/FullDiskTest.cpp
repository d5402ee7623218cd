// A disk that fills up while the zoned lines of the export or the skipped-files log are being
// written: the failure must be reported, never a short write taken for success, and the file
// must hold whole lines only, so that the next line written after space is freed starts a line.
#include "FaultSupport.h"
#include "VelmoraError.h"
#include "ZonedLine.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <unistd.h>

using namespace FaultSupport;

namespace {

std::vector<ZonedItem> driverLine(int i)
{
    // What AppendDriver writes as its line i.
    return {ZonedItem::Text("line" + std::to_string(i)), ZonedItem::Text("Disk"),
            ZonedItem::Text("Comments"), ZonedItem::Text("/some/path")};
}

std::string driverLines(int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += FormatZonedLine(driverLine(i), Clock::system());
    return out;
}

struct DriverOutcome
{
    int written = -1;
    int errorNumber = 0;
    QString errorText;
    int exitCode = -1;
};

DriverOutcome runDriver(const std::string& file, int lines, const QProcessEnvironment& faults,
                        bool gathered = false)
{
    QProcessEnvironment env = faults;
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VELMORA_ENOSPC_SHIM));
    // The sanitizer build would refuse a preloaded library that comes before its runtime.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               QStringLiteral("detect_leaks=0:verify_asan_link_order=0"));
    QStringList args = {QString::fromStdString(file), QString::number(lines)};
    if (gathered)
        args << QStringLiteral("gathered");
    const ProcessResult r = run(QStringLiteral(VELMORA_APPEND_DRIVER), args, env);
    EXPECT_TRUE(r.finished && !r.crashed) << r.err.toStdString();
    DriverOutcome outcome;
    outcome.exitCode = r.exitCode;
    const auto written =
        QRegularExpression(QStringLiteral("^written (\\d+)$"), QRegularExpression::MultilineOption)
            .match(r.out);
    if (written.hasMatch())
        outcome.written = written.captured(1).toInt();
    const auto error = QRegularExpression(QStringLiteral("^error (\\d+) (.*)$"),
                                          QRegularExpression::MultilineOption)
                           .match(r.out);
    if (error.hasMatch()) {
        outcome.errorNumber = error.captured(1).toInt();
        outcome.errorText = error.captured(2);
    }
    return outcome;
}

class FullDisk : public ::testing::Test
{
protected:
    std::string file(const char* name) const
    {
        return m_dir.filePath(QString::fromLatin1(name)).toStdString();
    }
    QTemporaryDir m_dir;
};

// The disk fills after N bytes, for N at and around every line boundary: the writer reports
// "Disk full" for the line that did not fit, the lines before it are in the file whole, and no
// part of the failed line is left behind. So it is whether each line is a write of its own or
// the lines are gathered into one write (as the export writes them), which the disk cuts short
// somewhere inside a line.
class FullDiskWrites : public FullDisk, public ::testing::WithParamInterface<bool>
{
};

TEST_P(FullDiskWrites, EveryLineReportedWrittenIsInTheFileWholeAndNoPartOfTheFailedOne)
{
    const int lines = 3;
    const std::size_t lineLength = driverLines(1).size();
    std::set<std::size_t> limits = {0, 1, lineLength * lines + 50};
    for (std::size_t k = 1; k <= lines; ++k)
        for (std::size_t n : {k * lineLength - 1, k * lineLength, k * lineLength + 1,
                              k * lineLength - lineLength / 2})
            limits.insert(n);

    for (const std::size_t limit : limits) {
        SCOPED_TRACE("disk full after " + std::to_string(limit) + " bytes");
        const std::string path = file(("out" + std::to_string(limit) + ".txt").c_str());
        QProcessEnvironment faults;
        faults.insert(QStringLiteral("VELMORA_ENOSPC_AFTER"), QString::number(limit));
        faults.insert(QStringLiteral("VELMORA_ENOSPC_MATCH"), QStringLiteral("out"));
        const DriverOutcome outcome = runDriver(path, lines, faults, GetParam());

        const int fit = int(std::min<std::size_t>(lines, limit / lineLength));
        EXPECT_EQ(outcome.written, fit);
        EXPECT_EQ(readBytes(path), driverLines(fit));
        if (fit < lines) {
            EXPECT_EQ(outcome.exitCode, 2);
            EXPECT_EQ(outcome.errorNumber, VelmoraError::DiskFull);
            EXPECT_EQ(outcome.errorText, QStringLiteral("Disk full"));
        } else {
            EXPECT_EQ(outcome.exitCode, 0);
            EXPECT_EQ(outcome.errorNumber, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachLineAndGathered, FullDiskWrites, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Gathered" : "EachLine");
                         });

// close() is where a network file system reports a write that it could not keep: a failed close
// fails the line, with the error it gives.
TEST_F(FullDisk, AFailedCloseFailsTheLine)
{
    struct Case
    {
        const char* error;
        int number;
    };
    for (const Case c :
         {Case{"ENOSPC", VelmoraError::DiskFull}, Case{"EIO", VelmoraError::PathFileAccessError}}) {
        SCOPED_TRACE(c.error);
        QProcessEnvironment faults;
        faults.insert(QStringLiteral("VELMORA_FAIL_CLOSE"), QString::fromLatin1(c.error));
        faults.insert(QStringLiteral("VELMORA_ENOSPC_MATCH"), QStringLiteral("closing"));
        const DriverOutcome outcome = runDriver(file("closing.txt"), 3, faults);
        EXPECT_EQ(outcome.written, 0);
        EXPECT_EQ(outcome.errorNumber, c.number);
        EXPECT_EQ(outcome.exitCode, 2);
    }
}

// A real full disk: a small tmpfs filled up but for about one page. Lines are appended until
// the writer fails; the write that crossed the last free page was cut short by the kernel.
TEST_F(FullDisk, OnASmallTmpfsTheLastLineFailsWholeAndWritingGoesOnOnceSpaceIsFreed)
{
    TmpfsMount disk("64k");
    if (!disk.ok())
        GTEST_SKIP() << disk.reason();

    const std::string filler = disk.path("filler");
    FaultSupport::fillAllButAPage(filler);
    if (::testing::Test::HasFatalFailure())
        return;

    const std::string path = disk.path("database.txt");
    int written = 0;
    int failedWith = 0;
    for (; written < 10000; ++written) {
        try {
            AppendZonedLine(path, driverLine(written));
        } catch (const VelmoraError& e) {
            failedWith = e.number();
            EXPECT_EQ(e.description(), "Disk full");
            break;
        }
    }
    EXPECT_EQ(failedWith, VelmoraError::DiskFull);
    ASSERT_GT(written, 0);
    // Every line counted as written is there, whole, and nothing after them.
    EXPECT_EQ(readBytes(path), driverLines(written));
    RecordProperty("bytes_before_full", std::to_string(readBytes(path).size()));

    // Space freed: the next line is written and begins a line of its own.
    ASSERT_EQ(::unlink(filler.c_str()), 0);
    AppendZonedLine(path, driverLine(written));
    EXPECT_EQ(readBytes(path), driverLines(written + 1));
}

} // namespace
