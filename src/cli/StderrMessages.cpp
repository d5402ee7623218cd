/*
 * Writes each message as one prefixed line; present() goes through say(), so both kinds are
 * escaped, flushed and counted alike.
 */
#include "StderrMessages.h"

#include "OutputText.h"

int StderrMessages::present(const QString& text, int, const QString&)
{
    const QByteArray utf8 = text.toUtf8();
    say(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    return MessageAnswer::Ok;
}

void StderrMessages::say(std::string_view text)
{
    const std::string line = "velmora-cli: " + OutputText::line(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), m_out);
    std::fflush(m_out);
    ++m_shown;
}
