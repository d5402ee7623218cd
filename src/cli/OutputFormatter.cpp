/*
 * Builds the output lines for records, disks and settings, with a switch on the format in each
 * builder. Stored texts go through OutputText for escaping and optional facts through
 * OutputFields, so the code here decides only order, separators and layout. A record has two ways
 * out: recordLine builds a new string, while appendRecordLine writes short text and tsv straight
 * into the caller's buffer and hands the rest to recordLine. Both ways must give the same line, so
 * a change to one belongs in the other too.
 */
#include "OutputFormatter.h"

#include "FactsText.h"
#include "FsPath.h"
#include "OutputFields.h"
#include "OutputText.h"

#include <optional>

namespace {

using OutputFields::jsonNumber;
using OutputFields::jsonTime;
using OutputFields::padLeft;
using OutputFields::padRight;
using OutputFields::SizeWidth;
using OutputFields::textBytes;
using OutputFields::textTime;
using OutputFields::TimeWidth;
using OutputFields::tsvNumber;
using OutputFields::tsvTime;
using OutputFields::Unknown;
using OutputText::json;
using OutputText::line;

// The volume's texts are empty where the system told nothing.
std::string jsonFact(const std::string& text)
{
    // The word null stands without quotes, while json adds the quotes to a real text.
    return text.empty() ? "null" : json(text);
}

std::string textFact(const std::string& text)
{
    return text.empty() ? Unknown : line(text);
}

const char* onOff(bool on)
{
    return on ? "on" : "off";
}

} // namespace

// Adds a separator only where none is there: "/docs" and "a" give "/docs/a", "/" and "a" give
// "/a", and an empty path gives the name alone.
std::string OutputFormatter::fullPath(const std::string& path, const std::string& name)
{
    if (path.empty())
        return name;
    const char last = path.back();
    // A backslash at the end: a path typed in the form of the original platform ("C:\").
    if (last == '/' || last == '\\')
        return path + name;
    return path + '/' + name;
}

bool OutputFormatter::LastVerdict::showsAsStored(const std::string& value) const
{
    // m_known tells the initial state from a remembered empty value. The members are mutable, so
    // even a const call changes them, and calls from several threads on one formatter would need a
    // lock.
    if (!m_known || value != m_value) {
        m_value = value;
        // The leading :: reaches the free function; without it the method would call itself.
        m_asStored = ::showsAsStored(value);
        m_known = true;
    }
    return m_asStored;
}

void OutputFormatter::appendRecordLine(std::string& out, const CatalogueRecord& record,
                                       const FileFacts& facts) const
{
    switch (m_format) {
    case CliCommand::Format::Text: {
        // Long text needs padded columns, which recordLine builds; like json, it leaves the switch
        // for the call at the end.
        if (m_detail == Detail::Long)
            break;
        if (m_disk.showsAsStored(record.Disk))
            out += record.Disk;
        else
            out += OutputText::line(record.Disk);
        out += ": ";
        // A directory and a name that each show as stored show so joined too: the separator
        // between them is where each name in a path begins and ends either way, and neither
        // holds a backslash that the other could turn into an escape.
        if (m_path.showsAsStored(record.Path) && showsAsStored(record.Name)) {
            out += record.Path;
            // An empty directory, or one that ends in a slash such as the root, takes no further
            // separator, as in fullPath.
            if (!record.Path.empty() && record.Path.back() != '/')
                out += '/';
            out += record.Name;
        } else {
            // Escaped as one text, as recordLine does: where a name begins decides how some
            // characters at its edges show.
            out += OutputText::line(fullPath(record.Path, record.Name));
        }
        out += '\n';
        return;
    }
    case CliCommand::Format::Tsv:
        // The columns must keep the order of recordLine's tsv: name, disk, comment, path, size,
        // time.
        for (const std::string* value :
             {&record.Name, &record.Disk, &record.Information, &record.Path}) {
            OutputText::appendLine(out, *value);
            out += '\t';
        }
        out += tsvNumber(facts.size);
        out += '\t';
        out += tsvTime(facts.modified);
        out += '\n';
        return;
    case CliCommand::Format::Json:
        break;
    }
    out += recordLine(record, facts);
}

std::string OutputFormatter::recordLine(const CatalogueRecord& record, const FileFacts& facts) const
{
    switch (m_format) {
    case CliCommand::Format::Text: {
        std::string text = line(record.Disk) + ": " + line(fullPath(record.Path, record.Name));
        // Size is aligned right and time left, so the place starts after 13 + 2 + 20 + 2 = 37
        // columns. An unknown fact's "-" is padded as well and keeps the alignment.
        if (m_detail == Detail::Long)
            text = padLeft(OutputFields::textNumber(facts.size), SizeWidth) + "  " +
                   padRight(textTime(facts.modified), TimeWidth) + "  " + text;
        return text + '\n';
    }
    case CliCommand::Format::Tsv:
        // Tabs and line breaks inside a value are escaped by line, so a raw tab always separates
        // fields and a raw line feed ends the record.
        return line(record.Name) + '\t' + line(record.Disk) + '\t' + line(record.Information) +
               '\t' + line(record.Path) + '\t' + tsvNumber(facts.size) + '\t' +
               tsvTime(facts.modified) + '\n';
    case CliCommand::Format::Json:
        return "{\"name\":" + json(record.Name) + ",\"disk\":" + json(record.Disk) +
               ",\"comment\":" + json(record.Information) + ",\"path\":" + json(record.Path) +
               ",\"size\":" + jsonNumber(facts.size) + ",\"modified\":" + jsonTime(facts.modified) +
               "}\n";
    }
    // Each case above returns, so this is reached only by a value that the switch does not handle.
    return {};
}

std::string OutputFormatter::diskLine(const DiskSummary& disk, const DiskDetails& details) const
{
    // Plain digits without grouping, because all three formats use this string and json needs a
    // bare number.
    const std::string files = std::to_string(disk.files);
    const DiskFacts& facts = details.facts;
    switch (m_format) {
    case CliCommand::Format::Text: {
        std::string text =
            line(disk.disk) + ": " + files + (disk.files == 1 ? " file" : " files") +
            (disk.information.empty() ? std::string() : ", " + line(disk.information)) + '\n';
        if (m_detail != Detail::Long)
            return text;
        std::string size = textBytes(details.size);
        // Tells that the total is incomplete, as in "3,072 bytes (3 KB); 2 files of unknown size".
        // When no size is known, the "-" stands alone.
        if (details.size && details.filesOfUnknownSize > 0)
            size += "; " + std::to_string(details.filesOfUnknownSize) +
                    (details.filesOfUnknownSize == 1 ? " file" : " files") + " of unknown size";
        // Each label is filled up to 18 characters, indent included, so that the values line up; a
        // new label has to keep that width.
        return text + "  size:           " + size + "\n" +
               "  first recorded: " + textTime(facts.firstRecorded) + "\n" +
               "  last recorded:  " + textTime(facts.lastRecorded) + "\n" +
               "  capacity:       " + textBytes(facts.capacity) + "\n" +
               "  free:           " + textBytes(facts.freeBytes) + "\n" +
               "  label:          " + textFact(facts.label) + "\n" +
               "  file system:    " + textFact(facts.fileSystem) + "\n" +
               "  uuid:           " + textFact(facts.uuid) + "\n";
    }
    case CliCommand::Format::Tsv:
        // The size is the sum of the known sizes alone; how many files it leaves out is told only
        // in long text.
        return line(disk.disk) + '\t' + files + '\t' + line(disk.information) + '\t' +
               tsvNumber(details.size) + '\t' + tsvTime(facts.firstRecorded) + '\t' +
               tsvTime(facts.lastRecorded) + '\t' + tsvNumber(facts.capacity) + '\t' +
               tsvNumber(facts.freeBytes) + '\t' + line(facts.label) + '\t' +
               line(facts.fileSystem) + '\t' + line(facts.uuid) + '\n';
    case CliCommand::Format::Json:
        // An empty comment stays an empty string here, while an empty label, file system or uuid
        // becomes null through jsonFact.
        return "{\"disk\":" + json(disk.disk) + ",\"files\":" + files +
               ",\"comment\":" + json(disk.information) + ",\"size\":" + jsonNumber(details.size) +
               ",\"firstRecorded\":" + jsonTime(facts.firstRecorded) +
               ",\"lastRecorded\":" + jsonTime(facts.lastRecorded) +
               ",\"capacity\":" + jsonNumber(facts.capacity) +
               ",\"free\":" + jsonNumber(facts.freeBytes) + ",\"label\":" + jsonFact(facts.label) +
               ",\"fileSystem\":" + jsonFact(facts.fileSystem) +
               ",\"uuid\":" + jsonFact(facts.uuid) + "}\n";
    }
    return {};
}

std::string OutputFormatter::settingLine(CliCommand::Setting setting, bool on)
{
    // Being static, this gives the text form whatever format a formatter was made with.
    return std::string(CliCommand::settingName(setting)) + ": " + onOff(on) + "\n";
}

std::string OutputFormatter::settingsLines(const CatalogueSettings& settings) const
{
    using Setting = CliCommand::Setting;
    switch (m_format) {
    case CliCommand::Format::Text:
        return settingLine(Setting::EveryFile, settings.everyFile) +
               settingLine(Setting::HiddenFiles, settings.hiddenFiles);
    case CliCommand::Format::Tsv:
        return std::string(CliCommand::settingName(Setting::EveryFile)) + '\t' +
               onOff(settings.everyFile) + '\n' + CliCommand::settingName(Setting::HiddenFiles) +
               '\t' + onOff(settings.hiddenFiles) + '\n';
    case CliCommand::Format::Json:
        // Both settings share one object and are real JSON booleans, unlike the on and off of the
        // other formats. The explicit std::string is needed because two character pointers cannot
        // be added.
        return std::string("{\"everyFile\":") + (settings.everyFile ? "true" : "false") +
               ",\"hiddenFiles\":" + (settings.hiddenFiles ? "true" : "false") + "}\n";
    }
    return {};
}
