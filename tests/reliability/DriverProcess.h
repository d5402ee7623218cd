#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>

// The recording driver (walkfaults_record) run as a process of its own, so that it can be
// killed at any moment or run beside another copy. Reads its progress lines as they come.
class DriverProcess
{
public:
    // launcher: a program and its arguments that start the driver (setpriv, to run it without
    // some of root's rights); none starts it directly.
    DriverProcess(const QString& startDir, const QString& tree, const QString& disk, const QString& comment,
                  const QStringList& launcher = {});
    ~DriverProcess();

    // Waits until a line starting with prefix has come (true), or the process ended or the
    // timeout ran out first (false).
    bool waitForLine(const QString& prefix, std::chrono::milliseconds timeout);
    // Waits for the end of the process; true when it ended by itself with exit code 0.
    bool finish(std::chrono::milliseconds timeout);
    // SIGKILL, then waits for the process to be gone. Returns false when it had ended already.
    bool killNow();

    // Every line the driver has written so far.
    const QStringList& lines() const { return m_lines; }
    QStringList messages() const; // the texts of its "message" lines
    bool sawLine(const QString& prefix) const;
    QString standardError();

private:
    void readAvailable();

    QProcess m_process;
    QStringList m_lines;
    QByteArray m_partial;
};
