#pragma once

#include "FsPath.h"

#include <QString>

#include <string>
#include <string_view>

// A recorded name or value as a one-line place of the windows shows it (visibleText): its
// characters that take no room written visibly, and its control characters (a file or
// directory name may hold a tab or a line break) as \x09, \x0A and so on, the notation of the
// export and of every byte of a name that cannot be shown, so the value stays on its line and
// reads whole.
inline QString shownText(std::string_view recorded)
{
    const std::string text = visibleText(recorded);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
