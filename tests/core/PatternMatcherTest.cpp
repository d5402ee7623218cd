/*
 * Checks a wildcard matcher in which "*" stands for any run, "?" for one character, "#" for one
 * digit and brackets for a list, with letter case ignored. A table of chosen cases fixes the
 * rules, and a second table fixes what the matcher reports about a pattern before any text is
 * seen. Long patterns and texts then load its position set. Last, random patterns are compared
 * with std::regex, so a rule changed in the matcher may need a change in both the tables and the
 * regular expression built here.
 */
#include "PatternMatcher.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <regex>
#include <string>

namespace {

struct MatchCase
{
    const char* pattern;
    const char* text;
    bool matches;
};

class PatternMatching : public ::testing::TestWithParam<MatchCase>
{
};

TEST_P(PatternMatching, MatchesTheWholeText)
{
    const MatchCase& c = GetParam();
    EXPECT_EQ(PatternMatcher(c.pattern).matches(c.text), c.matches)
        << "pattern \"" << c.pattern << "\" text \"" << c.text << "\"";
}

// In "a*b*c" against "axxbyyc" the stars take "xx" and "yy"; "axxbyy" fails for want of a final c.
// "[]" lists nothing and so matches no character, while "[!]" takes any character but still needs
// one. A range works with its ends in either order, and a hyphen at the edge of a list is a
// member. Literals such as "a\xC3\xA9" "c" are split because c is a hex digit and would otherwise
// be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Rules, PatternMatching,
    ::testing::Values(
        // Stars: any run, none included; whole field only.
        MatchCase{"*", "", true}, MatchCase{"*", "anything at all", true},
        MatchCase{"*.txt", "notes.txt", true}, MatchCase{"*.txt", "notes.txt.bak", false},
        MatchCase{"a*b*c", "abc", true}, MatchCase{"a*b*c", "axxbyyc", true},
        MatchCase{"a*b*c", "axxbyy", false}, MatchCase{"**a**", "banana", true},
        MatchCase{"report", "report", true}, MatchCase{"report", "my report", false},
        MatchCase{"report", "reports", false},
        // One character, one digit.
        MatchCase{"?", "", false}, MatchCase{"a?c", "abc", true}, MatchCase{"a?c", "ac", false},
        MatchCase{"a?c",
                  "a\xC3\xA9"
                  "c",
                  true}, // ? is one character, not one byte
        MatchCase{"file##", "file42", true}, MatchCase{"file##", "file4x", false},
        MatchCase{"a#b", "a#b", false}, MatchCase{"a#b", "a7b", true},
        // Lists, ranges and their negation.
        MatchCase{"[abc]x", "bx", true}, MatchCase{"[abc]x", "dx", false},
        MatchCase{"[a-f]1", "E1", true}, MatchCase{"[a-f]1", "g1", false},
        MatchCase{"[A-F]1", "c1", true}, MatchCase{"[!a-f]1", "g1", true},
        MatchCase{"[!a-f]1", "B1", false}, MatchCase{"[-a]", "-", true},
        MatchCase{"[a-]", "-", true}, MatchCase{"[a-]", "b", false}, MatchCase{"[*]", "*", true},
        MatchCase{"[*]", "x", false}, MatchCase{"[?]", "?", true}, MatchCase{"[#]", "#", true},
        MatchCase{"[[]", "[", true}, MatchCase{"[]", "a", false}, MatchCase{"[!]", "a", true},
        MatchCase{"[!]", "", false}, MatchCase{"[z-a]", "m", true},
        // A "[" that is never closed is an ordinary character.
        MatchCase{"a[b", "a[b", true}, MatchCase{"a[b", "ab", false}, MatchCase{"*[", "x[", true},
        // Letter case by Unicode folding; quotes are ordinary.
        MatchCase{"README.*", "readme.TXT", true},
        MatchCase{"\xC3\x89t\xC3\xA9*", "\xC3\xA9T\xC3\x89 2024", true},
        MatchCase{"[\xC3\xA0-\xC3\xBF]x", "\xC3\x89x", true},
        MatchCase{"STRASSE",
                  "stra\xC3\x9F"
                  "e",
                  false},
        MatchCase{"o'brien*", "O'Brien.doc", true}, MatchCase{"it's", "its", false},
        // The empty pattern matches the empty text only.
        MatchCase{"", "", true}, MatchCase{"", "a", false}));

TEST(PatternMatcher, ReportsLiteralsPrefixesAndMatchAll)
{
    struct Case
    {
        const char* pattern;
        bool literal;
        bool everything;
        const char* prefix;
    };
    // The prefix is the text before the first wildcard, in the pattern's own letter case. "ab[cd]"
    // stops at its list and gives "ab", but the bracket in "a[b" is never closed, so that whole
    // pattern is literal. The empty pattern is literal too, and does not match everything.
    const Case cases[] = {
        {"Report.doc", true, false, "Report.doc"},
        {"a[b", true, false, "a[b"},
        {"Rep*", false, false, "Rep"},
        {"*abc*", false, false, ""},
        {"ab#", false, false, "ab"},
        {"ab[cd]", false, false, "ab"},
        {"*", false, true, ""},
        {"***", false, true, ""},
        {"", true, false, ""},
    };
    for (const Case& c : cases) {
        const PatternMatcher m(c.pattern);
        EXPECT_EQ(m.isLiteral(), c.literal) << c.pattern;
        EXPECT_EQ(m.matchesEverything(), c.everything) << c.pattern;
        EXPECT_EQ(m.literalPrefix(), c.prefix) << c.pattern;
    }
}

TEST(PatternMatcher, LongPatternsSpanSeveralWords)
{
    // More than 64 positions: the state set is held in several machine words.
    std::string pattern;
    std::string text;
    for (int i = 0; i < 50; ++i) {
        pattern += "?*";
        text += "xy";
    }
    // The pattern now has 103 positions and needs at least 53 characters: one for each of the 50
    // "?" and three for "end".
    pattern += "end";
    EXPECT_TRUE(PatternMatcher(pattern).matches(text + "end"));
    // Long enough, but the final x leaves "end" short of the end of the text.
    EXPECT_FALSE(PatternMatcher(pattern).matches(text.substr(0, 98) + "end" + "x"));
    // Only 43 characters, ten fewer than the pattern needs.
    EXPECT_FALSE(PatternMatcher(pattern).matches(text.substr(0, 40) + "end"));

    std::string literal(150, 'a');
    EXPECT_TRUE(PatternMatcher(literal + "*").matches(std::string(150, 'A') + "tail"));
    // Both sides are 151 characters long, so length cannot decide: the mismatch is the b at the
    // 150th place, beyond the first 128 positions.
    EXPECT_FALSE(PatternMatcher(literal + "#").matches(std::string(149, 'a') + "b1"));
}

TEST(PatternMatcher, ManyStarsAgainstALongTextFinishQuickly)
{
    // A backtracking matcher takes exponential time here; the position set stays linear.
    std::string pattern;
    for (int i = 0; i < 40; ++i) {
        pattern += "*a";
    }
    // The text must end in b, so against a text of a's alone every way of sharing them among the
    // stars fails.
    pattern += "*b";
    const std::string text(20000, 'a');
    // One const matcher serves both calls, so the failed match must leave nothing behind that
    // affects the next.
    const PatternMatcher m(pattern);
    EXPECT_FALSE(m.matches(text));
    EXPECT_TRUE(m.matches(text + "b"));
}

// Random short patterns, built token by token together with the regular expression that says
// the same, against random short texts over a small alphabet.
TEST(PatternMatcher, AgreesWithARegularExpressionOnRandomPatterns)
{
    // The fixed seed repeats the same sequence in each run, so a failure can be reproduced with
    // the same standard library.
    std::mt19937 random(20261220);
    const std::string letters = "abAB12x";
    // "-" and "!" occur in texts but not among the pattern letters. A matcher that took a range's
    // hyphen or the negation mark for a list member would therefore disagree with the regular
    // expression.
    const std::string textAlphabet = "abAB12x-!";
    auto pick = [&](const std::string& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    // Writes a character as an ECMAScript escape, 'a' as \x61, so that it is never read as regex
    // syntax. The cast keeps a negative char from being widened to more than two digits.
    auto hex = [](char c) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<unsigned char>(c));
        return std::string(buffer);
    };

    for (int round = 0; round < 4000; ++round) {
        std::string pattern;
        std::string regex;
        // Zero tokens give the empty pattern, which both sides must match to the empty text only.
        const int tokens = std::uniform_int_distribution<int>(0, 5)(random);
        for (int t = 0; t < tokens; ++t) {
            switch (std::uniform_int_distribution<int>(0, 5)(random)) {
            case 0:
                pattern += '*';
                regex += ".*";
                break;
            case 1:
                pattern += '?';
                regex += '.';
                break;
            case 2:
                pattern += '#';
                regex += "[0-9]";
                break;
            case 3: {
                const bool negated = random() % 3 == 0;
                pattern += negated ? "[!" : "[";
                regex += negated ? "[^" : "[";
                const int members = std::uniform_int_distribution<int>(1, 3)(random);
                for (int m = 0; m < members; ++m) {
                    if (random() % 3 == 0) {
                        // A range within one kind of character: lower, upper or digits.
                        const std::string kinds[] = {"abx", "ABX", "129"};
                        // Both ends come from one kind so that folding keeps their order: 'B' is
                        // below 'a' as a byte, but 'b' is above it.
                        const std::string& kind = kinds[random() % 3];
                        char low = pick(kind);
                        char high = pick(kind);
                        // std::regex throws on a range whose ends are reversed, so they are put in
                        // order for both sides; the table above covers "[z-a]".
                        if (low > high) {
                            std::swap(low, high);
                        }
                        pattern += std::string{low, '-', high};
                        regex += hex(low) + "-" + hex(high);
                    } else {
                        const char c = pick(letters);
                        pattern += c;
                        regex += hex(c);
                    }
                }
                pattern += ']';
                regex += ']';
                break;
            }
            default: {
                const char c = pick(letters);
                pattern += c;
                regex += hex(c);
                break;
            }
            }
        }
        // icase stands in for the matcher's folding, which is enough because patterns and texts
        // here are plain ASCII.
        const std::regex reference(regex, std::regex::ECMAScript | std::regex::icase);
        const PatternMatcher matcher(pattern);
        for (int probe = 0; probe < 8; ++probe) {
            std::string text;
            const int length = std::uniform_int_distribution<int>(0, 6)(random);
            for (int i = 0; i < length; ++i) {
                text += pick(textAlphabet);
            }
            // regex_match, unlike regex_search, must consume the whole text, as the matcher does.
            // The first disagreement ends the test and prints the pattern, the regular expression
            // and the text.
            ASSERT_EQ(matcher.matches(text), std::regex_match(text, reference))
                << "pattern \"" << pattern << "\" regex " << regex << " text \"" << text << "\"";
        }
    }
}

} // namespace
