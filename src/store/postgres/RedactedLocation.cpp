/*
 * Decides from the text alone whether a location names a PostgreSQL database, and masks the
 * passwords in one that does. Both public functions test for a URI first and then for a leading
 * keyword with its "=". A URI is edited in a copy, while a keyword/value string is rebuilt piece
 * by piece as it is scanned. Text of neither form comes back unchanged. Nothing is kept between
 * calls.
 */
#include "RedactedLocation.h"

#include <cctype>
#include <cstddef>
#include <string_view>

namespace {

constexpr const char* Hidden = "***";

bool startsWith(std::string_view text, std::string_view prefix)
{
    // substr clamps to the text's length, so a text shorter than the prefix compares unequal
    // instead of throwing.
    return text.substr(0, prefix.size()) == prefix;
}

bool isUri(std::string_view location)
{
    return startsWith(location, "postgresql://") || startsWith(location, "postgres://");
}

bool isSpace(char c)
{
    // The cast matters: std::isspace is undefined for a negative char, which bytes of UTF-8 text
    // can be.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool isKeywordChar(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// A URI: the password of its user:password@ part and of its password= parameters.
std::string redactedUri(const std::string& uri)
{
    std::string out = uri;
    const std::size_t authority = out.find("://") + 3;
    const std::size_t authorityEnd = out.find_first_of("/?", authority);
    const std::size_t end = authorityEnd == std::string::npos ? out.size() : authorityEnd;
    // The last "@" before the path or query ends the user part, so an "@" inside the password is
    // masked with it.
    const std::size_t at = out.rfind('@', end == 0 ? 0 : end - 1);
    if (at != std::string::npos && at >= authority) {
        const std::size_t colon = out.find(':', authority);
        // A colon after the "@" introduces a port, as in "u@h:5432", and is left alone.
        if (colon != std::string::npos && colon < at)
            out.replace(colon + 1, at - colon - 1, Hidden);
    }
    const std::size_t query = out.find('?');
    if (query == std::string::npos)
        return out;
    std::size_t pos = query + 1;
    while (pos < out.size()) {
        std::size_t amp = out.find('&', pos);
        if (amp == std::string::npos)
            amp = out.size();
        if (startsWith(std::string_view(out).substr(pos, amp - pos), "password=")) {
            const std::size_t value = pos + 9;
            out.replace(value, amp - value, Hidden);
            // The replacement may have changed the length, so the old amp is stale; the parameter
            // now ends after the three asterisks.
            amp = value + 3;
        }
        pos = amp + 1;
    }
    return out;
}

// A keyword/value string: the value of each password keyword, quoted or not, as libpq reads it.
std::string redactedKeywords(const std::string& text)
{
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (isSpace(text[pos])) {
            out += text[pos++];
            continue;
        }
        const std::size_t keyStart = pos;
        while (pos < text.size() && text[pos] != '=' && !isSpace(text[pos]))
            ++pos;
        const std::string keyword = text.substr(keyStart, pos - keyStart);
        out += keyword;
        while (pos < text.size() && isSpace(text[pos]))
            out += text[pos++];
        // A word without "=" has already been copied; scanning resumes at the next word.
        if (pos >= text.size() || text[pos] != '=')
            continue;
        out += text[pos++];
        while (pos < text.size() && isSpace(text[pos]))
            out += text[pos++];
        const std::size_t valueStart = pos;
        if (pos < text.size() && text[pos] == '\'') {
            ++pos;
            while (pos < text.size() && text[pos] != '\'') {
                // An escaped quote does not end the value: 'a\'b' is taken whole. The bound keeps
                // a final backslash from moving pos past the end.
                if (text[pos] == '\\' && pos + 1 < text.size())
                    ++pos;
                ++pos;
            }
            if (pos < text.size())
                ++pos;
        } else {
            while (pos < text.size() && !isSpace(text[pos])) {
                if (text[pos] == '\\' && pos + 1 < text.size())
                    ++pos;
                ++pos;
            }
        }
        // The span includes any quotes, and an unclosed quote runs to the end of the text, so all
        // of that is masked.
        out +=
            keyword == "password" ? std::string(Hidden) : text.substr(valueStart, pos - valueStart);
    }
    return out;
}

} // namespace

bool isPostgresLocation(const std::string& location)
{
    if (isUri(location))
        return true;
    // A keyword/value string starts with a keyword (letters and underscores) and its "=".
    std::size_t pos = 0;
    while (pos < location.size() && isSpace(location[pos]))
        ++pos;
    const std::size_t keyword = pos;
    while (pos < location.size() && isKeywordChar(location[pos]))
        ++pos;
    if (pos == keyword)
        return false;
    while (pos < location.size() && isSpace(location[pos]))
        ++pos;
    return pos < location.size() && location[pos] == '=';
}

std::string redactedLocation(const std::string& location)
{
    // Must come first, since isPostgresLocation also accepts URIs and would send them to the
    // keyword scanner.
    if (isUri(location))
        return redactedUri(location);
    if (isPostgresLocation(location))
        return redactedKeywords(location);
    return location;
}
