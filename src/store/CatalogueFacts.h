#pragma once

#include "CatalogueRecord.h"
#include "FileFacts.h"

#include <cstdint>
#include <optional>
#include <string>

// The catalogue's own choices, kept in the catalogue itself so that every program that opens
// it (the window program, velmora-cli, a second copy) records alike. Both off in a catalogue
// that never set them, as in one that another program or an older version made.
struct CatalogueSettings
{
    // Off: a file is recorded only when no record of its name is catalogued, on any disk, in
    // any letter case, and a name with a single quote goes to the skipped-files log. On: every
    // file is recorded, unless its own disk holds a record at its path with its very name (byte
    // for byte), and recording a known disk again brings its records in line with the disk.
    bool everyFile = false;
    // Off: names beginning with "." are left out of a recording, files and folders alike.
    bool hiddenFiles = false;

    bool operator==(const CatalogueSettings&) const = default;
};

// A record with its facts, as a read of the catalogue found them.
struct FoundFile
{
    FoundRecord record;
    FileFacts facts;
};

// A change that the update of a disk writes: the record found earlier, if the catalogue still
// holds it (the same identity with the same four values), gets the facts given.
struct FactUpdate
{
    FoundRecord record;
    FileFacts facts;
};

// A file that moved to another folder of its disk: the record of its old place takes the new
// place's path and facts, and the record the recording made for the new place goes, so that
// the file keeps its record (its comment and its place in store order).
struct RecordMove
{
    FoundRecord from;
    FoundRecord arrived;
    FileFacts facts;
};

// What the catalogue knows of one disk besides its records.
struct DiskFacts
{
    std::string disk; // byte for byte as its records name it
    // Whole seconds since 1970-01-01 00:00 UTC.
    std::optional<std::int64_t> firstRecorded, lastRecorded;
    // The volume's, as the system told them at the last recording.
    std::optional<std::int64_t> capacity, freeBytes;
    std::string label, fileSystem, uuid;

    bool operator==(const DiskFacts&) const = default;
};
