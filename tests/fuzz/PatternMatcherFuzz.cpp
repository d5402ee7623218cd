// libFuzzer target: the pattern matcher against a regular expression that says the same thing.
//
// Each input makes one pattern and a few texts over a small alphabet (wildcards, brackets,
// letters in both cases, digits, a letter with a case beyond ASCII, a caseless sign, a line
// break). The pattern is translated to an ECMAScript expression token by token, following the
// matching rules: every character class is written out as the explicit list of alphabet
// characters it accepts, so the expression needs no case-insensitive mode of its own. Any
// disagreement aborts, which libFuzzer reports with the input. A second part feeds raw bytes of
// any length as pattern and text, for crashes and for the matcher's own promises (a literal
// pattern is an exact match, a match starts with the literal prefix).
#include "CaseFold.h"
#include "PatternMatcher.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace {

const std::u32string PatternAlphabet = U"*?#[]!-aAbZ09\u00e9\u00c9\u20ac\n";
const std::u32string TextAlphabet = U"aAbBzZ059-![]*?#\u00e9\u00c9\u20ac\n ";

// The folding rule on this alphabet: ASCII letters and É/é.
char32_t fold(char32_t c)
{
    if (c >= U'A' && c <= U'Z')
        return c + 32;
    if (c == U'\u00c9')
        return U'\u00e9';
    return c;
}

std::string utf8(const std::u32string& s)
{
    std::string out;
    for (char32_t c : s)
        CaseFold::appendUtf8(out, c);
    return out;
}

std::wstring escaped(char32_t c)
{
    wchar_t buffer[8];
    std::swprintf(buffer, 8, L"\\u%04x", static_cast<unsigned>(c));
    return buffer;
}

// The alphabet characters for which accepts() holds, as one bracket expression.
template <typename Accepts> std::wstring charClass(Accepts accepts)
{
    std::wstring members;
    for (char32_t t : TextAlphabet)
        if (accepts(t))
            members += escaped(t);
    return members.empty() ? L"[^\\s\\S]" : L"[" + members + L"]";
}

std::wstring toRegex(const std::u32string& p)
{
    std::wstring regex;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char32_t c = p[i];
        if (c == U'*') {
            if (i > 0 && p[i - 1] == U'*')
                continue; // a run of stars means one star
            regex += charClass([](char32_t) { return true; }) + L"*";
        } else if (c == U'?') {
            regex += charClass([](char32_t) { return true; });
        } else if (c == U'#') {
            regex += charClass([](char32_t t) { return t >= U'0' && t <= U'9'; });
        } else if (c == U'[' && p.find(U']', i + 1) != std::u32string::npos) {
            const std::size_t close = p.find(U']', i + 1);
            std::u32string members = p.substr(i + 1, close - i - 1);
            bool negated = false;
            if (!members.empty() && members[0] == U'!') {
                negated = true;
                members.erase(0, 1);
            }
            struct Range { char32_t low, high; };
            std::vector<Range> ranges;
            for (std::size_t m = 0; m < members.size();) {
                if (m + 2 < members.size() && members[m + 1] == U'-') {
                    ranges.push_back({std::min(members[m], members[m + 2]), std::max(members[m], members[m + 2])});
                    m += 3;
                } else {
                    ranges.push_back({members[m], members[m]});
                    ++m;
                }
            }
            regex += charClass([&](char32_t t) {
                bool in = false;
                for (const Range& r : ranges)
                    in = in || (t >= r.low && t <= r.high) || (fold(t) >= fold(r.low) && fold(t) <= fold(r.high));
                return in != negated;
            });
            i = close;
        } else {
            regex += charClass([c](char32_t t) { return fold(t) == fold(c); });
        }
    }
    return regex;
}

std::u32string pick(FuzzedDataProvider& data, const std::u32string& alphabet, std::size_t maxLength)
{
    std::u32string out;
    const std::size_t length = data.ConsumeIntegralInRange<std::size_t>(0, maxLength);
    for (std::size_t i = 0; i < length && data.remaining_bytes() > 0; ++i)
        out += alphabet[data.ConsumeIntegralInRange<std::size_t>(0, alphabet.size() - 1)];
    return out;
}

[[noreturn]] void mismatch(const std::string& what, const std::string& pattern, const std::string& text)
{
    std::fprintf(stderr, "pattern matcher: %s\n  pattern \"%s\"\n  text \"%s\"\n", what.c_str(),
                 pattern.c_str(), text.c_str());
    std::abort();
}

// The reference backtracks: each further star multiplies its work by the text's length. Three
// stars, apart, are enough to exercise the matcher's sets of positions; any further star is
// made a "?" (runs of stars cannot backtrack against each other, the matcher joins them).
std::u32string withFewStars(std::u32string pattern)
{
    int stars = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != U'*' || (i > 0 && pattern[i - 1] == U'*'))
            continue;
        if (++stars > 3)
            pattern[i] = U'?';
    }
    return pattern;
}

void againstTheReference(FuzzedDataProvider& data)
{
    const std::u32string pattern = withFewStars(pick(data, PatternAlphabet, 12));
    const std::wregex reference(toRegex(pattern), std::regex::ECMAScript);
    const PatternMatcher matcher(utf8(pattern));
    for (int probe = 0; probe < 4 && data.remaining_bytes() > 0; ++probe) {
        const std::u32string text = pick(data, TextAlphabet, 16);
        const std::wstring wide(text.begin(), text.end());
        if (matcher.matches(utf8(text)) != std::regex_match(wide, reference))
            mismatch(matcher.matches(utf8(text)) ? "matches, the reference does not"
                                                 : "does not match, the reference does",
                     utf8(pattern), utf8(text));
    }
}

void rawBytes(FuzzedDataProvider& data)
{
    const std::string pattern = data.ConsumeRandomLengthString(400);
    const std::string text = data.ConsumeRemainingBytesAsString();
    const PatternMatcher matcher(pattern);
    const bool matched = matcher.matches(text);
    if (matcher.isLiteral() &&
        matched != (CaseFold::foldUtf8(text) == CaseFold::foldUtf8(matcher.literalText())))
        mismatch("a literal pattern is not an exact match", pattern, text);
    if (matched && CaseFold::foldUtf8(text).rfind(CaseFold::foldUtf8(matcher.literalPrefix()), 0) != 0)
        mismatch("a match does not start with the literal prefix", pattern, text);
    if (matcher.matchesEverything() && !matched)
        mismatch("a pattern of stars does not match", pattern, text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    if (data.ConsumeBool())
        againstTheReference(data);
    else
        rawBytes(data);
    return 0;
}
