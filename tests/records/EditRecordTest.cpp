/*
 * Follows the edit window from opening on a selected entry to leaving it by Update, Cancel or the
 * close box. Update puts a new record in the catalogue and takes the old one out, so an edited
 * record moves to the end of the store order, and many of the expected record lists below depend
 * on that. Afterwards the current search runs again and the main window comes back. Several tests
 * change the file with SQL while the window or the list still shows the earlier state, to pin down
 * which record Update may touch.
 */
#include "RecordsFixture.h"

#include "CatalogueStore.h"
#include "frmEdit.h"
#include "frmFileInfo.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

const ShownMessage RecordUpdated{"Record Updated", 0, "Velmora"};
const ShownMessage NotFound{"Could not find the selected record", 48, "Edit Error"};

// Shared steps for the edit tests. The fixture is built anew for each test, so no window or record
// carries over.
class EditRecordTest : public RecordsTest
{
protected:
    // Lists the catalogue by file name and opens the edit window on entry `row`.
    frmEdit& openOn(int row)
    {
        // Lists everything, which makes `row` the position of the record in store order.
        search("File name", "*");
        select(row);
        // Drops messages from the search and the selection, so that a test sees just those from
        // the Edit command onwards.
        program.messages->shown.clear();
        program.trigger("mnuEdit");
        frmEdit* edit = main().windows().existingEdit();
        // GoogleTest's ASSERT macros need a function that returns void, so a missing window is
        // reported with an exception instead of a null reference.
        if (!edit)
            throw std::runtime_error("the edit window was not made");
        return *edit;
    }

    // Presses the button as a user would; click does nothing on a disabled button, so this also
    // depends on Update being enabled.
    void update(frmEdit& edit)
    {
        edit.Command1->click();
        ProgramFixture::settle();
    }

    const Records threeRecords{{"a.txt", "D1", "first", "/a"},
                               {"b.txt", "D2", "second", "/b"},
                               {"c.txt", "D3", "third", "/c"}};
};

TEST_F(EditRecordTest, OpensOnTheSelectedRecordWithTheMainWindowHidden)
{
    program.addRecords(threeRecords);
    frmEdit& edit = openOn(1);

    EXPECT_TRUE(edit.isVisible());
    EXPECT_FALSE(main().isVisible());
    EXPECT_EQ(edit.windowTitle(), "Edit");
    // The numbers of the boxes do not follow the order of the fields: Text1 is the name, Text3 the
    // disk, Text2 the comments and Text4 the path.
    EXPECT_EQ(edit.Text1->text(), "b.txt");
    EXPECT_EQ(edit.Text3->text(), "D2");
    EXPECT_EQ(edit.Text2->text(), "second");
    EXPECT_EQ(edit.Text4->text(), "/b");
    // The name is shown but cannot be typed over; the other three fields are the ones a user can
    // edit.
    EXPECT_FALSE(edit.Text1->isEnabled());
    EXPECT_TRUE(shown().empty());

    EXPECT_EQ(edit.Frame1->title(), "File Name");
    EXPECT_EQ(edit.Frame3->title(), "Disk Name");
    EXPECT_EQ(edit.Frame2->title(), "Comments");
    EXPECT_EQ(edit.Frame4->title(), "Path");
    // WindowText is the palette role checked for the colour of the frame captions.
    for (QGroupBox* frame : {edit.Frame1, edit.Frame2, edit.Frame3, edit.Frame4})
        EXPECT_EQ(frame->palette().color(QPalette::WindowText), QColor(Qt::red))
            << frame->objectName().toStdString();
    EXPECT_EQ(edit.Command1->text(), "&Update");
    EXPECT_EQ(edit.Command2->text(), "&Cancel");

    // Comments, Disk Name, Path, Update, Cancel; the disabled name box takes no focus.
    std::vector<QWidget*> order;
    QWidget* w = edit.Text2;
    // Qt's focus chain also holds widgets that take no focus, such as frames, so the inner loop
    // steps over these and over disabled ones. The chain is a ring: a missing stop would show up
    // as a wrong or repeated widget among the five.
    for (int i = 0; i < 5; ++i, w = w->nextInFocusChain()) {
        while (w->focusPolicy() == Qt::NoFocus || !w->isEnabled())
            w = w->nextInFocusChain();
        order.push_back(w);
    }
    EXPECT_EQ(order, (std::vector<QWidget*>{edit.Text2, edit.Text3, edit.Text4, edit.Command1,
                                            edit.Command2}));
    EXPECT_EQ(program.recordsInFile(), threeRecords); // opening changes nothing
}

// A way to leave the window without saving; `name` is used as the suffix of the test's name.
struct WayOut
{
    const char* name;
    bool closeBox;
};

class EditWayOutTest : public EditRecordTest, public ::testing::WithParamInterface<WayOut>
{
};

TEST_P(EditWayOutTest, LeavesRecordAndListUnchangedAndShowsTheMainWindow)
{
    program.addRecords(threeRecords);
    frmEdit& edit = openOn(0);
    // The boxes are altered first, so that a way out which saved them would show in the file.
    edit.Text3->setText("changed");
    edit.Text2->setText("changed too");
    if (GetParam().closeBox)
        edit.close();
    else
        edit.Command2->click();
    ProgramFixture::settle();

    EXPECT_TRUE(main().isVisible());
    EXPECT_EQ(program.recordsInFile(), threeRecords);
    EXPECT_EQ(entries(), (std::vector<QString>{"a.txt", "b.txt", "c.txt"}));
    EXPECT_TRUE(shown().empty());
    // The two ways differ in what remains. Cancel hides the window and the same object is kept for
    // the next edit, while after the close box there is no edit window, so `edit` must not be used
    // in that branch.
    if (GetParam().closeBox) {
        EXPECT_EQ(main().windows().existingEdit(), nullptr);
    } else {
        ASSERT_EQ(main().windows().existingEdit(), &edit);
        EXPECT_FALSE(edit.isVisible());
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, EditWayOutTest,
                         ::testing::Values(WayOut{"Cancel", false}, WayOut{"CloseBox", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditRecordTest, UpdateUnchangedReplacesTheRecordAndRunsTheSearchAgain)
{
    program.addRecords(threeRecords);
    frmEdit& edit = openOn(1);
    update(edit);

    EXPECT_EQ(shown(), std::vector<ShownMessage>{RecordUpdated});
    // Replaced, not changed in place: the record now stands last in store order.
    EXPECT_EQ(program.recordsInFile(),
              (Records{threeRecords[0], threeRecords[2], threeRecords[1]}));
    // The list follows store order, so b.txt moves from the second place to the last here too.
    EXPECT_EQ(entries(), (std::vector<QString>{"a.txt", "c.txt", "b.txt"}));
    EXPECT_EQ(countText(main()), "3");
    EXPECT_TRUE(countLabelsVisible(main()));
    EXPECT_TRUE(main().isVisible());
    EXPECT_FALSE(edit.isVisible());
    // Once the update is done the window holds no record, so a further press of Update has nothing
    // to replace.
    EXPECT_FALSE(edit.editingRecord());
}

TEST_F(EditRecordTest, UpdatePassesEveryBoxAsTyped)
{
    program.addRecords(threeRecords);
    frmEdit& edit = openOn(0);
    // An empty comment, apostrophes, and spaces at both ends must reach the file as typed, without
    // trimming and without upsetting the statement that stores them.
    edit.Text2->setText("");
    edit.Text3->setText("Bob's disk");
    edit.Text4->setText(" /it's here ");
    update(edit);

    EXPECT_EQ(shown(), std::vector<ShownMessage>{RecordUpdated});
    EXPECT_EQ(
        program.recordsInFile(),
        (Records{threeRecords[1], threeRecords[2], {"a.txt", "Bob's disk", "", " /it's here "}}));
}

TEST_F(EditRecordTest, TwoRecordsOfOneNameOpenAndReplaceTheFirstInStoreOrder)
{
    program.addRecords({{"same.txt", "D1", "one", "/1"},
                        {"other", "D9", "", "/9"},
                        {"SAME.TXT", "D2", "two", "/2"}});
    frmEdit& edit = openOn(2); // the entry of the second record
    // The selected entry is SAME.TXT on D2, but the record is looked up by name without regard to
    // case, and the first match in store order is the one on D1.
    EXPECT_EQ(edit.Text3->text(), "D1");
    edit.Text3->setText("D1 edited");
    update(edit);

    // The record on D2 keeps its place and its values; the edited one goes to the end with its own
    // lower-case name.
    EXPECT_EQ(program.recordsInFile(), (Records{{"other", "D9", "", "/9"},
                                                {"SAME.TXT", "D2", "two", "/2"},
                                                {"same.txt", "D1 edited", "one", "/1"}}));
}

TEST_F(EditRecordTest, ListIsRebuiltByTheCurrentSearch)
{
    program.addRecords({{"x.doc", "D1", "holiday", "/x"},
                        {"y.doc", "D1", "holiday", "/y"},
                        {"z.doc", "D1", "work", "/z"}});
    search("Comments", "holiday");
    ASSERT_EQ(entries(), (std::vector<QString>{"x.doc", "y.doc"}));
    select(0);
    // The window is opened by hand here because openOn would replace the search for comments with
    // one for all file names.
    program.trigger("mnuEdit");
    frmEdit& edit = *main().windows().existingEdit();
    edit.Text2->setText("work");
    update(edit);

    // x.doc no longer matches "holiday" and drops out. z.doc already had the comment "work" and
    // stays out, so the list was rebuilt with the old pattern.
    EXPECT_EQ(entries(), std::vector<QString>{"y.doc"});
    EXPECT_EQ(countText(main()), "1");
}

TEST_F(EditRecordTest, EntryWithoutARecordIsReportedAndTheWindowDoesNotOpen)
{
    program.addRecords(threeRecords);
    search("File name", "*");

    struct Case
    {
        const char* what;
        int row;
    };
    // A row of -1 means that no entry is selected. That case goes first because the other one
    // deletes b.txt from the file for good.
    for (const Case c : {Case{"no entry selected", -1}, Case{"record gone since the search", 1}}) {
        SCOPED_TRACE(c.what);
        if (c.row >= 0) {
            select(c.row);
            execOnFile("DELETE FROM Archive WHERE Name = 'b.txt'");
        } else {
            main().List1->clearSelection();
        }
        program.messages->shown.clear();
        // Taken after the outside deletion, so the comparison below shows just what the Edit
        // command did.
        const Records before = program.recordsInFile();
        program.trigger("mnuEdit");

        EXPECT_EQ(shown(), std::vector<ShownMessage>{NotFound});
        frmEdit* edit = main().windows().existingEdit();
        // Either state is accepted: the window was not made at all, or it exists but is hidden.
        EXPECT_TRUE(edit == nullptr || !edit->isVisible());
        EXPECT_TRUE(main().isVisible());
        EXPECT_EQ(program.recordsInFile(), before);
        // Unlike Delete, a failed Edit does not refresh the list, so b.txt is still shown although
        // its record is gone.
        EXPECT_EQ(entries(), (std::vector<QString>{"a.txt", "b.txt", "c.txt"}));
    }
}

TEST_F(EditRecordTest, NotFoundAfterAnEditKeepsTheStaleBoxesOutOfTheCatalogue)
{
    program.addRecords(threeRecords);
    frmEdit& edit = openOn(0);
    // Cancel hides the window, but its boxes still hold the values of a.txt.
    edit.Command2->click();
    execOnFile("DELETE FROM Archive WHERE Name = 'b.txt'");
    select(1);
    program.messages->shown.clear();
    program.trigger("mnuEdit");
    ASSERT_EQ(shown(), std::vector<ShownMessage>{NotFound});
    EXPECT_FALSE(edit.isVisible());

    // Pressing Update from code without a record being edited adds nothing.
    update(edit);
    // The order matters: an Update that still acted on a.txt would have moved it behind c.txt.
    EXPECT_EQ(program.recordsInFile(), (Records{threeRecords[0], threeRecords[2]}));
}

TEST_F(EditRecordTest, FailingAddLeavesTheOldRecordAndTakesTheProgramWideCourse)
{
    program.addRecords(threeRecords);
    frmEdit& edit = openOn(1);
    // The trigger refuses each insert, so the new record cannot be stored. The old one must then
    // still be there, in its old place.
    execOnFile("CREATE TRIGGER refuse BEFORE INSERT ON Archive BEGIN SELECT RAISE(ABORT, 'no room "
               "for records'); END");
    edit.Text3->setText("D2 edited");
    update(edit);

    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].text, "no room for records");
    EXPECT_EQ(shown()[0].style, 0);
    // A failure of the catalogue ends the program with code 1, whereas a record that cannot be
    // found is merely reported.
    EXPECT_EQ(program.endedWith, std::vector<int>{1});
    EXPECT_EQ(program.recordsInFile(), threeRecords);
}

TEST_F(EditRecordTest, LongValuesAreShownFromTheirStart)
{
    const std::string longComment = "Start of the comment, " + std::string(150, 'c');
    const std::string longPath = "/start/of/the/path/" + std::string(150, 'p');
    program.addRecords({{"long.txt", std::string(80, 'd'), longComment, longPath}});
    frmEdit& edit = openOn(0);
    for (QLineEdit* box : {edit.Text1, edit.Text2, edit.Text3, edit.Text4}) {
        SCOPED_TRACE(box->objectName().toStdString());
        // QLineEdit puts the cursor at the end when its text is set, which scrolls a long value to
        // its tail. With the cursor at 0 the beginning is in view.
        EXPECT_EQ(box->cursorPosition(), 0);
    }
    EXPECT_EQ(edit.Text2->text().toStdString(), longComment); // the whole value, as stored
}

// What a box cannot show as it is (a leading byte order mark, bytes that are not UTF-8, more
// than a box's usual 32,767 characters) must not lead Update to another record, nor be
// rewritten when the user changed another field.
TEST_F(EditRecordTest, UpdateReplacesExactlyTheRecordItOpenedOnAndKeepsUntouchedFieldsAsStored)
{
    const std::string bom = "\xEF\xBB\xBF";
    const std::string huge(40000, 'h');
    // The first two names differ just by the invisible mark. If the box dropped it, a lookup by
    // the box's text would reach the record on D1 instead of the one on D2. The single bytes E9
    // and FF are not valid UTF-8 here, and the last comment is longer than 32,767 characters.
    const Records stored{{"twin.txt", "D1", "plain", "/a"},
                         {bom + "twin.txt", "D2", "with a mark", "/b"},
                         {"caf\xE9.txt", "D3", "latin-1 name", "/c\xFF"},
                         {"long.txt", "D4", huge, "/d"}};
    // In each expected list the edited record has left its place and stands last, while the other
    // three keep their order.
    const struct
    {
        int row;
        Records expected;
    } cases[] = {
        {1,
         {stored[0], stored[2], stored[3], {bom + "twin.txt", "D2 edited", "with a mark", "/b"}}},
        {2,
         {stored[0], stored[1], stored[3], {"caf\xE9.txt", "D3 edited", "latin-1 name", "/c\xFF"}}},
        {3, {stored[0], stored[1], stored[2], {"long.txt", "D4 edited", huge, "/d"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        execOnFile("DELETE FROM Archive");
        program.addRecords(stored);
        frmEdit& edit = openOn(c.row);
        ASSERT_TRUE(edit.isVisible());
        // Only the disk is changed, so the name, comment and path must come back byte for byte,
        // for example with "D2" becoming "D2 edited".
        edit.Text3->setText(edit.Text3->text() + QStringLiteral(" edited"));
        update(edit);
        EXPECT_EQ(shown(), std::vector<ShownMessage>{RecordUpdated});
        EXPECT_EQ(program.recordsInFile(), c.expected);
    }
}

TEST_F(EditRecordTest, AValueLongerThanABoxsUsualLimitIsEditedWhole)
{
    const std::string huge(40000, 'h');
    program.addRecords({{"long.txt", "D1", huge, "/d"}});
    frmEdit& edit = openOn(0);
    // Here the long field itself is edited. The result must have 40,001 characters; a box with the
    // usual limit would have cut the text and lost the added sign.
    edit.Text2->setText(edit.Text2->text() + QStringLiteral("!"));
    update(edit);
    EXPECT_EQ(program.recordsInFile(), (Records{{"long.txt", "D1", huge + "!", "/d"}}));
}

TEST_F(EditRecordTest, ARecordAnotherProgramDeletedWhileTheWindowWasOpenIsNotAddedBack)
{
    program.addRecords(threeRecords);
    frmEdit& edit = openOn(1);
    // The window still holds all values of b.txt, so an Update that simply added a record would
    // bring the deleted one back.
    execOnFile("DELETE FROM Archive WHERE Name = 'b.txt'");
    edit.Text3->setText(QStringLiteral("D2 edited"));
    update(edit);
    EXPECT_EQ(shown(), std::vector<ShownMessage>{NotFound});
    EXPECT_EQ(program.recordsInFile(), (Records{threeRecords[0], threeRecords[2]}));
    EXPECT_TRUE(program.endedWith.empty());
}

// Another program takes the record away while the window is open and puts another record in
// its place (or changes it): Update says the record cannot be found and writes nothing, so the
// newcomer stays and the record the window was opened on does not come back.
class EditTakeoverTest : public EditRecordTest, public ::testing::WithParamInterface<Takeover>
{
};

TEST_P(EditTakeoverTest, UpdateWritesNothingAndSaysTheRecordCannotBeFound)
{
    const Takeover& takeover = GetParam();
    program.addRecords(TakeoverRecords);
    frmEdit& edit = openOn(takeover.row);
    ASSERT_TRUE(edit.isVisible());
    // The change happens between opening the window and pressing Update, so the record read at
    // opening no longer matches the file.
    execOnFile(takeover.sql);
    edit.Text2->setText(QStringLiteral("edited"));
    update(edit);

    EXPECT_EQ(shown(), std::vector<ShownMessage>{NotFound});
    // The file must look exactly as the other program left it, without the typed comment "edited"
    // in any record.
    EXPECT_EQ(program.recordsInFile(), takeover.afterwards);
    EXPECT_TRUE(program.endedWith.empty());
}

// Uses the same table of takeovers as the delete tests, so a case added there is checked for both
// commands.
INSTANTIATE_TEST_SUITE_P(Takeovers, EditTakeoverTest, ::testing::ValuesIn(Takeovers), takeoverName);

} // namespace
