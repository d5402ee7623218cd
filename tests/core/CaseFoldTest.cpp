#include "CaseFold.h"

#include <gtest/gtest.h>

namespace {

TEST(CaseFold, FoldsLettersOfEveryScriptOneCodePointEach)
{
    struct Case
    {
        const char* text;
        const char* folded;
    };
    const Case cases[] = {
        {"README.TXT", "readme.txt"},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}, // Été -> été
        {"STRASSE", "strasse"},                     // no full folding to ß
        {"Stra\xC3\x9F"
         "e",
         "stra\xC3\x9F"
         "e"},                                                    // ß stays one character
        {"\xCE\xA3\xCE\x9F\xCE\xA6", "\xCF\x83\xCE\xBF\xCF\x86"}, // ΣΟΦ -> σοφ
        {"\xD0\x9C\xD0\xB8\xD1\x80", "\xD0\xBC\xD0\xB8\xD1\x80"}, // Мир -> мир
        {"\xE2\x84\xAA", "k"},                                    // Kelvin sign folds to k
        {"123 _-.", "123 _-."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CaseFold::foldUtf8(c.text), c.folded) << c.text;
        EXPECT_EQ(CaseFold::codePointCount(CaseFold::foldUtf8(c.text)),
                  CaseFold::codePointCount(c.text))
            << c.text;
    }
}

TEST(CaseFold, InvalidBytesDecodeOneByOneAndSurviveFolding)
{
    // A lone continuation byte, a truncated sequence, an overlong slash and an encoded surrogate.
    const std::string texts[] = {"A\x80Z", "AB\xC3", "\xC0\xAF", "\xED\xA0\x80"};
    for (const std::string& text : texts) {
        std::size_t pos = 0;
        std::size_t count = 0;
        while (pos < text.size()) {
            const std::size_t before = pos;
            const char32_t c = CaseFold::decodeUtf8(text, pos);
            EXPECT_GT(pos, before);
            if (static_cast<unsigned char>(text[before]) >= 0x80) {
                EXPECT_EQ(c, 0xDC80 + static_cast<unsigned char>(text[before]));
                EXPECT_EQ(pos, before + 1);
            }
            ++count;
        }
        EXPECT_EQ(count, text.size());
        // Folding lowers the letters and gives back the undecodable bytes as they were.
        std::string expected = text;
        for (char& ch : expected) {
            if (ch >= 'A' && ch <= 'Z') {
                ch = static_cast<char>(ch - 'A' + 'a');
            }
        }
        EXPECT_EQ(CaseFold::foldUtf8(text), expected);
    }
}

TEST(CaseFold, EncodesEveryLength)
{
    for (char32_t c : {char32_t(0x41), char32_t(0xE9), char32_t(0x20AC), char32_t(0x1F600)}) {
        std::string encoded;
        CaseFold::appendUtf8(encoded, c);
        std::size_t pos = 0;
        EXPECT_EQ(CaseFold::decodeUtf8(encoded, pos), c);
        EXPECT_EQ(pos, encoded.size());
    }
}

} // namespace
