// The commands that write, while another program holds the catalogue's write lock for longer
// than the busy timeout: Add Single Record's Record waits, then the plain message that the
// catalogue is in use; "File recorded" is not shown, nothing is added, and the program goes on
// with the window and its typed boxes as they were, so the same Record, pressed again once the
// lock is gone, adds the file. Edit's Update, Delete and Delete All say so in the same way.
#include "ErrorReport.h"
#include "FaultSupport.h"
#include "TestSupport.h"
#include "frmEdit.h"
#include "frmSingle.h"

#include "ResultListModel.h"

#include <QListView>

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace FaultSupport;

namespace {

// Builds the whole expected text, catalogue path included, because the tests compare complete
// messages. A change to the program's wording has to be made here too.
QString inUse(ProgramFixture& program)
{
    return QString::fromStdString("The catalogue " + program.catalogue() +
                                  " is in use by another program. Try again when it has finished.");
}

// Opens the window through its menu entry, fills the four boxes and clicks. A failed ASSERT leaves
// only this helper and the test runs on, so the caller looks the window up again and checks it for
// null itself.
void record(ProgramFixture& program, const QString& name)
{
    program.trigger("mnuSingle");
    frmSingle* single = program.main().windows().existingSingle();
    ASSERT_NE(single, nullptr);
    single->Text1->setText(name);
    single->Text2->setText(QStringLiteral("D2"));
    single->Text3->setText(QStringLiteral("added by hand"));
    single->Text4->setText(QStringLiteral("/home"));
    // Cleared just before the click, so that the list afterwards holds only what this click showed
    // and can be compared whole.
    program.messages->shown.clear();
    single->Command1->click();
    ProgramFixture::settle();
}

TEST(LockedCatalogueCommands,
     RecordSaysTheCatalogueIsInUseKeepsTheTypedBoxesAndWorksOnceTheLockIsGone)
{
    // Stands before the program so that the short timeout is already in force when start() opens
    // the catalogue. Locals are destroyed in reverse order, so it also outlives the program.
    const ShortBusyTimeout shortTimeout;
    ProgramFixture program;
    ASSERT_TRUE(program.start());
    // Added before the lock is taken, as this write would be held back too.
    program.addRecords({{"kept.txt", "D1", "", "/"}});
    LockHolder other(program.catalogue());
    // Without the lock the write would simply go through, so the test stops here if the other
    // program failed to get it.
    ASSERT_TRUE(other.holding()) << other.problem().toStdString();

    record(program, QStringLiteral("new.txt"));
    EXPECT_EQ(program.messages->texts(), std::vector<QString>{inUse(program)});
    EXPECT_TRUE(program.endedWith.empty());
    frmSingle* single = program.main().windows().existingSingle();
    ASSERT_NE(single, nullptr);
    EXPECT_TRUE(single->isVisible());
    EXPECT_EQ(single->Text1->text(), QStringLiteral("new.txt"));
    EXPECT_EQ(single->Text3->text(), QStringLiteral("added by hand"));
    // Read while the lock is still held: a write lock does not keep readers out.
    EXPECT_EQ(namesIn(program.catalogue()), std::vector<std::string>{"kept.txt"});

    other.release();
    program.messages->shown.clear();
    // Nothing is typed again, so new.txt can only come from the boxes kept since the refused
    // click.
    single->Command1->click();
    ProgramFixture::settle();
    EXPECT_EQ(program.messages->texts(), std::vector<QString>{QStringLiteral("File recorded")});
    EXPECT_EQ(namesIn(program.catalogue()), (std::vector<std::string>{"kept.txt", "new.txt"}));
    EXPECT_EQ(integrityCheck(program.catalogue()), "ok");
}

TEST(LockedCatalogueCommands, UpdateAndDeleteSayTheCatalogueIsInUseAndChangeNothing)
{
    const ShortBusyTimeout shortTimeout;
    ProgramFixture program;
    ASSERT_TRUE(program.start());
    program.addRecords({{"a.txt", "D1", "", "/a"}, {"b.txt", "D1", "", "/b"}});
    program.main().runSearch(QStringLiteral("File name"), QStringLiteral("*"));
    ProgramFixture::settle();
    program.main().List1->setCurrentIndex(program.main().resultList().index(0));
    ProgramFixture::settle();
    program.trigger("mnuEdit");
    frmEdit* edit = program.main().windows().existingEdit();
    ASSERT_NE(edit, nullptr);
    edit->Text3->setText(QStringLiteral("D1 edited"));

    LockHolder other(program.catalogue());
    ASSERT_TRUE(other.holding()) << other.problem().toStdString();
    // Cleared after the search and the opening of the edit window, so that only the update's
    // message is counted.
    program.messages->shown.clear();
    edit->Command1->click();
    ProgramFixture::settle();
    EXPECT_EQ(program.messages->texts(), std::vector<QString>{inUse(program)});
    EXPECT_TRUE(edit->isVisible());
    EXPECT_EQ(edit->Text3->text(), QStringLiteral("D1 edited"));
    edit->Command2->click();
    ProgramFixture::settle();

    // Moves to the second row, so that the delete is tried on another record than the update was.
    program.main().List1->setCurrentIndex(program.main().resultList().index(1));
    ProgramFixture::settle();
    program.messages->shown.clear();
    // Delete asks first. The queued Yes takes it past the question to the write, which gives two
    // texts: the question at 0 and the refusal at 1.
    program.messages->answer({MessageAnswer::Yes});
    program.trigger("mnuDelete");
    // An ASSERT, because the next line reads index 1.
    ASSERT_EQ(program.messages->texts().size(), 2u);
    EXPECT_EQ(program.messages->texts()[1], inUse(program));
    EXPECT_TRUE(program.endedWith.empty());
    other.release();
    EXPECT_EQ(namesIn(program.catalogue()), (std::vector<std::string>{"a.txt", "b.txt"}));
    // Column 1 is the disk, in the order of addRecords: name, disk, information, path. It still
    // reads D1, not the edited text.
    EXPECT_EQ(recordsIn(program.catalogue())[0][1], "D1");
}

// Delete All, chosen again once the lock is gone, deletes the catalogue.
TEST(LockedCatalogueCommands, DeleteAllReportsTheCatalogueInUseAndCanBeChosenAgainOnceTheLockIsGone)
{
    const ShortBusyTimeout shortTimeout;
    ProgramFixture program;
    ASSERT_TRUE(program.start());
    program.addRecords(
        {{"a.txt", "D1", "", "/a"}, {"b.txt", "D1", "", "/b"}, {"c.txt", "D2", "", "/c"}});
    program.main().runSearch(QStringLiteral("File name"), QStringLiteral("*"));
    ProgramFixture::settle();
    LockHolder other(program.catalogue());
    ASSERT_TRUE(other.holding()) << other.problem().toStdString();

    program.messages->shown.clear();
    program.trigger("mnuSuperKill");
    const std::vector<QString> texts = program.messages->texts();
    // The first text comes before the attempt and is left unchecked; the second must be the
    // refusal.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], inUse(program));
    EXPECT_TRUE(program.endedWith.empty());
    EXPECT_EQ(namesIn(program.catalogue()), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));

    other.release();
    program.messages->shown.clear();
    program.trigger("mnuSuperKill");
    // Only the last text is compared, since others may come before it.
    EXPECT_EQ(program.messages->texts().back(), QStringLiteral("Data Base Deleted"));
    // Deleted means emptied here: no names are left, yet the catalogue still passes the integrity
    // check.
    EXPECT_TRUE(namesIn(program.catalogue()).empty());
    EXPECT_EQ(integrityCheck(program.catalogue()), "ok");
}

} // namespace
