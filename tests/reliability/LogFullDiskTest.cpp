// The disk that holds the skipped-files log fills up during a recording: the walk shows the
// error report for "Disk full" and skips the rest of that directory, the log keeps whole lines
// only, the records added stay, and after space is freed the next recording logs the line whole.
#include "FakeDirectorySource.h"
#include "FaultSupport.h"
#include "TestSupport.h"
#include "WinSeek.h"
#include "WindowTable.h"
#include "ZonedLine.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace FaultSupport;

namespace {

TEST(LogFullDisk, TheWalkReportsDiskFullKeepsWholeLinesAndLogsAgainOnceSpaceIsFreed)
{
    TmpfsMount disk("64k");
    if (!disk.ok())
        GTEST_SKIP() << disk.reason();
    auto tree = std::make_shared<FakeDirectorySource>();
    tree->setDrives({{FsPath::fromText("/"), {}}});
    for (const char* f : {"/A/a'1.txt", "/A/a2.txt", "/b.txt"})
        tree->addFile(f);
    ProgramFixture program;
    program.directories = tree;

    // The log lies on the small disk, its last page all but full with earlier lines; the rest
    // of the disk is taken by another file.
    const std::string log = disk.path("velmora-log.log");
    const std::string earlier(4096 - 20, 'e');
    writeBytes(log, earlier);
    {
        const int fd = ::open(disk.path("filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ASSERT_EQ(errno, ENOSPC);
        ::close(fd);
    }
    ASSERT_EQ(::symlink(log.c_str(),
                        program.file(QStringLiteral("velmora-log.log")).toLocal8Bit().constData()),
              0);

    ASSERT_TRUE(program.start());
    auto record = [&] {
        program.messages->shown.clear();
        program.trigger("mnuCheckDisk");
        WinSeek& checker = *program.main().windows().existingDiskChecker();
        checker.Text1->setText(QStringLiteral("Disk1"));
        checker.Text2->setText(QStringLiteral("Backup"));
        QTest::mouseClick(checker.cmdSearch, Qt::LeftButton);
        ProgramFixture::settle();
    };
    record();
    const std::vector<QString> texts = program.messages->texts();
    ASSERT_EQ(texts.size(), 5u); // three questions, the report, "Done!"
    EXPECT_EQ(texts[3], errorReportText(QStringLiteral("Disk full")));
    EXPECT_EQ(texts[4], QStringLiteral("Done!"));
    EXPECT_EQ(readBytes(log), earlier); // no part of the line that did not fit
    EXPECT_EQ(namesIn(program.catalogue()), std::vector<std::string>{"b.txt"});
    EXPECT_EQ(integrityCheck(program.catalogue()), "ok");

    ASSERT_EQ(::unlink(disk.path("filler").c_str()), 0);
    record();
    EXPECT_EQ(program.messages->texts().back(), QStringLiteral("Done!"));
    EXPECT_EQ(readBytes(log),
              earlier + FormatZonedLine({ZonedItem::Date(), ZonedItem::Time(),
                                         ZonedItem::Text("/A/"), ZonedItem::Text("a'1.txt")},
                                        program.clock));
    EXPECT_EQ(namesIn(program.catalogue()), (std::vector<std::string>{"b.txt", "a2.txt"}));
}

} // namespace
