/*
 * Runs the program under test on an X server and a session bus of its own, and works it from
 * outside as a user would. The constructor makes a temporary directory, then starts the server and
 * the bus; both leave their addresses in m_env, the environment handed to the tools that act on
 * the session. startProgram comes next, since window searches and screen readings go by the
 * program's process id. Keys and clicks go through xdotool, widgets are read as JSON from a screen
 * reader script, and the catalogue is queried with sqlite3. Waiting is mostly done by polling with
 * waitUntil, and many failures end in a SessionError.
 */
#include "DesktopSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

#ifndef VELMORA_PROGRAM
#error "VELMORA_PROGRAM must name the program under test"
#endif
#ifndef VELMORA_SCREEN_READER
#error "VELMORA_SCREEN_READER must name read_screen.py"
#endif

namespace {
// Bounds each start-up step of the X server and of the bus by itself, so a whole start may take
// longer.
constexpr int ServerStartMs = 10000;
constexpr int ProgramStartMs = 30000;
// Debian's own Python, which the AT-SPI bindings are installed for.
const QString SystemPython = QStringLiteral("/usr/bin/python3");

// xdotool matches titles as POSIX extended regular expressions; a title is matched as itself.
QString exactTitlePattern(const QString& title)
{
    // The anchors tie the pattern to the whole title and the backslashes take away special
    // meanings: "Velmora 1.5" becomes "^Velmora 1\.5$".
    QString pattern = QStringLiteral("^");
    for (const QChar c : title) {
        if (QStringLiteral(".[]()*+?{}|^$\\").contains(c))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern + QLatin1Char('$');
}

std::vector<WindowId> parseIds(const QByteArray& out)
{
    std::vector<WindowId> ids;
    for (const QByteArray& line : out.split('\n')) {
        bool ok = false;
        // Whatever is not a decimal number is dropped, including the empty piece after the last
        // newline: "12\n34\n" splits into three pieces and gives two ids.
        const WindowId id = line.trimmed().toULongLong(&ok);
        if (ok)
            ids.push_back(id);
    }
    return ids;
}
} // namespace

// Runs a tool to its end and collects its output. finished and exitCode are assigned only when the
// tool ended in time; otherwise they keep their defaults. The limit applies to the start and to
// the run separately, so a call can last nearly twice timeoutMs, plus the wait after a kill.
ToolResult runTool(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                   int timeoutMs)
{
    ToolResult result;
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    if (!process.waitForStarted(timeoutMs)) {
        result.err =
            QStringLiteral("%1 did not start: %2").arg(program, process.errorString()).toUtf8();
        return result;
    }
    // A tool that reads standard input gets end of file at once instead of waiting for input until
    // the time limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // kill() only sends the signal; this waits for the process to go, so that the output it
        // left can be collected for the error message.
        process.waitForFinished(2000);
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }
    // A tool ended by a signal did stop, but counts as not finished, since its exit code then
    // means nothing.
    result.finished = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// The condition is tested before the clock, so it runs at least once even with a limit of 0, and
// once more after the last sleep. With a limit of 100 and steps of 40, a quick condition is tested
// at about 0, 40, 80 and 120 ms. A slow condition is not interrupted and can overrun the limit.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs, int stepMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (condition())
            return true;
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(stepMs);
    }
}

// ---- DesktopSession ----

QString DesktopSession::missingTools()
{
    // The result is empty when nothing is missing. The two later checks run only if the earlier
    // ones found nothing, so a list of missing commands says nothing about the accessibility
    // parts.
    QStringList missing;
    for (const char* tool : {"Xvfb", "xdotool", "xwininfo", "import", "sqlite3", "dbus-daemon"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            missing << QString::fromLatin1(tool);
    if (missing.isEmpty() &&
        !runTool(SystemPython, {QStringLiteral("-c"),
                                QStringLiteral("import gi; gi.require_version('Atspi', '2.0')")})
             .ok())
        missing << QStringLiteral("the AT-SPI bindings for Python (gir1.2-atspi-2.0)");
    if (missing.isEmpty() && !QFileInfo::exists(QStringLiteral("/usr/libexec/at-spi-bus-launcher")))
        missing << QStringLiteral("at-spi2-core");
    return missing.join(QStringLiteral(", "));
}

DesktopSession::DesktopSession() : m_dir(QDir::tempPath() + QStringLiteral("/velmora-e2e-XXXXXX"))
{
    if (!m_dir.isValid())
        throw SessionError("cannot create a temporary directory");
    QDir(m_dir.path()).mkpath(QStringLiteral("start"));
    QDir(m_dir.path()).mkpath(QStringLiteral("home"));
    QDir(m_dir.path()).mkpath(QStringLiteral("run"));
    // This becomes the program's XDG_RUNTIME_DIR, which has to be accessible to its owner alone.
    QFile::setPermissions(m_dir.path() + QStringLiteral("/run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The server must come first: startServer rebuilds m_env with the display in it, and startBus
    // starts the daemon with that environment.
    startServer();
    startBus();
}

DesktopSession::~DesktopSession()
{
    // The program goes before the bus and the server it is connected to. It is killed outright, so
    // a question it might ask on closing cannot hold up the end of a test.
    if (m_program && m_program->state() != QProcess::NotRunning) {
        m_program->kill();
        m_program->waitForFinished(5000);
    }
    // The accessibility bus and its registry end on their own when the session bus goes.
    if (m_bus && m_bus->state() != QProcess::NotRunning) {
        m_bus->terminate();
        if (!m_bus->waitForFinished(3000)) {
            m_bus->kill();
            m_bus->waitForFinished(2000);
        }
    }
    stopServer();
}

void DesktopSession::stopServer()
{
    if (m_server && m_server->state() != QProcess::NotRunning) {
        // Xvfb gets the chance to remove its lock file and socket; it is killed only if it is
        // still there after 3 seconds.
        m_server->terminate();
        if (!m_server->waitForFinished(3000)) {
            m_server->kill();
            m_server->waitForFinished(2000);
        }
    }
    m_server.reset();
}

QString DesktopSession::startDirectory() const
{
    return m_dir.path() + QStringLiteral("/start");
}
QString DesktopSession::scratch(const QString& name) const
{
    return m_dir.path() + QLatin1Char('/') + name;
}

void DesktopSession::startServer()
{
    // Xvfb picks a free display number itself and writes it to our pipe once it accepts
    // connections, so parallel tests never race for one display. -noreset: by default the
    // server resets when its last client leaves, and a program connecting during that reset
    // (right after the check below) is turned away with "could not connect to display".
    m_server = std::make_unique<QProcess>();
    // Appending keeps the messages of an earlier server when startProgram has to start another
    // one.
    m_server->setStandardErrorFile(scratch(QStringLiteral("xvfb.log")), QIODevice::Append);
    m_server->start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                     QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                     QStringLiteral("-noreset")});
    if (!m_server->waitForStarted(ServerStartMs))
        throw SessionError("Xvfb does not start");
    QByteArray number;
    waitUntil(
        [&] {
            m_server->waitForReadyRead(100);
            // The number may arrive in pieces, so it is complete only at the newline: "1" followed
            // by "23\n" is display 123, not 1. The wait also ends if the server does.
            number += m_server->readAllStandardOutput();
            return number.contains('\n') || m_server->state() == QProcess::NotRunning;
        },
        ServerStartMs);
    bool ok = false;
    const int display = number.trimmed().toInt(&ok);
    if (!ok)
        throw SessionError("Xvfb names no display");
    m_display = QStringLiteral(":%1").arg(display);
    // On a restart the bus is still running, but the next line replaces m_env as a whole, so its
    // address is saved here and put back below. On the first start m_bus is null and there is
    // nothing to carry over.
    const QString bus = m_env.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert(QStringLiteral("DISPLAY"), m_display);
    // That authority file belongs to the surrounding desktop's display; this server is started
    // without one.
    m_env.remove(QStringLiteral("XAUTHORITY"));
    if (m_bus)
        m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
    if (!displayAnswers(ServerStartMs))
        throw SessionError("Xvfb on " + m_display.toStdString() + " does not take connections");
}

// The wait also stops when the server ends, so as not to use up the time limit. The state is
// therefore checked again afterwards: a dead server gives false although waitUntil returned true.
bool DesktopSession::displayAnswers(int timeoutMs) const
{
    return waitUntil(
               [&] {
                   return m_server->state() == QProcess::NotRunning ||
                          runTool(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")},
                                  m_env, 3000)
                              .ok();
               },
               timeoutMs) &&
           m_server->state() == QProcess::Running;
}

void DesktopSession::startBus()
{
    // A session bus of the session's own: the program's widgets are published on the
    // accessibility bus that it leads to, where the screen reader finds them.
    m_bus = std::make_unique<QProcess>();
    // Services started by the bus inherit its environment, so DISPLAY must already be set in
    // m_env.
    m_bus->setProcessEnvironment(m_env);
    // With --nofork the daemon stays our own child process, so that its state can be watched and
    // the destructor can end it.
    m_bus->start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"),
                  QStringLiteral("--print-address")});
    if (!m_bus->waitForStarted(ServerStartMs))
        throw SessionError("dbus-daemon does not start");
    QByteArray address;
    waitUntil(
        [&] {
            m_bus->waitForReadyRead(100);
            address += m_bus->readAllStandardOutput();
            return address.contains('\n') || m_bus->state() == QProcess::NotRunning;
        },
        ServerStartMs);
    address = address.trimmed();
    if (address.isEmpty())
        throw SessionError("dbus-daemon gives no address");
    // Only from here on do the program and the tools reach this bus; what is started earlier with
    // m_env does not have its address.
    m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address));
}

ToolResult DesktopSession::xdotool(const QStringList& args, int timeoutMs) const
{
    return runTool(QStringLiteral("xdotool"), args, m_env, timeoutMs);
}

// ---- The program ----

WindowId DesktopSession::startProgram()
{
    // On a loaded machine the program has been seen to end at once with "could not connect to
    // display" although the server had just answered. Then the desk is set up afresh on a new
    // server and the program started again, twice at most.
    for (int attempt = 1;; ++attempt) {
        // Each launch replaces the previous QProcess and empties program.log, so the check of the
        // output below sees the messages of this attempt only.
        launchProgram();
        waitUntil(
            [&] {
                return !programRunning() || !windowsTitled(QStringLiteral("Velmora 1.5")).empty();
            },
            ProgramStartMs);
        // A new attempt needs three things: the program has ended, this was attempt 1 or 2, and
        // the log holds that message. A program that runs but has no window yet also leaves the
        // loop, and waitForWindow then gives it another ProgramStartMs.
        if (programRunning() || attempt == 3 ||
            !programOutput().contains("could not connect to display"))
            break;
        m_steps << QStringLiteral("the program could not connect to %1: a new X server, and again")
                       .arg(m_display);
        // Only the server is replaced. The bus stays, and startServer carries its address over
        // into the new m_env.
        stopServer();
        startServer();
    }
    m_mainWindow = waitForWindow(QStringLiteral("Velmora 1.5"), ProgramStartMs);
    return m_mainWindow;
}

void DesktopSession::launchProgram()
{
    // A copy, so that these settings reach the program alone and not the tools run with m_env.
    QProcessEnvironment env = m_env;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("HOME"), m_dir.path() + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path() + QStringLiteral("/run"));
    // Makes Qt publish its widgets without waiting for the desktop to report that a screen reader
    // is in use; readScreen depends on it.
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // A scale factor from outside would change the window sizes and positions in pixels, and the
    // session manager belongs to the surrounding desktop.
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    env.remove(QStringLiteral("SESSION_MANAGER"));

    m_program = std::make_unique<QProcess>();
    m_program->setProcessEnvironment(env);
    m_program->setWorkingDirectory(startDirectory());
    // Qt reports a failed display connection on standard error; merged, it lands in program.log,
    // where startProgram looks for it.
    m_program->setProcessChannelMode(QProcess::MergedChannels);
    m_program->setStandardOutputFile(scratch(QStringLiteral("program.log")));
    // The build's program, unless the tests are pointed at another build of it.
    const QString program =
        qEnvironmentVariable("VELMORA_E2E_PROGRAM", QStringLiteral(VELMORA_PROGRAM));
    m_program->start(program, {});
    if (!m_program->waitForStarted(ProgramStartMs))
        throw SessionError("the program does not start: " + m_program->errorString().toStdString());
}

bool DesktopSession::programRunning() const
{
    return m_program && m_program->state() != QProcess::NotRunning;
}

bool DesktopSession::waitForProgramEnd(int timeoutMs)
{
    // The state is asked first because waitForFinished returns false for a process that has
    // already ended. A program that was never started counts as ended.
    return !m_program || m_program->state() == QProcess::NotRunning ||
           m_program->waitForFinished(timeoutMs);
}

int DesktopSession::programExitCode() const
{
    // -1 stands for a program never started, just as CrashExit does below. The exit code means
    // something only after the program has ended, so call waitForProgramEnd first.
    return m_program ? m_program->exitCode() : -1;
}

QProcess::ExitStatus DesktopSession::programExitStatus() const
{
    return m_program ? m_program->exitStatus() : QProcess::CrashExit;
}

QByteArray DesktopSession::programOutput() const
{
    // The program writes straight to this file, so it can be read while the program is running. A
    // log that cannot be opened looks the same as an empty one.
    QFile log(scratch(QStringLiteral("program.log")));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

// ---- Windows ----

std::vector<WindowId> DesktopSession::search(const QStringList& criteria) const
{
    if (!m_program)
        return {};
    // With --all a window must meet every criterion. By default xdotool accepts a window that
    // meets any one of them, so a title search would also find windows of other processes.
    QStringList args{QStringLiteral("search"), QStringLiteral("--all"),
                     QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                     QString::number(m_program->processId())};
    args += criteria;
    return parseIds(xdotool(args).out);
}

std::vector<WindowId> DesktopSession::windowsTitled(const QString& title) const
{
    std::vector<WindowId> found;
    for (WindowId id : search({QStringLiteral("--name"), exactTitlePattern(title)}))
        if (titleOf(id) == title) // xdotool matches without regard to letter case
            found.push_back(id);
    return found;
}

std::vector<WindowId> DesktopSession::visibleWindows() const
{
    return search({});
}

WindowId DesktopSession::waitForWindow(const QString& title, int timeoutMs) const
{
    // 0 stands for no window. The wait also ends when the program does, and the error below then
    // says so instead of blaming the time limit alone.
    WindowId found = 0;
    waitUntil(
        [&] {
            const auto ids = windowsTitled(title);
            found = ids.empty() ? 0 : ids.front();
            return found != 0 || !programRunning();
        },
        timeoutMs);
    if (!found)
        throw SessionError(
            QStringLiteral("no window titled \"%1\" appeared within %2 ms%3")
                .arg(title)
                .arg(timeoutMs)
                .arg(programRunning() ? QString() : QStringLiteral(" (the program has ended)"))
                .toStdString());
    return found;
}

bool DesktopSession::isVisible(WindowId window) const
{
    const ToolResult info = runTool(QStringLiteral("xwininfo"),
                                    {QStringLiteral("-id"), QString::number(window)}, m_env);
    // A window that no longer exists makes xwininfo fail and so counts as not visible;
    // waitUntilGone relies on this for closed windows.
    return info.ok() && info.out.contains("Map State: IsViewable");
}

void DesktopSession::waitUntilGone(WindowId window, const QString& what, int timeoutMs) const
{
    if (!waitUntil([&] { return !isVisible(window); }, timeoutMs))
        throw SessionError(
            QStringLiteral("%1 is still shown after %2 ms").arg(what).arg(timeoutMs).toStdString());
}

QString DesktopSession::titleOf(WindowId window) const
{
    const ToolResult r = xdotool({QStringLiteral("getwindowname"), QString::number(window)});
    // Only the newline added by xdotool is cut off. trimmed() would also take spaces that belong
    // to the title and spoil the exact comparisons.
    return r.ok() ? QString::fromUtf8(r.out).chopped(r.out.endsWith('\n') ? 1 : 0) : QString();
}

QRect DesktopSession::geometry(WindowId window) const
{
    const ToolResult r = xdotool(
        {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::number(window)});
    // Moving keeps the size and setting the size keeps the top left corner, so the lines may come
    // in any order. X=10, Y=20, WIDTH=300 and HEIGHT=200 give QRect(10, 20, 300, 200); other names
    // are ignored, and a call without output leaves a null rectangle.
    QRect rect;
    for (const QByteArray& line : r.out.split('\n')) {
        const int eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray name = line.left(eq);
        const int value = line.mid(eq + 1).toInt();
        if (name == "X")
            rect.moveLeft(value);
        else if (name == "Y")
            rect.moveTop(value);
        else if (name == "WIDTH")
            rect.setWidth(value);
        else if (name == "HEIGHT")
            rect.setHeight(value);
    }
    return rect;
}

WindowId DesktopSession::focusedWindow() const
{
    const ToolResult r = xdotool({QStringLiteral("getwindowfocus")}, 3000);
    const auto ids = parseIds(r.out);
    return r.ok() && !ids.empty() ? ids.front() : 0;
}

WindowId DesktopSession::waitForFocus(const QString& title, int timeoutMs) const
{
    // Both variables live outside the condition, so that after a timeout the error can name the
    // window that held the focus at the last look.
    WindowId focused = 0;
    QString focusedTitle;
    const bool ok = waitUntil(
        [&] {
            focused = focusedWindow();
            focusedTitle = focused ? titleOf(focused) : QString();
            return focused && focusedTitle == title;
        },
        timeoutMs);
    if (!ok)
        throw SessionError(
            QStringLiteral("the window \"%1\" does not get the keyboard focus (it is with \"%2\")")
                .arg(title, focusedTitle)
                .toStdString());
    return focused;
}

// ---- The user's hands ----

void DesktopSession::keys(const QStringList& keys) const
{
    // The keys go to whichever window has the focus, so callers wait for it first, as
    // answerMessage does. --clearmodifiers keeps a modifier that is still held down from changing
    // them.
    QStringList args{QStringLiteral("key"), QStringLiteral("--clearmodifiers"),
                     QStringLiteral("--delay"), QStringLiteral("40")};
    args += keys;
    // Noted before the call, so a key press that fails is the last step in the record.
    m_steps << QStringLiteral("keys ") + keys.join(QLatin1Char(' '));
    const ToolResult r = xdotool(args);
    if (!r.ok())
        throw SessionError("xdotool key failed: " + r.err.toStdString());
}

void DesktopSession::type(const QString& text) const
{
    m_steps << QStringLiteral("type \"%1\"").arg(text);
    const ToolResult r =
        xdotool({QStringLiteral("type"), QStringLiteral("--clearmodifiers"),
                 QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("--"), text},
                60000);
    if (!r.ok())
        throw SessionError("xdotool type failed: " + r.err.toStdString());
}

void DesktopSession::click(WindowId window, int x, int y, int button) const
{
    // x and y count from the window's top left corner, unlike the widget overload below, which
    // uses screen positions.
    const ToolResult r = xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"),
                                  QString::number(window), QString::number(x), QString::number(y),
                                  QStringLiteral("click"), QString::number(button)});
    if (!r.ok())
        throw SessionError("xdotool click failed: " + r.err.toStdString());
}

void DesktopSession::click(const Widget& widget, int button) const
{
    if (widget.extents.isEmpty())
        throw SessionError(QStringLiteral("the %1 \"%2\" is not on the screen")
                               .arg(widget.role, widget.name)
                               .toStdString());
    // Extents are in screen coordinates, so the mouse is moved without --window. A widget at (100,
    // 50) of 40 by 20 pixels is clicked at (119, 59), as QRect::center rounds down here.
    const QPoint centre = widget.extents.center();
    m_steps
        << QStringLiteral("click %1 on the %2 \"%3\"").arg(button).arg(widget.role, widget.name);
    const ToolResult r =
        xdotool({QStringLiteral("mousemove"), QString::number(centre.x()),
                 QString::number(centre.y()), QStringLiteral("click"), QString::number(button)});
    if (!r.ok())
        throw SessionError("xdotool click failed: " + r.err.toStdString());
}

// ---- Reading ----

namespace {
Widget widgetFrom(const QJsonObject& o)
{
    Widget w;
    w.role = o.value(QStringLiteral("role")).toString();
    w.name = o.value(QStringLiteral("name")).toString();
    // Tells a widget without text, where the key is absent or null, from one whose text is empty;
    // both give an empty w.text.
    w.hasText = o.value(QStringLiteral("text")).isString();
    w.text = o.value(QStringLiteral("text")).toString();
    w.showing = o.value(QStringLiteral("showing")).toBool();
    w.focused = o.value(QStringLiteral("focused")).toBool();
    w.enabled = o.value(QStringLiteral("enabled")).toBool();
    w.checked = o.value(QStringLiteral("checked")).toBool();
    w.selected = o.value(QStringLiteral("selected")).toBool();
    const QJsonArray box = o.value(QStringLiteral("extents")).toArray();
    // The order is x, y, width, height. Any other number of values leaves the extents empty, and
    // click then refuses the widget.
    if (box.size() == 4)
        w.extents = QRect(box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt());
    for (const QJsonValue& child : o.value(QStringLiteral("children")).toArray())
        w.children.push_back(widgetFrom(child.toObject()));
    return w;
}

// Goes depth first, a parent before its children, and carries on below a match, so nested matches
// are found too.
void collect(const Widget& w, const std::function<bool(const Widget&)>& match,
             std::vector<const Widget*>& out)
{
    if (match(w))
        out.push_back(&w);
    for (const Widget& child : w.children)
        collect(child, match, out);
}
} // namespace

// The pointers lead into this tree and hold only while it lives unchanged. Keep the result of
// readScreen in a variable first; calling this on the temporary leaves them dangling.
std::vector<const Widget*> Widget::findAll(const std::function<bool(const Widget&)>& match) const
{
    std::vector<const Widget*> out;
    collect(*this, match, out);
    return out;
}

const Widget* Widget::find(const std::function<bool(const Widget&)>& match) const
{
    const auto all = findAll(match);
    // The first match in the order of collect, so an ancestor wins over its descendants.
    return all.empty() ? nullptr : all.front();
}

std::vector<const Widget*> Widget::shown(const QString& role) const
{
    return findAll([&](const Widget& w) { return w.showing && w.role == role; });
}

QStringList Widget::labels() const
{
    QStringList names;
    for (const Widget* label : shown(QStringLiteral("label")))
        if (!label->name.isEmpty())
            names << label->name;
    return names;
}

QString Widget::describe(int depth) const
{
    // A hidden widget is left out with everything below it. The root at depth 0 is described even
    // when hidden, so a dump is never empty.
    if (!showing && depth > 0)
        return {};
    QString line = QString(depth * 2, QLatin1Char(' ')) + role;
    if (!name.isEmpty())
        line += QStringLiteral(" \"%1\"").arg(name);
    if (hasText)
        line += QStringLiteral(" text=\"%1\"").arg(text);
    for (auto [state, word] : {std::pair{focused, "focused"},
                               {selected, "selected"},
                               {checked, "checked"},
                               {!enabled, "disabled"}})
        if (state)
            line += QLatin1Char(' ') + QLatin1String(word);
    line += QLatin1Char('\n');
    for (const Widget& child : children)
        line += child.describe(depth + 1);
    return line;
}

Widget DesktopSession::readScreen() const
{
    if (!m_program)
        throw SessionError("the program is not running");
    ToolResult r;
    // The program publishes its widgets a moment after it starts; read again until it has.
    waitUntil(
        [&] {
            r = runTool(
                SystemPython,
                {QStringLiteral(VELMORA_SCREEN_READER), QString::number(m_program->processId())},
                m_env);
            // Once the program has ended, one failed reading is enough; the error below then
            // carries the script's own message.
            return r.ok() || !programRunning();
        },
        10000, 100);
    if (!r.ok())
        throw SessionError("the screen reader cannot read the program: " + r.err.toStdString());
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.out, &error);
    if (doc.isNull())
        throw SessionError("the screen reader's output is not JSON: " +
                           error.errorString().toStdString());
    return widgetFrom(doc.object());
}

Widget DesktopSession::readWindow(const QString& title) const
{
    const Widget screen = readScreen();
    for (const Widget& window : screen.children)
        if (window.showing && window.name == title)
            return window;
    throw SessionError(
        QStringLiteral("the screen reader finds no window titled \"%1\"").arg(title).toStdString());
}

// The order matters: the focus must be on the box before keys are sent, and its text must be read
// before they close it. Each of the three waits has timeoutMs to itself. Returns the box's labels
// joined by newlines.
QString DesktopSession::answerMessage(const QString& title, const QStringList& keys,
                                      int timeoutMs) const
{
    const WindowId box = waitForWindow(title, timeoutMs);
    waitForFocus(title, timeoutMs);
    const QString text = readWindow(title).labels().join(QLatin1Char('\n'));
    m_steps << QStringLiteral("message \"%1\": \"%2\"").arg(title, text);
    // The parameter hides the method of the same name, hence this->.
    this->keys(keys);
    waitUntilGone(box,
                  QStringLiteral("the message \"%1\" (answered with %2)")
                      .arg(text, keys.join(QLatin1Char(' '))),
                  timeoutMs);
    return text;
}

// ---- Looking ----

QString DesktopSession::screenshot(const QString& name) const
{
    const QString file = scratch(name + QStringLiteral(".png"));
    runTool(QStringLiteral("import"),
            {QStringLiteral("-display"), m_display, QStringLiteral("-window"),
             QStringLiteral("root"), file},
            m_env);
    return file;
}

QString DesktopSession::pixelColour(int x, int y) const
{
    // From a picture of the whole screen, as the user sees it at this moment.
    const QString shot = screenshot(QStringLiteral("pixel"));
    const ToolResult r =
        runTool(QStringLiteral("convert"),
                {shot, QStringLiteral("-crop"), QStringLiteral("1x1+%1+%2").arg(x).arg(y),
                 QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("txt:-")},
                m_env);
    // "# ImageMagick pixel enumeration: ..." and then "0,0: (255,255,0)  #FFFF00  yellow".
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\n.*(#[0-9A-Fa-f]{6})"))
                                          .match(QString::fromLatin1(r.out));
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

// ---- The catalogue ----

std::vector<QStringList> DesktopSession::query(const QString& sql) const
{
    // The ASCII mode separates columns and rows by the unit and record separators, which no
    // catalogued text is expected to hold, so tabs and newlines in values come through intact.
    const ToolResult r =
        runTool(QStringLiteral("sqlite3"),
                {QStringLiteral("-batch"), QStringLiteral("-ascii"), catalogueFile(), sql}, m_env);
    if (!r.ok())
        throw SessionError(QStringLiteral("sqlite3 failed on \"%1\": %2")
                               .arg(sql, QString::fromUtf8(r.err))
                               .toStdString());
    std::vector<QStringList> rows;
    // The record separator also follows the last row, so the split ends with an empty piece, which
    // is skipped. A row whose single column is empty looks the same and is left out too; empty
    // columns beside others are kept.
    for (const QByteArray& row : r.out.split('\x1e')) {
        if (row.isEmpty())
            continue;
        QStringList columns;
        for (const QByteArray& column : row.split('\x1f'))
            columns << QString::fromUtf8(column);
        rows.push_back(columns);
    }
    return rows;
}

QString DesktopSession::integrityCheck() const
{
    const auto rows = query(QStringLiteral("PRAGMA integrity_check"));
    // SQLite answers with the single row "ok" if it finds no damage. Otherwise only the first
    // finding is returned.
    return rows.empty() ? QString() : rows.front().join(QLatin1Char(' '));
}

// ---- ScratchDisk ----

ScratchDisk::ScratchDisk(QString mountPoint, const QString& size) : m_root(std::move(mountPoint))
{
    if (geteuid() != 0) {
        m_whyNot = QStringLiteral("mounting a tmpfs needs root");
        return;
    }
    QDir().mkpath(m_root);
    const ToolResult r =
        runTool(QStringLiteral("mount"),
                {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                 QStringLiteral("size=") + size, QStringLiteral("velmora-e2e"), m_root});
    m_mounted = r.ok();
    if (!m_mounted)
        m_whyNot = QStringLiteral("mount -t tmpfs failed: ") + QString::fromUtf8(r.err).trimmed();
}

ScratchDisk::~ScratchDisk()
{
    if (!m_mounted)
        return;
    // A plain umount fails while something still uses the disk; -l then detaches it at once and
    // releases it when the last user is gone.
    if (!runTool(QStringLiteral("umount"), {m_root}).ok())
        runTool(QStringLiteral("umount"), {QStringLiteral("-l"), m_root});
}

void ScratchDisk::addFile(const QString& relativePath, const QByteArray& contents)
{
    const QString file = m_root + QLatin1Char('/') + relativePath;
    QDir().mkpath(QFileInfo(file).path());
    // Opening for writing alone truncates, so a file that already exists is replaced.
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(contents) != contents.size())
        throw SessionError("cannot write " + file.toStdString());
}

// Joins the items into a line of 14-column zones, each item but the last padded to the next zone.
// After "abc" come 11 spaces, so the second item starts at column 14, counted from 0. An item that
// ends exactly on a zone boundary is followed by 14 spaces, so two items never touch. An empty
// list gives just the line end.
QByteArray zonedLine(const QStringList& items)
{
    QString line;
    for (qsizetype i = 0; i < items.size(); ++i) {
        line += items[i];
        if (i + 1 == items.size())
            break;
        const qsizetype p = line.size();
        line += QString(14 - p % 14, QLatin1Char(' '));
    }
    return line.toUtf8() + "\r\n";
}
