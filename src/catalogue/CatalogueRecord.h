#pragma once

#include <string>

// One catalogued file. Texts are UTF-8; none is ever null.
struct CatalogueRecord
{
    std::string Name;        // the file's name with its extension, no directory
    std::string Disk;        // the disk's name or number
    std::string Information; // the user's comment ("Comments")
    std::string Path;        // the directory holding the file; a root ends in "/"

    bool operator==(const CatalogueRecord&) const = default;
};
