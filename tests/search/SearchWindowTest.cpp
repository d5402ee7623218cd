#include "CatalogueStore.h"
#include "ResultListModel.h"
#include "TestSupport.h"
#include "frmSearch.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

class SearchWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program.start());
        program.addRecords({
            {"a.txt", "D1", "first disk", "/home"},
            {"data.txt", "D1", "first disk", "/home/data"},
            {"dup.doc", "D1", "first disk", "/"},
            {"b.doc", "D2", "Tom's disk", "/b"},
            {"dup.doc", "D2", "Tom's disk", "/b/old"},
            {"Tom's notes.txt", "Tape 3", "", "/t"},
            {"A.TXT", "Tape 4", "archive", "/u"},
        });
    }

    frmMain& main() { return program.main(); }
    frmSearch& search() { return main().windows().search(); }

    // The main window's Search command, then a choice and a pattern, then Search.
    void runSearch(const QString& choice, const QString& pattern)
    {
        program.trigger("mnuSearch");
        search().setChoice(choice);
        search().Text1->setText(pattern);
        QTest::mouseClick(search().Command1, Qt::LeftButton);
        ProgramFixture::settle();
    }

    Names listed()
    {
        Names names;
        for (std::int64_t i = 0; i < main().resultList().count(); ++i)
            names.emplace_back(main().resultList().entryUtf8(i));
        // What the view shows is what the model holds.
        EXPECT_EQ(main().List1->model()->rowCount(), int(names.size()));
        return names;
    }

    ProgramFixture program;
};

struct SearchCase
{
    const char* choice;
    const char* pattern;
    Names expected;
};

TEST_F(SearchWindowTest, EachFieldIsSearchedWithItsPatternInStoreOrder)
{
    const std::vector<SearchCase> cases = {
        // every record once, in store order; a name on two disks stands twice
        {"File name",
         "*",
         {"a.txt", "data.txt", "dup.doc", "b.doc", "dup.doc", "Tom's notes.txt", "A.TXT"}},
        // no wildcard: whole names only, without regard to case; data.txt merely contains it
        {"File name", "a.txt", {"a.txt", "A.TXT"}},
        {"File name", "*.txt", {"a.txt", "data.txt", "Tom's notes.txt", "A.TXT"}},
        {"File name", "?.doc", {"b.doc"}},
        {"File name", "[a-b].*", {"a.txt", "b.doc", "A.TXT"}},
        // a quote is an ordinary character
        {"File name", "Tom'*", {"Tom's notes.txt"}},
        {"File name", "*'*", {"Tom's notes.txt"}},
        {"Disk name", "D1", {"a.txt", "data.txt", "dup.doc"}},
        {"Disk name", "d2", {"b.doc", "dup.doc"}},
        {"Disk name", "Tape #", {"Tom's notes.txt", "A.TXT"}},
        {"Comments", "*disk", {"a.txt", "data.txt", "dup.doc", "b.doc", "dup.doc"}},
        {"Comments", "tom's disk", {"b.doc", "dup.doc"}},
        {"Comments", "ARCH*", {"A.TXT"}},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(std::string(c.choice) + " / " + c.pattern);
        runSearch(QString::fromLatin1(c.choice), QString::fromUtf8(c.pattern));
        EXPECT_EQ(listed(), c.expected);
        EXPECT_EQ(main().Label2->text(), QString::number(c.expected.size()));
        EXPECT_EQ(main().Label1->text(), "Number of records found : ");
        EXPECT_TRUE(main().Label1->isVisible());
        EXPECT_TRUE(main().Label2->isVisible());
        EXPECT_FALSE(search().isVisible());
        EXPECT_TRUE(main().isVisible());
    }
    EXPECT_TRUE(program.messages->shown.empty());
}

// A name that the list shows with an escape (a tab as \x09, a byte order mark as \u{FEFF}) is
// found by typing it as it is shown, and so is one whose bytes are not UTF-8 (recorded as \xFF
// text) or that spells an escape out itself (recorded with \x5C): each exact search finds that
// name and no other. The disk and the comment are searched the same way.
TEST_F(SearchWindowTest, ANameIsFoundByTypingItAsTheListShowsIt)
{
    // The names as the walk records them (displayText of the bytes on the disk).
    const Names recorded = {"tab\there.txt",   "two\nlines.txt",       "\xEF\xBB\xBFreport.pdf",
                            "report.pdf",      "next\xC2\x85line.txt", "bad\\xFFbyte.txt",
                            "esc\\x5Cx0A.txt", "\\u{FEFF}report.pdf",  "esc\\x5Cx09.txt"};
    for (const std::string& name : recorded)
        program.addRecords({{name, "Tab\tDisk", "BOM\xEF\xBB\xBF note", "/x"}});

    runSearch("Disk name", "Tab*");
    ASSERT_EQ(listed(), recorded);
    QStringList shown;
    for (int row = 0; row < int(recorded.size()); ++row)
        shown << main().List1->model()->index(row, 0).data().toString();
    EXPECT_EQ(shown, (QStringList{"tab\\x09here.txt", "two\\x0Alines.txt", "\\u{FEFF}report.pdf",
                                  "report.pdf", "next\\u{0085}line.txt", "bad\\xFFbyte.txt",
                                  "esc\\x5Cx0A.txt", "\\x5Cu{FEFF}report.pdf", "esc\\x5Cx09.txt"}));

    for (int row = 0; row < int(recorded.size()); ++row) {
        SCOPED_TRACE(shown[row].toStdString());
        runSearch("File name", shown[row]);
        EXPECT_EQ(listed(), Names{recorded[std::size_t(row)]});
    }
    // Within a pattern, and on the other fields.
    runSearch("File name", "*\\x09*");
    EXPECT_EQ(listed(), Names{"tab\there.txt"});
    runSearch("Disk name", "tab\\x09disk");
    EXPECT_EQ(listed(), recorded);
    runSearch("Comments", "BOM\\u{FEFF} note");
    EXPECT_EQ(listed(), recorded);
    EXPECT_TRUE(program.messages->shown.empty());
}

TEST_F(SearchWindowTest, NoMatchShowsTheMessageAfterTheZeroAndThenTheLabels)
{
    bool zeroDuringMessage = false;
    bool labelsHiddenDuringMessage = false;
    program.messages->whileShown = [&](const ShownMessage&) {
        zeroDuringMessage = main().Label2->text() == "0";
        labelsHiddenDuringMessage = main().Label1->isHidden() && main().Label2->isHidden();
    };
    runSearch("File name", "nothing*");
    ASSERT_EQ(program.messages->shown.size(), 1u);
    EXPECT_EQ(program.messages->shown[0], (ShownMessage{"No matches found", 48, "Search error"}));
    EXPECT_TRUE(zeroDuringMessage);
    EXPECT_TRUE(labelsHiddenDuringMessage); // they are shown as the search ends, after the message
    EXPECT_EQ(main().Label2->text(), "0");
    EXPECT_TRUE(countLabelsVisible(main()));
    EXPECT_FALSE(search().isVisible());
    EXPECT_TRUE(listed().empty());
}

TEST_F(SearchWindowTest, EmptyPatternIsRefusedAndChangesNothing)
{
    runSearch("File name", "*.doc");
    const Names before = listed();
    ASSERT_EQ(before.size(), 3u);

    // Pressed by the user: the window stays open, list and labels as they were.
    program.trigger("mnuSearch");
    main().resultList().append(std::string_view("kept.txt"));
    main().setCountLabelsVisible(false);
    search().Text1->clear();
    QTest::mouseClick(search().Command1, Qt::LeftButton);
    ASSERT_EQ(program.messages->shown.size(), 1u);
    EXPECT_EQ(program.messages->shown[0],
              (ShownMessage{"Please enter a search string", 48, "String error"}));
    EXPECT_TRUE(search().isVisible());
    EXPECT_EQ(listed(), Names{"kept.txt"});
    EXPECT_EQ(main().Label2->text(), "0");
    EXPECT_FALSE(main().Label1->isVisible());

    // Pressed from code with the window hidden and the list emptied first, as Delete does.
    search().hide();
    main().resultList().clear();
    main().setCountLabelsVisible(true);
    main().runLastSearch();
    ASSERT_EQ(program.messages->shown.size(), 2u);
    EXPECT_EQ(program.messages->shown[1].text, "Please enter a search string");
    EXPECT_TRUE(listed().empty());
    EXPECT_TRUE(countLabelsVisible(main()));
    EXPECT_FALSE(search().isVisible());
}

TEST_F(SearchWindowTest, AfterTheCloseBoxTheChoiceIsEmptyAndNothingIsLookedUp)
{
    program.trigger("mnuSearch");
    search().close();
    ProgramFixture::settle();
    ASSERT_EQ(main().windows().existingSearch(), nullptr);

    program.trigger("mnuSearch");
    EXPECT_EQ(search().Combo1->currentIndex(), -1);
    EXPECT_EQ(search().Combo1->currentText(), "");
    EXPECT_EQ(search().Text1->text(), "*");
    main().setCountLabelsVisible(false);
    QTest::mouseClick(search().Command1, Qt::LeftButton);
    EXPECT_TRUE(program.messages->shown.empty());
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(main().Label2->text(), "0");
    EXPECT_TRUE(countLabelsVisible(main()));
    EXPECT_FALSE(search().isVisible());
    EXPECT_TRUE(main().isVisible());
}

TEST_F(SearchWindowTest, EmptyChoiceKeepsWhatTheListAndCountHold)
{
    runSearch("Disk name", "D2");
    search().setChoice(QString()); // no item
    main().runLastSearch();
    EXPECT_EQ(listed(), (Names{"b.doc", "dup.doc"}));
    EXPECT_EQ(main().Label2->text(), "2");
}

TEST_F(SearchWindowTest, CancelHidesTheLabelsAndKeepsTheList)
{
    runSearch("File name", "*.doc");
    ASSERT_TRUE(countLabelsVisible(main()));
    search().show();
    QTest::mouseClick(search().Command2, Qt::LeftButton);
    EXPECT_EQ(listed(), (Names{"dup.doc", "b.doc", "dup.doc"}));
    EXPECT_FALSE(main().Label1->isVisible());
    EXPECT_FALSE(main().Label2->isVisible());
    EXPECT_FALSE(search().isVisible());
    EXPECT_TRUE(main().isVisible());

    // After the main window's Search command: the list stays empty.
    program.trigger("mnuSearch");
    QTest::mouseClick(search().Command2, Qt::LeftButton);
    EXPECT_TRUE(listed().empty());
    EXPECT_FALSE(main().Label1->isVisible());
    EXPECT_TRUE(program.messages->shown.empty());
}

TEST_F(SearchWindowTest, ResultsGoAfterWhatTheListHoldsAndTheCountIsThisSearchs)
{
    runSearch("Disk name", "D2");
    search().setChoice("File name");
    search().Text1->setText("a.txt");
    main().runLastSearch(); // nothing empties the list in between
    EXPECT_EQ(listed(), (Names{"b.doc", "dup.doc", "a.txt", "A.TXT"}));
    EXPECT_EQ(main().Label2->text(), "2");
}

TEST_F(SearchWindowTest, TheWindowKeepsTheLastSearchAndAPressFromCodeLoadsItWhenDiscarded)
{
    runSearch("Comments", "first*");
    frmSearch* kept = main().windows().existingSearch();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->Combo1->currentText(), "Comments");
    EXPECT_EQ(kept->Text1->text(), "first*");

    // Re-run from code, as Delete does after emptying the list.
    main().resultList().clear();
    main().runLastSearch();
    EXPECT_EQ(main().windows().existingSearch(), kept);
    EXPECT_EQ(listed(), (Names{"a.txt", "data.txt", "dup.doc"}));

    // Discarded: the press loads a fresh window (empty choice) and runs on it.
    search().show();
    search().close();
    ProgramFixture::settle();
    main().resultList().clear();
    main().setCountText("0");
    main().runLastSearch();
    ASSERT_NE(main().windows().existingSearch(), nullptr);
    EXPECT_EQ(search().Combo1->currentText(), "");
    EXPECT_TRUE(listed().empty());
    EXPECT_TRUE(countLabelsVisible(main()));
    EXPECT_FALSE(search().isVisible());

    // Delete All's preset: the choice and pattern are set on the fresh window first.
    search().close();
    ProgramFixture::settle();
    main().runSearch("File name", "*");
    EXPECT_EQ(listed().size(), 7u);
}

TEST_F(SearchWindowTest, TheCountGoesPastTheSixteenBitLimit)
{
    // 40,000 records: more than a 16-bit count can hold.
    constexpr int Total = 40000;
    main().store().inTransaction([&] {
        for (int i = 0; i < Total; ++i)
            main().store().AddRecord("bulk" + std::to_string(i) + ".dat", "Bulk", "", "/bulk",
                                     CatalogueStore::Commit::Grouped);
    });
    runSearch("Disk name", "bulk");
    EXPECT_EQ(main().resultList().count(), Total);
    EXPECT_EQ(main().Label2->text(), QString::number(Total));
    EXPECT_EQ(main().resultList().entryUtf8(0), "bulk0.dat");
    EXPECT_EQ(main().resultList().entryUtf8(Total - 1), "bulk39999.dat");
    EXPECT_TRUE(program.messages->shown.empty());
}

TEST_F(SearchWindowTest, AStoreFailureGoesToTheProgramsRuleAndLeavesTheListWhole)
{
    runSearch("File name", "*.doc");
    ASSERT_EQ(listed().size(), 3u);
    // Another program takes the table away under the running program.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(program.catalogue().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "DROP TABLE Archive", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    search().Text1->setText("*");
    main().runLastSearch();
    ASSERT_EQ(program.messages->shown.size(), 1u);
    EXPECT_TRUE(program.messages->shown[0].text.contains("no such table"))
        << program.messages->shown[0];
    EXPECT_EQ(program.endedWith, std::vector<int>{1});
    // The list and its view still agree on what it holds.
    EXPECT_EQ(listed(), (Names{"dup.doc", "b.doc", "dup.doc"}));
}

// The pattern box takes a pattern as long as the longest file name and no longer, so that every
// search answers quickly: a longer text set into it, as a paste sets it, is cut at its limit, and
// neither typing nor pasting at the limit adds to it.
TEST_F(SearchWindowTest, PatternBoxStopsAtItsLimit)
{
    // 255 bytes: as long as a file name goes.
    const std::string longestName = std::string(251, 'n') + ".txt";
    program.addRecords({{longestName, "D9", "", "/long"}});
    program.trigger("mnuSearch");
    QLineEdit* const box = search().Text1;
    const int limit = frmSearch::PatternLimit;
    EXPECT_GE(limit, 255);

    const QString pasted = QString(40000, QLatin1Char('?'));
    box->setText(pasted);
    EXPECT_EQ(box->text(), pasted.left(limit));
    box->setText(QString(limit - 1, QLatin1Char('*')));
    box->end(false);
    box->insert(QStringLiteral("abc")); // a paste at the end
    EXPECT_EQ(box->text(), QString(limit - 1, QLatin1Char('*')) + QLatin1Char('a'));
    QTest::keyClicks(box, QStringLiteral("xyz"));
    EXPECT_EQ(box->text().size(), limit);

    // A pattern as long as the longest name is taken whole and finds it.
    runSearch("File name", QString::fromStdString(longestName));
    EXPECT_EQ(search().Text1->text(), QString::fromStdString(longestName));
    EXPECT_EQ(listed(), Names{longestName});
}

TEST_F(SearchWindowTest, LayoutCaptionsAndKeys)
{
    program.trigger("mnuSearch");
    frmSearch& w = search();
    EXPECT_EQ(w.windowTitle(), "Search");
    EXPECT_EQ(w.size(), QSize(209, 164)); // 3135 x 2460 twips
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_EQ(w.Label1->text(), "Search By....");
    EXPECT_EQ(w.Label2->text(), "Search For....");
    EXPECT_EQ(w.Command1->text(), "&Search");
    EXPECT_EQ(w.Command2->text(), "&Cancel");
    ASSERT_EQ(w.Combo1->count(), 3);
    EXPECT_EQ(w.Combo1->itemText(0), "File name");
    EXPECT_EQ(w.Combo1->itemText(1), "Disk name");
    EXPECT_EQ(w.Combo1->itemText(2), "Comments");
    EXPECT_FALSE(w.Combo1->isEditable());
    EXPECT_EQ(w.Combo1->geometry(), QRect(16, 32, 177, 21));
    EXPECT_EQ(w.Text1->geometry(), QRect(16, 88, 177, 19));
    EXPECT_EQ(w.Command1->geometry(), QRect(16, 128, 81, 25));
    EXPECT_EQ(w.Command2->geometry(), QRect(112, 128, 81, 25));
    // Focus order: the choice, the pattern, Search, Cancel.
    std::vector<QWidget*> order;
    for (QWidget* next = w.nextInFocusChain(); next != &w; next = next->nextInFocusChain())
        if (next == w.Combo1 || next == w.Text1 || next == w.Command1 || next == w.Command2)
            order.push_back(next);
    EXPECT_EQ(order, (std::vector<QWidget*>{w.Combo1, w.Text1, w.Command1, w.Command2}));
    // Centred on the screen when loaded.
    EXPECT_EQ(w.pos(), QPoint((1280 - w.width()) / 2, (1024 - w.height()) / 2));

    // Neither button is the window's default: Enter on the choice presses neither. (Enter in
    // the pattern box and Escape are the desktop keys, tested with the other windows' keys.)
    w.setChoice("File name");
    w.activateWindow();
    w.Combo1->setFocus();
    QTest::keyClick(w.Combo1, Qt::Key_Return);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(listed().empty());
    for (QPushButton* button : {w.Command1, w.Command2}) {
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }
}

} // namespace
