#include "CaseFold.h"

#include <QChar>

#include <iterator>
#include <string>

namespace CaseFold {

namespace {

constexpr char32_t InvalidByteBase = 0xDC80;

bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

} // namespace

char32_t foldCodePoint(char32_t c)
{
    if (c < 0x80) {
        return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    }
    // The marks that stand for invalid bytes are not characters: they fold to themselves.
    if (c >= InvalidByteBase && c <= InvalidByteBase + 0xFF) {
        return c;
    }
    return QChar::toCaseFolded(c);
}

char32_t decodeUtf8(std::string_view text, std::size_t& pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    }
    if (length == 0 || pos + length > text.size()) {
        ++pos;
        return InvalidByteBase + lead;
    }
    for (int i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(text[pos + i]);
        if (!isContinuation(b)) {
            ++pos;
            return InvalidByteBase + lead;
        }
        value = (value << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not valid UTF-8.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++pos;
        return InvalidByteBase + lead;
    }
    pos += length;
    return value;
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c >= InvalidByteBase && c <= InvalidByteBase + 0xFF) {
        // Give back the byte that could not be decoded, so that folding keeps such text intact.
        out.push_back(static_cast<char>(c - InvalidByteBase));
    } else if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string foldUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto b = static_cast<unsigned char>(text[pos]);
        if (b < 0x80) {
            out.push_back(static_cast<char>((b >= 'A' && b <= 'Z') ? b + ('a' - 'A') : b));
            ++pos;
            continue;
        }
        appendUtf8(out, foldCodePoint(decodeUtf8(text, pos)));
    }
    return out;
}

std::string version()
{
    // QChar::UnicodeVersion's values in the order Qt declares them, which it only extends. A
    // newer Qt's value beyond this list is named by its number: that tells it apart as well.
    static constexpr const char* Versions[] = {
        "unassigned", "1.1",  "2.0",  "2.1.2", "3.0",  "3.1",  "3.2", "4.0", "4.1",
        "5.0",        "5.1",  "5.2",  "6.0",   "6.1",  "6.2",  "6.3", "7.0", "8.0",
        "9.0",        "10.0", "11.0", "12.0",  "12.1", "13.0", "14.0"};
    static_assert(std::size(Versions) == std::size_t(QChar::Unicode_13_0) + 2);
    const auto unicode = std::size_t(QChar::currentUnicodeVersion());
    const std::string tables = unicode < std::size(Versions) ? std::string(Versions[unicode])
                                                             : "qt" + std::to_string(unicode);
    // The rule: simple case folding, one code point at a time (1), with the marks that stand
    // for invalid bytes left as they are.
    return "simple-1 unicode-" + tables;
}

std::size_t codePointCount(std::string_view text)
{
    std::size_t count = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        decodeUtf8(text, pos);
        ++count;
    }
    return count;
}

} // namespace CaseFold
