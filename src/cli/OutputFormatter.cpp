#include "OutputFormatter.h"

#include "FactsText.h"
#include "OutputText.h"

#include <optional>

namespace {

using OutputText::json;
using OutputText::line;

// The columns of search --long: sizes up to 9,999,999,999 bytes stay in line; a larger one
// pushes its line's text to the right rather than lose a digit.
constexpr std::size_t SizeWidth = 13;
constexpr std::size_t TimeWidth = 20; // "2026-05-01T12:00:00Z"

constexpr const char* Unknown = "-";

std::string padLeft(std::string text, std::size_t width)
{
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string padRight(std::string text, std::size_t width)
{
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
}

std::string number(const std::optional<std::int64_t>& value)
{
    return value ? std::to_string(*value) : std::string();
}

std::string time(const std::optional<std::int64_t>& seconds)
{
    return seconds ? FactsText::isoTime(*seconds) : std::string();
}

std::string jsonNumber(const std::optional<std::int64_t>& value)
{
    return value ? std::to_string(*value) : "null";
}

std::string jsonTime(const std::optional<std::int64_t>& seconds)
{
    return seconds ? "\"" + FactsText::isoTime(*seconds) + "\"" : "null";
}

// The volume's texts are empty where the system told nothing.
std::string jsonFact(const std::string& text)
{
    return text.empty() ? "null" : json(text);
}

std::string textFact(const std::string& text)
{
    return text.empty() ? Unknown : line(text);
}

std::string textTime(const std::optional<std::int64_t>& seconds)
{
    return seconds ? FactsText::isoTime(*seconds) : Unknown;
}

// "3,072 bytes (3 KB)": exact, and at a glance.
std::string textBytes(const std::optional<std::int64_t>& bytes)
{
    if (!bytes)
        return Unknown;
    std::string text = FactsText::groupedDigits(*bytes) + (*bytes == 1 ? " byte" : " bytes");
    if (*bytes >= 1024)
        text += " (" + FactsText::sizeText(*bytes) + ")";
    return text;
}

const char* onOff(bool on)
{
    return on ? "on" : "off";
}

} // namespace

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

std::string OutputFormatter::recordLine(const CatalogueRecord& record, const FileFacts& facts) const
{
    switch (m_format) {
    case CliCommand::Format::Text: {
        std::string text = line(record.Disk) + ": " + line(fullPath(record.Path, record.Name));
        if (m_detail == Detail::Long)
            text =
                padLeft(facts.size ? FactsText::groupedDigits(*facts.size) : Unknown, SizeWidth) +
                "  " + padRight(textTime(facts.modified), TimeWidth) + "  " + text;
        return text + '\n';
    }
    case CliCommand::Format::Tsv:
        return line(record.Name) + '\t' + line(record.Disk) + '\t' + line(record.Information) +
               '\t' + line(record.Path) + '\t' + number(facts.size) + '\t' + time(facts.modified) +
               '\n';
    case CliCommand::Format::Json:
        return "{\"name\":" + json(record.Name) + ",\"disk\":" + json(record.Disk) +
               ",\"comment\":" + json(record.Information) + ",\"path\":" + json(record.Path) +
               ",\"size\":" + jsonNumber(facts.size) + ",\"modified\":" + jsonTime(facts.modified) +
               "}\n";
    }
    return {};
}

std::string OutputFormatter::diskLine(const DiskSummary& disk, const DiskDetails& details) const
{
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
        if (details.size && details.filesOfUnknownSize > 0)
            size += "; " + std::to_string(details.filesOfUnknownSize) +
                    (details.filesOfUnknownSize == 1 ? " file" : " files") + " of unknown size";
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
        return line(disk.disk) + '\t' + files + '\t' + line(disk.information) + '\t' +
               number(details.size) + '\t' + time(facts.firstRecorded) + '\t' +
               time(facts.lastRecorded) + '\t' + number(facts.capacity) + '\t' +
               number(facts.freeBytes) + '\t' + line(facts.label) + '\t' + line(facts.fileSystem) +
               '\t' + line(facts.uuid) + '\n';
    case CliCommand::Format::Json:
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
        return std::string("{\"everyFile\":") + (settings.everyFile ? "true" : "false") +
               ",\"hiddenFiles\":" + (settings.hiddenFiles ? "true" : "false") + "}\n";
    }
    return {};
}
