/*
 * Starts a child process and turns its standard output into whole lines that can be waited for and
 * searched. Waiting, finishing and killing all pull new output into m_lines through readAvailable.
 * The const queries search only what those calls gathered, so they miss anything that arrived
 * since.
 */
#include "DriverProcess.h"

#include "WalkFaultSupport.h"

#include <QElapsedTimer>

DriverProcess::DriverProcess(const QString& startDir, const QString& tree, const QString& disk,
                             const QString& comment, const QStringList& launcher)
{
    // The first item becomes the program: the launcher if given, with the driver's path among its
    // arguments, otherwise the driver itself.
    QStringList arguments = launcher;
    arguments << QString::fromStdString(recordDriverPath()) << startDir << tree << disk << comment;
    m_process.setProgram(arguments.takeFirst());
    m_process.setArguments(arguments);
    m_process.setWorkingDirectory(startDir);
    m_process.start();
    m_process.waitForStarted(10000);
}

DriverProcess::~DriverProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

void DriverProcess::readAvailable()
{
    m_partial += m_process.readAllStandardOutput();
    qsizetype end;
    // Text after the last newline stays in m_partial until the rest of its line arrives.
    while ((end = m_partial.indexOf('\n')) >= 0) {
        m_lines << QString::fromUtf8(m_partial.left(end));
        m_partial.remove(0, end + 1);
    }
}

bool DriverProcess::sawLine(const QString& prefix) const
{
    for (const QString& line : m_lines)
        if (line.startsWith(prefix))
            return true;
    return false;
}

bool DriverProcess::waitForLine(const QString& prefix, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    readAvailable();
    while (!sawLine(prefix)) {
        const auto left = timeout.count() - timer.elapsed();
        if (left <= 0 || m_process.state() == QProcess::NotRunning)
            return false;
        m_process.waitForReadyRead(int(std::min<qint64>(left, 100)));
        readAvailable();
    }
    return true;
}

bool DriverProcess::finish(std::chrono::milliseconds timeout)
{
    // waitForFinished returns false for a process that has already ended, hence the state check
    // first.
    const bool ended = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(int(timeout.count()));
    readAvailable();
    return ended && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

bool DriverProcess::killNow()
{
    readAvailable();
    if (m_process.state() == QProcess::NotRunning)
        return false;
    m_process.kill();
    m_process.waitForFinished(10000);
    readAvailable();
    // A process that exits by itself just before the kill reports NormalExit, giving false.
    return m_process.exitStatus() == QProcess::CrashExit;
}

QStringList DriverProcess::messages() const
{
    // Drops the first two space-separated fields: "message x Done!" gives "Done!".
    QStringList out;
    for (const QString& line : m_lines)
        if (line.startsWith(QLatin1String("message ")))
            out << line.section(QLatin1Char(' '), 2);
    return out;
}

// Reading drains the buffer, so a second call returns only newer text.
QString DriverProcess::standardError() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }
