#pragma once

#include <cstdint>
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

// A record as a lookup found it: its rowid and its four values at that moment. A command that
// acts on the record later (Edit's Update, Delete after its question) acts on it only while the
// catalogue still holds this very record: the rowid alone is not enough, since SQLite hands the
// rowid of a deleted record out again to the next record added.
struct FoundRecord
{
    std::int64_t id = 0;
    CatalogueRecord values;

    bool operator==(const FoundRecord&) const = default;
};
