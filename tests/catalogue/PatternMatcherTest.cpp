/*
 * Checks the wildcard patterns from two sides: whether a text matches, and what a pattern reports
 * about itself. A table of pattern and text pairs sets out the rules, a second table covers the
 * literal, match-everything and prefix answers, and two further tests push pattern and text
 * length. A matcher is built once from its pattern and can then be asked about several texts.
 * Texts and patterns are UTF-8, so bytes above ASCII are written as hex escapes.
 */
#include "PatternMatcher.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One pattern, one text and whether the whole text matches. The rows have no titles, so the
// failure message prints both strings to tell them apart.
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

// Some rows are easy to misread. "[z-a]" takes "m" because a range works with its ends either way
// round; "[]" takes no character, while "[!]" takes any single one but not the empty text. Folding
// is one character to one, so "SS" does not match the single sharp s. Literals such as "a\xC3\xA9"
// "c" are split because a hex escape would otherwise swallow the following "c" or "e" as another
// digit.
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
        MatchCase{"a?c", "a\xC3\xA9" "c", true}, // ? is one character, not one byte
        MatchCase{"file##", "file42", true}, MatchCase{"file##", "file4x", false},
        MatchCase{"a#b", "a#b", false}, MatchCase{"a#b", "a7b", true},
        // Lists, ranges and their negation.
        MatchCase{"[abc]x", "bx", true}, MatchCase{"[abc]x", "dx", false},
        MatchCase{"[a-f]1", "E1", true}, MatchCase{"[a-f]1", "g1", false},
        MatchCase{"[A-F]1", "c1", true}, MatchCase{"[!a-f]1", "g1", true},
        MatchCase{"[!a-f]1", "B1", false}, MatchCase{"[-a]", "-", true},
        MatchCase{"[a-]", "-", true}, MatchCase{"[a-]", "b", false},
        MatchCase{"[*]", "*", true}, MatchCase{"[*]", "x", false}, MatchCase{"[?]", "?", true},
        MatchCase{"[#]", "#", true}, MatchCase{"[[]", "[", true}, MatchCase{"[]", "a", false},
        MatchCase{"[!]", "a", true}, MatchCase{"[!]", "", false}, MatchCase{"[z-a]", "m", true},
        // A "[" that is never closed is an ordinary character.
        MatchCase{"a[b", "a[b", true}, MatchCase{"a[b", "ab", false},
        MatchCase{"*[", "x[", true},
        // Letter case by Unicode folding; quotes are ordinary.
        MatchCase{"README.*", "readme.TXT", true},
        MatchCase{"\xC3\x89t\xC3\xA9*", "\xC3\xA9T\xC3\x89 2024", true},
        MatchCase{"[\xC3\xA0-\xC3\xBF]x", "\xC3\x89x", true},
        MatchCase{"STRASSE", "stra\xC3\x9F" "e", false},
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
        // The text before the first wildcard, in the pattern's own letter case. Matching ignores
        // case, so anything compared with this prefix has to ignore it too.
        const char* prefix;
    };
    // An unclosed "[" leaves "a[b" a literal. The empty pattern is a literal as well and does not
    // count as matching everything, unlike a pattern made of stars alone.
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
    // The pattern is now 103 characters long and needs at least 50 characters before "end".
    pattern += "end";
    EXPECT_TRUE(PatternMatcher(pattern).matches(text + "end"));
    EXPECT_FALSE(PatternMatcher(pattern).matches(text.substr(0, 98) + "end" + "x"));
    // 40 characters before "end" are too few for the 50 question marks.
    EXPECT_FALSE(PatternMatcher(pattern).matches(text.substr(0, 40) + "end"));

    std::string literal(150, 'a');
    EXPECT_TRUE(PatternMatcher(literal + "*").matches(std::string(150, 'A') + "tail"));
    // Both sides are 151 characters long and the last is a digit, so the length cannot decide: the
    // mismatch is the "b" at the 150th place, beyond the first two 64-bit words.
    EXPECT_FALSE(PatternMatcher(literal + "#").matches(std::string(149, 'a') + "b1"));
}

TEST(PatternMatcher, ManyStarsAgainstALongTextFinishQuickly)
{
    // A backtracking matcher takes exponential time here; the position set stays linear.
    std::string pattern;
    for (int i = 0; i < 40; ++i) {
        pattern += "*a";
    }
    pattern += "*b";
    // Without a "b" the match can fail only at the end of the text, after the stars could have
    // shared out the letters in a vast number of ways. No time is measured: a slow matcher shows
    // as a test that does not finish.
    const std::string text(20000, 'a');
    const PatternMatcher m(pattern);
    EXPECT_FALSE(m.matches(text));
    // Asks the same matcher again, so nothing of the failed run may carry over.
    EXPECT_TRUE(m.matches(text + "b"));
}

} // namespace
