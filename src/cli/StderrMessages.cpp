#include "StderrMessages.h"

#include "AppShell.h"
#include "OutputText.h"

int StderrMessages::present(const QString& text, int, const QString&)
{
    // The support sentence is what errorReportText adds after the description.
    static const QString supportSentence = AppShell::errorReportText(QString());
    const QString description =
        text.endsWith(supportSentence) ? text.chopped(supportSentence.size()) : text;
    const QByteArray utf8 = description.toUtf8();
    const std::string line =
        "velmora-cli: " +
        OutputText::line(std::string_view(utf8.constData(), std::size_t(utf8.size()))) + "\n";
    std::fwrite(line.data(), 1, line.size(), m_out);
    std::fflush(m_out);
    ++m_shown;
    return MessageAnswer::Ok;
}
