#pragma once

#include "MessageService.h"

#include <cstdio>
#include <string_view>

// The walk's messages for a program without windows: each one a line "velmora-cli: TEXT" on
// stderr, answered OK at once (a question counts as No, so nothing is agreed to unasked). The
// walk's errors come through say(), without the window program's request to send them to the
// support address: in a shell the message is the report.
class StderrMessages : public MessageService
{
public:
    explicit StderrMessages(std::FILE* out = stderr) : m_out(out) {}

    int shownCount() const noexcept { return m_shown; }
    // One line of text, as stored bytes, escaped as the output is.
    void say(std::string_view text);

protected:
    int present(const QString& text, int style, const QString& title) override;

private:
    std::FILE* m_out;
    int m_shown = 0;
};
