// velmora-cli's search lines built in place, a value copied through where it shows as stored,
// against the lines built one value at a time by the general form (OutputText::line and
// OutputFormatter::recordLine): the same bytes for every format, on values that hold each kind
// of text that is shown otherwise (control characters, characters that take no room, bytes
// that are not UTF-8, backslashes) and on the places where a name begins in a full path.
#include "OutputFormatter.h"
#include "OutputText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Texts that the shortcut must hand to the general form, and some that it may copy through.
const std::vector<std::string>& values()
{
    static const std::vector<std::string> texts = {
        "",
        "plain.txt",
        "Photos 2019",
        "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
        "e \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
        "tab\there",
        "line\nbreak",
        "two\r\nlines",
        std::string("nul\0end", 7),
        "esc\x1B[31mred",
        "del\x7F",
        "next\xC2\x85line",
        "\xEF\xBB\xBFreport.pdf",
        "re\xE2\x80\x8Bport",
        "x\xC2\xAD",
        "\xE2\x80\xAEgpj.exe",
        "\xE2\x80\x8D"
        "edge",
        "edge\xE2\x80\x8D",
        "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB",
        "\xEF\xB8\x8F"
        "start",
        "\xE2\x9D\xA4\xEF\xB8\x8F.jpg",
        "a\xE2\x80\xA8"
        "b",
        "back\\slash",
        "\\u{FEFF}report",
        "u{FEFF}report",
        "esc\\x41.txt",
        "lit \\x5CxFF",
        "raw \xFF byte",
        "cut \xC3",
        "\xC0\xAF overlong",
        "\xED\xA0\x80 surrogate",
        "a much longer name than eight bytes, with a tab\there near its end",
        "\"quoted\"",
    };
    return texts;
}

TEST(CliOutputLines, AnAppendedValueIsItsLine)
{
    for (const std::string& value : values()) {
        std::string out = "before|";
        OutputText::appendLine(out, value);
        EXPECT_EQ(out, "before|" + OutputText::line(value)) << value;
    }
}

// Every pair of values as a record's path and name (and as its disk and comment), with the
// paths whose end decides whether a separator is added ("/" and a typed "C:\") and where the
// name's first character then stands: each line built in place is the general form's.
TEST(CliOutputLines, ALineBuiltInPlaceIsTheGeneralFormsInEveryFormat)
{
    std::vector<std::string> paths = values();
    for (const char* path : {"/", "C:\\", "/media/usb", "/media/usb/", "dir\\", "dir/\xE2\x80\x8D"})
        paths.push_back(path);
    const std::vector<FileFacts> facts = {{}, {1234567, 1777636800}};
    const std::vector<OutputFormatter> formatters = {
        OutputFormatter(CliCommand::Format::Text),
        OutputFormatter(CliCommand::Format::Text, OutputFormatter::Detail::Long),
        OutputFormatter(CliCommand::Format::Tsv), OutputFormatter(CliCommand::Format::Json)};
    std::size_t checked = 0;
    for (const OutputFormatter& formatter : formatters)
        for (const std::string& path : paths)
            for (const std::string& name : values()) {
                const CatalogueRecord record{name, path, name, path};
                const FileFacts& fact = facts[checked % facts.size()];
                std::string out = "kept\n";
                formatter.appendRecordLine(out, record, fact);
                ASSERT_EQ(out, "kept\n" + formatter.recordLine(record, fact))
                    << "path " << path << ", name " << name;
                ++checked;
            }
}

} // namespace
