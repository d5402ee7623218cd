/*
 * setDirectoryText() and step() update the state and then ask repaintIfDue() to paint, which it
 * skips when the last paint is too recent. No timer runs here, so skipped values appear with a
 * later call that is due. m_shownWidth ties painting to clearing: it tells both how much old text
 * to cover.
 */
#include "TerminalProgress.h"

#include "CaseFold.h"
#include "OutputText.h"

#include <QString>

#include <sys/ioctl.h>
#include <unistd.h>

// m_lastPaint copies m_started, so m_started must stay declared before it. Nothing is painted in
// the first 250 ms.
TerminalProgress::TerminalProgress(std::FILE* terminal)
    : m_terminal(terminal), m_started(std::chrono::steady_clock::now()), m_lastPaint(m_started)
{
}

TerminalProgress::~TerminalProgress()
{
    clear();
}

void TerminalProgress::setDirectoryText(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    m_directory = OutputText::line(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    repaintIfDue();
}

void TerminalProgress::step(std::int64_t)
{
    // One call is one file; the argument, the directory's file count in the walk, is not added.
    ++m_recorded;
    repaintIfDue();
}

int TerminalProgress::width() const
{
    winsize size{};
    if (::ioctl(::fileno(m_terminal), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

std::string TerminalProgress::lineText() const
{
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
    const auto rate = seconds > 0 ? std::int64_t(double(m_recorded) / seconds) : 0;
    std::string head =
        std::to_string(m_recorded) + " files recorded, " + std::to_string(rate) + "/s";
    // One column is kept free: a line that fills the last column makes some terminals wrap.
    const std::size_t room = std::size_t(std::max(width() - 1, 10));
    const std::size_t headWidth = CaseFold::codePointCount(head);
    // The 2 is the ", " before the directory, which is left out when no column would remain for
    // it.
    if (m_directory.empty() || headWidth + 2 >= room)
        return head;
    std::string_view directory = m_directory;
    std::size_t directoryWidth = CaseFold::codePointCount(directory);
    const std::size_t directoryRoom = room - headWidth - 2;
    if (directoryWidth > directoryRoom) {
        // The end of the path tells the most: its start gives way, marked by "...".
        const std::size_t keep = directoryRoom > 3 ? directoryRoom - 3 : 0;
        // With 80 columns, room is 79; a head of 24 leaves 53, so a 60-character path keeps 50 and
        // drops 10: 24 + 2 + 3 + 50 = 79. Decoding moves pos by whole characters, so no UTF-8
        // sequence is split.
        std::size_t pos = 0;
        for (std::size_t drop = directoryWidth - keep; drop > 0 && pos < directory.size(); --drop)
            CaseFold::decodeUtf8(directory, pos);
        return head + ", ..." + std::string(directory.substr(pos));
    }
    return head + ", " + std::string(directory);
}

void TerminalProgress::repaintIfDue()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastPaint < RepaintInterval)
        return;
    m_lastPaint = now;
    const std::string text = lineText();
    const std::size_t shown = CaseFold::codePointCount(text);
    std::string out = "\r" + text;
    // Spaces cover the tail of a longer line: 62 characters after 70 need 8.
    if (shown < m_shownWidth)
        out.append(m_shownWidth - shown, ' ');
    std::fwrite(out.data(), 1, out.size(), m_terminal);
    std::fflush(m_terminal);
    m_shownWidth = shown;
}

void TerminalProgress::clear()
{
    if (m_shownWidth == 0)
        return;
    const std::string out = "\r" + std::string(m_shownWidth, ' ') + "\r";
    std::fwrite(out.data(), 1, out.size(), m_terminal);
    std::fflush(m_terminal);
    // Makes a second clear(), such as the destructor's, write nothing.
    m_shownWidth = 0;
}
