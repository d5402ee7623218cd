#pragma once

#include "RecordingProgress.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

// The recording's progress on one line of a terminal: the files recorded so far, their rate
// and the directory being recorded, repainted in place (carriage return) at most four times a
// second, since a terminal that repaints for every file slows the recording down. The line is
// cut to the terminal's width, so that it never wraps and the next repaint covers it whole.
// It is only made when the stream is a terminal; clear() takes the line away before anything
// else is written there.
class TerminalProgress : public RecordingProgress
{
public:
    explicit TerminalProgress(std::FILE* terminal);
    ~TerminalProgress() override;

    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    void setDirectoryText(const QString& text) override;
    void step(std::int64_t fileCount) override;

    // Blanks the line, if one is shown; the next repaint paints it again.
    void clear();

    static constexpr std::chrono::milliseconds RepaintInterval{250};

private:
    void repaintIfDue();
    std::string lineText() const;
    int width() const;

    std::FILE* m_terminal;
    std::string m_directory;
    std::int64_t m_recorded = 0;
    std::chrono::steady_clock::time_point m_started;
    std::chrono::steady_clock::time_point m_lastPaint;
    std::size_t m_shownWidth = 0; // characters on the line now
};
