#pragma once

#include "Clock.h"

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
// of the whole line, so a program reading the file meanwhile sees whole lines only; a line a
// full disk cut short is taken back. The same files are refused, with the same numbers, as by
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
    // Closes the file; a failed close (a delayed write error) throws.
    void close();

private:
    int m_fd = -1;
    bool m_owned = true;
};
