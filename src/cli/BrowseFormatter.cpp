/*
 * Turns the folders, files, copied files and missing files handed to it into finished output
 * lines, and holds nothing but the format and the detail chosen at construction. Each public
 * method switches on the format and returns a string that the caller prints, so the methods can be
 * called in any order. The helpers at the top settle how a folder's size reads when some of its
 * files have no known size, so that the listing and the totals treat it alike. Names, paths and
 * comments pass through OutputText before they reach a line.
 */
#include "BrowseFormatter.h"

#include "FactsText.h"
#include "OutputFields.h"
#include "OutputFormatter.h"
#include "OutputText.h"

#include <optional>

namespace {

using OutputFields::jsonNumber;
using OutputFields::jsonTime;
using OutputFields::padLeft;
using OutputFields::padRight;
using OutputFields::SizeWidth;
using OutputFields::textFiles;
using OutputFields::textNumber;
using OutputFields::textTime;
using OutputFields::TimeWidth;
using OutputFields::tsvNumber;
using OutputFields::tsvTime;
using OutputText::json;
using Totals = FolderTree::Totals;

// du's column of counts: "1,204 files" and shorter stay in line.
constexpr std::size_t FilesWidth = 15;

// A name or path in text: as the result list shows it, and an empty one (another program's
// record without a path) as "" rather than as nothing at all.
std::string textOf(const std::string& text)
{
    return text.empty() ? "\"\"" : OutputText::line(text);
}

// The total of the sizes below a folder that are known; none when none is.
std::optional<std::int64_t> knownSize(const Totals& totals)
{
    // A folder with no files at all has a known size of 0; only one that has files, none of them
    // with a size, counts as unknown.
    if (totals.filesWithSize == 0 && totals.files > 0)
        return std::nullopt;
    return totals.knownBytes;
}

// "1,048,576", "1,023+" where some sizes are not known, "-" where none is.
std::string textSize(const Totals& totals)
{
    const std::optional<std::int64_t> known = knownSize(totals);
    if (!known)
        return OutputFields::Unknown;
    // With three files of which two have sizes, 1,000 and 23, this gives "1,023+"; once the third
    // size is known the plus goes.
    return FactsText::groupedDigits(*known) + (totals.sizesComplete() ? "" : "+");
}

// How many files the known total leaves out: 5 files of which 3 have sizes give "2". The tsv and
// json forms carry this count where text has only the "+".
std::string unknownSizes(const Totals& totals)
{
    return std::to_string(totals.files - totals.filesWithSize);
}

} // namespace

// In text the file count takes the column where fileLine puts the time, padded to the same
// TimeWidth, so that subfolders and files line up in one listing.
std::string BrowseFormatter::subfolderLine(const FolderTree::Folder& folder,
                                           const std::string& disk) const
{
    const Totals& total = folder.total;
    switch (m_format) {
    case CliCommand::Format::Text:
        return padLeft(textSize(total), SizeWidth) + "  " +
               padRight(textFiles(total.files), TimeWidth) + "  " + textOf(folder.name) + "/\n";
    case CliCommand::Format::Tsv:
        // The two empty fields stand where a file's line has its comment and its time. Both kinds
        // of line have nine fields, so a change to one needs the same change in the other.
        return "folder\t" + OutputText::line(folder.name) + '\t' + OutputText::line(disk) + "\t\t" +
               OutputText::line(folder.path) + '\t' + tsvNumber(knownSize(total)) + "\t\t" +
               std::to_string(total.files) + '\t' + unknownSizes(total) + '\n';
    case CliCommand::Format::Json:
        return "{\"type\":\"folder\",\"name\":" + json(folder.name) + ",\"disk\":" + json(disk) +
               ",\"path\":" + json(folder.path) + ",\"size\":" + jsonNumber(knownSize(total)) +
               ",\"files\":" + std::to_string(total.files) +
               ",\"unknownSizes\":" + unknownSizes(total) + "}\n";
    }
    // Reached only if m_format holds none of the three values, since each case returns.
    return {};
}

// The disk's name comes from the record itself here, while subfolderLine has to be given it,
// because a tree folder is written without a record.
std::string BrowseFormatter::fileLine(const CatalogueRecord& record, const FileFacts& facts) const
{
    switch (m_format) {
    case CliCommand::Format::Text:
        return padLeft(textNumber(facts.size), SizeWidth) + "  " +
               padRight(textTime(facts.modified), TimeWidth) + "  " + textOf(record.Name) +
               (record.Information.empty() ? std::string()
                                           : "  (" + OutputText::line(record.Information) + ")") +
               '\n';
    case CliCommand::Format::Tsv:
        // The last two fields are left empty: they are a subfolder's file count and its count of
        // unknown sizes.
        return "file\t" + OutputText::line(record.Name) + '\t' + OutputText::line(record.Disk) +
               '\t' + OutputText::line(record.Information) + '\t' + OutputText::line(record.Path) +
               '\t' + tsvNumber(facts.size) + '\t' + tsvTime(facts.modified) + "\t\t\n";
    case CliCommand::Format::Json:
        return "{\"type\":\"file\",\"name\":" + json(record.Name) +
               ",\"disk\":" + json(record.Disk) + ",\"comment\":" + json(record.Information) +
               ",\"path\":" + json(record.Path) + ",\"size\":" + jsonNumber(facts.size) +
               ",\"modified\":" + jsonTime(facts.modified) + "}\n";
    }
    return {};
}

// Writes the folder's whole path where subfolderLine writes its name, and pads the count to
// FilesWidth, as no time column has to line up with it here.
std::string BrowseFormatter::duLine(const FolderTree::Folder& folder) const
{
    const Totals& total = folder.total;
    switch (m_format) {
    case CliCommand::Format::Text:
        return padLeft(textSize(total), SizeWidth) + "  " +
               padRight(textFiles(total.files), FilesWidth) + "  " + textOf(folder.path) + '\n';
    case CliCommand::Format::Tsv:
        return tsvNumber(knownSize(total)) + '\t' + std::to_string(total.files) + '\t' +
               unknownSizes(total) + '\t' + OutputText::line(folder.path) + '\n';
    case CliCommand::Format::Json:
        return "{\"path\":" + json(folder.path) + ",\"size\":" + jsonNumber(knownSize(total)) +
               ",\"files\":" + std::to_string(total.files) +
               ",\"unknownSizes\":" + unknownSizes(total) + "}\n";
    }
    return {};
}

// The only method whose result may run over several lines: text has a heading and a line per copy,
// tsv a line per copy, and json a single line with the copies nested.
std::string BrowseFormatter::copiesLines(const CopiedFile& file) const
{
    std::string text;
    switch (m_format) {
    case CliCommand::Format::Text:
        // The size stands once in the heading because it belongs to the group. The number of disks
        // is taken from the group too, not counted from the copies listed below it.
        text = textOf(file.name) + ": " + OutputFields::textBytes(file.size) + " on " +
               std::to_string(file.disks) + " disks\n";
        for (const ComparedFile& copy : file.copies)
            text += "  " + OutputText::line(copy.disk) + ": " +
                    OutputText::line(OutputFormatter::fullPath(copy.path, copy.name)) + '\n';
        return text;
    case CliCommand::Format::Tsv:
        // Each row repeats the group's size so that it can be read alone, and uses the copy's own
        // name, not the group's. A group without copies gives an empty string.
        for (const ComparedFile& copy : file.copies)
            text += OutputText::line(copy.name) + '\t' + OutputText::line(copy.disk) + '\t' +
                    OutputText::line(copy.path) + '\t' + std::to_string(file.size) + '\t' +
                    tsvTime(copy.facts.modified) + '\n';
        return text;
    case CliCommand::Format::Json:
        text = "{\"name\":" + json(file.name) + ",\"size\":" + std::to_string(file.size) +
               ",\"disks\":" + std::to_string(file.disks) + ",\"copies\":[";
        // The comma goes before every copy except the first, so the array never ends in one, and
        // an empty list still closes as valid JSON.
        for (std::size_t i = 0; i < file.copies.size(); ++i) {
            const ComparedFile& copy = file.copies[i];
            text += (i == 0 ? "{\"disk\":" : ",{\"disk\":") + json(copy.disk) +
                    ",\"path\":" + json(copy.path) +
                    ",\"modified\":" + jsonTime(copy.facts.modified) + "}";
        }
        return text + "]}\n";
    }
    return {};
}

// The detail setting changes the text form alone; tsv and json carry size and time whatever it is.
std::string BrowseFormatter::missingLine(const ComparedFile& file) const
{
    switch (m_format) {
    case CliCommand::Format::Text: {
        std::string text = OutputText::line(file.disk) + ": " +
                           OutputText::line(OutputFormatter::fullPath(file.path, file.name));
        if (m_detail == Detail::Long)
            text = padLeft(textNumber(file.facts.size), SizeWidth) + "  " +
                   padRight(textTime(file.facts.modified), TimeWidth) + "  " + text;
        return text + '\n';
    }
    case CliCommand::Format::Tsv:
        return OutputText::line(file.name) + '\t' + OutputText::line(file.disk) + '\t' +
               OutputText::line(file.path) + '\t' + tsvNumber(file.facts.size) + '\t' +
               tsvTime(file.facts.modified) + '\n';
    case CliCommand::Format::Json:
        return "{\"name\":" + json(file.name) + ",\"disk\":" + json(file.disk) +
               ",\"path\":" + json(file.path) + ",\"size\":" + jsonNumber(file.facts.size) +
               ",\"modified\":" + jsonTime(file.facts.modified) + "}\n";
    }
    return {};
}
