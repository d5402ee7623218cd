#pragma once

#include "CatalogueFacts.h"
#include "CatalogueRecord.h"
#include "CatalogueReports.h"
#include "CliCommand.h"
#include "DiskDetails.h"
#include "FileFacts.h"

#include <string>

// The lines of search, disks and settings in one of the three formats, each ended by a line
// feed:
//   text  a record as a user reads it, "DISK: PATH/NAME"; a disk as "DISK: N files, COMMENT";
//         with Detail::Long a record's size and time before it, and a disk's details on
//         indented lines below it; a setting as "every-file: on"
//   tsv   a record's name, disk, comment, path, size and time, tab-separated; a disk's name,
//         number of files, comment, total size, first and last recording, capacity, free
//         space, label, file system and UUID; a setting's name and on or off
//   json  one object a line: {"name", "disk", "comment", "path", "size", "modified"};
//         {"disk", "files", "comment", "size", "firstRecorded", "lastRecorded", "capacity",
//         "free", "label", "fileSystem", "uuid"}; {"everyFile", "hiddenFiles"}
// Texts are escaped as OutputText says: \xNN in text and tsv, JSON's escapes in json. A fact
// that is not known is "-" in text, empty in tsv and null in json; times are ISO 8601 in UTC.
class OutputFormatter
{
public:
    enum class Detail
    {
        Short,
        Long // text with the facts; tsv and json always have them
    };

    explicit OutputFormatter(CliCommand::Format format, Detail detail = Detail::Short)
        : m_format(format), m_detail(detail)
    {
    }

    std::string recordLine(const CatalogueRecord& record, const FileFacts& facts) const;
    // Whether a record's line shows its place alone (Name, Disk and Path): text without the
    // facts.
    bool showsPlacesOnly() const noexcept
    {
        return m_format == CliCommand::Format::Text && m_detail == Detail::Short;
    }
    // The same line appended to out, for a search that writes many: a text or tsv line is built
    // in place, each value copied through where it shows as stored.
    void appendRecordLine(std::string& out, const CatalogueRecord& record,
                          const FileFacts& facts) const;

    // Whether diskLine shows a disk's details, which then must be gathered for it.
    bool showsDiskDetails() const noexcept
    {
        return m_format != CliCommand::Format::Text || m_detail == Detail::Long;
    }
    std::string diskLine(const DiskSummary& disk, const DiskDetails& details = {}) const;

    std::string settingsLines(const CatalogueSettings& settings) const;
    // One setting's line in text: "every-file: on".
    static std::string settingLine(CliCommand::Setting setting, bool on);

    // The full path of a record's file: its directory and its name, with one separator between
    // them (none after a root, or after a directory that a user typed with one at its end).
    static std::string fullPath(const std::string& path, const std::string& name);

private:
    CliCommand::Format m_format;
    Detail m_detail;
    // Whether a value shows as stored (showsAsStored), remembered for the last value asked
    // about: the records of a search come in runs of one disk and one directory.
    class LastVerdict
    {
    public:
        bool showsAsStored(const std::string& value) const;

    private:
        mutable std::string m_value;
        mutable bool m_known = false;
        mutable bool m_asStored = false;
    };
    LastVerdict m_disk;
    LastVerdict m_path;
};
