/*
 * Turns one record or disk into one finished line and returns it, leaving the writing to the
 * caller. The format fixed at construction picks the branch. Catalogue texts pass through line()
 * or json() on the way, so control characters inside them cannot break the line.
 */
#include "OutputFormatter.h"

#include "OutputText.h"

std::string OutputFormatter::fullPath(const std::string& path, const std::string& name)
{
    // Must come before back(), which is undefined on an empty string.
    if (path.empty())
        return name;
    const char last = path.back();
    // A backslash at the end: a path typed in the form of the original platform ("C:\").
    if (last == '/' || last == '\\')
        return path + name;
    return path + '/' + name;
}

std::string OutputFormatter::recordLine(const CatalogueRecord& record) const
{
    using OutputText::json;
    using OutputText::line;
    switch (m_format) {
    case CliCommand::Format::Text:
        return line(record.Disk) + ": " + line(fullPath(record.Path, record.Name)) + '\n';
    case CliCommand::Format::Tsv:
        // line() turns a tab inside a value into \x09, so the column count stays fixed.
        return line(record.Name) + '\t' + line(record.Disk) + '\t' + line(record.Information) +
               '\t' + line(record.Path) + '\n';
    case CliCommand::Format::Json:
        return "{\"name\":" + json(record.Name) + ",\"disk\":" + json(record.Disk) +
               ",\"comment\":" + json(record.Information) + ",\"path\":" + json(record.Path) +
               "}\n";
    }
    return {};
}

std::string OutputFormatter::diskLine(const DiskSummary& disk) const
{
    using OutputText::json;
    using OutputText::line;
    const std::string files = std::to_string(disk.files);
    switch (m_format) {
    case CliCommand::Format::Text:
        // One file without a comment gives "DISK: 1 file"; the comma appears only with a comment.
        return line(disk.disk) + ": " + files + (disk.files == 1 ? " file" : " files") +
               (disk.information.empty() ? std::string() : ", " + line(disk.information)) + '\n';
    case CliCommand::Format::Tsv:
        return line(disk.disk) + '\t' + files + '\t' + line(disk.information) + '\n';
    case CliCommand::Format::Json:
        return "{\"disk\":" + json(disk.disk) + ",\"files\":" + files +
               ",\"comment\":" + json(disk.information) + "}\n";
    }
    // Reached only when m_format holds none of the listed values.
    return {};
}
