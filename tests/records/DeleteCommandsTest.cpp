/*
 * Drives the Delete and Delete All menu commands through the main window and compares the messages
 * shown, the records in the file and the entries in the list. A typical test adds records, runs a
 * search to fill the list, selects a row, clears the messages recorded so far and triggers the
 * command. The message service of the fixture records its messages, gives prepared answers and can
 * run a hook while a message is up. SQL sent straight to the file plays the part of another
 * program, and the last test uses the real message box instead.
 */
#include "RecordsFixture.h"

#include "QtMessageService.h"
#include "frmFileInfo.h"
#include "frmSearch.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

// Builds the expected question as text, style and title. The name goes in unchanged, so an empty
// one leaves two spaces in a row.
ShownMessage deleteQuestion(const QString& name)
{
    return {"Are you sure you want to delete " + name + " from the database?", 4, "Delete"};
}
const ShownMessage DeleteAllQuestion{"Are you sure you want to delete the ENTIRE database?", 4,
                                     "Delete"};
const ShownMessage DataBaseDeleted{"Data Base Deleted", 10, "Database"};
const ShownMessage NoMatches{"No matches found", 48, "Search error"};

constexpr int Yes = MessageAnswer::Yes;
constexpr int No = MessageAnswer::No;

// The fields are name, disk, comment and path. No value occurs twice, so a search for one exact
// value lists a single record.
const Records ThreeRecords{{"a.txt", "D1", "first", "/a"},
                           {"b.txt", "D2", "second", "/b"},
                           {"c.txt", "D3", "third", "/c"}};

using DeleteTest = RecordsTest;

TEST_F(DeleteTest, AnswerNoHidesThePopupAndChangesNothingElse)
{
    program.addRecords(ThreeRecords);
    search("File name", "*");
    // Selecting an entry brings up the file information popup; the two assertions below make sure
    // it is there before the test expects it to be hidden.
    select(1);
    ASSERT_NE(main().windows().existingFileInfo(), nullptr);
    ASSERT_TRUE(main().windows().existingFileInfo()->isVisible());
    program.messages->shown.clear();
    // The answer has to be in place before the command is triggered, because the question is asked
    // during the trigger.
    program.messages->answer({No});
    program.trigger("mnuDelete");

    EXPECT_EQ(shown(), std::vector<ShownMessage>{deleteQuestion("b.txt")});
    EXPECT_FALSE(main().windows().existingFileInfo()->isVisible());
    // The records are compared in order, so deleting one and adding it again would be noticed as
    // well.
    EXPECT_EQ(program.recordsInFile(), ThreeRecords);
    EXPECT_EQ(entries(), (std::vector<QString>{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(main().selectedResultRow(), 1);
    EXPECT_TRUE(countLabelsVisible(main()));
    EXPECT_EQ(countText(main()), "3");
}

TEST_F(DeleteTest, NoEntrySelectedAsksWithTwoSpacesAndDeletesNothingWhateverTheAnswer)
{
    // A record with an empty name must not be taken for the missing selection.
    program.addRecords({{"", "D0", "", "/"}, {"a.txt", "D1", "", "/a"}});
    search("File name", "*");
    // Yes is the telling case: with no entry selected the name is empty, and a delete by that name
    // would take the first record.
    for (int answer : {Yes, No}) {
        SCOPED_TRACE(answer);
        // The selection and the recorded messages are reset so that the second answer starts from
        // the same state as the first.
        main().List1->clearSelection();
        program.messages->shown.clear();
        program.messages->answer({answer});
        program.trigger("mnuDelete");
        EXPECT_EQ(shown(), std::vector<ShownMessage>{deleteQuestion("")});
        EXPECT_EQ(shown()[0].text, "Are you sure you want to delete  from the database?");
        EXPECT_EQ(program.recordsInFile().size(), 2u);
        EXPECT_EQ(entries().size(), 2u);
    }
}

TEST_F(DeleteTest, TheOnlyEntryClearsTheListHidesTheLabelsAndRunsNoSearch)
{
    program.addRecords(ThreeRecords);
    search("File name", "b.txt");
    ASSERT_EQ(entries(), std::vector<QString>{"b.txt"});
    select(0);
    program.messages->shown.clear();
    // No answer is prepared here or in several tests below; the fixture's message service then
    // lets the deletion go ahead.
    program.trigger("mnuDelete");

    // Running the search for "b.txt" again would find nothing and add a second message, so a
    // single message shows that the search was skipped.
    EXPECT_EQ(shown(), std::vector<ShownMessage>{deleteQuestion("b.txt")}); // no "No matches found"
    EXPECT_EQ(program.recordsInFile(), (Records{ThreeRecords[0], ThreeRecords[2]}));
    EXPECT_TRUE(entries().empty());
    // isHidden reads the label's own state, whereas isVisible would also be false if just a parent
    // window were hidden.
    EXPECT_TRUE(main().Label1->isHidden());
    EXPECT_TRUE(main().Label2->isHidden());
}

// The record is looked up by name without regard to case, and the first in store order is taken.
// Selecting row 2 (A.TXT, disk D2) therefore still removes a.txt on D1, although the question
// shows the selected spelling.
TEST_F(DeleteTest, OfTwoEntriesOfOneNameTheFirstRecordGoesWhicheverIsSelected)
{
    const Records records{
        {"a.txt", "D1", "one", "/1"}, {"b.txt", "D1", "", "/1"}, {"A.TXT", "D2", "two", "/2"}};
    for (int row : {0, 2}) {
        SCOPED_TRACE(row);
        // Both rounds share one catalogue, so it is emptied before the three records go in again.
        execOnFile("DELETE FROM Archive");
        program.addRecords(records);
        search("File name", "*");
        select(row);
        program.messages->shown.clear();
        program.trigger("mnuDelete");

        EXPECT_EQ(shown(), std::vector<ShownMessage>{deleteQuestion(row == 0 ? "a.txt" : "A.TXT")});
        EXPECT_EQ(program.recordsInFile(), (Records{records[1], records[2]}));
        // The search ran again: the name stands in the list once, the count is shown.
        EXPECT_EQ(entries(), (std::vector<QString>{"b.txt", "A.TXT"}));
        EXPECT_EQ(countText(main()), "2");
        EXPECT_TRUE(countLabelsVisible(main()));
    }
}

TEST_F(DeleteTest, LastSearchRunsAgainWithItsOwnChoiceAndPattern)
{
    program.addRecords({{"a.txt", "D1", "", "/"},
                        {"b.txt", "D2", "", "/"},
                        {"c.txt", "D1", "", "/"},
                        {"d.txt", "D1", "", "/"}});
    // "d1" lists a.txt, c.txt and d.txt, so row 1 is c.txt. Had the search been repeated with
    // another field or pattern, b.txt on disk D2 could appear in the list afterwards.
    search("Disk name", "d1");
    select(1);
    program.trigger("mnuDelete");
    EXPECT_EQ(entries(), (std::vector<QString>{"a.txt", "d.txt"}));
    EXPECT_EQ(program.recordsInFile().size(), 3u);
}

TEST_F(DeleteTest, RecordGoneSinceTheSearchDeletesNothingAndTheListIsRefreshed)
{
    program.addRecords(ThreeRecords);
    search("File name", "*");
    select(1);
    // The list is already filled, so row 1 still reads b.txt although its record is gone. The new
    // d.txt can reach the list only through a fresh search.
    execOnFile("DELETE FROM Archive WHERE Name = 'b.txt'");
    execOnFile(
        "INSERT INTO Archive (Name, Disk, Information, Path) VALUES ('d.txt', 'D4', '', '/d')");
    program.messages->shown.clear();
    program.trigger("mnuDelete");

    EXPECT_EQ(shown(), std::vector<ShownMessage>{deleteQuestion("b.txt")});
    // The neighbours of the missing record must survive: the command may not fall back on another
    // record when the selected one is gone.
    EXPECT_EQ(program.recordsInFile(),
              (Records{ThreeRecords[0], ThreeRecords[2], {"d.txt", "D4", "", "/d"}}));
    EXPECT_EQ(entries(), (std::vector<QString>{"a.txt", "c.txt", "d.txt"}));
}

// Another program takes the record away while the question is up and puts another record in
// its place (or changes it): Yes deletes nothing, and the list is refreshed from the catalogue.
class DeleteTakeoverTest : public RecordsTest, public ::testing::WithParamInterface<Takeover>
{
};

TEST_P(DeleteTakeoverTest, YesDeletesNothingAndTheListIsRefreshed)
{
    const Takeover& takeover = GetParam();
    program.addRecords(TakeoverRecords);
    search("File name", "*");
    select(takeover.row);
    program.messages->shown.clear();
    program.messages->answer({Yes});
    // The SQL runs after the record has been chosen and before the answer is acted on, which is
    // the moment when a record can change unnoticed.
    program.messages->whileShown = [&](const ShownMessage&) { execOnFile(takeover.sql); };
    program.trigger("mnuDelete");
    // The hook is taken off so that later messages do not run the SQL again; it also refers to a
    // local variable of this test.
    program.messages->whileShown = nullptr;

    // The question was put before the takeover, so it carries the name from the original records.
    EXPECT_EQ(shown(), std::vector<ShownMessage>{deleteQuestion(
                           QString::fromStdString(TakeoverRecords[std::size_t(takeover.row)][0]))});
    EXPECT_EQ(program.recordsInFile(), takeover.afterwards);
    // The refreshed list should show the names of the remaining records in store order.
    std::vector<QString> names;
    for (const Record& r : takeover.afterwards)
        names.push_back(QString::fromStdString(r[0]));
    EXPECT_EQ(entries(), names);
    EXPECT_TRUE(program.endedWith.empty());
}

INSTANTIATE_TEST_SUITE_P(Takeovers, DeleteTakeoverTest, ::testing::ValuesIn(Takeovers),
                         takeoverName);

// ---- Delete All ----

using DeleteAllTest = RecordsTest;

TEST_F(DeleteAllTest, AnswerNoChangesNothing)
{
    program.addRecords(ThreeRecords);
    // A narrow search is used on purpose: answering Yes would reset the search to all file names,
    // so the single entry and the "Disk name" choice show that nothing ran after No.
    search("Disk name", "D2");
    program.messages->shown.clear();
    program.messages->answer({No});
    program.trigger("mnuSuperKill");

    EXPECT_EQ(shown(), std::vector<ShownMessage>{DeleteAllQuestion});
    EXPECT_EQ(program.recordsInFile(), ThreeRecords);
    EXPECT_EQ(entries(), std::vector<QString>{"b.txt"});
    EXPECT_EQ(main().windows().existingSearch()->Combo1->currentText(), "Disk name");
    EXPECT_TRUE(countLabelsVisible(main()));
}

// A starting state for Delete All. `name` becomes the suffix of the test's name, so it has to be
// unique and free of spaces or punctuation.
struct Catalogue
{
    const char* name;
    Records records;
    QString choice, pattern; // the last search before Delete All
};

class DeleteAllCatalogueTest : public RecordsTest, public ::testing::WithParamInterface<Catalogue>
{
};

TEST_P(DeleteAllCatalogueTest, DeletesEveryRecordAndEndsEmpty)
{
    program.addRecords(GetParam().records);
    search(GetParam().choice, GetParam().pattern);
    program.messages->shown.clear();

    // These keep the state of the window at the moment the final message comes up, since the list
    // must be empty before the user closes that message. `labelsWhenDone` starts as true, so the
    // check fails if the message does not come.
    std::vector<QString> listWhenDone;
    bool labelsWhenDone = true;
    program.messages->whileShown = [&](const ShownMessage& m) {
        if (m == DataBaseDeleted) {
            listWhenDone = entries();
            labelsWhenDone = !main().Label1->isHidden() || !main().Label2->isHidden();
        }
    };
    program.trigger("mnuSuperKill");

    // The exact sequence also rules out a "No matches found" between the two messages.
    EXPECT_EQ(shown(), (std::vector<ShownMessage>{DeleteAllQuestion, DataBaseDeleted}));
    EXPECT_TRUE(program.recordsInFile().empty());
    EXPECT_TRUE(listWhenDone.empty());
    EXPECT_FALSE(labelsWhenDone);
    EXPECT_TRUE(entries().empty());
    EXPECT_TRUE(main().Label1->isHidden());
    EXPECT_TRUE(main().Label2->isHidden());
    EXPECT_EQ(countText(main()), "0");
    frmSearch* search = main().windows().existingSearch();
    ASSERT_NE(search, nullptr);
    // Delete All leaves the search window set to all file names, whatever was searched before.
    EXPECT_EQ(search->Combo1->currentText(), "File name");
    EXPECT_EQ(search->Text1->text(), "*");
    EXPECT_TRUE(program.endedWith.empty());

    ASSERT_TRUE(program.restart()); // what is in the file after reopening it
    EXPECT_TRUE(program.recordsInFile().empty());
}

// AfterAPartialSearch lists two of four records, yet all four must go. In NamesWithHashAndBracket
// the name "a#b" read as a pattern would find "a1b", because `#` stands for a digit, and "[!"
// opens a bracket that is not closed.
INSTANTIATE_TEST_SUITE_P(
    Catalogues, DeleteAllCatalogueTest,
    ::testing::Values(
        Catalogue{"ThreeRecords", ThreeRecords, "File name", "*"},
        Catalogue{"AfterAPartialSearch",
                  {{"a.txt", "D1", "", "/"},
                   {"b.txt", "D2", "", "/"},
                   {"c.txt", "D1", "", "/"},
                   {"d.txt", "D3", "", "/"}},
                  "Disk name",
                  "D1"},
        // Names that mean something in patterns: each entry still takes exactly its own record.
        Catalogue{"NamesWithHashAndBracket",
                  {{"a#b", "D1", "", "/"},
                   {"a1b", "D1", "", "/"},
                   {"[x]", "D1", "", "/"},
                   {"x", "D1", "", "/"},
                   {"a#b", "D2", "", "/"},
                   {"[!", "D1", "", "/"},
                   {"*", "D1", "", "/"},
                   {"", "D1", "", "/"}},
                  "File name",
                  "a#b"},
        Catalogue{"SameNameOnTwoDisks",
                  {{"a.txt", "D1", "", "/"}, {"A.TXT", "D2", "", "/"}},
                  "File name",
                  "*"}),
    [](const auto& info) { return std::string(info.param.name); });

// The list is rebuilt with a search for everything before the deletion. In an empty catalogue that
// search finds nothing, which explains the extra message between the question and the
// confirmation.
TEST_F(DeleteAllTest, EmptyCatalogueSaysNoMatchesThenDataBaseDeleted)
{
    program.trigger("mnuSuperKill");
    EXPECT_EQ(shown(), (std::vector<ShownMessage>{DeleteAllQuestion, NoMatches, DataBaseDeleted}));
    EXPECT_TRUE(main().Label1->isHidden());
}

TEST_F(DeleteAllTest, RefusedDeleteIsReportedAndLeavesCatalogueAndList)
{
    program.addRecords(ThreeRecords);
    // The trigger refuses b.txt alone, the second of three records. Finding a.txt still in the
    // file afterwards shows that a deletion stopped halfway leaves no partial result.
    execOnFile("CREATE TRIGGER keep BEFORE DELETE ON Archive WHEN OLD.Name = 'b.txt' "
               "BEGIN SELECT RAISE(ABORT, 'b.txt is protected'); END");
    search("Disk name", "D3");
    program.messages->shown.clear();
    program.trigger("mnuSuperKill");

    ASSERT_EQ(shown().size(), 2u);
    EXPECT_EQ(shown()[1], (ShownMessage{errorReportText("b.txt is protected"), 0, "Velmora"}));
    EXPECT_EQ(program.recordsInFile(), ThreeRecords);
    // Before the command the list held just c.txt. All three names appear now because the rebuild
    // for all records ran before the deletion was refused, and its result stays.
    EXPECT_EQ(entries(), (std::vector<QString>{"a.txt", "b.txt", "c.txt"}));
    EXPECT_TRUE(countLabelsVisible(main()));
    EXPECT_EQ(countText(main()), "3");
    EXPECT_TRUE(program.endedWith.empty()); // the program goes on
}

TEST_F(DeleteAllTest, ASearchThatFailsEndsTheProgramBeforeAnythingIsDeleted)
{
    program.addRecords(ThreeRecords);
    search("File name", "*");
    // Another program renames a field: the rebuild's scan fails, a delete of every row would not.
    execOnFile("ALTER TABLE Archive RENAME COLUMN Name TO FileName");
    program.messages->shown.clear();
    program.trigger("mnuSuperKill");

    ASSERT_EQ(shown().size(), 2u) << shown().back();
    EXPECT_EQ(shown()[0], DeleteAllQuestion);
    EXPECT_TRUE(shown()[1].text.contains("Name")) << shown()[1];
    // A failed search ends the program with code 1, unlike the refused deletion above, after which
    // it goes on.
    EXPECT_EQ(program.endedWith, std::vector<int>{1});
    // The field gets its name back before the records are read and compared.
    execOnFile("ALTER TABLE Archive RENAME COLUMN FileName TO Name");
    EXPECT_EQ(program.recordsInFile(), ThreeRecords);
}

// The program's own message box: a file name is shown exactly as it stands in the question,
// even one that reads like markup.
TEST(DeleteQuestionBoxTest, AFileNameThatReadsLikeMarkupIsShownAsItStands)
{
    // The tags and the ampersand would vanish or change the look of the text if the box took it
    // for markup.
    const QString question = QStringLiteral(
        "Are you sure you want to delete <b>draft</b> & <i>notes</i>.txt from the database?");
    QString seen;
    // Starts with the wrong format, so the check at the end also fails if the label is not found.
    Qt::TextFormat format = Qt::RichText;
    // The call to show blocks until the box is closed, so the check is queued beforehand and runs
    // inside the event loop of the box.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // This is the object name that QMessageBox gives to the label holding its main text.
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            seen = label->text();
            format = label->textFormat();
        }
        // The click ends the modal loop and lets show return; No is also the answer expected from
        // it.
        box->button(QMessageBox::No)->click();
    });
    QtMessageService messages;
    EXPECT_EQ(messages.show(question, MessageStyle::YesNo, QStringLiteral("Delete")),
              MessageAnswer::No);
    EXPECT_EQ(seen, question);
    EXPECT_EQ(format, Qt::PlainText);
}

} // namespace
