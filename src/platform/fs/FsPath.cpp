#include "FsPath.h"

#include "CaseFold.h"

#include <QChar>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <unistd.h>

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when the byte there does not start
// one (overlong forms, surrogates and values above U+10FFFF are not valid).
std::size_t validSequence(std::string_view s, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80)
        return 1;
    std::size_t len = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF)
        len = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0)
            low = 0xA0;
        else if (b0 == 0xED)
            high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0)
            low = 0x90;
        else if (b0 == 0xF4)
            high = 0x8F;
    } else
        return 0;
    if (i + len > s.size())
        return 0;
    const unsigned char b1 = byte(i + 1);
    if (b1 < low || b1 > high)
        return 0;
    for (std::size_t k = 2; k < len; ++k)
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
    return len;
}

bool isUpperHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Whether a backslash at s[i] begins text that reads like an escaped byte ("\x" and two
// upper-case hexadecimal digits). Such a backslash is itself written escaped, so that a name
// holding that text is never shown, recorded or taken for a duplicate as the name holding
// the byte.
bool looksEscaped(std::string_view s, std::size_t i)
{
    return s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && isUpperHex(s[i + 2]) &&
           isUpperHex(s[i + 3]);
}

void appendHexByte(std::string& out, unsigned char b)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    out += "\\x";
    out += Hex[b >> 4];
    out += Hex[b & 0x0F];
}

char32_t decode(std::string_view s, std::size_t i, std::size_t length)
{
    const auto byte = [&](std::size_t k) { return char32_t(static_cast<unsigned char>(s[i + k])); };
    switch (length) {
    case 1:
        return byte(0);
    case 2:
        return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3:
        return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default:
        return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
               (byte(3) & 0x3F);
    }
}

enum class Edge
{
    Start,
    Inside,
    End
};

// Whether a character shows nothing where it stands (see visibleText).
bool invisible(char32_t c, Edge edge)
{
    if (c == 0x200C || c == 0x200D) // the non-joiner and the joiner
        return edge != Edge::Inside;
    const bool variationSelector = (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x180B && c <= 0x180D) ||
                                   c == 0x180F || (c >= 0xE0100 && c <= 0xE01EF);
    if (variationSelector)
        return edge == Edge::Start;
    switch (c) {
    case 0x00AD: // soft hyphen
    case 0x034F: // combining grapheme joiner
    case 0x115F: // the Hangul fillers
    case 0x1160:
    case 0x3164:
    case 0xFFA0:
    case 0x17B4: // Khmer vowels that are never written
    case 0x17B5:
        return true;
    default:
        return QChar::category(c) == QChar::Other_Format;
    }
}

// Whether the backslash at s[i] begins "\u{", the start of the escape visibleText writes.
bool looksLikeCodePoint(std::string_view s, std::size_t i)
{
    return s[i] == '\\' && i + 2 < s.size() && s[i + 1] == 'u' && s[i + 2] == '{';
}

// A control character of the ASCII range (U+0000 to U+001F, U+007F): a tab, a line break, an
// escape. Each is shown as \xNN, the notation of a byte that cannot be shown: a list entry or
// a label would otherwise show it as blank room or break its line there, and a terminal
// would obey it.
bool isAsciiControl(unsigned char b)
{
    return b < 0x20 || b == 0x7F;
}

// The other characters shown as \u{XXXX} whatever takes room beside them: the control
// characters U+0080 to U+009F (as \u, since \x80 to \x9F already stand for bytes that are not
// UTF-8), and the line and paragraph separators, which break a label's or a list entry's line.
bool breaksTheLine(char32_t c)
{
    return (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The length of a "\u{XXXX}" at s[i] (one to six hexadecimal digits, of either case) that
// names a character beyond ASCII, and that character; 0 when there is none there. ASCII is
// never shown so, and leaving "\u{2A}" as typed keeps an escape from turning into a wildcard.
std::size_t codePointEscape(std::string_view s, std::size_t i, char32_t& c)
{
    if (!looksLikeCodePoint(s, i))
        return 0;
    c = 0;
    std::size_t k = i + 3;
    for (; k < s.size() && k < i + 9 && hexValue(s[k]) >= 0; ++k)
        c = c * 16 + char32_t(hexValue(s[k]));
    const bool closed = k > i + 3 && k < s.size() && s[k] == '}';
    const bool character = c >= 0x80 && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    return closed && character ? k + 1 - i : 0;
}

} // namespace

std::string textTypedAsShown(std::string_view typed)
{
    if (typed.find('\\') == std::string_view::npos)
        return std::string(typed);
    std::string out;
    out.reserve(typed.size());
    for (std::size_t i = 0; i < typed.size();) {
        char32_t c = 0;
        if (looksEscaped(typed, i)) {
            const auto b =
                static_cast<unsigned char>(hexValue(typed[i + 2]) * 16 + hexValue(typed[i + 3]));
            if (isAsciiControl(b) || (b == '\\' && typed.substr(i + 4, 2) == "u{")) {
                out += char(b);
                i += 4;
                continue;
            }
        } else if (const std::size_t length = codePointEscape(typed, i, c); length > 0) {
            CaseFold::appendUtf8(out, c);
            i += length;
            continue;
        }
        out += typed[i];
        ++i;
    }
    return out;
}

namespace {

// Whether any of the eight bytes of word is not printable ASCII, or is a backslash: a byte of
// 0x80 or more, below 0x20, 0x7F or 0x5C. Each test sets a byte's top bit where it holds (the
// usual "has a zero byte" trick, on the bytes as they are and with 0x7F and 0x5C cancelled);
// the comparisons below 0x20 are exact only where no byte is 0x80 or more, which the first
// test catches anyway.
bool needsALook(std::uint64_t word) noexcept
{
    constexpr std::uint64_t Ones = 0x0101010101010101ull;
    constexpr std::uint64_t Tops = 0x8080808080808080ull;
    const auto hasZero = [](std::uint64_t w) { return (w - Ones) & ~w & Tops; };
    const std::uint64_t below20 = (word - 0x20 * Ones) & ~word & Tops;
    return ((word & Tops) | below20 | hasZero(word ^ (0x7F * Ones)) |
            hasZero(word ^ (0x5C * Ones))) != 0;
}

} // namespace

bool showsAsStored(std::string_view text) noexcept
{
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        if (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, sizeof word);
            if (!needsALook(word)) {
                i += 8;
                continue;
            }
        }
        // One character at a time until the next word: the same tests as visibleText's.
        const std::size_t until = std::min(size, i + 8);
        while (i < until) {
            const auto b = static_cast<unsigned char>(text[i]);
            if (b < 0x80) {
                if (b == '\\' || isAsciiControl(b))
                    return false;
                ++i;
                continue;
            }
            const std::size_t n = validSequence(text, i);
            if (n == 0)
                return false;
            const char32_t c = decode(text, i, n);
            const bool first = i == 0 || text[i - 1] == '/';
            const bool last = i + n == size || text[i + n] == '/';
            const Edge edge = first ? Edge::Start : last ? Edge::End : Edge::Inside;
            if (invisible(c, edge) || breaksTheLine(c))
                return false;
            i += n;
        }
    }
    return true;
}

std::string visibleText(std::string_view recorded)
{
    // Fast path: printable ASCII without a backslash, as nearly every name is, stands as it is.
    // (Kept apart from showsAsStored, so that each checks the other in the tests.)
    bool plain = true;
    for (const char c : recorded) {
        const auto b = static_cast<unsigned char>(c);
        plain = plain && b < 0x80 && c != '\\' && !isAsciiControl(b);
    }
    if (plain)
        return std::string(recorded);

    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(recorded.size() + 8);
    for (std::size_t i = 0; i < recorded.size();) {
        const std::size_t n = validSequence(recorded, i);
        if (n == 0) {
            // Not text at all (another program wrote the bytes): as displayText shows them.
            appendHexByte(out, static_cast<unsigned char>(recorded[i]));
            ++i;
            continue;
        }
        if (looksLikeCodePoint(recorded, i)) {
            appendHexByte(out, '\\');
            ++i;
            continue;
        }
        if (n == 1 && isAsciiControl(static_cast<unsigned char>(recorded[i]))) {
            appendHexByte(out, static_cast<unsigned char>(recorded[i]));
            ++i;
            continue;
        }
        const char32_t c = decode(recorded, i, n);
        // The edges of a name, and of each name in a path.
        const bool first = i == 0 || recorded[i - 1] == '/';
        const bool last = i + n == recorded.size() || recorded[i + n] == '/';
        const Edge edge = first ? Edge::Start : last ? Edge::End : Edge::Inside;
        if (n > 1 && (invisible(c, edge) || breaksTheLine(c))) {
            std::string digits;
            for (char32_t rest = c; rest != 0 || digits.size() < 4; rest >>= 4)
                digits.insert(digits.begin(), Hex[rest & 0x0F]);
            out += "\\u{";
            out += digits;
            out += '}';
        } else {
            out.append(recorded.substr(i, n));
        }
        i += n;
    }
    return out;
}

std::string displayText(std::string_view raw)
{
    std::size_t i = 0;
    // Fast path: most names are plain ASCII or valid UTF-8 and are copied as they stand.
    while (i < raw.size()) {
        const std::size_t n = validSequence(raw, i);
        if (n == 0 || looksEscaped(raw, i))
            break;
        i += n;
    }
    if (i == raw.size())
        return std::string(raw);

    std::string out(raw.substr(0, i));
    while (i < raw.size()) {
        const std::size_t n = validSequence(raw, i);
        if (n == 0 || looksEscaped(raw, i)) {
            appendHexByte(out, static_cast<unsigned char>(raw[i]));
            ++i;
        } else {
            out.append(raw.substr(i, n));
            i += n;
        }
    }
    return out;
}

FsPath FsPath::fromRaw(std::string bytes)
{
    FsPath p;
    p.text = displayText(bytes);
    p.raw = std::move(bytes);
    return p;
}

FsPath FsPath::child(const FsPath& name) const
{
    FsPath p;
    const bool root = isRoot() || raw.empty() || raw.back() == '/';
    p.raw.reserve(raw.size() + 1 + name.raw.size());
    p.raw = raw;
    if (!root)
        p.raw += '/';
    p.raw += name.raw;
    p.text = text;
    if (!root)
        p.text += '/';
    p.text += name.text;
    return p;
}

bool isPathUnder(std::string_view path, std::string_view directory)
{
    if (directory == "/")
        return !path.empty() && path.front() == '/';
    return path == directory ||
           (path.size() > directory.size() && path.substr(0, directory.size()) == directory &&
            path[directory.size()] == '/');
}

FsPath currentDirectory()
{
    // The buffer grows until the path fits: a directory may lie deeper than PATH_MAX.
    std::string buffer(4096, '\0');
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE || buffer.size() > (std::size_t(1) << 24))
            return FsPath::fromText("/");
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return FsPath::fromRaw(buffer);
}
