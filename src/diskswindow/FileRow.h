#pragma once

#include "FileFacts.h"

#include <cstdint>
#include <string>

// One file as the Disks window lists it: the record's identity and the texts it was read with,
// which a command on it (Copy Path, Edit, Delete, showing it in its folder) checks again
// against the catalogue as it stands then (the identity alone may be another record's by now).
struct FileRow
{
    std::int64_t id = 0;
    std::string disk;
    std::string path;
    std::string name;
    std::string comment; // empty where the read gave none (the comparisons read no comment)
    FileFacts facts;

    bool operator==(const FileRow&) const = default;
};
