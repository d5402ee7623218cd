#include "TestSupport.h"

#include "HelpWindow.h"
#include "QtHelpEngine.h"
#include "frmAbout.h"
#include "frmFileInfo.h"
#include "frmSearch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// The shipped help file, from the source tree.
const QString ShippedHelpFile = QStringLiteral(VELMORA_SOURCE_DIR "/help/Velhelp.hlp");

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QPoint centredTopLeft(const QWidget& w, QSize screen)
{
    return QPoint(int((screen.width() - w.width()) / 2.0),
                  int((screen.height() - w.height()) / 2.0));
}

std::vector<QWidget*> topLevels(const char* objectName)
{
    std::vector<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(objectName))
            out.push_back(w);
    return out;
}

// ---- Help through the seam ----

// Notes whether the record information popup was still up when the engine was called.
class PopupWatchingHelp : public RecordingHelp
{
public:
    std::function<bool()> popupVisible;
    std::vector<bool> popupVisibleAtCall;
    bool WinHelp(QWidget* owner, const QString& file, unsigned command, unsigned long data) override
    {
        popupVisibleAtCall.push_back(popupVisible());
        return RecordingHelp::WinHelp(owner, file, command, data);
    }
};

TEST(HelpCommandTest, HidesThePopupThenCallsTheEngineWithItsFourArguments)
{
    ProgramFixture program;
    auto help = std::make_shared<PopupWatchingHelp>();
    program.help = help;
    ASSERT_TRUE(program.start());
    frmFileInfo& popup = program.main().windows().fileInfo();
    help->popupVisible = [&] { return popup.isVisible(); };
    popup.show();
    program.main().activateWindow();

    program.trigger("mnuHelp");
    ASSERT_EQ(help->calls.size(), 1u);
    EXPECT_EQ(help->popupVisibleAtCall, std::vector<bool>{false});
    // The owner is the screen's active window; from the main window's menu, the main window.
    QWidget* active = QApplication::activeWindow();
    EXPECT_EQ(help->calls[0].owner, active ? active : &program.main());
    EXPECT_EQ(help->calls[0].file, "Velhelp.hlp");
    EXPECT_EQ(help->calls[0].command, HELP_CONTEXT);
    EXPECT_EQ(help->calls[0].command, 1u);
    EXPECT_EQ(help->calls[0].data, 10u);
    EXPECT_TRUE(program.messages->shown.empty());
}

// ---- Help with the program's own engine ----

class HelpEngineProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // No directories beyond the current one: only the start-up directory can hold the file.
        engine = std::make_shared<QtHelpEngine>(QStringList{});
        program.helpEngine = engine;
        ASSERT_TRUE(program.start());
    }
    HelpWindow* helpWindow() const { return engine->window(); }

    ProgramFixture program;
    std::shared_ptr<QtHelpEngine> engine;
};

TEST_F(HelpEngineProgramTest, ShowsTopicTenOfTheHelpFileInTheCurrentDirectory)
{
    writeFile(program.file("Velhelp.hlp"), "VELHELP 1\ntitle: Test Help\n"
                                           "@20 Other\nnot this one\n"
                                           "@10 Table of contents\nStart here. See [[20]].\n");
    program.trigger("mnuHelp");
    ASSERT_NE(helpWindow(), nullptr);
    EXPECT_TRUE(helpWindow()->isVisible());
    EXPECT_EQ(helpWindow()->currentContext(), 10u);
    EXPECT_EQ(helpWindow()->windowTitle(), "Test Help - Table of contents");
    EXPECT_TRUE(helpWindow()->txtTopic->toPlainText().contains("Start here. See Other."));
    EXPECT_TRUE(program.messages->shown.empty());
    // Help again: the same one window.
    program.trigger("mnuHelp");
    EXPECT_EQ(topLevels("HelpWindow").size(), 1u);
}

// The help window's keys: F1, which opened it from another window, goes back to the contents
// in it (as Contents does, so Back still knows the way); Escape closes it as its close box does.
TEST_F(HelpEngineProgramTest, F1InTheHelpWindowShowsTheContentsAndEscapeClosesIt)
{
    writeFile(program.file("Velhelp.hlp"), "VELHELP 1\ntitle: Test Help\n"
                                           "@10 Table of contents\nSee [[20]].\n"
                                           "@20 Other\nnot the contents\n");
    program.trigger("mnuSearch");
    frmSearch* search = program.main().windows().existingSearch();
    search->activateWindow();
    QApplication::setActiveWindow(search);
    ASSERT_TRUE(QTest::qWaitForWindowActive(search));
    search->Text1->setFocus();
    QTest::keyClick(search->Text1, Qt::Key_F1);
    HelpWindow* window = helpWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->currentContext(), 10u);
    EXPECT_TRUE(search->isVisible());

    emit window->txtTopic->anchorClicked(QUrl(QStringLiteral("topic:20")));
    ASSERT_EQ(window->currentContext(), 20u);
    window->activateWindow();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    window->txtTopic->setFocus();
    QTest::keyClick(window->txtTopic, Qt::Key_F1);
    EXPECT_EQ(window->currentContext(), 10u);
    EXPECT_EQ(window->windowTitle(), "Test Help - Table of contents");
    window->cmdBack->click();
    EXPECT_EQ(window->currentContext(), 20u);

    QTest::keyClick(window->txtTopic, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(search->isVisible()) << "closing the help closes none of the program's windows";
    EXPECT_TRUE(program.main().isVisible());
    EXPECT_TRUE(program.messages->shown.empty());
}

TEST_F(HelpEngineProgramTest, ShippedHelpFileOpensAtItsContents)
{
    ASSERT_TRUE(QFile::copy(ShippedHelpFile, program.file("Velhelp.hlp")));
    program.trigger("mnuHelp");
    ASSERT_NE(helpWindow(), nullptr);
    EXPECT_EQ(helpWindow()->windowTitle(), "Velmora Help - Contents");
    const QString text = helpWindow()->txtTopic->toPlainText();
    for (const char* subject :
         {"Recording a disk", "Searching the catalogue", "Search patterns", "The result list",
          "Writing the catalogue to a text file", "The skipped-files log", "Where the files lie"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(subject))) << subject;
}

// A help file that is missing, unreadable or not a help file, or that lacks topic 10: nothing
// happens, with no message, and the program goes on.
struct BadHelpCase
{
    const char* what;
    std::function<void(const QString& path)> make;
};

void PrintTo(const BadHelpCase& c, std::ostream* out)
{
    *out << c.what;
}

class BadHelpFileTest : public HelpEngineProgramTest,
                        public ::testing::WithParamInterface<BadHelpCase>
{
};

TEST_P(BadHelpFileTest, NothingHappensAndNothingIsSaid)
{
    GetParam().make(program.file("Velhelp.hlp"));
    program.trigger("mnuHelp");
    EXPECT_EQ(helpWindow(), nullptr);
    EXPECT_TRUE(topLevels("HelpWindow").empty());
    EXPECT_TRUE(program.messages->shown.empty());
    EXPECT_TRUE(program.endedWith.empty());
    EXPECT_FALSE(engine->WinHelp(&program.main(), "Velhelp.hlp", HELP_CONTEXT, 10));
    EXPECT_TRUE(program.main().isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadHelpFileTest,
    ::testing::Values(
        BadHelpCase{"Missing", [](const QString&) {}},
        BadHelpCase{"ADirectoryOfThatName", [](const QString& p) { QDir().mkpath(p); }},
        BadHelpCase{
            "NotAHelpFile",
            [](const QString& p) { writeFile(p, QByteArray("\x89PNG\r\n\x1a\n\0\0", 10)); }},
        BadHelpCase{"EmptyFile", [](const QString& p) { writeFile(p, ""); }},
        BadHelpCase{"NoTopicTen",
                    [](const QString& p) { writeFile(p, "VELHELP 1\n@20 Only\ntext\n"); }},
        BadHelpCase{"BrokenTopicLine",
                    [](const QString& p) { writeFile(p, "VELHELP 1\n@ten Contents\ntext\n"); }}),
    [](const auto& info) { return std::string(info.param.what); });

// ---- About ----

class AboutTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(program.start()); }
    frmAbout* about() { return program.main().windows().existingAbout(); }
    ProgramFixture program;
};

TEST_F(AboutTest, ShowsNameVersionAndCreditInMonospaceLabelsAtTheirPlaces)
{
    program.trigger("mnuAbout2");
    ASSERT_NE(about(), nullptr);
    EXPECT_TRUE(about()->isVisible());
    EXPECT_TRUE(program.main().isVisible()); // modeless: the main window stays
    EXPECT_EQ(about()->windowTitle(), "About Velmora 1.5");
    EXPECT_TRUE(about()->findChildren<QAbstractButton*>().isEmpty());

    struct Expected
    {
        QLabel* label;
        QString text;
        QPoint place; // pixels, from twips
    };
    const Expected expected[] = {{about()->Label1, "Velmora 1.5", {40, 8}},
                                 {about()->Label2, "by", {96, 32}},
                                 {about()->Label3, frmAbout::AuthorCredit, {40, 56}}};
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.text.toStdString());
        EXPECT_EQ(e.label->text(), e.text);
        EXPECT_EQ(e.label->pos(), e.place);
        // The font drawn is fixed-pitch (whatever family the machine gives for it): every
        // character of the text advances as far as an "M", and the label holds the whole text.
        EXPECT_TRUE(QFontInfo(e.label->font()).fixedPitch())
            << QFontInfo(e.label->font()).family().toStdString();
        const QFontMetricsF metrics(e.label->font());
        for (const QChar c : e.text)
            EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(c),
                             metrics.horizontalAdvance(QLatin1Char('M')))
                << c.toLatin1();
        EXPECT_GE(e.label->contentsRect().width(), metrics.horizontalAdvance(e.text));
        EXPECT_DOUBLE_EQ(e.label->font().pointSizeF(), 14.25);
        EXPECT_EQ(e.label->size(), e.label->sizeHint()); // sized to its text
        EXPECT_TRUE(about()->rect().contains(e.label->geometry()))
            << "the label fits in the window";
    }
    // Fixed size, no minimise or maximise button.
    EXPECT_EQ(about()->minimumSize(), about()->maximumSize());
    EXPECT_FALSE(about()->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(about()->windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST_F(AboutTest, TwiceGivesOneWindow)
{
    program.trigger("mnuAbout2");
    frmAbout* first = about();
    program.trigger("mnuAbout2");
    EXPECT_EQ(about(), first);
    EXPECT_EQ(topLevels("frmAbout").size(), 1u);
}

TEST_F(AboutTest, CloseBoxDiscardsItAndBringsTheMainWindowForward)
{
    program.trigger("mnuAbout2");
    program.main().hide();
    about()->close();
    ProgramFixture::settle();
    EXPECT_EQ(about(), nullptr);
    EXPECT_TRUE(topLevels("frmAbout").empty());
    EXPECT_TRUE(program.main().isVisible());
    EXPECT_TRUE(program.endedWith.empty());
}

TEST_F(AboutTest, IsCentredAtEachLoad)
{
    program.trigger("mnuAbout2");
    EXPECT_EQ(about()->pos(), centredTopLeft(*about(), program.screen.screenSize));
    // Moved while open, it stays where it is when About is chosen again.
    about()->move(5, 5);
    program.trigger("mnuAbout2");
    EXPECT_EQ(about()->pos(), QPoint(5, 5));
    about()->close();
    ProgramFixture::settle();
    program.screen.screenSize = QSize(1600, 900);
    program.trigger("mnuAbout2");
    EXPECT_EQ(about()->pos(), centredTopLeft(*about(), program.screen.screenSize));
}

// ---- The main window's pictures ----

TEST(MainWindowPicturesTest, BannerIsTheProductPictureAndTheWindowHasAnIcon)
{
    ProgramFixture program;
    ASSERT_TRUE(program.start());
    const QPixmap banner = program.main().Picture1->pixmap();
    ASSERT_FALSE(banner.isNull());
    EXPECT_EQ(banner.size(), QSize(208, 40));
    const QImage image(QStringLiteral(":/velmora/banner.png"));
    EXPECT_FALSE(image.hasAlphaChannel());                  // 24 bits a pixel
    EXPECT_EQ(image.pixelColor(200, 2), QColor(Qt::black)); // on a black ground
    // On a screen scaled by 2 Qt draws the banner from its @2x picture in the same place: it
    // must be the same picture at twice the size, or the window would show it cut or blurred.
    const QImage sharp(QStringLiteral(":/velmora/banner@2x.png"));
    ASSERT_EQ(sharp.size(), image.size() * 2);
    EXPECT_FALSE(sharp.hasAlphaChannel());
    const QImage halved =
        sharp.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int far = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor a = image.pixelColor(x, y), b = halved.pixelColor(x, y);
            far += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                       std::abs(a.blue() - b.blue()) >
                   192;
        }
    EXPECT_LT(far, image.width() * image.height() / 20) << "the @2x banner is another picture";
    EXPECT_FALSE(program.main().windowIcon().isNull());
    program.trigger("mnuAbout2");
    EXPECT_FALSE(program.main().windows().existingAbout()->windowIcon().isNull());
}

} // namespace
