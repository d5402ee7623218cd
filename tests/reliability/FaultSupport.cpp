#include "FaultSupport.h"

#include <QDir>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/mount.h>

namespace FaultSupport {

ProcessResult run(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& extra, int timeoutMs)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(extra);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    ProcessResult result;
    if (!process.waitForStarted(10000)) {
        result.err = process.errorString();
        return result;
    }
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

TmpfsMount::TmpfsMount(const std::string& size)
{
    const std::string options = "size=" + size + ",mode=0777";
    if (::mount("tmpfs", m_dir.path().toLocal8Bit().constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.c_str()) == 0)
        m_mounted = true;
    else
        m_reason = std::string("cannot mount a tmpfs here (") + std::strerror(errno) +
                   "); needs root or CAP_SYS_ADMIN";
}

TmpfsMount::~TmpfsMount()
{
    if (m_mounted)
        ::umount2(m_dir.path().toLocal8Bit().constData(), MNT_DETACH);
}

std::string TmpfsMount::path(const std::string& name) const
{
    return name.empty() ? m_dir.path().toStdString() : m_dir.filePath(QString::fromStdString(name)).toStdString();
}

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

} // namespace FaultSupport
