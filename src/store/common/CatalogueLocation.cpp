#include "CatalogueLocation.h"

#include "CatalogueStore.h"
#include "HexDigit.h"

#include <cctype>
#include <optional>
#include <vector>

namespace {

constexpr std::string_view Masked = "***";

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

std::optional<std::size_t> uriPrefixLength(std::string_view location)
{
    for (const std::string_view prefix : {"postgresql://", "postgres://"})
        if (startsWith(location, prefix))
            return prefix.size();
    return std::nullopt;
}

bool isSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool isKeywordCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// A keyword/value string begins, after blanks, with a keyword (letters, digits, '_') and then,
// after blanks, '=': libpq's own reading of a string that is not a URI.
bool isKeywordString(std::string_view location)
{
    std::size_t i = 0;
    while (i < location.size() && isSpace(location[i]))
        ++i;
    const std::size_t keyword = i;
    while (i < location.size() && isKeywordCharacter(location[i]))
        ++i;
    if (i == keyword || std::isdigit(static_cast<unsigned char>(location[keyword])) != 0)
        return false;
    while (i < location.size() && isSpace(location[i]))
        ++i;
    return i < location.size() && location[i] == '=';
}

// A URI's query keyword as libpq reads it: percent-decoded.
std::string percentDecoded(std::string_view text)
{
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 &&
            hexDigitValue(text[i + 2]) >= 0) {
            decoded += char(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// Each also collects the passwords it masks, as written, into secrets.
std::string displayedUri(std::string_view location, std::size_t prefix,
                         std::vector<std::string_view>& secrets)
{
    std::string shown(location.substr(0, prefix));
    std::string_view rest = location.substr(prefix);
    const std::size_t queryStart = rest.find('?');
    std::string_view beforeQuery = rest.substr(0, queryStart);
    // The user information ends at the last '@' before the query: taking the last one rather
    // than libpq's first one masks a password with a stray '@' in it whole, at worst masking
    // more than the password.
    const std::size_t at = beforeQuery.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view userInfo = beforeQuery.substr(0, at);
        const std::size_t colon = userInfo.find(':');
        if (colon != std::string_view::npos && colon + 1 < userInfo.size()) {
            shown += userInfo.substr(0, colon + 1);
            shown += Masked;
            secrets.push_back(userInfo.substr(colon + 1));
        } else {
            shown += userInfo;
        }
        shown += beforeQuery.substr(at);
    } else {
        shown += beforeQuery;
    }
    if (queryStart == std::string_view::npos)
        return shown;

    // ?key=value&key=value, a fragment after '#' kept as it is.
    std::string_view query = rest.substr(queryStart + 1);
    const std::size_t fragment = query.find('#');
    const std::string_view parameters = query.substr(0, fragment);
    shown += '?';
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = parameters.find('&', begin);
        const std::string_view parameter = parameters.substr(begin, end - begin);
        const std::size_t equals = parameter.find('=');
        if (equals != std::string_view::npos &&
            percentDecoded(parameter.substr(0, equals)) == "password") {
            shown += parameter.substr(0, equals + 1);
            shown += Masked;
            secrets.push_back(parameter.substr(equals + 1));
        } else {
            shown += parameter;
        }
        if (end == std::string_view::npos)
            break;
        shown += '&';
        begin = end + 1;
    }
    if (fragment != std::string_view::npos)
        shown += query.substr(fragment);
    return shown;
}

// keyword = value pairs, a value bare or in single quotes with backslash escapes, as libpq
// reads them. A string that does not read so is masked from the first password keyword on,
// for libpq refuses it anyway and its rest may be the password.
std::string displayedKeywordString(std::string_view location,
                                   std::vector<std::string_view>& secrets)
{
    std::string shown;
    std::size_t i = 0;
    const auto copyBlanks = [&] {
        while (i < location.size() && isSpace(location[i]))
            shown += location[i++];
    };
    while (true) {
        copyBlanks();
        if (i >= location.size())
            return shown;
        const std::size_t keywordStart = i;
        while (i < location.size() && !isSpace(location[i]) && location[i] != '=')
            ++i;
        const std::string_view keyword = location.substr(keywordStart, i - keywordStart);
        shown += keyword;
        copyBlanks();
        if (i >= location.size() || location[i] != '=') {
            shown += location.substr(i);
            return shown;
        }
        shown += location[i++];
        copyBlanks();
        const bool secret = keyword == "password";
        const std::size_t valueStart = i;
        bool closed = true;
        if (i < location.size() && location[i] == '\'') {
            closed = false;
            for (++i; i < location.size(); ++i) {
                if (location[i] == '\\' && i + 1 < location.size()) {
                    ++i;
                } else if (location[i] == '\'') {
                    ++i;
                    closed = true;
                    break;
                }
            }
        } else {
            while (i < location.size() && !isSpace(location[i])) {
                if (location[i] == '\\' && i + 1 < location.size())
                    ++i;
                ++i;
            }
        }
        if (secret) {
            shown += Masked;
            secrets.push_back(location.substr(valueStart, i - valueStart));
            if (!closed)
                return shown;
        } else {
            shown += location.substr(valueStart, i - valueStart);
        }
    }
}

} // namespace

std::string catalogueFileIn(const std::string& directory)
{
    std::string file = directory;
    if (file.empty() || file.back() != '/')
        file += '/';
    file += CatalogueStore::FileName;
    return file;
}

bool isServerLocation(std::string_view location)
{
    return uriPrefixLength(location).has_value() || isKeywordString(location);
}

namespace {

std::string displayed(std::string_view location, std::vector<std::string_view>& secrets)
{
    if (const std::optional<std::size_t> prefix = uriPrefixLength(location))
        return displayedUri(location, *prefix, secrets);
    if (isKeywordString(location))
        return displayedKeywordString(location, secrets);
    return std::string(location);
}

} // namespace

std::string displayedLocation(std::string_view location)
{
    std::vector<std::string_view> secrets;
    return displayed(location, secrets);
}

std::string withPasswordsHidden(std::string text, std::string_view location)
{
    if (location.empty())
        return text;
    std::vector<std::string_view> secrets;
    const std::string shown = displayed(location, secrets);
    if (shown == location)
        return text;
    const auto replaceAll = [&text](std::string_view what, std::string_view with) {
        for (std::size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + with.size()))
            text.replace(at, what.size(), with);
    };
    replaceAll(location, shown);
    // A message may name a part of the location (a directory made of it, a host and user):
    // the password is hidden wherever it stands.
    for (const std::string_view secret : secrets)
        if (!secret.empty())
            replaceAll(secret, Masked);
    return text;
}
