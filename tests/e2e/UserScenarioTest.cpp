// The whole program as a user runs it: its own X display, a fresh start-up directory, and
// nothing but real key presses and mouse clicks. What the user did is checked where it lasts:
// in the catalogue file (read with the sqlite3 tool) and in the files the program writes.

#include "DesktopSession.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <iostream>
#include <set>

// Shows texts readably in failure messages.
std::ostream& operator<<(std::ostream& out, const QString& s)
{
    return out << '"' << s.toStdString() << '"';
}

namespace {

class UserScenario : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString missing = DesktopSession::missingTools();
        if (!missing.isEmpty())
            GTEST_SKIP() << "needs these tools, which are not installed: " << missing;
        session = std::make_unique<DesktopSession>();
    }

    void TearDown() override
    {
        if (!session || !HasFailure())
            return;
        const QString shot = session->screenshot(QStringLiteral("failure"));
        session->keepFiles();
        std::cout << "The screen at the failure: " << shot << "\n"
                  << "The program's output:\n"
                  << session->programOutput().toStdString() << std::endl;
    }

    // The user's first act: a click on the main window's surface, below the list, which gives
    // the window the keyboard focus as on any desktop.
    void clickMainWindow()
    {
        const QRect main = session->geometry(session->mainWindow());
        session->click(session->mainWindow(), main.width() - 8, main.height() - 8);
        session->waitForFocus(QStringLiteral("Velmora 1.5"));
    }

    std::unique_ptr<DesktopSession> session;
};

TEST_F(UserScenario, StartUpCreatesTheCatalogueAndExitFromTheFileMenuEndsTheProgram)
{
    ASSERT_FALSE(QFileInfo::exists(session->catalogueFile()));
    const WindowId main = session->startProgram();

    // The main window stands in the middle of the screen.
    const QRect frame = session->geometry(main);
    EXPECT_NEAR(frame.left(), (session->screenSize().width() - frame.width()) / 2, 1);
    EXPECT_NEAR(frame.top(), (session->screenSize().height() - frame.height()) / 2, 1);

    // A new, empty catalogue with the table Archive and its four text fields.
    ASSERT_TRUE(QFileInfo::exists(session->catalogueFile()));
    std::set<QString> columns;
    for (const QStringList& row :
         session->query(QStringLiteral("SELECT name FROM pragma_table_info('Archive')")))
        columns.insert(row.value(0));
    for (const char* field : {"Name", "Disk", "Information", "Path"})
        EXPECT_TRUE(columns.count(QString::fromLatin1(field))) << "field " << field;
    EXPECT_EQ(session->query(QStringLiteral("SELECT count(*) FROM Archive")).at(0).value(0),
              QStringLiteral("0"));

    // The screen reader sees an empty result list and no count yet.
    const Widget window = session->readWindow(QStringLiteral("Velmora 1.5"));
    EXPECT_TRUE(window.shown(QStringLiteral("list item")).empty());
    EXPECT_FALSE(window.labels().contains(QStringLiteral("Number of records found : ")));

    // Alt+F opens the File menu: a menu window drops down under the menu bar's left end.
    clickMainWindow();
    const auto before = session->visibleWindows();
    session->key(QStringLiteral("alt+f"));
    WindowId menu = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (WindowId id : session->visibleWindows())
                if (std::find(before.begin(), before.end(), id) == before.end())
                    menu = id;
            return menu != 0;
        },
        5000))
        << "Alt+F opened no menu";
    const QRect menuRect = session->geometry(menu);
    EXPECT_NEAR(menuRect.left(), frame.left(), 10);
    EXPECT_GT(menuRect.top(), frame.top());
    EXPECT_LT(menuRect.top(), frame.top() + 60);

    // E chooses Exit: the program ends at once, without a question, and leaves a sound file.
    session->key(QStringLiteral("e"));
    ASSERT_TRUE(session->waitForProgramEnd(5000)) << "Exit did not end the program";
    EXPECT_EQ(session->programExitStatus(), QProcess::NormalExit);
    EXPECT_EQ(session->programExitCode(), 0);
    EXPECT_EQ(session->integrityCheck(), QStringLiteral("ok"));
    EXPECT_FALSE(QFileInfo::exists(session->startDirectory() + QStringLiteral("/velmora-log.log")));
}

TEST_F(UserScenario, TheSearchCommandOpensItsWindowAndExitStillEndsTheProgramAtOnce)
{
    const WindowId main = session->startProgram();
    clickMainWindow();

    // Alt+S on the menu bar is the Search command: the search window comes up centred and
    // takes the keyboard, the main window stays shown beside it.
    session->key(QStringLiteral("alt+s"));
    const WindowId search = session->waitForWindow(QStringLiteral("Search"));
    session->waitForFocus(QStringLiteral("Search"));
    const QRect rect = session->geometry(search);
    EXPECT_NEAR(rect.left(), (session->screenSize().width() - rect.width()) / 2, 1);
    EXPECT_NEAR(rect.top(), (session->screenSize().height() - rect.height()) / 2, 1);
    EXPECT_TRUE(session->isVisible(main));

    // With the search window open, Exit from the main window's File menu ends everything.
    clickMainWindow();
    session->keys({QStringLiteral("alt+f"), QStringLiteral("e")});
    ASSERT_TRUE(session->waitForProgramEnd(5000)) << "Exit did not end the program";
    EXPECT_EQ(session->programExitCode(), 0);
    EXPECT_EQ(session->integrityCheck(), QStringLiteral("ok"));
}

TEST_F(UserScenario, AFileThatIsNotACatalogueIsRefusedAtStartUpAndLeftUnchanged)
{
    const QByteArray notes = "shopping list\r\nbread\r\n";
    QFile file(session->catalogueFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(notes);
    file.close();

    session->launchProgram();
    const QString text =
        session->answerMessage(QStringLiteral("Velmora"), {QStringLiteral("Return")});
    EXPECT_TRUE(text.contains(session->catalogueFile())) << text;
    ASSERT_TRUE(session->waitForProgramEnd(5000));
    EXPECT_NE(session->programExitCode(), 0);
    EXPECT_TRUE(session->windowsTitled(QStringLiteral("Velmora 1.5")).empty());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), notes);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
