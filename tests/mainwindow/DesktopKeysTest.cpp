// The keys a desktop user expects: Escape closes a window as its Cancel (or close box) does,
// F1 opens the help from any window, and Enter in the last box of a form presses its button.
// Every key goes in as a real key event to the control that has the focus, as the window
// system would deliver it.

#include "TestSupport.h"

#include "ResultListModel.h"
#include "WinSeek.h"
#include "frmAbout.h"
#include "frmEdit.h"
#include "frmFileInfo.h"
#include "frmProgress.h"
#include "frmSearch.h"
#include "frmSingle.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Records = std::vector<std::array<std::string, 4>>;
// Four strings to a record, in the order name, disk, description, path. Tests compare the whole
// vector with what the file holds, so a lost, changed or reordered record fails them as surely as
// an added one.
const Records TwoRecords{{"a.txt", "D1", "first", "/a"}, {"b.txt", "D2", "second", "/b"}};

// Opens one window as the user does and gives it back; the control named `focus` then holds
// the focus (the window itself when it has no control that takes one).
struct WindowCase
{
    // Used in failure texts only; nothing looks a window up by it.
    const char* window;
    // Object name handed to child(). It must not be null, because the code reads its first
    // character to tell an empty name from a real one.
    const char* focus;
    // May return null when the command opened nothing; openWithFocus turns that into an exception.
    std::function<QWidget*(ProgramFixture&)> open;
};

// GoogleTest finds this overload by the argument's type and prints the case with it in a failure,
// instead of the raw bytes of the struct.
void PrintTo(const WindowCase& c, std::ostream* out)
{
    *out << c.window << " with the focus on " << (*c.focus ? c.focus : "the window");
}

// Clearing first keeps rows of an earlier call out of the count. The Escape test for the main
// window lists twice in this way and still expects 2 rows.
void listEverything(ProgramFixture& program)
{
    program.main().resultList().clear();
    program.main().runSearch(QStringLiteral("File name"), QStringLiteral("*"));
    ProgramFixture::settle();
}

// The menu command does the opening; the window is then fetched through an accessor that does not
// create one, so a command that opened nothing shows up as null.
const WindowCase DiskChecker{"WinSeek", "Text1", [](ProgramFixture& p) -> QWidget* {
                                 p.trigger("mnuCheckDisk");
                                 return p.main().windows().existingDiskChecker();
                             }};
// Copies the opener of the case above. Constants of one source file are initialised from top to
// bottom, so a case that borrows an opener must stand below its owner.
const WindowCase DiskCheckerDrives{"WinSeek", "drvList", DiskChecker.open};
const WindowCase Search{"frmSearch", "Text1", [](ProgramFixture& p) -> QWidget* {
                            p.trigger("mnuSearch");
                            return p.main().windows().existingSearch();
                        }};
const WindowCase SearchChoice{"frmSearch", "Combo1", Search.open};
const WindowCase Single{"frmSingle", "Text2", [](ProgramFixture& p) -> QWidget* {
                            p.trigger("mnuSingle");
                            return p.main().windows().existingSingle();
                        }};
// The three steps depend on each other: the list must be filled before row 1, the second of the
// two records, can be made current, and the row must be current before the Edit command is given.
const WindowCase Edit{"frmEdit", "Text2", [](ProgramFixture& p) -> QWidget* {
                          listEverything(p);
                          p.main().List1->setCurrentIndex(p.main().resultList().index(1));
                          p.trigger("mnuEdit");
                          return p.main().windows().existingEdit();
                      }};
// The empty focus name sends the key to the window itself.
const WindowCase About{"frmAbout", "", [](ProgramFixture& p) -> QWidget* {
                           p.trigger("mnuAbout2");
                           return p.main().windows().existingAbout();
                       }};
// Shown directly through the window table, which hands out a reference here, so this opener cannot
// return null.
const WindowCase Progress{"frmProgress", "", [](ProgramFixture& p) -> QWidget* {
                              frmProgress& progress = p.main().windows().progress();
                              progress.show();
                              return &progress;
                          }};
const WindowCase Main{"frmMain", "List1", [](ProgramFixture& p) -> QWidget* {
                          listEverything(p);
                          return &p.main();
                      }};

// Starts the program with two records for each test. Parameterised tests take their window from
// GetParam(); the plain TEST_F ones have no parameter and name their case in the call to
// openWithFocus.
class DesktopKeysTest : public ::testing::TestWithParam<WindowCase>
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a main
        // window that was not created.
        ASSERT_TRUE(program.start());
        program.addRecords(TwoRecords);
    }

    // Opens the case's window, makes it the active window and puts the focus where the case
    // says; returns the control that then receives the keys.
    QWidget* openWithFocus(const WindowCase& c)
    {
        window = c.open(program);
        // ASSERT macros return without a value and so cannot stand in a function that returns a
        // pointer. GoogleTest reports the exception as a failure of the running test.
        if (!window)
            throw std::runtime_error(std::string(c.window) + " did not open");
        ProgramFixture::settle();
        // Activation has to come before setFocus: in a window that is not active, Qt only
        // remembers the widget and gives it the focus later.
        window->activateWindow();
        QApplication::setActiveWindow(window);
        if (!QTest::qWaitForWindowActive(window))
            throw std::runtime_error(std::string(c.window) + " does not become active");
        QWidget* target = window;
        if (*c.focus) {
            target = child<QWidget>(*window, c.focus);
            target->setFocus(Qt::OtherFocusReason);
        }
        // Drops messages from the opening, so that whatever a test finds afterwards was caused by
        // its key.
        program.messages->shown.clear();
        return target;
    }

    ProgramFixture program;
    // Turns null by itself when the window is deleted. This is how the tests tell a hidden window
    // (not null, not visible) from a discarded one (null).
    QPointer<QWidget> window;
};

// ---- Escape ----

class EscapeClosesTest : public DesktopKeysTest
{
};

TEST_P(EscapeClosesTest, EscapeHidesTheWindowAsItsCancelDoesAndKeepsIt)
{
    QWidget* target = openWithFocus(GetParam());
    QTest::keyClick(target, Qt::Key_Escape);
    // Settling precedes the null check, so that a window the key had discarded would already be
    // gone.
    ProgramFixture::settle();
    ASSERT_FALSE(window.isNull()) << "hidden, not discarded: the window keeps what it holds";
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(program.main().isVisible());
    EXPECT_TRUE(program.messages->shown.empty());
    EXPECT_EQ(program.recordsInFile(), TwoRecords);
}

// About is left out because Escape discards it, and the main and progress windows because Escape
// leaves them open; each of these has a test of its own below.
INSTANTIATE_TEST_SUITE_P(WindowsWithCancel, EscapeClosesTest,
                         ::testing::Values(DiskChecker, DiskCheckerDrives, Search, SearchChoice,
                                           Single, Edit));

TEST_F(EscapeClosesTest, EscapeInTheSearchWindowHidesTheCountAsCancelDoes)
{
    listEverything(program);
    // Without this check the last expectation on the labels could pass merely because they had
    // never been shown.
    ASSERT_TRUE(countLabelsVisible(program.main()));
    QWidget* target = openWithFocus(Search);
    QTest::keyClick(target, Qt::Key_Escape);
    EXPECT_FALSE(countLabelsVisible(program.main()));
    EXPECT_EQ(program.main().resultList().count(), 0); // emptied by the Search command itself
}

TEST_F(EscapeClosesTest, EscapeInSingleRecordKeepsTheBoxesForTheNextShowing)
{
    QWidget* target = openWithFocus(Single);
    // The cast relies on the Single case naming Text2, a line edit, as its focus.
    auto* disk = static_cast<QLineEdit*>(target);
    QTest::keyClicks(disk, QStringLiteral("Backup 7"));
    QTest::keyClick(disk, Qt::Key_Escape);
    ASSERT_FALSE(window->isVisible());
    program.trigger("mnuSingle");
    // The same address proves that the window was reused; the box pointer taken before the Escape
    // is therefore still good to read.
    EXPECT_EQ(program.main().windows().existingSingle(), window.data());
    EXPECT_EQ(disk->text(), "Backup 7");
}

TEST_F(EscapeClosesTest, EscapeClosesTheAboutWindowAsItsCloseBoxDoes)
{
    QWidget* target = openWithFocus(About);
    QTest::keyClick(target, Qt::Key_Escape);
    ProgramFixture::settle();
    EXPECT_TRUE(window.isNull()) << "discarded, as by the close box";
    EXPECT_EQ(program.main().windows().existingAbout(), nullptr);
    EXPECT_TRUE(program.main().isVisible());
}

TEST_F(EscapeClosesTest, EscapeLeavesTheMainWindowAndTheProgressWindowAsTheyAre)
{
    listEverything(program);
    program.trigger("mnuCheckDisk");
    WinSeek* checker = program.main().windows().existingDiskChecker();
    // Each pass reassigns the member window. The disk checker opened above stays open behind both
    // passes, as the bystander that Escape must not close.
    for (const WindowCase& c : {Main, Progress}) {
        QWidget* target = openWithFocus(c);
        QTest::keyClick(target, Qt::Key_Escape);
        ProgramFixture::settle();
        ASSERT_FALSE(window.isNull()) << c.window;
        EXPECT_TRUE(window->isVisible()) << c.window;
    }
    EXPECT_TRUE(checker->isVisible()) << "Escape in another window closes no other window";
    // Still the two rows: Escape did not empty the list, and the labels beside it stay as well.
    EXPECT_EQ(program.main().resultList().count(), 2);
    EXPECT_TRUE(countLabelsVisible(program.main()));
    EXPECT_TRUE(program.endedWith.empty());
}

// ---- F1 ----

class HelpKeyTest : public DesktopKeysTest
{
};

TEST_P(HelpKeyTest, F1OpensTheHelpAtItsContentsOwnedByTheWindow)
{
    QWidget* target = openWithFocus(GetParam());
    QTest::keyClick(target, Qt::Key_F1);
    // Fatal on a wrong count, since the next line indexes the first call.
    ASSERT_EQ(program.help->calls.size(), 1u);
    const RecordingHelp::Call& call = program.help->calls[0];
    EXPECT_EQ(call.owner, window.data());
    EXPECT_EQ(call.file, "Velhelp.hlp");
    EXPECT_EQ(call.command, HELP_CONTEXT);
    EXPECT_EQ(call.data, 10u);
    EXPECT_TRUE(program.messages->shown.empty());
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible()) << "F1 closes nothing";
}

// Takes in windows that Escape treats in three different ways, because F1 has to act alike in all
// of them.
INSTANTIATE_TEST_SUITE_P(EveryWindow, HelpKeyTest,
                         ::testing::Values(Main, DiskChecker, Search, SearchChoice, Single, Edit,
                                           About, Progress));

TEST_F(HelpKeyTest, F1HidesTheRecordPopupAsTheHelpCommandDoes)
{
    QWidget* target = openWithFocus(Main);
    // Making a row current is what brings the popup up. It is done after openWithFocus, which
    // would otherwise move the activation once the popup was showing.
    program.main().List1->setCurrentIndex(program.main().resultList().index(0));
    frmFileInfo* popup = program.main().windows().existingFileInfo();
    ASSERT_TRUE(popup && popup->isVisible());
    QTest::keyClick(target, Qt::Key_F1);
    EXPECT_EQ(program.help->calls.size(), 1u);
    EXPECT_FALSE(popup->isVisible());
}

TEST_F(HelpKeyTest, F1InTheRecordPopupOpensTheHelpAndHidesThePopup)
{
    // Kept local because only this test needs the popup as the window that receives the key.
    const WindowCase popup{"frmFileInfo", "Label6", [](ProgramFixture& p) -> QWidget* {
                               listEverything(p);
                               p.main().List1->setCurrentIndex(p.main().resultList().index(0));
                               return p.main().windows().existingFileInfo();
                           }};
    QWidget* target = openWithFocus(popup); // a click into the path, to select and copy it
    QTest::keyClick(target, Qt::Key_F1);
    ASSERT_EQ(program.help->calls.size(), 1u);
    // The popup goes first, as for the Help command, so the help's owner is the main window.
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(program.help->calls[0].owner, &program.main());
    EXPECT_EQ(program.help->calls[0].data, 10u);
}

// ---- Enter ----

// Enter in a box of a form: whether it presses the form's button, and how that shows.
struct EnterCase
{
    // Only its opener and focus name are used here; openWithFocus belongs to the other fixture.
    WindowCase window;
    // True when Enter must act as the button, which for both forms also hides the window.
    bool presses;
};

void PrintTo(const EnterCase& c, std::ostream* out)
{
    PrintTo(c.window, out);
    *out << (c.presses ? ", pressing its button" : ", pressing nothing");
}

// A fixture apart from DesktopKeysTest because its parameter type differs. It does not wait for
// activation: keyClick hands the event straight to the box.
class EnterKeyTest : public ::testing::TestWithParam<EnterCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program.start());
        program.addRecords(TwoRecords);
    }
    ProgramFixture program;
};

TEST_P(EnterKeyTest, EnterInTheLastBoxPressesTheButtonAndNowhereElse)
{
    const EnterCase& c = GetParam();
    QWidget* window = c.window.open(program);
    ASSERT_TRUE(window);
    ProgramFixture::settle();
    // The cast gives null for the search window, whose boxes keep their start-up values. In Single
    // Record all four boxes are filled, so that only the focused box decides between recording and
    // not.
    if (auto* single = qobject_cast<frmSingle*>(window)) {
        single->Text1->setText("c.txt");
        single->Text2->setText("D3");
        single->Text3->setText("third");
        single->Text4->setText("/c");
    }
    auto* box = child<QWidget>(*window, c.window.focus);
    box->setFocus(Qt::OtherFocusReason);
    program.messages->shown.clear();
    QTest::keyClick(box, Qt::Key_Return);
    ProgramFixture::settle();

    // With presses true the window must be hidden, with false still visible.
    EXPECT_EQ(window->isVisible(), !c.presses);
    if (qobject_cast<frmSingle*>(window)) {
        // From Text4 the file must hold three records, ending with c.txt; from Text1 or Text3 it
        // must still hold just the two, and no message may appear.
        Records expected = TwoRecords;
        if (c.presses)
            expected.push_back({"c.txt", "D3", "third", "/c"});
        EXPECT_EQ(program.recordsInFile(), expected);
        EXPECT_EQ(program.messages->texts(),
                  c.presses ? std::vector<QString>{"File recorded"} : std::vector<QString>{});
    } else {
        // The search window with its choice set at start-up to "File name" and the pattern "*".
        EXPECT_EQ(program.main().resultList().count(), c.presses ? 2 : 0);
        // The count text and the number of rows are checked separately, as the label is set apart
        // from the list.
        EXPECT_EQ(countText(program.main()), c.presses ? "2" : "0");
    }
}

// Only the last box of a form presses: Text1 in Search but not its choice box, and Text4 in Single
// Record but not Text3 or Text1.
INSTANTIATE_TEST_SUITE_P(Forms, EnterKeyTest,
                         ::testing::Values(EnterCase{Search, true}, EnterCase{SearchChoice, false},
                                           EnterCase{{"frmSingle", "Text4", Single.open}, true},
                                           EnterCase{{"frmSingle", "Text3", Single.open}, false},
                                           EnterCase{{"frmSingle", "Text1", Single.open}, false}));

} // namespace
