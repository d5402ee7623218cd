// The commands that write, while another program holds the catalogue's write lock: Add Single
// Record's Record waits, then the plain message that the catalogue is in use (under the rule
// for errors a command does not handle, which ends the program); "File recorded" is not shown
// and nothing is added; once the lock is gone the same Record adds the file. Delete All reports
// it and goes on.
#include "FaultSupport.h"
#include "TestSupport.h"
#include "AppShell.h"
#include "frmSingle.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace FaultSupport;

namespace {

void record(ProgramFixture& program, const QString& name)
{
    program.trigger("mnuSingle");
    frmSingle* single = program.main().windows().existingSingle();
    ASSERT_NE(single, nullptr);
    single->Text1->setText(name);
    single->Text2->setText(QStringLiteral("D2"));
    single->Text3->setText(QStringLiteral("added by hand"));
    single->Text4->setText(QStringLiteral("/home"));
    program.messages->shown.clear();
    single->Command1->click();
    ProgramFixture::settle();
}

TEST(LockedCatalogueCommands, RecordSaysTheCatalogueIsInUseAndAddsNothingThenWorksOnceTheLockIsGone)
{
    ProgramFixture program;
    ASSERT_TRUE(program.start());
    program.addRecords({{"kept.txt", "D1", "", "/"}});
    LockHolder other(program.catalogue());
    ASSERT_TRUE(other.holding()) << other.problem().toStdString();

    record(program, QStringLiteral("new.txt"));
    const QString inUse = QString::fromStdString("The catalogue " + program.catalogue() +
                                                 " is in use by another program. Try again when it has finished.");
    EXPECT_EQ(program.messages->texts(), std::vector<QString>{inUse});
    EXPECT_EQ(program.endedWith, std::vector<int>{1});
    program.stop();
    other.release();
    EXPECT_EQ(namesIn(program.catalogue()), std::vector<std::string>{"kept.txt"});
    EXPECT_EQ(integrityCheck(program.catalogue()), "ok");

    ASSERT_TRUE(program.start());
    record(program, QStringLiteral("new.txt"));
    EXPECT_EQ(program.messages->texts(), std::vector<QString>{QStringLiteral("File recorded")});
    EXPECT_EQ(namesIn(program.catalogue()), (std::vector<std::string>{"kept.txt", "new.txt"}));
}

// Delete All has a rule of its own for a failing delete: the error report, and the program goes
// on. So the same Delete All, chosen again once the lock is gone, deletes the catalogue.
TEST(LockedCatalogueCommands, DeleteAllReportsTheCatalogueInUseAndCanBeChosenAgainOnceTheLockIsGone)
{
    ProgramFixture program;
    ASSERT_TRUE(program.start());
    program.addRecords({{"a.txt", "D1", "", "/a"}, {"b.txt", "D1", "", "/b"}, {"c.txt", "D2", "", "/c"}});
    program.main().setSearchChoice(QStringLiteral("File name"));
    program.main().setSearchPattern(QStringLiteral("*"));
    program.main().pressSearch();
    ProgramFixture::settle();
    LockHolder other(program.catalogue());
    ASSERT_TRUE(other.holding()) << other.problem().toStdString();

    program.messages->shown.clear();
    program.trigger("mnuSuperKill");
    const QString inUse = QString::fromStdString("The catalogue " + program.catalogue() +
                                                 " is in use by another program. Try again when it has finished.");
    const std::vector<QString> texts = program.messages->texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], AppShell::errorReportText(inUse));
    EXPECT_TRUE(program.endedWith.empty());
    EXPECT_EQ(namesIn(program.catalogue()), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));

    other.release();
    program.messages->shown.clear();
    program.trigger("mnuSuperKill");
    EXPECT_EQ(program.messages->texts().back(), QStringLiteral("Data Base Deleted"));
    EXPECT_TRUE(namesIn(program.catalogue()).empty());
    EXPECT_EQ(integrityCheck(program.catalogue()), "ok");
}

} // namespace
