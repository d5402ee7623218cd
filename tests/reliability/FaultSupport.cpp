/*
 * Sets up the faults the reliability tests need and reads back what they left behind. Small tmpfs
 * mounts fill up, a second sqlite3 process holds the catalogue's write lock, and a child program
 * runs under a time limit. Mount, lock and busy timeout are tied to an object's lifetime: the
 * constructor sets the condition up and the destructor undoes it, so the object must outlive the
 * part of the test that relies on it. The catalogue is read back through a read-only SQLite
 * connection of its own, independent of CatalogueStore.
 */
#include "FaultSupport.h"

#include "CatalogueStore.h"

#include <QDir>
#include <QProcess>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/mount.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace FaultSupport {

// Blocks for at most about 10 s to start, timeoutMs to run and 5 s to die after a kill. A program
// that cannot start returns early with the reason in err.
ProcessResult run(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& extra, int timeoutMs)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Entries in extra replace inherited variables of the same name; the rest of the environment
    // stays.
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
    // A program killed at the timeout also counts as crashed, so finished has to be looked at
    // first.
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
    // A lazy unmount succeeds even while a file on the mount is still open. It runs before the
    // members are destroyed, so m_dir is a plain directory again by then.
    if (m_mounted)
        ::umount2(m_dir.path().toLocal8Bit().constData(), MNT_DETACH);
}

std::string TmpfsMount::path(const std::string& name) const
{
    return name.empty() ? m_dir.path().toStdString()
                        : m_dir.filePath(QString::fromStdString(name)).toStdString();
}

LockHolder::LockHolder(const std::string& catalogue, int sleepSeconds) : m_process(new QProcess)
{
    m_process->setProgram(QStringLiteral("sqlite3"));
    m_process->setArguments({QString::fromStdString(catalogue)});
    m_process->start();
    if (!m_process->waitForStarted(10000)) {
        m_problem = QStringLiteral("sqlite3 does not start: ") + m_process->errorString();
        return;
    }
    // The INSERT stays uncommitted: the transaction ends in a rollback or with the process, so
    // this record must never turn up in the catalogue.
    m_process->write(".timeout 0\n"
                     "BEGIN IMMEDIATE;\n"
                     "INSERT INTO Archive (Name, Disk, Information, Path) "
                     "VALUES ('written by the other program', 'X', '', '/');\n"
                     "SELECT 'holding the lock';\n");
    // With a positive sleepSeconds the shell gives the lock up by itself after that time; with 0
    // it holds it until release().
    if (sleepSeconds > 0)
        m_process->write(".shell sleep " + QByteArray::number(sleepSeconds) + "\nROLLBACK;\n");
    QByteArray out;
    // The shell works through its input in order, so the marker appears only once it is past BEGIN
    // and INSERT. Output may come in pieces, hence the accumulation; the wait fails after 10 s of
    // silence or when the shell exits.
    while (!out.contains("holding the lock") && m_process->waitForReadyRead(10000))
        out += m_process->readAllStandardOutput();
    m_holding = out.contains("holding the lock");
    if (!m_holding)
        m_problem = QString::fromUtf8(out + m_process->readAllStandardError());
}

LockHolder::~LockHolder()
{
    release();
    delete m_process;
}

void LockHolder::release()
{
    // Makes a second call harmless, such as the destructor's after an explicit release.
    if (m_process->state() == QProcess::NotRunning)
        return;
    m_process->write("ROLLBACK;\n.quit\n");
    m_process->closeWriteChannel();
    if (!m_process->waitForFinished(10000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    m_holding = false;
}

namespace {
// Returns the first column of the rows, NULL as an empty string. A failure becomes a last element
// starting with "error: ", so a comparison in a test shows it.
std::vector<std::string> column0(const std::string& catalogue, const char* sql)
{
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(catalogue.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            out.emplace_back(text ? text : "");
            // Back to SQLITE_OK so that the loop condition steps again; SQLITE_DONE or an error
            // ends it.
            rc = SQLITE_OK;
        }
        sqlite3_finalize(stmt);
    }
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
        out.emplace_back(std::string("error: ") + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    // Closed only after sqlite3_errmsg, whose text belongs to the connection; a failed open needs
    // the close too.
    sqlite3_close(db);
    return out;
}
} // namespace

ShortBusyTimeout::ShortBusyTimeout(std::chrono::milliseconds timeout)
    : m_previous(CatalogueStore::defaultBusyTimeout())
{
    CatalogueStore::setDefaultBusyTimeout(timeout);
}

ShortBusyTimeout::~ShortBusyTimeout()
{
    CatalogueStore::setDefaultBusyTimeout(m_previous);
}

std::string integrityCheck(const std::string& catalogue)
{
    const std::vector<std::string> verdict = column0(catalogue, "PRAGMA integrity_check");
    // A sound database gives the single row "ok". A single other row is passed on as it is, while
    // three rows become "problems: 3".
    return verdict.size() == 1 ? verdict[0] : "problems: " + std::to_string(verdict.size());
}

std::vector<std::string> namesIn(const std::string& catalogue)
{
    return column0(catalogue, "SELECT Name FROM Archive ORDER BY rowid");
}

void fillAllButAPage(const std::string& filler)
{
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ASSERT_EQ(errno, ENOSPC);
    const off_t size = ::lseek(fd, 0, SEEK_END);
    // Space is handed out in whole pages, so cutting 6000 bytes frees at least one of 4096. On a
    // 64k tmpfs, 65536 - 6000 = 59536 bytes still take 15 of the 16 pages.
    ASSERT_EQ(::ftruncate(fd, size - 6000), 0);
    ::close(fd);
}

std::string readBytes(const std::string& path)
{
    // A file that cannot be opened reads as empty, the same as one of no bytes.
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
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace FaultSupport
