#pragma once

#include "CaseFold.h"

#include <string>
#include <string_view>

// A folded key as the server keeps it: valid UTF-8 whatever the text was, so each byte that is
// not UTF-8 (and a NUL, which text cannot hold) becomes U+FFFD. Lossy only there: a key is a
// prefilter, and the matcher on the field itself has the last word.
inline std::string keyText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = CaseFold::foldCodePoint(CaseFold::decodeUtf8(text, pos));
        if (c == 0 || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        CaseFold::appendUtf8(out, c);
    }
    return out;
}
