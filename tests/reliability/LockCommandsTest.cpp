// The commands that write, while another program holds the catalogue's write lock: Add Single
// Record's Record waits, then the plain message that the catalogue is in use (under the rule
// for errors a command does not handle, which ends the program); "File recorded" is not shown
// and nothing is added; once the lock is gone the same Record adds the file.
#include "FaultSupport.h"
#include "TestSupport.h"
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

} // namespace
