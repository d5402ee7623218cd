#pragma once

#include "CatalogueRecord.h"
#include "CliCommand.h"
#include "DiskComparisons.h"
#include "FileFacts.h"
#include "FolderTree.h"

#include <string>

// The lines of ls, du, copies and missing in one of the three formats, each ended by a line
// feed, with the fields as search and disks write theirs (OutputFields, OutputText):
//   ls      a subfolder: text "SIZE  N files  NAME/"; tsv "folder", name, disk, "", path,
//           size, "", files, files of unknown size; json {"type":"folder", "name", "disk",
//           "path", "size", "files", "unknownSizes"}. A file: text "SIZE  TIME  NAME",
//           and "  (COMMENT)" after it where it has one; tsv "file", name, disk, comment,
//           path, size, time, "", ""; json {"type":"file", "name", "disk", "comment", "path",
//           "size", "modified"}. A subfolder's size and files are everything below it.
//   du      text "SIZE  N files  PATH"; tsv size, files, files of unknown size, path; json
//           {"path", "size", "files", "unknownSizes"}
//   copies  text "NAME: SIZE on N disks", then "  DISK: PATH/NAME" for each copy; tsv a line
//           per copy: name, disk, path, size, time; json one object per file, {"name", "size",
//           "disks", "copies": [{"disk", "path", "modified"}, ...]}
//   missing text "DISK: PATH/NAME" (with Detail::Long the size and time before it, as search
//           --long); tsv name, disk, path, size, time; json {"name", "disk", "path", "size",
//           "modified"}
// A folder's size is the total of the sizes that are known: text marks it with a "+" when some
// files' sizes are not known, and shows "-" (tsv empty, json null) when none is.
class BrowseFormatter
{
public:
    enum class Detail
    {
        Short,
        Long // missing's text with each file's facts
    };

    explicit BrowseFormatter(CliCommand::Format format, Detail detail = Detail::Short)
        : m_format(format), m_detail(detail)
    {
    }

    // disk: the disk's name as the disk list gives it.
    std::string subfolderLine(const FolderTree::Folder& folder, const std::string& disk) const;
    std::string fileLine(const CatalogueRecord& record, const FileFacts& facts) const;
    std::string duLine(const FolderTree::Folder& folder) const;
    std::string copiesLines(const CopiedFile& file) const;
    std::string missingLine(const ComparedFile& file) const;

private:
    CliCommand::Format m_format;
    Detail m_detail;
};
