// The whole program as a user runs it: its own X display, a fresh start-up directory, and
// nothing but real key presses and mouse clicks. What the user did is checked where it lasts:
// in the catalogue file (read with the sqlite3 tool) and in the files the program writes.

#include "DesktopSession.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <optional>
#include <set>

// Shows texts readably in failure messages.
std::ostream& operator<<(std::ostream& out, const QString& s)
{
    return out << '"' << s.toStdString() << '"';
}
std::ostream& operator<<(std::ostream& out, const QStringList& list)
{
    out << '[';
    for (qsizetype i = 0; i < list.size(); ++i)
        out << (i ? ", " : "") << list[i];
    return out << ']';
}
void PrintTo(const QString& s, std::ostream* out)
{
    *out << s;
}
void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << list;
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
        QString widgets;
        try {
            if (session->programRunning())
                widgets = session->readScreen().describe();
        } catch (const SessionError& e) {
            widgets = QString::fromStdString(e.what());
        }
        std::cout << "The screen at the failure: " << shot << "\n"
                  << "The user's steps:\n  "
                  << session->steps().join(QStringLiteral("\n  ")).toStdString() << "\n"
                  << "What a screen reader finds on it:\n"
                  << widgets.toStdString() << "\n"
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

    // The focus in a window shown again is where the user left it; Shift+Tab walks it back to
    // the first control of `role`. A window shown for the first time must start there.
    void focusFirst(const QString& title, const QString& role, bool firstShowing)
    {
        for (int step = 0;; ++step) {
            const Widget window = session->readWindow(title);
            const Widget* control = window.find([&](const Widget& w) { return w.role == role; });
            ASSERT_TRUE(control) << window.describe();
            if (control->focused)
                return;
            ASSERT_FALSE(firstShowing)
                << "a new window \"" << title << "\" should start on its " << role << ":\n"
                << window.describe();
            ASSERT_LT(step, 6) << "Shift+Tab does not reach the " << role << ":\n"
                               << window.describe();
            session->key(QStringLiteral("shift+Tab"));
        }
    }

    // The disk the user records: a small tmpfs of its own, with a tree that shows the walk's
    // order, the duplicate rule, the single-quote rule and a hidden file.
    bool mountDisk()
    {
        disk = std::make_unique<ScratchDisk>(session->scratch(QStringLiteral("disk")));
        if (!disk->mounted())
            return false;
        disk->addFile(QStringLiteral("readme.txt"), "read me\n");
        disk->addFile(QStringLiteral("notes.txt"), "root notes\n");
        disk->addFile(QStringLiteral(".hidden"), "not listed\n");
        disk->addFile(QStringLiteral("music/song.mp3"), "la la\n");
        disk->addFile(QStringLiteral("music/it's.mp3"), "skipped for its quote\n");
        disk->addFile(QStringLiteral("photos/2026/beach.jpg"), "sand\n");
        disk->addFile(QStringLiteral("photos/notes.txt"), "photo notes\n");
        return true;
    }

    // What recording that tree as `diskName` puts into the catalogue, in store order: the
    // subdirectories last to first, each before the files beside it; the root's notes.txt
    // is a name already catalogued from photos; it's.mp3 and .hidden are never recorded.
    std::vector<QStringList> recordsOfTheDisk(const QString& diskName, const QString& comment) const
    {
        const QString root = disk->root();
        return {
            {QStringLiteral("beach.jpg"), diskName, comment, root + QStringLiteral("/photos/2026")},
            {QStringLiteral("notes.txt"), diskName, comment, root + QStringLiteral("/photos")},
            {QStringLiteral("song.mp3"), diskName, comment, root + QStringLiteral("/music")},
            {QStringLiteral("readme.txt"), diskName, comment, root}};
    }

    std::vector<QStringList> catalogue() const
    {
        return session->query(
            QStringLiteral("SELECT Name, Disk, Information, Path FROM Archive ORDER BY rowid"));
    }

    // Check Disk, as the user does it: the drive picked by typing its name into the drive list
    // (which has the focus), the disk name and the comment typed into their boxes, Enter for
    // Search, and every question answered Yes with its access key.
    void recordDisk(const QString& diskName, const QString& comment, bool knownDisk = false)
    {
        clickMainWindow();
        session->key(QStringLiteral("alt+c"));
        session->waitForFocus(QStringLiteral("Disk Checker"));
        ASSERT_NO_FATAL_FAILURE(
            focusFirst(QStringLiteral("Disk Checker"), QStringLiteral("combo box"), !knownDisk));

        // Typing a drive's name into the drive list picks it; Ctrl+A makes typing replace what
        // a box still holds from the last recording.
        // The list finds a drive by the letters typed within a moment of each other; should
        // the typing have been held up (a loaded machine), the user simply types it again.
        auto driveShown = [&] {
            const Widget checker = session->readWindow(QStringLiteral("Disk Checker"));
            const Widget* drives =
                checker.find([](const Widget& w) { return w.role == QStringLiteral("combo box"); });
            return drives && drives->name == disk->root();
        };
        session->type(disk->root());
        if (!driveShown())
            session->type(disk->root());
        ASSERT_TRUE(driveShown()) << session->readWindow(QStringLiteral("Disk Checker")).describe();
        session->keys({QStringLiteral("Tab"), QStringLiteral("ctrl+a")});
        session->type(diskName);
        session->keys({QStringLiteral("Tab"), QStringLiteral("ctrl+a")});
        session->type(comment);
        session->key(QStringLiteral("Return"));

        const QStringList yes{QStringLiteral("alt+y")};
        if (knownDisk) {
            EXPECT_EQ(session->answerMessage(QStringLiteral("Velmora"), yes),
                      QStringLiteral("You are about to update a known disk. Is this alright?"));
        } else {
            EXPECT_EQ(session->answerMessage(QStringLiteral("Velmora"), yes),
                      QStringLiteral("This Disk Is Not On Record. Is It A New Disk?"));
            EXPECT_EQ(session->answerMessage(QStringLiteral("Velmora"), yes),
                      QStringLiteral("Record All Records In This Directory On This Disk?"));
            EXPECT_EQ(
                session->answerMessage(QStringLiteral("Velmora"), yes),
                QStringLiteral("You are about to record everything in drive %1... Is this alright?")
                    .arg(disk->root()));
        }
        EXPECT_EQ(session->answerMessage(QStringLiteral("Done"), {QStringLiteral("Return")}, 30000),
                  QStringLiteral("Done!"));
        EXPECT_TRUE(session->windowsTitled(QStringLiteral("Disk Checker")).empty());
        EXPECT_TRUE(session->windowsTitled(QStringLiteral("Recording...")).empty());
        session->waitForFocus(QStringLiteral("Velmora 1.5"));
    }

    // The Search command and the search window, by the keyboard: the choice picked by typing
    // its first letter, the pattern typed over what the box holds, Alt+S for Search; the
    // message the search is expected to show, if any, answered with Enter.
    void search(const QString& choice, const QString& pattern,
                const QString& expectedMessage = QString())
    {
        const bool firstShowing = !m_searched;
        m_searched = true;
        clickMainWindow();
        session->key(QStringLiteral("alt+s"));
        const WindowId window = session->waitForWindow(QStringLiteral("Search"));
        session->waitForFocus(QStringLiteral("Search"));
        ASSERT_NO_FATAL_FAILURE(
            focusFirst(QStringLiteral("Search"), QStringLiteral("combo box"), firstShowing));
        const Widget before = session->readWindow(QStringLiteral("Search"));
        const Widget* combo =
            before.find([](const Widget& w) { return w.role == QStringLiteral("combo box"); });
        if (combo->name != choice)
            session->type(choice.left(1));
        session->keys({QStringLiteral("Tab"), QStringLiteral("ctrl+a")});
        session->type(pattern);
        const Widget filled = session->readWindow(QStringLiteral("Search"));
        const Widget* chosen =
            filled.find([](const Widget& w) { return w.role == QStringLiteral("combo box"); });
        ASSERT_TRUE(chosen);
        ASSERT_EQ(chosen->name, choice) << filled.describe();
        session->key(QStringLiteral("alt+s"));
        if (!expectedMessage.isEmpty()) {
            EXPECT_EQ(
                session->answerMessage(QStringLiteral("Search error"), {QStringLiteral("Return")}),
                expectedMessage);
        }
        session->waitUntilGone(window, QStringLiteral("the search window after Search"));
        session->waitForFocus(QStringLiteral("Velmora 1.5"));
    }

    // What the main window shows: the result list's entries and the count.
    struct Results
    {
        QStringList entries;
        QString count; // empty while the count labels are hidden
    };
    Results results() const
    {
        const Widget main = session->readWindow(QStringLiteral("Velmora 1.5"));
        Results r;
        for (const Widget* item : main.shown(QStringLiteral("list item")))
            r.entries << item->name;
        const QStringList labels = main.labels();
        const qsizetype at = labels.indexOf(QStringLiteral("Number of records found : "));
        if (at >= 0 && at + 1 < labels.size())
            r.count = labels[at + 1];
        return r;
    }

    // The result list's entry `row` as the screen reader finds it on the main window.
    Widget resultEntry(int row) const
    {
        const Widget main = session->readWindow(QStringLiteral("Velmora 1.5"));
        const auto items = main.shown(QStringLiteral("list item"));
        if (row >= int(items.size()))
            throw SessionError("the result list has no entry " + std::to_string(row));
        return *items[row];
    }

    // Selects a result entry with a click, opens the right-click menu on it and picks the
    // command at `position` (1 Clear Box, 2 Edit Filename, 3 Delete, 4 Delete All) with the
    // arrow keys, as the menu's items have no access keys. The screen reader does not see a
    // pop-up menu, so the menu is found as the new window that the right click brings.
    void chooseFromRightClickMenu(const QString& entry, int position)
    {
        const Widget main = session->readWindow(QStringLiteral("Velmora 1.5"));
        const Widget* item = main.find([&](const Widget& w) {
            return w.showing && w.role == QStringLiteral("list item") && w.name == entry;
        });
        ASSERT_TRUE(item) << "no result entry " << entry << ":\n" << main.describe();
        const Widget target = *item;
        session->click(target);
        session->waitForWindow(QStringLiteral("Record Information"));
        const auto before = session->visibleWindows();
        session->click(target, 3);
        WindowId menu = 0;
        ASSERT_TRUE(waitUntil(
            [&] {
                for (WindowId id : session->visibleWindows())
                    if (std::find(before.begin(), before.end(), id) == before.end())
                        menu = id;
                return menu != 0;
            },
            5000))
            << "the right click opened no menu";
        // The popup is hidden before the menu opens.
        EXPECT_TRUE(session->windowsTitled(QStringLiteral("Record Information")).empty());
        QStringList keys;
        for (int i = 0; i < position; ++i)
            keys << QStringLiteral("Down");
        keys << QStringLiteral("Return");
        session->keys(keys);
        session->waitUntilGone(menu, QStringLiteral("the right-click menu"));
    }

    // The Edit window's boxes, each under the caption of its frame.
    std::map<QString, QString> editBoxes(const Widget& window) const
    {
        std::map<QString, QString> boxes;
        const QStringList captions{QStringLiteral("File Name"), QStringLiteral("Disk Name"),
                                   QStringLiteral("Comments"), QStringLiteral("Path")};
        for (const Widget* frame :
             window.findAll([&](const Widget& w) { return captions.contains(w.name); }))
            if (const Widget* box =
                    frame->find([](const Widget& w) { return w.role == QStringLiteral("text"); }))
                boxes[frame->name] = box->text;
        return boxes;
    }

    std::unique_ptr<DesktopSession> session;
    std::unique_ptr<ScratchDisk> disk;
    bool m_searched = false;
};

#define MOUNT_DISK_OR_SKIP()                                                                       \
    do {                                                                                           \
        if (!mountDisk())                                                                          \
            GTEST_SKIP() << "no disk to record: " << disk->whyNot();                               \
    } while (false)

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

// The desktop's keys, pressed as a user presses them: F1 brings the help from a secondary
// window and Escape closes it again; Enter in the last box of Single Record records, Enter in
// the pattern box searches, and Escape closes each window as its Cancel does.
TEST_F(UserScenario, F1EscapeAndEnterWorkInTheSingleRecordAndSearchWindows)
{
    session->startProgram();
    const QString help = QStringLiteral("Velmora Help - Contents");

    // F1 in a window opens the help at its contents; Escape closes the help, and a click gives
    // the keyboard back to the window (there is no window manager to do it).
    auto helpFrom = [&](const QString& title, WindowId window) {
        session->key(QStringLiteral("F1"));
        const WindowId helpWindow = session->waitForWindow(help);
        session->waitForFocus(help);
        EXPECT_TRUE(session->isVisible(window)) << "F1 leaves " << title << " open";
        session->key(QStringLiteral("Escape"));
        session->waitUntilGone(helpWindow, QStringLiteral("the help window after Escape"));
        session->click(window, 3, 3);
        session->waitForFocus(title);
    };
    // Clicks the text box `index` (in reading order) of a window and types over what it holds.
    auto fillBox = [&](const QString& title, int index, const QString& text) {
        const Widget window = session->readWindow(title);
        const auto boxes = window.shown(QStringLiteral("text"));
        ASSERT_LT(index, int(boxes.size())) << window.describe();
        session->click(*boxes[std::size_t(index)]);
        session->key(QStringLiteral("ctrl+a"));
        session->type(text);
    };

    const QString single = QStringLiteral("Add Single Record");
    clickMainWindow();
    session->key(QStringLiteral("alt+r"));
    WindowId window = session->waitForWindow(single);
    session->waitForFocus(single);
    ASSERT_NO_FATAL_FAILURE(helpFrom(single, window));
    const QStringList values{QStringLiteral("tax 2025.pdf"), QStringLiteral("ARCHIVE-3"),
                             QStringLiteral("Papers"), QStringLiteral("/home/me/papers")};
    for (int i = 0; i < values.size(); ++i)
        ASSERT_NO_FATAL_FAILURE(fillBox(single, i, values[i]));
    session->key(QStringLiteral("Return")); // in Path is, the last box
    EXPECT_EQ(session->answerMessage(QStringLiteral("Velmora"), {QStringLiteral("Return")}),
              QStringLiteral("File recorded"));
    session->waitUntilGone(window, QStringLiteral("Add Single Record after Enter"));
    EXPECT_EQ(catalogue(), std::vector<QStringList>{values});

    // Escape is Cancel: the window goes and nothing is recorded.
    clickMainWindow();
    session->key(QStringLiteral("alt+r"));
    window = session->waitForWindow(single);
    session->waitForFocus(single);
    session->key(QStringLiteral("Escape"));
    session->waitUntilGone(window, QStringLiteral("Add Single Record after Escape"));
    EXPECT_EQ(catalogue(), std::vector<QStringList>{values});

    const QString searchTitle = QStringLiteral("Search");
    clickMainWindow();
    session->key(QStringLiteral("alt+s"));
    window = session->waitForWindow(searchTitle);
    session->waitForFocus(searchTitle);
    ASSERT_NO_FATAL_FAILURE(helpFrom(searchTitle, window));
    ASSERT_NO_FATAL_FAILURE(fillBox(searchTitle, 0, QStringLiteral("tax*")));
    session->key(QStringLiteral("Return"));
    session->waitUntilGone(window, QStringLiteral("the search window after Enter"));
    session->waitForFocus(QStringLiteral("Velmora 1.5"));
    Results found = results();
    EXPECT_EQ(found.entries, QStringList{QStringLiteral("tax 2025.pdf")});
    EXPECT_EQ(found.count, QStringLiteral("1"));

    // Escape in the search window is its Cancel: the count is hidden, and the main window's
    // own Escape closes nothing.
    clickMainWindow();
    session->key(QStringLiteral("alt+s"));
    window = session->waitForWindow(searchTitle);
    session->waitForFocus(searchTitle);
    session->key(QStringLiteral("Escape"));
    session->waitUntilGone(window, QStringLiteral("the search window after Escape"));
    clickMainWindow();
    session->key(QStringLiteral("Escape"));
    EXPECT_TRUE(session->isVisible(session->mainWindow()));
    EXPECT_TRUE(results().count.isEmpty()) << "the count labels should be hidden";

    session->keys({QStringLiteral("alt+f"), QStringLiteral("e")});
    ASSERT_TRUE(session->waitForProgramEnd(5000));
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

TEST_F(UserScenario, CheckDiskRecordsATmpfsDiskAndRecordingItAgainAddsOnlyTheNewFile)
{
    MOUNT_DISK_OR_SKIP();
    session->startProgram();

    ASSERT_NO_FATAL_FAILURE(recordDisk(QStringLiteral("HOLIDAY"), QStringLiteral("Summer 2026")));
    const auto expected =
        recordsOfTheDisk(QStringLiteral("HOLIDAY"), QStringLiteral("Summer 2026"));
    EXPECT_EQ(catalogue(), expected);
    EXPECT_EQ(session->integrityCheck(), QStringLiteral("ok"));

    // The file with a quote in its name is noted in the log beside the catalogue: date, time,
    // its directory with a separator at the end, its name, in zones of 14, ended by CR LF.
    QFile log(session->startDirectory() + QStringLiteral("/velmora-log.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray line = log.readAll();
    ASSERT_TRUE(line.endsWith("\r\n")) << line.toStdString();
    ASSERT_EQ(line.count('\n'), 1) << line.toStdString();
    const QByteArray tail =
        zonedLine({disk->root() + QStringLiteral("/music/"), QStringLiteral("it's.mp3")});
    EXPECT_TRUE(line.endsWith(tail)) << line.toStdString();
    EXPECT_EQ((line.size() - tail.size()) % 14, 0) << "the directory does not start on a zone";
    log.close();

    // A new file on the disk, and the same disk recorded again: the known-disk question, and
    // only the new name is added; the records already there are untouched.
    disk->addFile(QStringLiteral("music/extra.ogg"), "more\n");
    ASSERT_NO_FATAL_FAILURE(
        recordDisk(QStringLiteral("holiday"), QStringLiteral("second pass"), /*knownDisk=*/true));
    auto after = expected;
    after.push_back({QStringLiteral("extra.ogg"), QStringLiteral("holiday"),
                     QStringLiteral("second pass"), disk->root() + QStringLiteral("/music")});
    EXPECT_EQ(catalogue(), after);

    session->keys({QStringLiteral("alt+f"), QStringLiteral("e")});
    ASSERT_TRUE(session->waitForProgramEnd(5000));
    EXPECT_EQ(session->programExitCode(), 0);
    EXPECT_EQ(session->integrityCheck(), QStringLiteral("ok"));
    EXPECT_EQ(catalogue(), after);
}

TEST_F(UserScenario, SearchListsTheRecordedFilesAndSelectingOneShowsItsRecordUnderTheMainWindow)
{
    MOUNT_DISK_OR_SKIP();
    session->startProgram();
    ASSERT_NO_FATAL_FAILURE(recordDisk(QStringLiteral("HOLIDAY"), QStringLiteral("Summer 2026")));

    // "*" on the file name lists every record once, in store order, with the count.
    ASSERT_NO_FATAL_FAILURE(search(QStringLiteral("File name"), QStringLiteral("*")));
    Results found = results();
    EXPECT_EQ(found.entries,
              (QStringList{QStringLiteral("beach.jpg"), QStringLiteral("notes.txt"),
                           QStringLiteral("song.mp3"), QStringLiteral("readme.txt")}));
    EXPECT_EQ(found.count, QStringLiteral("4"));

    // A pattern on the file name matches whole names, without regard to letter case.
    ASSERT_NO_FATAL_FAILURE(search(QStringLiteral("File name"), QStringLiteral("*.TXT")));
    found = results();
    EXPECT_EQ(found.entries,
              (QStringList{QStringLiteral("notes.txt"), QStringLiteral("readme.txt")}));
    EXPECT_EQ(found.count, QStringLiteral("2"));

    // Nothing on another disk: the message, then an empty list with the count 0.
    ASSERT_NO_FATAL_FAILURE(search(QStringLiteral("Disk name"), QStringLiteral("WORK*"),
                                   QStringLiteral("No matches found")));
    found = results();
    EXPECT_TRUE(found.entries.isEmpty());
    EXPECT_EQ(found.count, QStringLiteral("0"));

    // The comment finds the disk's files again.
    ASSERT_NO_FATAL_FAILURE(search(QStringLiteral("Comments"), QStringLiteral("summer*")));
    found = results();
    ASSERT_EQ(found.entries.size(), 4);

    // A click on the second entry shows that record's disk, comment and path in the popup,
    // whose top left corner is the main window's bottom left corner.
    const WindowId main = session->mainWindow();
    session->click(resultEntry(1));
    const WindowId popup = session->waitForWindow(QStringLiteral("Record Information"));
    const QRect mainRect = session->geometry(main);
    const QRect popupRect = session->geometry(popup);
    EXPECT_EQ(popupRect.left(), mainRect.left());
    EXPECT_EQ(popupRect.top(), mainRect.top() + mainRect.height());
    // Yellow all over, once it has been drawn.
    EXPECT_TRUE(waitUntil(
        [&] {
            return session->pixelColour(popupRect.left() + 5, popupRect.top() + 5) ==
                   QStringLiteral("#ffff00");
        },
        3000))
        << "the popup at " << popupRect.x() << "," << popupRect.y() << " is "
        << session->pixelColour(popupRect.left() + 5, popupRect.top() + 5);
    const QString root = disk->root();
    EXPECT_EQ(session->readWindow(QStringLiteral("Record Information")).labels(),
              (QStringList{QStringLiteral("Disk name:"), QStringLiteral("Comments:"),
                           QStringLiteral("Path:"), QStringLiteral("HOLIDAY"),
                           QStringLiteral("Summer 2026"), root + QStringLiteral("/photos")}));

    // The keyboard selects too: Down moves to the next entry, and the popup follows.
    session->key(QStringLiteral("Down"));
    ASSERT_TRUE(waitUntil(
        [&] {
            return session->readWindow(QStringLiteral("Record Information"))
                .labels()
                .contains(root + QStringLiteral("/music"));
        },
        5000))
        << session->readWindow(QStringLiteral("Record Information")).describe();

    // Opening the File menu hides the popup; Escape closes the menu again.
    session->key(QStringLiteral("alt+f"));
    session->waitUntilGone(popup, QStringLiteral("the record information popup after Alt+F"));
    session->key(QStringLiteral("Escape"));
}

TEST_F(UserScenario, EditAndDeleteFromTheRightClickMenuReplaceAndRemoveRecordsInTheCatalogue)
{
    MOUNT_DISK_OR_SKIP();
    const WindowId main = session->startProgram();
    ASSERT_NO_FATAL_FAILURE(recordDisk(QStringLiteral("HOLIDAY"), QStringLiteral("Summer 2026")));
    ASSERT_NO_FATAL_FAILURE(search(QStringLiteral("File name"), QStringLiteral("*")));
    const QString root = disk->root();

    // Edit Filename from the right-click menu opens the record in the Edit window and hides
    // the main window.
    ASSERT_NO_FATAL_FAILURE(chooseFromRightClickMenu(QStringLiteral("song.mp3"), 2));
    session->waitForFocus(QStringLiteral("Edit"));
    EXPECT_FALSE(session->isVisible(main));
    const Widget edit = session->readWindow(QStringLiteral("Edit"));
    const std::map<QString, QString> expectedBoxes{
        {QStringLiteral("File Name"), QStringLiteral("song.mp3")},
        {QStringLiteral("Disk Name"), QStringLiteral("HOLIDAY")},
        {QStringLiteral("Comments"), QStringLiteral("Summer 2026")},
        {QStringLiteral("Path"), root + QStringLiteral("/music")}};
    EXPECT_EQ(editBoxes(edit), expectedBoxes) << edit.describe();
    const Widget* focused =
        edit.find([](const Widget& w) { return w.focused && w.role == QStringLiteral("text"); });
    ASSERT_TRUE(focused) << edit.describe();
    EXPECT_EQ(focused->text, QStringLiteral("Summer 2026")) << "the Comments box comes first";

    // A new comment and disk name typed over the old ones, then Alt+U for Update.
    session->key(QStringLiteral("ctrl+a"));
    session->type(QStringLiteral("Best of the summer"));
    session->keys({QStringLiteral("Tab"), QStringLiteral("ctrl+a")});
    session->type(QStringLiteral("MUSIC-1"));
    session->key(QStringLiteral("alt+u"));
    EXPECT_EQ(session->answerMessage(QStringLiteral("Velmora"), {QStringLiteral("Return")}),
              QStringLiteral("Record Updated"));
    session->waitForFocus(QStringLiteral("Velmora 1.5"));
    EXPECT_TRUE(session->windowsTitled(QStringLiteral("Edit")).empty());

    // The record was replaced: the old one gone, the new one last in store order, and the list
    // shows the last search again as the catalogue now stands.
    auto expected = recordsOfTheDisk(QStringLiteral("HOLIDAY"), QStringLiteral("Summer 2026"));
    expected.erase(expected.begin() + 2);
    expected.push_back({QStringLiteral("song.mp3"), QStringLiteral("MUSIC-1"),
                        QStringLiteral("Best of the summer"), root + QStringLiteral("/music")});
    EXPECT_EQ(catalogue(), expected);
    Results found = results();
    EXPECT_EQ(found.entries,
              (QStringList{QStringLiteral("beach.jpg"), QStringLiteral("notes.txt"),
                           QStringLiteral("readme.txt"), QStringLiteral("song.mp3")}));
    EXPECT_EQ(found.count, QStringLiteral("4"));

    // Delete, answered No: nothing changes.
    ASSERT_NO_FATAL_FAILURE(chooseFromRightClickMenu(QStringLiteral("readme.txt"), 3));
    EXPECT_EQ(session->answerMessage(QStringLiteral("Delete"), {QStringLiteral("alt+n")}),
              QStringLiteral("Are you sure you want to delete readme.txt from the database?"));
    EXPECT_EQ(catalogue(), expected);
    EXPECT_EQ(results().entries.size(), 4);

    // Delete, answered Yes: the record goes and the search runs again without it.
    ASSERT_NO_FATAL_FAILURE(chooseFromRightClickMenu(QStringLiteral("notes.txt"), 3));
    EXPECT_EQ(session->answerMessage(QStringLiteral("Delete"), {QStringLiteral("alt+y")}),
              QStringLiteral("Are you sure you want to delete notes.txt from the database?"));
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(catalogue(), expected);
    ASSERT_TRUE(waitUntil([&] { return results().entries.size() == 3; }, 5000));
    found = results();
    EXPECT_EQ(found.entries, (QStringList{QStringLiteral("beach.jpg"), QStringLiteral("readme.txt"),
                                          QStringLiteral("song.mp3")}));
    EXPECT_EQ(found.count, QStringLiteral("3"));

    // Every change was in the file when it was made: Exit loses nothing.
    clickMainWindow();
    session->keys({QStringLiteral("alt+f"), QStringLiteral("e")});
    ASSERT_TRUE(session->waitForProgramEnd(5000));
    EXPECT_EQ(session->integrityCheck(), QStringLiteral("ok"));
    EXPECT_EQ(catalogue(), expected);
}

TEST_F(UserScenario, DeleteAllEmptiesTheWholeCatalogueNotOnlyTheListedRecords)
{
    MOUNT_DISK_OR_SKIP();
    session->startProgram();
    ASSERT_NO_FATAL_FAILURE(recordDisk(QStringLiteral("HOLIDAY"), QStringLiteral("Summer 2026")));
    ASSERT_NO_FATAL_FAILURE(search(QStringLiteral("File name"), QStringLiteral("*.mp3")));
    ASSERT_EQ(results().entries, QStringList{QStringLiteral("song.mp3")});

    // Delete All, answered No first: nothing changes.
    ASSERT_NO_FATAL_FAILURE(chooseFromRightClickMenu(QStringLiteral("song.mp3"), 4));
    EXPECT_EQ(session->answerMessage(QStringLiteral("Delete"), {QStringLiteral("alt+n")}),
              QStringLiteral("Are you sure you want to delete the ENTIRE database?"));
    EXPECT_EQ(catalogue().size(), 4u);

    // Answered Yes: every record goes, also those the last search did not list.
    ASSERT_NO_FATAL_FAILURE(chooseFromRightClickMenu(QStringLiteral("song.mp3"), 4));
    EXPECT_EQ(session->answerMessage(QStringLiteral("Delete"), {QStringLiteral("alt+y")}),
              QStringLiteral("Are you sure you want to delete the ENTIRE database?"));
    EXPECT_EQ(session->answerMessage(QStringLiteral("Database"), {QStringLiteral("Return")}),
              QStringLiteral("Data Base Deleted"));
    // Nothing shows a window after this last message, and with no window manager to hand the
    // keyboard back, the user clicks the main window before going on.
    clickMainWindow();
    EXPECT_TRUE(catalogue().empty());
    const Results after = results();
    EXPECT_TRUE(after.entries.isEmpty());
    EXPECT_TRUE(after.count.isEmpty()) << "the count labels should be hidden";

    session->keys({QStringLiteral("alt+f"), QStringLiteral("e")});
    ASSERT_TRUE(session->waitForProgramEnd(5000));
    EXPECT_EQ(session->integrityCheck(), QStringLiteral("ok"));
    EXPECT_TRUE(catalogue().empty());
}

TEST_F(UserScenario, WriteDatabaseToTextFileExportsTheCatalogueByteForByte)
{
    MOUNT_DISK_OR_SKIP();
    session->startProgram();
    ASSERT_NO_FATAL_FAILURE(recordDisk(QStringLiteral("HOLIDAY"), QStringLiteral("Summer 2026")));
    const QString exportFile = session->startDirectory() + QStringLiteral("/catalogue.txt");

    // Options, then Write Database to Text File by its access key; the input box offers
    // "database.txt", selected, so that typing replaces it; Enter is OK.
    auto exportTo = [&](const QString& name) {
        clickMainWindow();
        session->keys({QStringLiteral("alt+o"), QStringLiteral("d")});
        session->waitForFocus(QStringLiteral("Write to text file"));
        const Widget box = session->readWindow(QStringLiteral("Write to text file"));
        EXPECT_TRUE(box.labels().contains(QStringLiteral("Select a filename for output")))
            << box.describe();
        const Widget* field =
            box.find([](const Widget& w) { return w.role == QStringLiteral("text"); });
        ASSERT_TRUE(field) << box.describe();
        EXPECT_EQ(field->text, QStringLiteral("database.txt"));
        session->key(QStringLiteral("ctrl+a"));
        session->type(name);
        session->key(QStringLiteral("Return"));
        EXPECT_EQ(session->answerMessage(QStringLiteral("Velmora"), {QStringLiteral("Return")}),
                  QStringLiteral("Done"));
    };
    ASSERT_NO_FATAL_FAILURE(exportTo(QStringLiteral("catalogue.txt")));

    // The header and one line per record in store order, in zones of 14, CR LF each; built
    // from what the sqlite3 tool reads and from what the disk holds, which agree.
    const auto rows = catalogue();
    ASSERT_EQ(rows, recordsOfTheDisk(QStringLiteral("HOLIDAY"), QStringLiteral("Summer 2026")));
    QByteArray expected = "Filename      Disk          Comments      Path\r\n";
    ASSERT_EQ(expected, zonedLine({QStringLiteral("Filename"), QStringLiteral("Disk"),
                                   QStringLiteral("Comments"), QStringLiteral("Path")}));
    for (const QStringList& row : rows)
        expected += zonedLine(row);
    EXPECT_EQ(expected.mid(48, 28 + 14), QByteArray("beach.jpg     HOLIDAY       Summer 2026   "));
    QFile file(exportFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected);
    file.close();

    // A second export into the same file appends a whole second copy.
    ASSERT_NO_FATAL_FAILURE(exportTo(QStringLiteral("catalogue.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected + expected);
    file.close();

    // Cancel in the input box (Escape) writes nothing and says nothing.
    clickMainWindow();
    session->keys({QStringLiteral("alt+o"), QStringLiteral("d")});
    const WindowId input = session->waitForWindow(QStringLiteral("Write to text file"));
    session->waitForFocus(QStringLiteral("Write to text file"));
    session->key(QStringLiteral("Escape"));
    session->waitUntilGone(input, QStringLiteral("the input box after Escape"));
    session->waitForFocus(QStringLiteral("Velmora 1.5"));
    EXPECT_TRUE(session->windowsTitled(QStringLiteral("Velmora")).empty());
    EXPECT_FALSE(QFileInfo::exists(session->startDirectory() + QStringLiteral("/database.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.size(), 2 * expected.size());
}

// The Disks window as a user opens and reads it: from the menu bar's access key, a disk picked
// with the keyboard, its folders and the files of a folder, and a name typed into the find box,
// each read as a screen reader reads them. The catalogue is written by another program (the sqlite3
// tool, as velmora-cli or an older Velmora would) while the program runs: the window sees it.
TEST_F(UserScenario, TheDisksWindowShowsADisksFoldersAndFilesAndFindsAsYouType)
{
    session->startProgram();
    session->query(QStringLiteral(
        "INSERT INTO Archive (Name, Disk, Information, Path, Size, Modified) VALUES "
        "('beach.jpg', 'Holiday', 'summer 2026', '/media/usb/photos', 2048, 1688212800), "
        "('sea.jpg', 'Holiday', 'summer 2026', '/media/usb/photos', 4096, 1688212800), "
        "('notes.txt', 'Holiday', 'summer 2026', '/media/usb', 100, 1688212800), "
        "('tax.pdf', 'Work', 'papers', '/mnt/work', 1048576, 1688212800);"));

    clickMainWindow();
    session->key(QStringLiteral("alt+d"));
    const QString title = QStringLiteral("Disks");
    const WindowId window = session->waitForWindow(title);
    session->waitForFocus(title);

    // A control of the window shown by its name (a list's cell, a label), read afresh until it
    // is there, as the window reads the catalogue at each action.
    auto shownWidget = [&](const QString& name) -> std::optional<Widget> {
        std::optional<Widget> found;
        waitUntil(
            [&] {
                const Widget read = session->readWindow(title);
                if (const Widget* w =
                        read.find([&](const Widget& c) { return c.showing && c.name == name; }))
                    found = *w;
                return found.has_value();
            },
            10000, 200);
        return found;
    };
    auto screen = [&] { return session->readWindow(title).describe(); };

    // Both disks are listed, with their comments.
    for (const char* text : {"Holiday", "summer 2026", "Work", "papers"})
        ASSERT_TRUE(shownWidget(QString::fromUtf8(text))) << text << "\n" << screen();

    // Alt+D goes to the disks, the first selected; Down picks Work: its folder and its file.
    // (The keyboard, not the mouse: a screen reader is not told where a list's cells lie.)
    session->keys({QStringLiteral("alt+d"), QStringLiteral("Down")});
    ASSERT_TRUE(shownWidget(QStringLiteral("/mnt/work"))) << screen();
    ASSERT_TRUE(shownWidget(QStringLiteral("tax.pdf"))) << screen();

    // Holiday: its top folder with the files below it; Alt+O goes to the folders, and Down to
    // the folder photos, with its files.
    session->key(QStringLiteral("Up"));
    ASSERT_TRUE(shownWidget(QStringLiteral("/media/usb"))) << screen();
    ASSERT_TRUE(shownWidget(QStringLiteral("notes.txt"))) << screen();
    session->keys({QStringLiteral("alt+o"), QStringLiteral("Down")});
    ASSERT_TRUE(shownWidget(QStringLiteral("sea.jpg"))) << screen();
    ASSERT_TRUE(shownWidget(QStringLiteral("beach.jpg"))) << screen();
    ASSERT_TRUE(shownWidget(QStringLiteral("2 files, 6.0 KB in this folder."))) << screen();

    // Alt+I: the find; the name typed is looked for as it is typed.
    session->key(QStringLiteral("alt+i"));
    ASSERT_TRUE(waitUntil(
        [&] {
            const Widget read = session->readWindow(title);
            const Widget* box = read.find(
                [](const Widget& w) { return w.focused && w.role == QStringLiteral("text"); });
            return box && box->name == QStringLiteral("Name or pattern");
        },
        5000))
        << screen();
    session->type(QStringLiteral("tax"));
    ASSERT_TRUE(shownWidget(QStringLiteral("1 file found."))) << screen();
    ASSERT_TRUE(shownWidget(QStringLiteral("tax.pdf"))) << screen();
    // Enter finds at once and goes to the list; Enter on the file shows it in its folder.
    session->keys({QStringLiteral("Return"), QStringLiteral("Return")});
    ASSERT_TRUE(shownWidget(QStringLiteral("1 file, 1.0 MB in this folder."))) << screen();
    ASSERT_TRUE(shownWidget(QStringLiteral("/mnt/work"))) << screen();

    // Escape closes the window; the catalogue is as the other program left it.
    session->key(QStringLiteral("Escape"));
    session->waitUntilGone(window, QStringLiteral("the Disks window after Escape"));
    EXPECT_EQ(session->query(QStringLiteral("SELECT count(*) FROM Archive")).at(0).value(0),
              QStringLiteral("4"));
    clickMainWindow();
    session->keys({QStringLiteral("alt+f"), QStringLiteral("e")});
    ASSERT_TRUE(session->waitForProgramEnd(5000));
    EXPECT_EQ(session->integrityCheck(), QStringLiteral("ok"));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
