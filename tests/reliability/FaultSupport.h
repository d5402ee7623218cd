#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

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

std::string readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::string& bytes);
// Names in a directory, sorted, so a test can tell that nothing was added beside a file.
QStringList entries(const QString& dir);

} // namespace FaultSupport
