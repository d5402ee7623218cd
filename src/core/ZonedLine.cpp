#include "ZonedLine.h"

#include "CaseFold.h"
#include "VelmoraError.h"

#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string renderDate(const Clock& clock)
{
    const QLocale locale = QLocale::system();
    return locale.toString(clock.now().date(), locale.dateFormat(QLocale::ShortFormat))
        .toStdString();
}

std::string renderTime(const Clock& clock)
{
    const QLocale locale = QLocale::system();
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // The time of day is written with its seconds, whatever the short format leaves out.
    if (!format.contains(QLatin1Char('s'))) {
        const qsizetype minutes = format.lastIndexOf(QLatin1String("mm"));
        if (minutes >= 0) {
            format.insert(minutes + 2, QLatin1String(":ss"));
        }
    }
    return locale.toString(clock.now().time(), format).toStdString();
}

// Writes the whole buffer, going on after partial writes; a write that stops short fails.
// written tells how much of it reached the file either way.
int writeAll(int fd, const char* data, std::size_t size, std::size_t& written)
{
    written = 0;
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            return ENOSPC;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

// A line break inside an item (a file name may hold one) would split the record over two
// lines of the file; CR and LF are written as \x0D and \x0A instead, the notation used for
// every byte of a name that cannot be shown. Returns text itself when it holds neither.
const std::string& lineSafe(const std::string& text, std::string& scratch)
{
    if (text.find_first_of("\r\n") == std::string::npos)
        return text;
    scratch.clear();
    for (const char c : text) {
        if (c == '\r')
            scratch += "\\x0D";
        else if (c == '\n')
            scratch += "\\x0A";
        else
            scratch += c;
    }
    return scratch;
}

// What stands at path where an ordinary file was wanted, in a few words; empty when it is an
// ordinary file after all, or cannot be looked at.
std::string whatIsThereInstead(const std::string& path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return {};
    if (S_ISDIR(st.st_mode))
        return "a directory";
    if (S_ISFIFO(st.st_mode))
        return "a named pipe";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return "a device";
    if (S_ISSOCK(st.st_mode))
        return "a socket";
    return {};
}

// The path as the user can find it: a name relative to the current directory with that
// directory before it.
std::string fullPath(const std::string& path)
{
    if (!path.empty() && path.front() == '/')
        return path;
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr)
        return path;
    const std::string dir = cwd;
    return dir == "/" ? dir + path : dir + "/" + path;
}

} // namespace

std::string FormatZonedLine(const std::vector<ZonedItem>& items, const Clock& clock)
{
    std::string line;
    line.reserve(64);
    std::size_t position = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ZonedItem& item = items[i];
        // A text item is written from where it stands; only the clock's items are rendered.
        std::string clockText;
        switch (item.kind) {
        case ZonedItem::Kind::Text:
            break;
        case ZonedItem::Kind::Date:
            clockText = renderDate(clock);
            break;
        case ZonedItem::Kind::Time:
            clockText = renderTime(clock);
            break;
        }
        const std::string& rendered =
            item.kind == ZonedItem::Kind::Text ? lineSafe(item.text, clockText) : clockText;
        line += rendered;
        position += CaseFold::codePointCount(rendered);
        if (i + 1 < items.size()) {
            // Up to the next zone start; at a zone start, a whole zone, so that columns never
            // run together.
            const std::size_t pad = ZoneWidth - position % ZoneWidth;
            line.append(pad, ' ');
            position += pad;
        }
    }
    line += "\r\n";
    return line;
}

ZonedFile::ZonedFile(const std::string& path)
{
    if (path.empty() || path.find('\0') != std::string::npos) {
        throw VelmoraError::standard(VelmoraError::BadFileNameOrNumber);
    }
    // Only an ordinary file takes lines. The name may be a named pipe, which a plain open()
    // would wait on for ever until some program opened it for reading, or a device: so the
    // open does not wait (O_NONBLOCK, which means nothing for an ordinary file), and whatever
    // it opened is looked at before anything is written. A symbolic link is followed: a link
    // to an ordinary file is that file. Nor does opening a terminal make it ours (O_NOCTTY).
    //
    // A directory, a pipe, a socket or a device all fail as 75 "Path/File access error": the
    // name is a well-formed one (not 52, which also brings the main window forward) and it is
    // there (not 53 or 76), but what it names cannot be used as a text file.
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY,
                    0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        // EISDIR: a directory; ENXIO: a pipe that no program reads, or a socket, or a device
        // with nothing behind it; EAGAIN: a device that would have to wait.
        if (error == EISDIR || error == ENXIO || error == EAGAIN) {
            throw VelmoraError::standard(VelmoraError::PathFileAccessError);
        }
        throw VelmoraError::fromErrno(error);
    }
    struct stat opened
    {
    };
    if (::fstat(fd, &opened) != 0) {
        const int error = errno;
        ::close(fd);
        throw VelmoraError::fromErrno(error);
    }
    if (!S_ISREG(opened.st_mode)) {
        ::close(fd);
        throw VelmoraError::standard(VelmoraError::PathFileAccessError);
    }
    m_fd = fd;
}

ZonedFile::~ZonedFile()
{
    // Lines gathered before a failure elsewhere (the store's) still go to the file, as they
    // would have one write each.
    if (m_fd >= 0 && !m_gathered.empty()) {
        std::size_t written = 0;
        [[maybe_unused]] const int ignored =
            writeAll(m_fd, m_gathered.data(), m_gathered.size(), written);
    }
    if (m_fd >= 0 && m_owned) {
        ::close(m_fd);
    }
}

void ZonedFile::append(const std::vector<ZonedItem>& items, const Clock& clock)
{
    if (!m_gathering) {
        writeLines(FormatZonedLine(items, clock), 1);
        return;
    }
    m_gathered += FormatZonedLine(items, clock);
    ++m_gatheredLines;
    if (m_gathered.size() >= 65536) {
        flush();
    }
}

void ZonedFile::flush()
{
    if (m_gathered.empty() || m_fd < 0) {
        return;
    }
    std::string text;
    text.swap(m_gathered);
    const std::int64_t lines = m_gatheredLines;
    m_gatheredLines = 0;
    writeLines(text, lines);
    // Its room serves the next lines.
    text.clear();
    m_gathered.swap(text);
}

void ZonedFile::writeLines(const std::string& text, std::int64_t lines)
{
    std::size_t written = 0;
    const int writeError = writeAll(m_fd, text.data(), text.size(), written);
    if (writeError == 0) {
        m_linesWritten += lines;
        return;
    }
    // The lines that reached the file whole; each line ends in its one line feed (lineSafe).
    const std::size_t lastEnd = written == 0 ? std::string::npos : text.rfind('\n', written - 1);
    const std::size_t whole = lastEnd == std::string::npos ? 0 : lastEnd + 1;
    m_linesWritten +=
        std::int64_t(std::count(text.begin(), text.begin() + std::ptrdiff_t(whole), '\n'));
    if (written > whole) {
        // A line the disk had no room for is taken back whole: the file then ends with the
        // last whole line, and the next line after space is freed begins a line of its own
        // instead of running on from a fragment. An appending write leaves the offset at the
        // end of what it wrote, so the cut line began `written - whole` bytes before it;
        // working that out only here keeps the common path free of it. Shrinking a file needs
        // no room; if it fails all the same, the error below stands.
        const std::size_t cut = written - whole;
        struct stat st
        {
        };
        const off_t end = ::lseek(m_fd, 0, SEEK_CUR);
        if (::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode) && end >= static_cast<off_t>(cut)) {
            [[maybe_unused]] const int ignored = ::ftruncate(m_fd, end - static_cast<off_t>(cut));
        }
    }
    m_gathered.clear();
    m_gatheredLines = 0;
    close();
    throw VelmoraError::fromErrno(writeError);
}

void ZonedFile::close()
{
    flush();
    if (m_fd < 0 || !m_owned) {
        m_fd = -1;
        return;
    }
    // A failed close (a delayed write error) is a failure too.
    const int closeResult = ::close(m_fd);
    m_fd = -1;
    const int closeError = closeResult == 0 ? 0 : errno;
    if (closeError != 0 && closeError != EINTR) {
        throw VelmoraError::fromErrno(closeError);
    }
}

void AppendZonedLine(const std::string& path, const std::vector<ZonedItem>& items,
                     const Clock& clock)
{
    std::optional<ZonedFile> file;
    try {
        file.emplace(path);
    } catch (const VelmoraError& error) {
        // "Path/File access error" alone leaves the user to guess which file: the one-line
        // writer's file (the skipped-files log) has a fixed name the user never typed, and
        // what stands there is named with it.
        const std::string instead = error.number() == VelmoraError::PathFileAccessError
                                        ? whatIsThereInstead(path)
                                        : std::string();
        if (instead.empty())
            throw;
        throw VelmoraError(error.number(), fullPath(path) + " is " + instead +
                                               ", not a file: no line can be written to it");
    }
    file->append(items, clock);
    file->close();
}
