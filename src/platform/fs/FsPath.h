#pragma once

#include <string>
#include <string_view>

// A name or a path as the file system holds it (raw bytes, used to open it) and as the program
// shows and records it (UTF-8 text, each byte that is not valid UTF-8 written as \xNN). The two
// are equal for every name that is valid UTF-8, which is nearly all of them.
struct FsPath
{
    std::string raw;
    std::string text;

    // A path typed or known as text (a drive's mount path, "/"): its bytes are its UTF-8.
    static FsPath fromText(std::string utf8)
    {
        FsPath p{utf8, {}};
        p.text = std::move(utf8);
        return p;
    }
    static FsPath fromRaw(std::string bytes);

    bool isRoot() const noexcept { return raw == "/"; }
    bool operator==(const FsPath& other) const noexcept { return raw == other.raw; }

    // The path of the entry called name inside this directory.
    FsPath child(const FsPath& name) const;
    // The directory text of a directory: the path itself for a root, otherwise the path
    // followed by the separator.
    std::string directoryText() const { return isRoot() ? text : text + '/'; }
};

// The text shown for raw bytes: valid UTF-8 stays as it is, every other byte becomes \xNN
// (two upper-case hexadecimal digits). A backslash that already reads as such an escape in
// the name becomes \x5C, so two different names never show as the same text.
//
// This is the form the catalogue records, so it changes nothing in a name that is valid UTF-8:
// the catalogue and the export keep such a name as it is.
std::string displayText(std::string_view raw);

// The text put on the screen (or a terminal) for a recorded name or value: displayText's form,
// and on top of it every character that takes no room, and so would make two different names
// look alike, written as \u{XXXX} (its code point in upper-case hexadecimal, four digits at
// least): format characters such as U+FEFF and the zero-width space U+200B, the direction
// marks and overrides, the soft hyphen and the Hangul fillers. The zero-width joiner and
// non-joiner are written so only at the start or the end of a name (or of a name in a path),
// and a variation selector only at its start: inside a name they shape the characters around
// them (emoji, Persian) and show.
// Every control character is written as \xNN too (a tab as \x09, a line break as \x0A or
// \x0D, U+0000 to U+001F and U+007F), and U+0080 to U+009F and the line and paragraph
// separators as \u{XXXX}, so that a value stays on its line and nothing in it is blank room.
// A backslash that already reads as "\u{" in the name becomes \x5C, as displayText does for
// "\x". The text is for showing only: it is never recorded.
std::string visibleText(std::string_view recorded);

// Whether both displayText and visibleText give text back as it stands: valid UTF-8 holding no
// backslash, no control character and nothing that visibleText writes as an escape. That is
// nearly every name and value, and this one pass over it (eight bytes at a time where they are
// ASCII) is much cheaper than either: a caller that writes many texts (velmora-cli's search)
// copies such a text through, and hands only the others to them.
bool showsAsStored(std::string_view text) noexcept;

// The catalogue text that a user means by typing a name (or a pattern) as visibleText shows
// it, for the Search window and velmora-cli search: \xNN of a control character (00 to 1F and
// 7F, upper-case digits as shown) becomes that character, \u{XXXX} of a character beyond
// ASCII becomes that character, and \x5C before "u{" becomes the backslash it stands for
// there. Everything else stays as typed: the catalogue itself holds a byte that is not UTF-8
// as the text \xNN (80 to FF) and a backslash that reads like an escape as \x5C, so those are
// looked up as they stand. For every name recorded from a disk, what visibleText shows of it
// gives back the recorded text.
std::string textTypedAsShown(std::string_view typed);

// Whether the path (raw, absolute) is the directory or lies inside it: "/media/usb/docs" is under
// "/media/usb", "/media/usb2" is not.
bool isPathUnder(std::string_view path, std::string_view directory);

// The process's current directory ("/" when it cannot be told, as when it was removed).
FsPath currentDirectory();
