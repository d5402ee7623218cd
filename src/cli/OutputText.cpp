#include "OutputText.h"

#include "CaseFold.h"
#include "FsPath.h"

namespace {

constexpr char Hex[] = "0123456789ABCDEF";

// CaseFold decodes each byte that is not part of valid UTF-8 as U+DC80 + byte, a value that
// valid UTF-8 never gives (it is no character).
constexpr char32_t InvalidByteBase = 0xDC80;

bool isUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = CaseFold::decodeUtf8(text, i);
        if (c >= InvalidByteBase && c <= InvalidByteBase + 0xFF)
            return false;
    }
    return true;
}

} // namespace

namespace OutputText {

std::string asText(std::string_view value)
{
    return isUtf8(value) ? std::string(value) : displayText(value);
}

std::string line(std::string_view value)
{
    // As the result list shows it: characters that take no room (a byte order mark, a
    // zero-width space) and control characters (a line break, a tab) written visibly, so that
    // two names never print alike and every record stays on its line.
    return visibleText(asText(value));
}

void appendLine(std::string& out, std::string_view value)
{
    // Valid UTF-8, so asText keeps it, and nothing in it that visibleText would escape.
    if (showsAsStored(value))
        out.append(value);
    else
        out += line(value);
}

std::string json(std::string_view value)
{
    const std::string text = asText(value);
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (b < 0x20) {
                out += "\\u00";
                out += Hex[b >> 4];
                out += Hex[b & 0x0F];
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

} // namespace OutputText
