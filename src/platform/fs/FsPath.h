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
std::string displayText(std::string_view raw);

// The process's current directory ("/" when it cannot be told, as when it was removed).
FsPath currentDirectory();
