#pragma once

// A real user-space (FUSE) file system for the tests of a catalogue on a network share: a
// directory of the test's own mounted again with bindfs, which passes every file through a
// FUSE daemon, as sshfs or GlusterFS would. Unmounted at the end. ok() is false, with reason()
// saying why, where the machine allows no FUSE mount (no /dev/fuse, no bindfs, no right to
// mount); such a test skips itself and the tests through the file-system probe still hold.

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

#include <sys/mount.h>
#include <unistd.h>

class FuseMount
{
public:
    FuseMount()
    {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            m_reason = "/dev/fuse is missing or may not be opened here";
            return;
        }
        if (QStandardPaths::findExecutable(QStringLiteral("bindfs")).isEmpty()) {
            m_reason = "bindfs is not installed (scripts/setup installs it)";
            return;
        }
        if (!m_source.isValid() || !m_mountPoint.isValid()) {
            m_reason = "no temporary directory";
            return;
        }
        QProcess bindfs;
        // bindfs returns once the file system is mounted, its daemon serving it.
        bindfs.start(QStringLiteral("bindfs"), {m_source.path(), m_mountPoint.path()});
        if (!bindfs.waitForFinished(30000) || bindfs.exitCode() != 0) {
            m_reason =
                "bindfs cannot mount here: " +
                QString::fromLocal8Bit(bindfs.readAllStandardError()).trimmed().toStdString();
            return;
        }
        m_mounted = true;
    }
    ~FuseMount()
    {
        if (!m_mounted)
            return;
        QProcess unmount;
        unmount.start(QStringLiteral("fusermount"), {QStringLiteral("-u"), m_mountPoint.path()});
        if (!unmount.waitForFinished(30000) || unmount.exitCode() != 0)
            ::umount2(m_mountPoint.path().toLocal8Bit().constData(), MNT_DETACH);
    }
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;

    bool ok() const { return m_mounted; }
    const std::string& reason() const { return m_reason; }
    // A name in the directory as the FUSE file system shows it, and as it lies underneath.
    std::string mounted(const std::string& name) const
    {
        return m_mountPoint.filePath(QString::fromStdString(name)).toStdString();
    }
    std::string underneath(const std::string& name) const
    {
        return m_source.filePath(QString::fromStdString(name)).toStdString();
    }

private:
    // Declared first, so that it goes last: the mount point is unmounted and removed before.
    QTemporaryDir m_source;
    QTemporaryDir m_mountPoint;
    bool m_mounted = false;
    std::string m_reason;
};
