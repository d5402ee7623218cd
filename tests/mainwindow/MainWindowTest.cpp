/*
 * Drives the main window from start-up to the end of the program and checks what its menus, list,
 * labels and secondary windows do. Most tests share a fixture that starts the program on a
 * scripted set of messages, help, screen and program end, then trigger menu actions by object name
 * and read the recorded results. Secondary windows live in one window table: hiding one keeps it,
 * while closing it discards it, and the program has to settle before the discard can be seen. The
 * start-up tests at the end build their own program, because the directory or catalogue must be
 * prepared before it starts.
 */
#include "TestSupport.h"

#include "CatalogueStore.h"
#include "CommandGuard.h"
#include "DirListBox.h"
#include "FsPath.h"
#include "ResultListModel.h"
#include "VelmoraError.h"
#include "WinSeek.h"
#include "frmAbout.h"
#include "frmEdit.h"
#include "frmFileInfo.h"
#include "frmProgress.h"
#include "frmSearch.h"
#include "frmSingle.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives the position the window should have, worked out independently of the program for
// comparison.
QPoint centredTopLeft(const QWidget& w, QSize screen)
{
    // Centred by its own size: the window system tells the frame only once the window shows.
    const QSize outer = w.size();
    // Halves are cut toward zero: a window 301 pixels wide on a screen of 800 gives 249.5 and so
    // stands at 249.
    return QPoint(int((screen.width() - outer.width()) / 2.0),
                  int((screen.height() - outer.height()) / 2.0));
}

// Returns the file's content unchanged, white space included, since stream buffer iterators skip
// nothing. A file that cannot be opened gives an empty string.
std::string bytesOf(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(program.start()); }
    // Asks the fixture anew at each call, so no reference to the old window is held across a
    // restart.
    frmMain& main() { return program.main(); }
    ProgramFixture program;
};

TEST_F(MainWindowTest, StartsCentredWithEmptyListHiddenLabelsAndPreloadedWindows)
{
    EXPECT_EQ(main().windowTitle(), "Velmora 1.5");
    EXPECT_TRUE(main().isVisible());
    EXPECT_EQ(main().pos(), centredTopLeft(main(), program.screen.screenSize));
    EXPECT_EQ(main().resultList().count(), 0);
    EXPECT_TRUE(main().Label1->isHidden());
    EXPECT_TRUE(main().Label2->isHidden());
    EXPECT_EQ(main().Label1->text(), "Number of records found : ");

    // The search window and the disk checker already exist, hidden, after the start; the record
    // popup does not and is made on first use.
    frmSearch* search = main().windows().existingSearch();
    ASSERT_NE(search, nullptr);
    EXPECT_FALSE(search->isVisible());
    EXPECT_EQ(search->Combo1->currentText(), "File name");
    EXPECT_EQ(search->pos(), centredTopLeft(*search, program.screen.screenSize));

    ASSERT_NE(main().windows().existingDiskChecker(), nullptr);
    EXPECT_FALSE(main().windows().existingDiskChecker()->isVisible());
    EXPECT_EQ(main().windows().existingFileInfo(), nullptr);
    // The double negative passes only when the indicator is on.
    EXPECT_FALSE(main().progressIndicatorOn() == false);

    EXPECT_EQ(main().DatabasePath(), program.catalogue());
    EXPECT_EQ(main().helpFileName(), "Velhelp.hlp");
    EXPECT_TRUE(QFile::exists(program.file("VelmoraData.mdb")));
    EXPECT_TRUE(program.messages->shown.empty());
}

TEST_F(MainWindowTest, MenusStandInOrderWithCaptionsAndChecks)
{
    QStringList bar;
    for (QAction* a : main().menuBar()->actions())
        bar << a->text();
    // The ampersand is part of the text: Qt underlines the letter after it as the item's Alt key.
    EXPECT_EQ(bar, (QStringList{"&File", "&Options", "&Search", "&Check Disk", "Single &Record",
                                "&Disks", "&About", "&Help"}));

    QStringList options;
    for (QAction* a : child<QMenu>(main(), "mnuMainOptions")->actions())
        options << a->text();
    EXPECT_EQ(options, (QStringList{"&Progress Indicator", "Write &Database to Text File"}));
    EXPECT_TRUE(child<QAction>(main(), "mnuMainOptionsProgress")->isChecked());

    QStringList popup;
    // A separator is written as a dash so that its place in the order is checked too.
    for (QAction* a : main().mnuOptions->actions())
        popup << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(popup, (QStringList{"Clear Box", "Edit Filename", "Delete", "-", "Delete All"}));
    EXPECT_EQ(main().mnuOptions->title(), "Options");
    // This popup menu is a different one from the Options menu on the bar, and must not appear
    // there.
    EXPECT_FALSE(main().menuBar()->actions().contains(main().mnuOptions->menuAction()));
}

// The menu bar is as wide as the window: every item must stand on it, none left to the
// extension button that a bar too narrow for its items shows at its end. In the program's font
// (the classic 8-point dialog font that the program sets before it makes its windows).
TEST(MainWindowMenuBarTest, EveryItemStandsWholeOnTheBar)
{
    // The application font is shared by the whole test process, so the old one is kept to be put
    // back for later tests.
    const QFont before = QApplication::font();
    QFont font(QStringLiteral("Sans Serif"), 8);
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);
    {
        ProgramFixture program;
        ASSERT_TRUE(program.start());
        QMenuBar* bar = program.main().menuBar();
        const QRect room = bar->rect();
        // Guards the measure itself: the items are compared with the bar, which must span the
        // window for the result to mean anything.
        EXPECT_EQ(room.width(), program.main().width());
        const QList<QAction*> items = bar->actions();
        for (QAction* a : items) {
            const QRect item = bar->actionGeometry(a);
            EXPECT_FALSE(item.isEmpty()) << a->text().toStdString();
            EXPECT_TRUE(room.contains(item))
                << a->text().toStdString() << " ends at " << item.right() << " of " << room.width();
        }
        // The items do not touch: at least a pixel of the bar lies between each and the next.
        for (qsizetype i = 1; i < items.size(); ++i)
            EXPECT_LT(bar->actionGeometry(items[i - 1]).right() + 1,
                      bar->actionGeometry(items[i]).left())
                << items[i]->text().toStdString();
    }
    QApplication::setFont(before);
}

TEST_F(MainWindowTest, ProgressIndicatorTurnsItsMarkOverEachTime)
{
    program.trigger("mnuMainOptionsProgress");
    EXPECT_FALSE(main().progressIndicatorOn());
    program.trigger("mnuMainOptionsProgress");
    EXPECT_TRUE(main().progressIndicatorOn());
    // The third turn leaves the mark off before the restart, so finding it on afterwards shows
    // that the setting is not carried over.
    program.trigger("mnuMainOptionsProgress");
    ASSERT_TRUE(program.restart());
    EXPECT_TRUE(main().progressIndicatorOn()); // on at every start
}

TEST_F(MainWindowTest, SearchCommandEmptiesListSetsZeroAndKeepsLabelVisibility)
{
    // A stale row, a count of 1 and visible labels give the command something to change and
    // something to leave alone.
    main().resultList().append(std::string_view("old.txt"));
    main().setCountText("1");
    main().setCountLabelsVisible(true);
    program.trigger("mnuSearch");
    EXPECT_EQ(main().resultList().count(), 0);
    EXPECT_EQ(main().Label2->text(), "0");
    EXPECT_TRUE(countLabelsVisible(main()));
    EXPECT_TRUE(main().windows().existingSearch()->isVisible());

    // Second round with the labels hidden: the command sets the text to 0 but must not bring the
    // labels up.
    main().setCountLabelsVisible(false);
    program.trigger("mnuSearch");
    EXPECT_FALSE(main().Label1->isVisible());
    EXPECT_EQ(main().Label2->text(), "0");
}

TEST_F(MainWindowTest, CheckDiskShowsTheCheckerAtTheSystemRootEveryTime)
{
    program.trigger("mnuCheckDisk");
    WinSeek* checker = main().windows().existingDiskChecker();
    ASSERT_NE(checker, nullptr);
    EXPECT_TRUE(checker->isVisible());
    EXPECT_EQ(child<DirListBox>(*checker, "dirList")->path(), "/");
    // Hidden and not closed, so that the second command has to show it again and still present the
    // root directory.
    checker->hide();
    program.trigger("mnuCheckDisk");
    EXPECT_TRUE(checker->isVisible());
    EXPECT_EQ(child<DirListBox>(*checker, "dirList")->path(), "/");
}

TEST_F(MainWindowTest, CloseBoxDiscardsAWindowAndTheNextUseIsFresh)
{
    program.trigger("mnuSearch");
    frmSearch* first = main().windows().existingSearch();
    ASSERT_NE(first, nullptr);
    // The main window is hidden first; otherwise its being visible after the close would prove
    // nothing.
    main().hide();
    first->close();
    // The closed window is gone from the table only after settling.
    ProgramFixture::settle();
    EXPECT_EQ(main().windows().existingSearch(), nullptr);
    EXPECT_TRUE(main().isVisible()); // closing a secondary window brings the main window back

    program.trigger("mnuSearch");
    frmSearch* second = main().windows().existingSearch();
    ASSERT_NE(second, nullptr);
    // The new window has an empty choice but the usual pattern, which shows that it was built
    // afresh and not reused.
    EXPECT_EQ(second->Combo1->currentText(), ""); // the start-up's "File name" is made only once
    EXPECT_EQ(second->Text1->text(), "*");
}

TEST_F(MainWindowTest, HidingKeepsAWindowAsItWas)
{
    program.trigger("mnuSearch");
    frmSearch* search = main().windows().existingSearch();
    search->Text1->setText("*.iso");
    search->hide();
    program.trigger("mnuSearch");
    // The same address and the pattern typed before show that hiding, unlike closing, keeps the
    // window and its contents.
    EXPECT_EQ(main().windows().existingSearch(), search);
    EXPECT_EQ(search->Text1->text(), "*.iso");
}

TEST_F(MainWindowTest, ClosingTheMainWindowClosesTheOthersAndEnds)
{
    program.trigger("mnuSearch");
    program.trigger("mnuSingle");
    program.trigger("mnuAbout2");
    main().close();
    ProgramFixture::settle();
    EXPECT_EQ(main().windows().existingSearch(), nullptr);
    EXPECT_EQ(main().windows().existingSingle(), nullptr);
    EXPECT_EQ(main().windows().existingAbout(), nullptr);
    EXPECT_EQ(main().windows().existingDiskChecker(), nullptr);
    // Exactly one end with code 0: a second entry, as from a secondary window ending the program
    // too, would fail.
    EXPECT_EQ(program.endedWith, std::vector<int>{0});
}

TEST_F(MainWindowTest, ClosingTheMainWindowClosesTheOthersInTheirOrderWithoutComingBack)
{
    // Notes the order in which the windows are told to close.
    struct CloseOrder : QObject
    {
        QStringList closed;
        // Returning false lets the close event go on to the window; returning true would swallow
        // it, and the window would not handle its own closing.
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Close)
                closed << watched->objectName();
            return false;
        }
    } order;
    WindowTable& w = main().windows();
    // Calls the creating accessors, so that all seven windows exist and are open. The search
    // window and disk checker were there since the start, so this is not the order in which the
    // windows were made.
    for (QWidget* window :
         std::initializer_list<QWidget*>{&w.fileInfo(), &w.search(), &w.diskChecker(), &w.edit(),
                                         &w.progress(), &w.about(), &w.single()}) {
        // Qt drops the filter by itself when the order object is destroyed, so windows that
        // outlive it do no harm.
        window->installEventFilter(&order);
        window->show();
    }
    main().close();
    // The exact reverse of the list above: the single record window goes first, the popup last.
    // The events are delivered inside close(), so the list is complete without settling.
    EXPECT_EQ(order.closed, (QStringList{"frmSingle", "frmAbout", "frmProgress", "frmEdit",
                                         "WinSeek", "frmSearch", "frmFileInfo"}));
    // A secondary window closed by itself brings the main window back; closing as part of the
    // program's end must not.
    EXPECT_FALSE(main().isVisible());
    EXPECT_EQ(program.endedWith, std::vector<int>{0});
}

TEST_F(MainWindowTest, ExitEndsAtOnceWithoutClosingWindows)
{
    program.trigger("mnuSearch");
    program.trigger("mnuFileExit");
    EXPECT_EQ(program.endedWith, std::vector<int>{0});
    // Unlike the close box, Exit reports the end straight away and leaves the search window in the
    // table.
    EXPECT_NE(main().windows().existingSearch(), nullptr);
}

TEST_F(MainWindowTest, FileMenuAndSurfaceClickHideThePopupButOptionsMenuDoesNot)
{
    frmFileInfo& popup = main().windows().fileInfo();
    // Shows the popup again before each action. The ASSERT leaves only this lambda, not the test,
    // which is why the lambda returns nothing.
    auto showPopup = [&] {
        popup.show();
        ASSERT_TRUE(popup.isVisible());
    };
    showPopup();
    // Emitting the signal runs what is attached to the menu's opening without really opening it,
    // which would need a mouse or key to close it again.
    emit child<QMenu>(main(), "mnuMainOptions")->aboutToShow();
    EXPECT_TRUE(popup.isVisible());
    emit child<QMenu>(main(), "mnuAbout")->aboutToShow();
    EXPECT_TRUE(popup.isVisible());
    emit child<QMenu>(main(), "mnuFile")->aboutToShow();
    EXPECT_FALSE(popup.isVisible());

    showPopup();
    // Aimed at the central widget itself, at a point on the bare surface beside the controls.
    QTest::mouseClick(main().centralWidget(), Qt::LeftButton, {}, QPoint(5, 50));
    EXPECT_FALSE(popup.isVisible());

    for (const char* command : {"mnuSearch", "mnuCheckDisk", "mnuSingle", "mnuAbout2", "mnuHelp"}) {
        showPopup();
        program.trigger(command);
        EXPECT_FALSE(popup.isVisible()) << command;
    }
}

TEST_F(MainWindowTest, AClickOnTheListTheCountLabelsOrTheBannerLeavesThePopup)
{
    frmFileInfo& popup = main().windows().fileInfo();
    main().setCountText("12");
    main().setCountLabelsVisible(true);
    // The list is clicked through its viewport, because in a Qt scroll area that child widget
    // receives the mouse events.
    const std::pair<const char*, QWidget*> targets[] = {{"Label1", main().Label1},
                                                        {"Label2", main().Label2},
                                                        {"Picture1", main().Picture1},
                                                        {"List1", main().List1->viewport()}};
    for (const auto& [name, target] : targets) {
        popup.show();
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(3, 3));
        EXPECT_TRUE(popup.isVisible()) << name;
    }
}

TEST_F(MainWindowTest, HelpCallsTheEngineAtTheContentsTopic)
{
    program.trigger("mnuHelp");
    ASSERT_EQ(program.help->calls.size(), 1u);
    EXPECT_EQ(program.help->calls[0].file, "Velhelp.hlp");
    EXPECT_EQ(program.help->calls[0].command, 1u);
    EXPECT_EQ(program.help->calls[0].data, 10u);
    EXPECT_NE(program.help->calls[0].owner, nullptr);
}

TEST_F(MainWindowTest, UncaughtErrorShowsItsDescriptionAndEndsTheProgram)
{
    // Every command handler runs under this guard; a store failure inside one takes this course.
    runGuarded(main(), [&] {
        // The lookup shows that the store works inside the guard; the throw after it then plays
        // the part of a failing store.
        main().store().FindFirst(LookupCriterion::exact(LookupField::Name, "x"));
        throw VelmoraError(20011, "database disk image is malformed");
    });
    ASSERT_EQ(program.messages->shown.size(), 1u);
    EXPECT_EQ(program.messages->shown[0],
              (ShownMessage{"database disk image is malformed", 0, "Velmora"}));
    // An uncaught error ends with code 1, where an ordinary close or Exit ends with 0.
    EXPECT_EQ(program.endedWith, std::vector<int>{1});

    // An exception that is not a VelmoraError must be caught as well. It gets a fixed text, and
    // back() is read because the first message is still in the list.
    runGuarded(main(), [] { throw std::bad_alloc(); });
    EXPECT_EQ(program.messages->shown.back().text, "Out of memory");
}

TEST(MainWindowStartTest, CatalogueThatIsNotACatalogueIsReportedAndLeftAlone)
{
    ProgramFixture program;
    {
        std::ofstream out(program.catalogue(), std::ios::binary);
        out << "just some text, not a database\n";
    }
    // Taken before the start, so the comparison at the end shows that a refused file was neither
    // overwritten nor turned into a new catalogue.
    const std::string before = bytesOf(program.file("VelmoraData.mdb"));
    EXPECT_FALSE(program.start());
    ASSERT_EQ(program.messages->shown.size(), 1u);
    EXPECT_TRUE(program.messages->shown[0].text.contains(program.file("VelmoraData.mdb")))
        << program.messages->shown[0].text.toStdString();
    EXPECT_EQ(bytesOf(program.file("VelmoraData.mdb")), before);
}

// The program started in a directory whose name is not UTF-8 (it holds the byte 0xFF), as the
// real program starts: it takes the directory it was started in. It starts, and its catalogue is
// the file in that very directory.
TEST(MainWindowStartTest, DirectoryNamedWithBytesThatAreNotUtf8HoldsTheCatalogue)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    // Built as a byte string: a lone 0xFF is not valid UTF-8 and would not survive a trip through
    // QString.
    const std::string dir = QFile::encodeName(base.path()).toStdString() + "/catalogues-\xff";
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    const std::string previous = currentDirectory().raw;
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    // Goes back and removes the directory on the way out, also when an ASSERT below returns early.
    // It is declared before the main window, so it is destroyed after it, and the directory is
    // still there while the window shuts down. The strings it refers to are declared earlier still
    // and outlive it.
    struct Leave
    {
        const std::string& previous;
        const std::string& dir;
        ~Leave()
        {
            // Leaves the directory before deleting it, so that the process is not left in one that
            // no longer exists.
            [[maybe_unused]] const int rc = ::chdir(previous.c_str());
            std::filesystem::remove_all(dir); // QTemporaryDir's own removal skips such names
        }
    } leave{previous, dir};

    auto messages = std::make_shared<ScriptedMessages>();
    // The seams hold plain addresses of the screen and the clock, so both must outlive the main
    // window and are declared ahead of it.
    FixedScreen screen;
    FixedClock clock;
    // Starts from the real seams and replaces those that would ask the user or depend on the
    // machine; the rest stay as in the running program.
    MainWindowSeams seams = MainWindowSeams::production();
    seams.messages = messages;
    seams.input = std::make_shared<ScriptedInput>();
    seams.help = std::make_shared<RecordingHelp>();
    seams.screen = &screen;
    seams.clock = &clock;
    // Does nothing, so an end of the program cannot take the test process with it.
    seams.endProgram = [](int) {};
    std::unique_ptr<frmMain> main = frmMain::create(std::move(seams));
    // When creation fails, the message the program would have shown is printed as the reason.
    ASSERT_NE(main, nullptr) << (messages->shown.empty() ? std::string()
                                                         : messages->shown[0].text.toStdString());
    EXPECT_TRUE(messages->shown.empty());

    const std::string catalogue = dir + "/VelmoraData.mdb";
    EXPECT_EQ(main->DatabasePath(), catalogue);
    // Asks the system with the raw bytes, so that no conversion of the name can hide a catalogue
    // made elsewhere.
    struct stat info = {};
    ASSERT_EQ(::stat(catalogue.c_str(), &info), 0) << "no catalogue in the start-up directory";
    EXPECT_TRUE(S_ISREG(info.st_mode));
    main->store().AddRecord("kept.txt", "D1", "", "/");
    // The window and its store are destroyed before the file is read, so the record found there
    // has really been written out.
    main.reset();
    EXPECT_EQ(recordsIn(catalogue),
              (std::vector<std::array<std::string, 4>>{{"kept.txt", "D1", "", "/"}}));
}

TEST(ErrorReportTest, TextCarriesTheSupportSentence)
{
    // The description comes first, followed by a bar and the request with the support address, all
    // in one line of text.
    EXPECT_EQ(errorReportText("Disk full"),
              "Disk full | Please send this error message along with what you were doing at the "
              "time to " +
                  SupportAddress + " so that this problem may be resolved.");
}

} // namespace
