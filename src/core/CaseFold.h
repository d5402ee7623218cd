#pragma once

#include <string>
#include <string_view>

// Case folding for matching without regard to letter case. Each code point is folded on its
// own (Unicode simple case folding), so a folded text has exactly as many code points as the
// original: "É" folds to "é", while "ß" stays one character and does not equal "SS". Because
// folding keeps lengths, a literal prefix of a pattern folds to a prefix of every folded name it
// matches, which is what lets the store answer prefix patterns from an index.
namespace CaseFold {

// Folds one code point.
char32_t foldCodePoint(char32_t c);

// Which folding this is: the rule and the version of the Unicode tables (Qt's) it folds by.
// Texts folded by foldings of two different versions need not compare equal, so whatever keeps
// folded texts (the catalogue's lookup keys) keeps this with them.
std::string version();

// Decodes one code point of UTF-8 text at pos and advances pos. Bytes that do not form valid
// UTF-8 are returned one at a time as U+DC80 + byte, so every input decodes.
char32_t decodeUtf8(std::string_view text, std::size_t& pos);

// Appends the UTF-8 encoding of c.
void appendUtf8(std::string& out, char32_t c);

// Folds UTF-8 text code point by code point.
std::string foldUtf8(std::string_view text);

// Number of code points in UTF-8 text.
std::size_t codePointCount(std::string_view text);

} // namespace CaseFold
