// The quick first look of a whole-table pattern lookup: the run search against the plain
// reading of what it stands for (the text lowered in ASCII holds the run), and a pattern's
// test with it against the pattern alone, on texts that put the run at every place, around
// the end of each eight-byte word, beside the bytes just outside A-Z, beyond ASCII and with a
// character that folds into the run from outside ASCII.
#include "AsciiRunSearch.h"
#include "StoreInternals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

AsciiRunSearch::Found plainReading(const std::string& text, const std::string& run)
{
    std::string lowered = text;
    bool ascii = true;
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    if (lowered.find(run) != std::string::npos)
        return AsciiRunSearch::Found::Present;
    return ascii ? AsciiRunSearch::Found::Absent : AsciiRunSearch::Found::NotAscii;
}

std::vector<std::string> texts(const std::string& piece)
{
    std::vector<std::string> all;
    const std::vector<std::string> fillers = {
        "", "x", "@[`{", "0123456789abcdefghijklmnopq", "Caf\xC3\xA9 ", "\xC1\xC2\xE1", "AB"};
    for (const std::string& filler : fillers)
        for (std::size_t at = 0; at <= filler.size(); ++at) {
            all.push_back(filler.substr(0, at) + piece + filler.substr(at));
            all.push_back(filler.substr(0, at));
        }
    return all;
}

TEST(AsciiRunSearch, FindsTheRunInAnyAsciiLetterCaseAndLeavesOtherTextsToThePattern)
{
    for (const std::string run : {"abc", "a", "b c", "@[", "img_1", "tar.gz", "zz"}) {
        std::vector<std::string> pieces = {run, "", "ab", "xabx"};
        std::string upper = run;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        pieces.push_back(upper);
        pieces.push_back(upper.substr(0, 1) + run.substr(1));
        // Bytes one off the letters' ranges must not be taken for letters: '@' is before 'A',
        // '[' after 'Z', '`' before 'a', and 0xC1 | 0x20 would be 0xE1.
        pieces.push_back("@BC");
        pieces.push_back("`bc");
        pieces.push_back("\xC1"
                         "bc");
        for (const std::string& piece : pieces)
            for (const std::string& text : texts(piece))
                EXPECT_EQ(AsciiRunSearch::find(text, run), plainReading(text, run))
                    << "run " << run << ", text " << text;
    }
}

TEST(AsciiRunSearch, APatternsTestWithItAgreesWithThePatternAlone)
{
    const std::vector<std::string> patterns = {"*abc*",   "*ABC*", "abc*", "*abc",     "*a?c*",
                                               "*ab[c]*", "*k*",   "*ss*", "*stra*e*", "*x#y*"};
    const std::vector<std::string> values = {"abc",
                                             "xABCx",
                                             "grabcase.txt",
                                             "AbCd",
                                             "ab c",
                                             "a-c",
                                             "k",
                                             "\xE2\x84\xAA", // Kelvin sign
                                             "Stra\xC3\x9F"
                                             "e",
                                             "STRASSE",
                                             "x1y",
                                             "xay",
                                             "",
                                             "\xC3\x84rger abc",
                                             "\xFF\xFE abc"};
    for (const std::string& pattern : patterns) {
        const FieldTest test(LookupCriterion::pattern(LookupField::Name, pattern));
        const PatternMatcher alone(pattern);
        for (const std::string& value : values)
            EXPECT_EQ(test.matches(value), alone.matches(value))
                << "pattern " << pattern << ", value " << value;
    }
}

} // namespace
