// The Disks window from the keyboard and for a screen reader: Escape closes it, F1 opens its
// help topic, each part has an access key and a place in the Tab order, every control has an
// accessible name; and its size, place, splitters and columns are kept between runs.

#include "DisksFixture.h"

#include "HelpFile.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>

namespace {

using DisksKeysTest = DisksTest;

TEST_F(DisksKeysTest, EscapeClosesTheWindowAndTheMainWindowComesForward)
{
    frmDisks& window = open();
    window.tblDisks->setFocus();
    QTest::keyClick(window.tblDisks, Qt::Key_Escape);
    ProgramFixture::settle();
    EXPECT_EQ(program.main().windows().existingDisks(), nullptr);
    EXPECT_TRUE(program.main().isVisible());
}

TEST_F(DisksKeysTest, EscapeInTheFindBoxClosesTheWindowToo)
{
    frmDisks& window = open();
    FindPanel& panel = window.findPanel();
    window.tabParts->setCurrentWidget(&panel);
    QTest::keyClicks(panel.txtFind, "beach");
    QTest::keyClick(panel.txtFind, Qt::Key_Escape);
    ProgramFixture::settle();
    EXPECT_EQ(program.main().windows().existingDisks(), nullptr);
}

TEST_F(DisksKeysTest, F1OpensTheWindowsOwnHelpTopic)
{
    frmDisks& window = open();
    window.tblFiles->setFocus();
    program.help->calls.clear();
    QTest::keyClick(window.tblFiles, Qt::Key_F1);
    ASSERT_EQ(program.help->calls.size(), 1u);
    EXPECT_EQ(program.help->calls[0].file, "Velhelp.hlp");
    EXPECT_EQ(program.help->calls[0].command, HELP_CONTEXT);
    EXPECT_EQ(program.help->calls[0].data, frmDisks::HelpTopic);
    EXPECT_EQ(program.help->calls[0].owner, &window);
}

TEST(DisksHelpTopicTest, TheGuideHasTheWindowsTopicLinkedFromItsContents)
{
    const std::optional<HelpFile> guide =
        HelpFile::load(QStringLiteral(VELMORA_SOURCE_DIR "/help/Velhelp.hlp"));
    ASSERT_TRUE(guide);
    const HelpTopic* topic = guide->topic(frmDisks::HelpTopic);
    ASSERT_NE(topic, nullptr);
    EXPECT_EQ(topic->title, "The Disks window");
    const std::vector<unsigned long> links =
        guide->linksOf(*guide->topic(guide->contentsContext()));
    EXPECT_NE(std::find(links.begin(), links.end(), frmDisks::HelpTopic), links.end());
    // The topic of the settings, which the window's settings follow, is linked from it.
    const std::vector<unsigned long> fromTopic = guide->linksOf(*topic);
    EXPECT_NE(std::find(fromTopic.begin(), fromTopic.end(), 35ul), fromTopic.end());
}

struct AccessKeyCase
{
    const char* what;
    QWidget* (*page)(frmDisks&); // the part shown first; null for the window's own
    int key;
    const char* focus; // the control that takes the keyboard, or the button pressed
    bool presses = false;
};

void PrintTo(const AccessKeyCase& c, std::ostream* out)
{
    *out << c.what;
}

QWidget* findPage(frmDisks& w)
{
    return &w.findPanel();
}
QWidget* copiesPage(frmDisks& w)
{
    return &w.copiesPanel();
}
QWidget* settingsPage(frmDisks& w)
{
    return &w.settingsPanel();
}

class AccessKeyTest : public DisksTest, public ::testing::WithParamInterface<AccessKeyCase>
{
};

// Alt and a part's underlined letter moves the keyboard to that part.
TEST_P(AccessKeyTest, AltAndTheUnderlinedLetterMovesTheKeyboardThere)
{
    frmDisks& window = open();
    if (GetParam().page)
        window.tabParts->setCurrentWidget(GetParam().page(window));
    window.tblDisks->setFocus();
    ProgramFixture::settle();
    if (GetParam().presses) {
        // A button's access key presses it, as a click does.
        auto* button = child<QAbstractButton>(window, GetParam().focus);
        int pressed = 0;
        QObject::connect(button, &QAbstractButton::clicked, [&] { ++pressed; });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(GetParam().key), Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pressed == 1; }, 5000));
        settle(window);
        return;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(GetParam().key), Qt::AltModifier);
    ProgramFixture::settle();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->objectName().toStdString(), GetParam().focus);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AccessKeyTest,
    ::testing::Values(AccessKeyCase{"Folders", nullptr, Qt::Key_O, "treeFolders"},
                      AccessKeyCase{"Disks", findPage, Qt::Key_D, "tblDisks"},
                      AccessKeyCase{"LargestFirst", nullptr, Qt::Key_L, "chkLargestFirst"},
                      AccessKeyCase{"FilesPart", findPage, Qt::Key_F, "tblFiles"},
                      AccessKeyCase{"FindPart", nullptr, Qt::Key_I, "txtFind"},
                      AccessKeyCase{"CopiesPart", nullptr, Qt::Key_C, "cmdFindCopies"},
                      AccessKeyCase{"SettingsPart", nullptr, Qt::Key_S, "chkEveryFile"},
                      AccessKeyCase{"FindBox", findPage, Qt::Key_M, "txtFind"},
                      AccessKeyCase{"OnTheDisk", findPage, Qt::Key_K, "chkFindOnDisk"},
                      AccessKeyCase{"NameAlone", findPage, Qt::Key_A, "optFindName"},
                      AccessKeyCase{"WithItsPath", findPage, Qt::Key_P, "optFindPath"},
                      AccessKeyCase{"LargerThan", findPage, Qt::Key_G, "txtLargerThan"},
                      AccessKeyCase{"SmallerThan", findPage, Qt::Key_H, "txtSmallerThan"},
                      AccessKeyCase{"NewerThan", findPage, Qt::Key_W, "txtNewerThan"},
                      AccessKeyCase{"OlderThan", findPage, Qt::Key_E, "txtOlderThan"},
                      AccessKeyCase{"FilesFound", findPage, Qt::Key_U, "tblFound"},
                      AccessKeyCase{"FindCopies", copiesPage, Qt::Key_P, "cmdFindCopies", true},
                      AccessKeyCase{"DiskA", copiesPage, Qt::Key_A, "cboGapsOf"},
                      AccessKeyCase{"DiskB", copiesPage, Qt::Key_B, "cboGapsIn"},
                      AccessKeyCase{"ShowWhatBLacks", copiesPage, Qt::Key_W, "cmdGaps", true},
                      AccessKeyCase{"EveryFile", settingsPage, Qt::Key_E, "chkEveryFile"},
                      AccessKeyCase{"HiddenFiles", settingsPage, Qt::Key_H, "chkHiddenFiles"}),
    [](const auto& info) { return std::string(info.param.what); });

// Tab goes from part to part: the disks, the largest-first box, the folders, the parts' tabs,
// and into the part shown.
TEST_F(DisksKeysTest, TabGoesFromPartToPart)
{
    frmDisks& window = open();
    window.tblDisks->setFocus();
    QStringList visited{QApplication::focusWidget()->objectName()};
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(visited, (QStringList{"tblDisks", "chkLargestFirst", "treeFolders",
                                    "qt_tabwidget_tabbar", "tblFiles"}));
    EXPECT_TRUE(QApplication::focusWidget() == window.tblFiles);
}

// Every control a user can reach has a name that a screen reader reads out.
TEST_F(DisksKeysTest, EveryControlHasAnAccessibleName)
{
    frmDisks& window = open();
    for (QWidget* page :
         {static_cast<QWidget*>(window.pageFiles), static_cast<QWidget*>(&window.findPanel()),
          static_cast<QWidget*>(&window.copiesPanel()),
          static_cast<QWidget*>(&window.settingsPanel())}) {
        window.tabParts->setCurrentWidget(page);
        ProgramFixture::settle();
        for (QWidget* control : window.findChildren<QWidget*>()) {
            const bool reachable = control->isVisibleTo(&window) &&
                                   (control->focusPolicy() & Qt::TabFocus) &&
                                   !qobject_cast<QScrollBar*>(control) &&
                                   control->objectName() != "qt_tabwidget_tabbar";
            if (!reachable || control->parentWidget() == nullptr)
                continue;
            // Parts of Qt's own controls (a line edit's clear button) are named by Qt.
            if (control->objectName().startsWith("qt_"))
                continue;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
            ASSERT_NE(accessible, nullptr);
            EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty())
                << control->metaObject()->className() << " " << control->objectName().toStdString();
            EXPECT_FALSE(control->objectName().isEmpty()) << control->metaObject()->className();
        }
    }
}

// The window's size, its splitters and its columns are kept for its next opening, in this run
// and the next.
TEST_F(DisksKeysTest, SizePlaceSplittersAndColumnsAreKeptForTheNextOpening)
{
    frmDisks* window = &open();
    window->resize(820, 540);
    window->move(40, 30);
    window->splitterMain->setSizes({300, 500});
    window->tblDisks->horizontalHeader()->resizeSection(DiskListModel::Comment, 222);
    window->tblFiles->sortByColumn(1, Qt::DescendingOrder);
    window->chkLargestFirst->setChecked(true);
    const QList<int> sizes = window->splitterMain->sizes();
    window->close();
    ProgramFixture::settle();
    ASSERT_EQ(program.main().windows().existingDisks(), nullptr);

    for (int run = 0; run < 2; ++run) {
        window = &open();
        EXPECT_EQ(window->size(), QSize(820, 540)) << "run " << run;
        EXPECT_EQ(window->pos(), QPoint(40, 30)) << "run " << run;
        EXPECT_EQ(window->splitterMain->sizes(), sizes) << "run " << run;
        EXPECT_EQ(window->tblDisks->horizontalHeader()->sectionSize(DiskListModel::Comment), 222);
        EXPECT_EQ(window->tblFiles->horizontalHeader()->sortIndicatorSection(), 1);
        EXPECT_TRUE(window->chkLargestFirst->isChecked());
        // The next run of the program finds them too.
        ASSERT_TRUE(program.restart());
    }
}

TEST_F(DisksKeysTest, TheFirstOpeningIsCentredOnTheScreen)
{
    frmDisks& window = open();
    // Centred by its own size: the window system tells the frame only once the window shows.
    const QSize screen = program.screen.screenSize;
    EXPECT_EQ(window.pos(), QPoint((screen.width() - window.width()) / 2,
                                   (screen.height() - window.height()) / 2));
}

} // namespace
