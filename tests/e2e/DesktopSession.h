#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// What one run of an outside tool gave back.
struct ToolResult
{
    int exitCode = -1;
    bool finished = false; // false when it did not end within its time
    QByteArray out;
    QByteArray err;
    bool ok() const { return finished && exitCode == 0; }
};

// Runs a tool to its end (or kills it, by its own id, after timeoutMs).
ToolResult runTool(const QString& program, const QStringList& args,
                   const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                   int timeoutMs = 15000);

// Polls condition every stepMs until it holds or timeoutMs have passed.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs, int stepMs = 40);

// A failure of the harness itself or of a step the user could not take (a window that never
// came, a box that would not close). The message says what was expected.
class SessionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

using WindowId = qulonglong;

// One widget as a screen reader sees it (read over the accessibility bus): its role ("label",
// "list item", "text", "push button", "alert", ...), its name (a label's or button's caption, a
// window's title, a list entry's text), the text of a text box, and its states.
struct Widget
{
    QString role;
    QString name;
    QString text;
    bool hasText = false;
    bool showing = false;
    bool focused = false;
    bool enabled = false;
    bool checked = false;
    bool selected = false;
    QRect extents; // on the screen; empty when not shown
    std::vector<Widget> children;

    // Depth first, this widget included.
    std::vector<const Widget*> findAll(const std::function<bool(const Widget&)>& match) const;
    const Widget* find(const std::function<bool(const Widget&)>& match) const;
    // The shown widgets of a role, in the order a reader reads them.
    std::vector<const Widget*> shown(const QString& role) const;
    // The names of the shown labels below this widget, in reading order.
    QStringList labels() const;
    // The shown part of the tree as indented text, for a failed test's notes.
    QString describe(int depth = 0) const;
};

// The real program as a user runs it: an X server of its own (Xvfb), a fresh start-up directory,
// the program started there, and a user's hands on the keyboard and mouse (xdotool sends real
// input events through the XTEST extension; nothing reaches into the process).
//
// Everything is found the way a user finds it: windows by their title, the catalogue file by
// its name in the start-up directory. Waits poll with a time limit, so a step that does not
// happen fails in seconds with a screenshot rather than hanging.
class DesktopSession
{
public:
    // Tools the session cannot do without; empty when all are there.
    static QString missingTools();

    DesktopSession();
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // The start-up directory (where the catalogue and the log appear) and the session's scratch
    // directory beside it.
    QString startDirectory() const;
    QString scratch(const QString& name) const;
    QString catalogueFile() const { return startDirectory() + QStringLiteral("/VelmoraData.mdb"); }
    QString display() const { return m_display; }
    QSize screenSize() const { return {1280, 1024}; }

    // ---- The program ----
    // Starts the program in the start-up directory and waits for its main window.
    WindowId startProgram();
    // Starts it without waiting for anything.
    void launchProgram();
    bool programRunning() const;
    // Waits for the program to end; false when it is still running after timeoutMs.
    bool waitForProgramEnd(int timeoutMs);
    int programExitCode() const;
    QProcess::ExitStatus programExitStatus() const;
    QByteArray programOutput() const; // what it wrote to stdout and stderr
    WindowId mainWindow() const { return m_mainWindow; }

    // ---- Windows ----
    // The program's mapped windows whose title is exactly `title`.
    std::vector<WindowId> windowsTitled(const QString& title) const;
    // All of the program's mapped windows (menus included).
    std::vector<WindowId> visibleWindows() const;
    WindowId waitForWindow(const QString& title, int timeoutMs = 10000) const;
    // Waits until the window is unmapped or destroyed.
    void waitUntilGone(WindowId window, const QString& what, int timeoutMs = 10000) const;
    bool isVisible(WindowId window) const;
    QString titleOf(WindowId window) const;
    QRect geometry(WindowId window) const;
    // The window that holds the keyboard focus (0 when none does).
    WindowId focusedWindow() const;
    // Waits until the window titled `title` holds the keyboard focus and returns it.
    WindowId waitForFocus(const QString& title, int timeoutMs = 10000) const;

    // ---- The user's hands ----
    // Presses keys as xdotool names them ("alt+f", "Return", "Tab", "ctrl+a").
    void keys(const QStringList& keys) const;
    void key(const QString& key) const { keys({key}); }
    // Types text into whatever has the focus.
    void type(const QString& text) const;
    // Moves the pointer to (x, y) inside the window and clicks the button (1 left, 2 middle,
    // 3 right).
    void click(WindowId window, int x, int y, int button = 1) const;
    // Clicks the middle of a widget as the screen reader placed it.
    void click(const Widget& widget, int button = 1) const;

    // ---- Reading (what a screen reader would say) ----
    // The program's windows and everything in them, as they stand now.
    Widget readScreen() const;
    // The shown top-level window with this title, read now; throws when there is none.
    Widget readWindow(const QString& title) const;
    // The message box titled `title`: waits for it, checks that it holds the keyboard focus,
    // reads its text, presses the keys and waits until it is gone. Returns the text.
    QString answerMessage(const QString& title, const QStringList& keys,
                          int timeoutMs = 10000) const;

    // ---- Looking ----
    // Saves a picture of the whole screen into the scratch directory; returns its path.
    QString screenshot(const QString& name) const;
    // The colour of one screen pixel, as "#rrggbb".
    QString pixelColour(int x, int y) const;

    // ---- The catalogue, read with the sqlite3 tool ----
    // Rows of a query, each a list of column texts.
    std::vector<QStringList> query(const QString& sql) const;
    QString integrityCheck() const;

    // What the user has done so far, a line a step, for a failed test's notes.
    const QStringList& steps() const { return m_steps; }

    // Keeps the session's directories after the test (for a failed test's screenshots).
    void keepFiles() { m_dir.setAutoRemove(false); }
    QString path() const { return m_dir.path(); }

private:
    void startServer();
    void stopServer();
    ToolResult xdotool(const QStringList& args, int timeoutMs = 15000) const;
    std::vector<WindowId> search(const QStringList& criteria) const;

    QTemporaryDir m_dir;
    QString m_display;
    QProcessEnvironment m_env;
    void startBus();
    bool displayAnswers(int timeoutMs) const;
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_bus;
    std::unique_ptr<QProcess> m_program;
    WindowId m_mainWindow = 0;
    mutable QStringList m_steps;
};

// A tmpfs of its own mounted inside the session's directory: the "disk" a user records.
// Mounting needs root; available() says why it cannot be had.
class ScratchDisk
{
public:
    explicit ScratchDisk(QString mountPoint, const QString& size = QStringLiteral("1m"));
    ~ScratchDisk();
    ScratchDisk(const ScratchDisk&) = delete;
    ScratchDisk& operator=(const ScratchDisk&) = delete;

    bool mounted() const { return m_mounted; }
    QString whyNot() const { return m_whyNot; }
    const QString& root() const { return m_root; }
    // Creates a file (and its directories) below the root.
    void addFile(const QString& relativePath, const QByteArray& contents = "x");

private:
    QString m_root;
    bool m_mounted = false;
    QString m_whyNot;
};

// The bytes of one line as the program lays out its text files: items set in zones of 14
// characters (an item ending on a zone start, or an empty one, is followed by a whole zone of
// spaces), ended by CR LF.
QByteArray zonedLine(const QStringList& items);
