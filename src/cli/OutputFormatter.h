#pragma once

#include "CatalogueRecord.h"
#include "CatalogueReports.h"
#include "CliCommand.h"

#include <string>

// The lines of search and disks in one of the three formats, each ended by a line feed:
//   text  a record as a user reads it, "DISK: PATH/NAME"; a disk as "DISK: N files, COMMENT"
//   tsv   a record's name, disk, comment and path, tab-separated; a disk's name, number of
//         files and comment
//   json  one object a line: {"name", "disk", "comment", "path"}; {"disk", "files", "comment"}
// Texts are escaped as OutputText says: \xNN in text and tsv, JSON's escapes in json.
class OutputFormatter
{
public:
    explicit OutputFormatter(CliCommand::Format format) : m_format(format) {}

    std::string recordLine(const CatalogueRecord& record) const;
    std::string diskLine(const DiskSummary& disk) const;

    // The full path of a record's file: its directory and its name, with one separator between
    // them (none after a root, or after a directory that a user typed with one at its end).
    static std::string fullPath(const std::string& path, const std::string& name);

private:
    CliCommand::Format m_format;
};
