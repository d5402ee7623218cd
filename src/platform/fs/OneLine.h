#pragma once

#include "FsPath.h"

#include <QString>

#include <string>
#include <string_view>

// The text of a name or value for a place that shows one line: a line break inside it (a file
// or directory name may hold one) is written as \x0D or \x0A, the notation of the export and of
// every byte of a name that cannot be shown, so the value stays on its line and reads whole.
inline QString oneLine(QString text)
{
    if (!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')))
        return text;
    text.replace(QLatin1Char('\r'), QStringLiteral("\\x0D"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\x0A"));
    return text;
}

// A recorded name or value as a one-line place of the windows shows it: its characters that
// take no room written visibly (visibleText), its line breaks as above.
inline QString shownText(std::string_view recorded)
{
    const std::string text = visibleText(recorded);
    return oneLine(QString::fromUtf8(text.data(), qsizetype(text.size())));
}
