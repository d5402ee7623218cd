#include "CatalogueStore.h"
#include "ResultListModel.h"
#include "TestSupport.h"
#include "frmFileInfo.h"
#include "frmSearch.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

// The result list of the main window with the record information popup and the right-click
// menu, on a small catalogue listed by a search.
class ResultListTest : public ::testing::Test
{
protected:
    // The order of these records matters, since the tests name entries by row: a search for *
    // gives report.doc row 0, the first shared.txt row 1, photo.jpg row 2 and the second
    // shared.txt row 3. The two records of one name differ in their other fields, so a test can
    // tell which of them the popup took.
    void SetUp() override
    {
        ASSERT_TRUE(program.start());
        program.addRecords({
            {"report.doc", "D1", "Work", "/home/work"},
            {"shared.txt", "D1", "first copy", "/one"},
            {"photo.jpg", "D2", "Holiday", "/pictures/2019"},
            {"shared.txt", "D2", "second copy", "/two"},
        });
    }

    frmMain& main() { return program.main(); }
    frmFileInfo* popup() { return main().windows().existingFileInfo(); }
    // False both when no popup exists yet and when there is one that is hidden.
    bool popupShown() { return popup() && popup()->isVisible(); }
    QAction* item(const char* name) { return child<QAction>(*main().mnuOptions, name); }

    void searchFor(const QString& choice, const QString& pattern)
    {
        program.trigger("mnuSearch");
        frmSearch& search = main().windows().search();
        search.setChoice(choice);
        search.Text1->setText(pattern);
        QTest::mouseClick(search.Command1, Qt::LeftButton);
        ProgramFixture::settle();
    }

    // The point is in viewport coordinates, as visualRect() gives them, so events aimed at it must
    // go to the viewport and not to List1, whose frame would shift them.
    QPoint rowCentre(int row)
    {
        return main().List1->visualRect(main().List1->model()->index(row, 0)).center();
    }
    void clickRow(int row, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(main().List1->viewport(), button, {}, rowCentre(row));
        ProgramFixture::settle();
    }
    // The current row, or -1 when no entry is current. Being current is not the same as being
    // selected, for which the focus test asks selectedResultRow().
    int currentRow()
    {
        return main().List1->currentIndex().isValid() ? main().List1->currentIndex().row() : -1;
    }

    // The three values from top to bottom: disk, comments, path. The popup must exist.
    QStringList values()
    {
        return {popup()->Label4->text(), popup()->Label5->text(), popup()->Label6->text()};
    }

    // Hides the menu without choosing an item, so none of its actions runs.
    void closeMenu()
    {
        main().mnuOptions->hide();
        ProgramFixture::settle();
    }

    ProgramFixture program;
};

TEST_F(ResultListTest, PopupIsBorderlessYellowWithItsSixLabels)
{
    searchFor("File name", "*");
    clickRow(0);
    ASSERT_TRUE(popupShown());
    frmFileInfo& p = *popup();
    EXPECT_TRUE(p.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(p.isWindow());
    EXPECT_EQ(p.windowType(), Qt::Tool); // no task-bar button
    // At 15 twips to a pixel, 5400 / 15 = 360 and 1215 / 15 = 81.
    EXPECT_EQ(p.size(), QSize(360, 81)); // 5400 x 1215 twips
    EXPECT_EQ(p.palette().color(QPalette::Window), QColor(255, 255, 0));
    EXPECT_TRUE(p.autoFillBackground());
    EXPECT_EQ(p.Label1->text(), "Disk name:");
    EXPECT_EQ(p.Label2->text(), "Comments:");
    EXPECT_EQ(p.Label3->text(), "Path:");
    EXPECT_EQ(p.Label1->pos(), QPoint(16, 8));
    EXPECT_EQ(p.Label2->pos(), QPoint(16, 32));
    EXPECT_EQ(p.Label3->pos(), QPoint(16, 56));
    EXPECT_EQ(p.Label4->pos(), QPoint(88, 8));
    EXPECT_EQ(p.Label5->pos(), QPoint(88, 32));
    EXPECT_EQ(p.Label6->pos(), QPoint(88, 56));
    for (QLabel* caption : {p.Label1, p.Label2, p.Label3}) {
        // each caption whole in sight, left of the values
        EXPECT_GE(caption->width(), caption->fontMetrics().horizontalAdvance(caption->text()));
        EXPECT_LT(caption->geometry().right(), p.Label4->x());
    }
    for (QLabel* label : {p.Label1, p.Label2, p.Label3, p.Label4, p.Label5, p.Label6}) {
        // yellow all over, the labels included: none paints a background of its own
        EXPECT_FALSE(label->autoFillBackground()) << label->objectName().toStdString();
        EXPECT_EQ(label->palette().color(QPalette::Window), QColor(255, 255, 0));
        // Only the Tab order is ruled out here; the path's label must still be able to take the
        // focus for its text to be copied with the keyboard.
        EXPECT_FALSE(label->focusPolicy() & Qt::TabFocus);
    }
    EXPECT_EQ(values(), (QStringList{"D1", "Work", "/home/work"}));
}

TEST_F(ResultListTest, PopupLiesUnderTheMainWindowWhereverItWasMoved)
{
    searchFor("File name", "*");
    for (const QPoint& place : {QPoint(40, 30), QPoint(500, 310), QPoint(7, 600)}) {
        main().move(place);
        ProgramFixture::settle();
        clickRow(2);
        ASSERT_TRUE(popupShown());
        const QRect outer = main().frameGeometry();
        // QRect::bottom() is top + height - 1, the last row inside the frame, so top + height is
        // the first one below it: a frame with top 30 and height 400 ends at 429, and the popup
        // starts at 430.
        EXPECT_EQ(popup()->pos(), QPoint(outer.left(), outer.top() + outer.height())) << place.x();
        EXPECT_EQ(values(), (QStringList{"D2", "Holiday", "/pictures/2019"}));
        // Moving the main window does not carry a shown popup along.
        const QPoint shownAt = popup()->pos();
        main().move(place + QPoint(25, 25));
        ProgramFixture::settle();
        EXPECT_EQ(popup()->pos(), shownAt);
        // Puts the D1 record into the popup, so that the next round's check for the D2 values
        // cannot pass on what this round left there.
        clickRow(0);
    }
}

TEST_F(ResultListTest, SharedNameShowsTheFirstRecordInStoreOrder)
{
    searchFor("Disk name", "D2"); // lists photo.jpg and the second shared.txt
    ASSERT_EQ(main().resultList().count(), 2);
    clickRow(1);
    ASSERT_TRUE(popupShown());
    // The clicked entry came from the D2 record, yet the D1 values are expected: the list entry
    // leads to its record by name alone, and the first record of that name wins, even one that the
    // search did not list.
    EXPECT_EQ(values(), (QStringList{"D1", "first copy", "/one"}));
}

TEST_F(ResultListTest, KeyboardSelectionShowsTheRecordToo)
{
    searchFor("File name", "*");
    main().List1->setFocus();
    // Gives the Down key a known start, so that one press leads from row 0 to row 1 and the next
    // to row 2.
    main().List1->setCurrentIndex(main().List1->model()->index(0, 0));
    QTest::keyClick(main().List1, Qt::Key_Down);
    ProgramFixture::settle();
    EXPECT_EQ(currentRow(), 1);
    ASSERT_TRUE(popupShown());
    EXPECT_EQ(values(), (QStringList{"D1", "first copy", "/one"}));
    QTest::keyClick(main().List1, Qt::Key_Down);
    EXPECT_EQ(values(), (QStringList{"D2", "Holiday", "/pictures/2019"}));
}

TEST_F(ResultListTest, FocusAloneSelectsNothingAndShowsNoRecord)
{
    searchFor("File name", "*");
    // A widget has the focus only while its window is the active one, so the window is activated
    // before hasFocus() is asserted.
    QApplication::setActiveWindow(&main());
    main().activateWindow();
    main().List1->setFocus(Qt::TabFocusReason);
    ProgramFixture::settle();
    ASSERT_TRUE(main().List1->hasFocus());
    EXPECT_FALSE(popupShown());
    // A Qt item view that gains the focus with no current entry may make its first one current
    // without selecting it, so the check asks for the selected row instead of currentRow().
    EXPECT_EQ(main().selectedResultRow(), -1);
}

TEST_F(ResultListTest, LongValuesAreCutAtThePopupsRightEdge)
{
    const std::string longPath = "/" + std::string(300, 'p');
    program.addRecords({{"long.txt", "D9", std::string(200, 'c'), longPath}});
    searchFor("File name", "long.txt");
    clickRow(0);
    ASSERT_TRUE(popupShown());
    EXPECT_EQ(popup()->Label6->text().toStdString(),
              longPath); // the whole value, cut only in sight
    for (QLabel* value : {popup()->Label4, popup()->Label5, popup()->Label6}) {
        // right() is the last pixel column inside the label, so with a popup 360 wide the largest
        // value allowed is 359.
        EXPECT_LE(value->geometry().right(), popup()->width() - 1);
        EXPECT_FALSE(value->wordWrap()); // one line
    }
}

// A tooltip's text as the user reads it (tooltips are set as rich text, so that a value that
// looks like markup still shows as it stands).
QString readTip(const QString& tip)
{
    // Reading the tip back as HTML undoes the escaping, so the result can be compared with the
    // stored value character by character.
    return QTextDocumentFragment::fromHtml(tip).toPlainText();
}

TEST_F(ResultListTest, AnEntryTooLongForTheListShowsWholeAsATooltipAndOnlyThen)
{
    const std::string longName =
        "a name much too long for the list " + std::string(150, 'x') + ".txt";
    program.addRecords({{longName, "D3", "long", "/l"}});
    searchFor("File name", "*");
    // The new record comes last in store order, so the long name is row 4 and rows 0 to 3 are the
    // short ones.
    ASSERT_EQ(main().resultList().count(), 5);
    QWidget* viewport = main().List1->viewport();
    // Any earlier tip is hidden first, so that a visible one can only belong to this row. The help
    // event is sent straight to the viewport, which spares the test the wait for the tooltip
    // delay.
    auto hover = [&](int row) {
        QToolTip::hideText();
        ProgramFixture::settle();
        const QPoint at = rowCentre(row);
        QHelpEvent event(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
    };
    for (int row = 0; row < 4; ++row) {
        hover(row);
        EXPECT_FALSE(QToolTip::isVisible()) << "entry " << row << " shows whole already";
    }
    hover(4);
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(readTip(QToolTip::text()).toStdString(), longName);
    QToolTip::hideText();
}

TEST_F(ResultListTest, APopupValueCutAtItsEdgeShowsWholeAsATooltipAndThePathCanBeCopied)
{
    // If the tip took this path as raw HTML, the b tags would vanish and the two spaces would
    // collapse into one, so the comparison below fails unless the value was escaped with its
    // spaces kept.
    const std::string longPath =
        "/media/archive/" + std::string(40, 'p') + "/<b>not bold</b>  two spaces";
    const std::string longComment(200, 'c');
    program.addRecords({{"long.txt", "D9", longComment, longPath}});
    searchFor("File name", "long.txt");
    clickRow(0);
    ASSERT_TRUE(popupShown());
    EXPECT_TRUE(popup()->Label4->toolTip().isEmpty()) << "D9 shows whole";
    EXPECT_EQ(readTip(popup()->Label5->toolTip()).toStdString(), longComment);
    EXPECT_EQ(readTip(popup()->Label6->toolTip()).toStdString(), longPath);

    // The user clicks into the path, selects it all and copies it.
    QLabel* path = popup()->Label6;
    EXPECT_TRUE(path->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    EXPECT_TRUE(path->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
    QTest::mouseClick(path, Qt::LeftButton, {}, QPoint(4, path->height() / 2));
    popup()->activateWindow();
    QApplication::setActiveWindow(popup());
    ASSERT_TRUE(QTest::qWaitForWindowActive(popup()));
    path->setFocus(Qt::MouseFocusReason);
    // Emptied first, so that the check below cannot pass on text that was on the clipboard before.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(path, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(path, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(path->selectedText().toStdString(), longPath);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), longPath);
    // Clicking and copying inside the popup must not hide it.
    EXPECT_TRUE(popupShown());
}

TEST_F(ResultListTest, RecordGoneFromTheCatalogueHidesThePopup)
{
    searchFor("File name", "*");
    // Delete() acts on the record that FindFirst() has just found. The list is not searched again,
    // so row 2 still names photo.jpg with no record behind it.
    main().store().FindFirst(LookupCriterion::exact(LookupField::Name, "photo.jpg"));
    main().store().Delete();
    // Brings the popup up with a record that still exists, since otherwise the check that it is
    // hidden would pass on a popup that was never shown.
    clickRow(0);
    ASSERT_TRUE(popupShown());
    clickRow(2);
    EXPECT_FALSE(popupShown());
    // The missing record is passed over quietly, without a message box.
    EXPECT_TRUE(program.messages->shown.empty());
}

TEST_F(ResultListTest, RightPressHidesThePopupAndOpensTheMenuAtThePointer)
{
    searchFor("File name", "*");
    clickRow(0);
    ASSERT_TRUE(popupShown());

    const QPoint at = rowCentre(2);
    // Press and release are sent apart, because the menu has to open on the press; the release
    // must then change nothing.
    QTest::mousePress(main().List1->viewport(), Qt::RightButton, {}, at);
    EXPECT_FALSE(popupShown());
    EXPECT_TRUE(main().mnuOptions->isVisible());
    EXPECT_EQ(main().mnuOptions->pos(), main().List1->viewport()->mapToGlobal(at));
    QTest::mouseRelease(main().List1->viewport(), Qt::RightButton, {}, at);
    ProgramFixture::settle();
    EXPECT_EQ(currentRow(), 0); // the selection did not move
    EXPECT_FALSE(popupShown()); // and the release did not show the record again
    closeMenu();

    // A left click on another entry shows the popup again, with that entry's record.
    clickRow(3);
    ASSERT_TRUE(popupShown());
    EXPECT_EQ(values(), (QStringList{"D1", "first copy", "/one"}));

    // A right press, then a left click on the entry that is still selected, shows it again.
    QTest::mousePress(main().List1->viewport(), Qt::RightButton, {}, rowCentre(3));
    QTest::mouseRelease(main().List1->viewport(), Qt::RightButton, {}, rowCentre(3));
    closeMenu();
    EXPECT_FALSE(popupShown());
    // Row 3 is already current, so this click changes no selection: the popup has to react to the
    // click itself and not only to a change of the current entry.
    clickRow(3);
    EXPECT_TRUE(popupShown());
}

// Closes, and notes, every menu but the right-click menu that pops up while it watches: the scroll
// bar's own menu of Qt runs an event loop of its own until it is closed.
class OtherMenuWatch
{
public:
    // Polls every 5 ms. The timer also fires inside the event loop that a foreign menu runs, which
    // is how such a menu gets closed instead of blocking the test. The menu given here is only
    // compared by address and left open.
    explicit OtherMenuWatch(const QMenu* ours) : m_ours(ours)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                menu && menu != m_ours) {
                // A menu without items is noted as an empty string, so it still counts as seen.
                seen.push_back(menu->actions().isEmpty() ? QString()
                                                         : menu->actions().first()->text());
                menu->close();
            }
        });
        m_timer.start(5);
    }
    std::vector<QString> seen; // the first item of each such menu

private:
    const QMenu* m_ours;
    // The connected lambda uses this object, and the connection ends with the timer, so it cannot
    // run once the watch is gone.
    QTimer m_timer;
};

TEST_F(ResultListTest, RightPressOnTheScrollBarOpensTheMenuAsOnTheList)
{
    // With the fixture's four records this makes 64 entries, more than the list can show at once,
    // so that the vertical scroll bar appears.
    for (int i = 0; i < 60; ++i)
        program.addRecords({{"file" + std::to_string(i) + ".txt", "D3", "", "/many"}});
    searchFor("File name", "*");
    main().move(0, 0); // so that the menu has room at the pointer on the screen
    clickRow(0);
    ASSERT_TRUE(popupShown());
    QScrollBar* const bar = main().List1->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    const int scrolled = bar->value();

    // Must be in place before the press, since a menu of the scroll bar would hold up the test
    // from the moment it opened.
    OtherMenuWatch others(main().mnuOptions);
    const QPoint at = bar->rect().center();
    QTest::mousePress(bar, Qt::RightButton, {}, at);
    ProgramFixture::settle();
    EXPECT_TRUE(main().mnuOptions->isVisible());
    EXPECT_EQ(main().mnuOptions->pos(), bar->mapToGlobal(at));
    EXPECT_TRUE(item("mnuSuperKill")->isEnabled());
    EXPECT_FALSE(popupShown());
    QTest::mouseRelease(bar, Qt::RightButton, {}, at);
    ProgramFixture::settle();
    closeMenu();

    // The context-menu event on its own (as the window system sends it after the press) opens
    // neither the scroll bar's menu nor, a second time, the right-click menu.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, bar->mapToGlobal(at));
    QApplication::sendEvent(bar, &menuEvent);
    ProgramFixture::settle();
    EXPECT_FALSE(main().mnuOptions->isVisible());
    // The message is evaluated only when the check fails, which is when seen has an element, so
    // front() is never called on an empty vector.
    EXPECT_TRUE(others.seen.empty()) << others.seen.front().toStdString();
    // Neither the press nor the menu event may scroll the list or move the current entry.
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_EQ(currentRow(), 0);
}

TEST_F(ResultListTest, MiddleButtonDoesNothing)
{
    searchFor("File name", "*");
    clickRow(1);
    ASSERT_TRUE(popupShown());
    clickRow(2, Qt::MiddleButton);
    EXPECT_TRUE(popupShown());
    EXPECT_EQ(currentRow(), 1);
    EXPECT_FALSE(main().mnuOptions->isVisible());
    EXPECT_EQ(values(), (QStringList{"D1", "first copy", "/one"}));
}

TEST_F(ResultListTest, MenuItemsAreEnabledWhenTheFirstEntryHoldsText)
{
    const char* const four[] = {"mnuClear", "mnuEdit", "mnuDelete", "mnuSuperKill"};
    struct Case
    {
        const char* what;
        std::vector<std::string> entries;
        bool enabled;
    };
    // The outcome follows the first entry alone: an empty name in front disables the items even
    // though b.txt comes after it, while an empty name in second place changes nothing.
    const std::vector<Case> cases = {
        {"empty list", {}, false},
        {"entries, none selected", {"a.txt", "b.txt"}, true},
        {"empty first entry", {"", "b.txt"}, false},
        {"empty entry after the first", {"a.txt", ""}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The entries go straight into the model, without a search, because an empty name is
        // wanted in chosen places. Clearing also leaves no entry current, so a selection cannot be
        // what enables the items.
        main().resultList().clear();
        for (const std::string& entry : c.entries)
            main().resultList().append(std::string_view(entry));
        ASSERT_EQ(currentRow(), -1);
        QTest::mousePress(main().List1->viewport(), Qt::RightButton, {}, QPoint(10, 60));
        EXPECT_TRUE(main().mnuOptions->isVisible());
        for (const char* name : four)
            EXPECT_EQ(item(name)->isEnabled(), c.enabled) << name;
        QTest::mouseRelease(main().List1->viewport(), Qt::RightButton, {}, QPoint(10, 60));
        closeMenu();
    }
}

TEST_F(ResultListTest, TheCountStandsClearOfItsCaption)
{
    searchFor("File name", "*");
    // Seven digits, far wider than the count of 4 that the search leaves, so the label must have
    // room for large results.
    main().setCountText(QStringLiteral("1000000"));
    EXPECT_GT(main().Label2->x(), main().Label1->geometry().right());
    EXPECT_EQ(main().Label2->y(), main().Label1->y());
    EXPECT_GE(main().Label2->width(), main().Label2->fontMetrics().horizontalAdvance("1000000"));
    EXPECT_LE(main().Label2->geometry().right(), main().centralWidget()->width());
}

TEST_F(ResultListTest, ClearBoxEmptiesTheListAndHidesTheCountOnly)
{
    searchFor("File name", "*");
    ASSERT_EQ(main().resultList().count(), 4);
    ASSERT_TRUE(countLabelsVisible(main()));
    const auto before = program.recordsInFile();
    QTest::mousePress(main().List1->viewport(), Qt::RightButton, {}, rowCentre(0));
    item("mnuClear")->trigger();
    closeMenu();
    EXPECT_EQ(main().resultList().count(), 0);
    EXPECT_EQ(main().List1->model()->rowCount(), 0);
    EXPECT_FALSE(main().Label1->isVisible());
    EXPECT_FALSE(main().Label2->isVisible());
    EXPECT_EQ(program.recordsInFile(), before);
    EXPECT_TRUE(program.messages->shown.empty());
}

TEST_F(ResultListTest, PressesOnTheControlsLeaveThePopupShownAndTheBareSurfaceHidesIt)
{
    searchFor("File name", "*");
    clickRow(0);
    ASSERT_TRUE(popupShown());
    // The caption, the count, the banner and the list (its frame, the room below its last
    // entry) are not the bare surface.
    QWidget* const list = main().List1;
    // The popup is shown once, before the loop, and each press has to leave it up for the next
    // one.
    const struct
    {
        QWidget* control;
        QPoint at;
    } presses[] = {{main().Label1, {3, 3}},
                   {main().Label2, {3, 3}},
                   {main().Picture1, {3, 3}},
                   {list, {1, 1}},
                   {main().List1->viewport(), {5, main().List1->viewport()->height() - 5}}};
    for (const auto& press : presses) {
        SCOPED_TRACE(press.control->objectName().toStdString());
        ASSERT_TRUE(press.control->isVisible());
        QTest::mouseClick(press.control, Qt::LeftButton, {}, press.at);
        ProgramFixture::settle();
        EXPECT_TRUE(popupShown());
    }
    // Below the list, beside the banner: the surface itself.
    const QRect place = list->geometry();
    // geometry() is in the coordinates of the list's parent. bottom() is the last row inside the
    // list, so adding 6 lands on the sixth pixel row below it. This press comes last because it
    // hides the popup.
    QTest::mouseClick(main().centralWidget(), Qt::LeftButton, {},
                      QPoint(place.left(), place.bottom() + 6));
    ProgramFixture::settle();
    EXPECT_FALSE(popupShown());
}

TEST_F(ResultListTest, ControlCharactersInANameOrValueShowAsEscapesOnOneLine)
{
    // A name and a directory on this platform may hold line breaks, tabs and other control
    // characters; each value is shown on its one line, each such character written as the
    // byte it is (as the export writes a line break), never as blank room.
    const struct
    {
        std::vector<std::string> record; // Name, Disk, Information, Path
        QString shownName;
        QStringList shownValues;
    } cases[] = {
        {{"two\nlines.txt", "D\r\n7", "note", "/dir\nname"},
         "two\\x0Alines.txt",
         {"D\\x0D\\x0A7", "note", "/dir\\x0Aname"}},
        {{"tab\there.txt", "D\t8", "a\tb", "/dir\tname"},
         "tab\\x09here.txt",
         {"D\\x098", "a\\x09b", "/dir\\x09name"}},
        {{"esc\x1B[1m.txt", "D9", "bell\x07", "/del\x7F"},
         "esc\\x1B[1m.txt",
         {"D9", "bell\\x07", "/del\\x7F"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shownName.toStdString());
        const std::vector<std::string>& r = c.record;
        program.addRecords({{r[0], r[1], r[2], r[3]}});
        searchFor("Disk name", "D*"); // the newest record comes last, in store order
        const int row = int(main().resultList().count()) - 1;
        ASSERT_GE(row, 0);
        EXPECT_EQ(main().List1->model()->index(row, 0).data().toString(), c.shownName);
        EXPECT_EQ(main().resultList().entry(row), QString::fromStdString(r[0])); // as stored
        clickRow(row);
        ASSERT_TRUE(popupShown());
        EXPECT_EQ(values(), c.shownValues);
    }
}

} // namespace
