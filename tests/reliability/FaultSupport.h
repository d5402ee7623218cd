#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <string>
#include <vector>

// Small tools of the fault tests: other processes, mounts and whole files.
namespace FaultSupport {

struct ProcessResult
{
    bool finished = false; // false: it had to be killed at the time limit
    int exitCode = -1;
    bool crashed = false;
    QString out;
    QString err;
};

// Runs a program with extra environment variables and waits at most timeoutMs for it.
ProcessResult run(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& extra = {}, int timeoutMs = 30000);

// A tmpfs of the given size mounted on a fresh directory, lazily unmounted at the end.
// ok() is false, with reason() saying why, where mounting is not allowed.
class TmpfsMount
{
public:
    explicit TmpfsMount(const std::string& size);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool ok() const { return m_mounted; }
    const std::string& reason() const { return m_reason; }
    std::string path(const std::string& name = {}) const;

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    std::string m_reason;
};

// Another program holding the catalogue's write lock: the sqlite3 tool in a transaction begun
// with BEGIN IMMEDIATE, with a row of its own written but not committed, until release() (or
// the end of the object) rolls it back and ends the tool. With a sleep, the tool itself rolls
// back after that many seconds, as a program in a short transaction would.
class LockHolder
{
public:
    explicit LockHolder(const std::string& catalogue, int sleepSeconds = 0);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool holding() const { return m_holding; }
    QString problem() const { return m_problem; }
    void release();

private:
    class QProcess* m_process = nullptr;
    bool m_holding = false;
    QString m_problem;
};

// The busy timeout of every catalogue store opened while it lives, cut to a moment, so that a
// test's lock outlasts it at once; the standard one is put back at the end.
class ShortBusyTimeout
{
public:
    explicit ShortBusyTimeout(std::chrono::milliseconds timeout = std::chrono::milliseconds(100));
    ~ShortBusyTimeout();
    ShortBusyTimeout(const ShortBusyTimeout&) = delete;
    ShortBusyTimeout& operator=(const ShortBusyTimeout&) = delete;

private:
    std::chrono::milliseconds m_previous;
};

// PRAGMA integrity_check through a connection of its own: "ok" for a sound file.
std::string integrityCheck(const std::string& catalogue);
// Every record's Name, in store order, through a connection of its own.
std::vector<std::string> namesIn(const std::string& catalogue);

// Fills the disk that holds filler with that file, then gives back a little under two pages.
void fillAllButAPage(const std::string& filler);

std::string readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::string& bytes);
// Names in a directory, sorted, so a test can tell that nothing was added beside a file.
QStringList entries(const QString& dir);

} // namespace FaultSupport
