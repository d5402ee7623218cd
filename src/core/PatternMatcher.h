#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A compiled wildcard pattern that matches a whole text without regard to letter case.
//
//   *        any run of characters, none included
//   ?        any one character
//   #        any one digit 0-9
//   [abc]    any one of the characters listed; a-z inside the brackets is a range
//   [!abc]   any one character not listed
//   other    itself (case folded); a "[" with no closing "]" is an ordinary character
//
// Inside brackets "*", "?", "#" and "[" are ordinary, so "[*]" matches a star. A "-" first or
// last inside the brackets is ordinary too. "[]" matches no character and "[!]" any one.
//
// Matching simulates the pattern as a set of positions (bit-parallel), so its cost is linear in
// the text for any pattern: many stars never lead to backtracking.
class PatternMatcher
{
public:
    explicit PatternMatcher(std::string_view pattern);

    bool matches(std::string_view text) const;

    // True when the pattern holds no wildcard at all: it matches exactly the texts equal to
    // literalText() without regard to case.
    bool isLiteral() const noexcept { return m_literal; }
    // True when the pattern is "*" (or only stars): it matches every text.
    bool matchesEverything() const noexcept { return m_everything; }
    // The literal characters before the first wildcard, as typed (not folded).
    const std::string& literalPrefix() const noexcept { return m_prefix; }
    // For a literal pattern, the whole text it stands for.
    const std::string& literalText() const noexcept { return m_prefix; }
    // The longest run of literal characters anywhere in the pattern, folded (UTF-8): every text
    // the pattern matches holds it, once folded. Empty when the pattern has no literal.
    const std::string& longestLiteralRun() const noexcept { return m_longestRun; }

private:
    struct Range
    {
        char32_t low;
        char32_t high;
    };
    struct Token
    {
        enum Kind : std::uint8_t
        {
            Literal,
            AnyChar,
            Digit,
            Set,
            Star
        } kind;
        bool negated = false;
        char32_t literal = 0; // folded
        std::vector<Range> ranges;
    };

    bool tokenMatches(const Token& token, char32_t folded, char32_t raw) const;
    void buildAsciiMasks();

    std::vector<Token> m_tokens;
    std::vector<std::uint64_t> m_starMask; // bit i set when token i is a star
    // For each ASCII code (folded), the tokens that accept it, m_words words per code.
    std::vector<std::uint64_t> m_asciiMasks;
    std::size_t m_words = 1;
    bool m_literal = false;
    bool m_everything = false;
    std::string m_prefix;
    std::string m_longestRun;
};
