#pragma once

#include "Clock.h"

#include <cstdint>
#include <string>
#include <vector>

// One item of a zoned line: a text written as it stands, or today's date or the time of day
// read from the clock at the moment the line is written.
struct ZonedItem
{
    enum class Kind
    {
        Text,
        Date,
        Time
    };
    Kind kind = Kind::Text;
    std::string text; // UTF-8, for Kind::Text

    static ZonedItem Text(std::string t) { return {Kind::Text, std::move(t)}; }
    static ZonedItem Date() { return {Kind::Date, {}}; }
    static ZonedItem Time() { return {Kind::Time, {}}; }
};

// Width of one print zone, in characters (code points).
inline constexpr int ZoneWidth = 14;

// The line as it is written, CR LF included. An item that ends exactly on a zone start (an
// empty item included) is followed by a whole zone of spaces, so columns never run together.
// A CR or LF inside a text item is written as \x0D or \x0A, so that one line stays one line.
std::string FormatZonedLine(const std::vector<ZonedItem>& items, const Clock& clock);

// Appends one zoned line to the file at path (relative to the current directory), creating
// the file when missing and never truncating it. The file is opened for this line only and
// closed on every path. Only an ordinary file (or a link to one) is written to: a directory, a
// named pipe or a device fails at once, never waiting for a reader. Throws VelmoraError: 52 for
// an empty or unusable name, 76 for a missing directory, 70 for no right to write, 61 for a full
// disk, 75 for what is not an ordinary file (its description names the file and what it is)
// and for anything else; a short write
// is never taken for success, and the part of a line that a full disk cut short is taken back,
// so the file keeps whole lines only.
void AppendZonedLine(const std::string& path, const std::vector<ZonedItem>& items,
                     const Clock& clock = Clock::system());

// A text file that takes zoned lines, open from construction to close() (or destruction, which
// closes it on every path, a failure included): for a writer of many lines in a row, which
// would otherwise open and close the file for each. Each line is still appended by one write
// of the whole line (or, gathered, with others in one write that ends at the end of a line), so
// a program reading the file meanwhile sees whole lines only; a line a full disk cut short is
// taken back. The same files are refused, with the same numbers, as by
// AppendZonedLine; a failed line closes the file.
class ZonedFile
{
public:
    explicit ZonedFile(const std::string& path);
    // A descriptor already open, such as standard output (a file, a pipe or a terminal, as the
    // shell gave it): taken as it is, and left open by close() and the destructor.
    struct OpenDescriptor
    {
        int fd;
    };
    explicit ZonedFile(OpenDescriptor descriptor) : m_fd(descriptor.fd), m_owned(false) {}
    ~ZonedFile();
    ZonedFile(const ZonedFile&) = delete;
    ZonedFile& operator=(const ZonedFile&) = delete;

    void append(const std::vector<ZonedItem>& items, const Clock& clock = Clock::system());
    // From now on the lines are gathered in memory and written many at a time (about 64 KB),
    // each write ending at the end of a line, so that a reader of the file still sees whole
    // lines only: for an export, where a write of its own for each of a million lines cost
    // more than all the rest of the export. A failed write leaves the file ending with the last
    // whole line that reached it, as a write per line does; flush() and close() write what is
    // gathered, and so does the destructor, on a best-effort basis, when neither was called.
    void gatherLines() noexcept { m_gathering = true; }
    // Writes the lines gathered so far; a failure throws, as append's does.
    void flush();
    // How many lines have reached the file (gathered ones once they are written).
    std::int64_t linesWritten() const noexcept { return m_linesWritten; }
    // Writes what is gathered and closes the file; a failed close (a delayed write error)
    // throws.
    void close();

private:
    // Writes text, whole lines, to the file; a failure takes back the part of a line that was
    // cut short, closes the file and throws.
    void writeLines(const std::string& text, std::int64_t lines);

    int m_fd = -1;
    bool m_owned = true;
    bool m_gathering = false;
    std::string m_gathered;
    std::int64_t m_gatheredLines = 0;
    std::int64_t m_linesWritten = 0;
};
