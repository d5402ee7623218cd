#pragma once

#include <string>
#include <string_view>

// How velmora-cli writes the catalogue's texts, so that every record stays on its line and
// reads as the window program shows it.
//
// The catalogue holds UTF-8 text: a name's bytes that are not UTF-8 were written as \xNN when
// it was recorded (displayText), and a backslash that reads like such an escape as \x5C. That
// text is shown as it stands. On top of it, for a line of output, every control character (a
// line break and a tab, as the result list shows them, an escape and the rest of U+0000 to
// U+001F and U+007F) is written in the same \xNN way, and what takes no room or breaks the
// line as \u{XXXX} (visibleText). JSON output escapes in JSON's own way instead, so that a
// reader of it gets the catalogue's text exactly.
namespace OutputText {

// A value read from the catalogue, or typed on the command line, as catalogue text: valid
// UTF-8 as it stands; anything else (a value another program wrote as raw bytes, an argument
// in another encoding) as displayText shows raw bytes.
std::string asText(std::string_view value);

// asText, with every control character written as \xNN: for text and tsv output, messages and
// the progress line.
std::string line(std::string_view value);

// line(value) appended to out: a value that shows as stored (showsAsStored), as nearly every
// one does, is copied through without being taken apart.
void appendLine(std::string& out, std::string_view value);

// asText as a JSON string literal, quotes included.
std::string json(std::string_view value);

} // namespace OutputText
