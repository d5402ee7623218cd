#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the catalogue-wide queries of CatalogueStore give: the list of disks and the check of
// the file and of Velmora's own lookup keys. Plain data: the callers put it into words.

// One disk of the catalogue. Disk names compare as the known-disk rule compares them, without
// regard to letter case.
struct DiskSummary
{
    std::string disk;        // as the disk's first record in store order spells it
    std::string information; // the comment of that first record
    std::int64_t files = 0;  // records on the disk
};

// What the check of a catalogue found.
struct CatalogueCheck
{
    // PRAGMA integrity_check's findings, at most a hundred; empty when it said "ok".
    std::vector<std::string> integrity;
    std::int64_t records = 0;
    // The lookup keys (NameKey, DiskKey): absent from a catalogue another program made.
    bool keyColumns = true;
    // Rows without keys: added by another program; filled in at the next write.
    std::int64_t missingKeys = 0;
    // Rows whose key is not the case-folded Name or Disk: lookups miss them.
    std::int64_t wrongNameKeys = 0;
    std::int64_t wrongDiskKeys = 0;
    std::vector<std::int64_t> wrongKeyRows; // the first few such rowids
    bool nameKeyIndex = true;               // ArchiveNameKey
    bool diskKeyIndex = true;               // ArchiveDiskKey
    bool staleKeysTrigger = true;           // ArchiveKeysStale

    // Whether nothing is wrong (rows without keys are not wrong: they are filled in later).
    bool sound() const noexcept
    {
        return integrity.empty() && wrongNameKeys == 0 && wrongDiskKeys == 0 &&
               (!keyColumns || (nameKeyIndex && diskKeyIndex && staleKeysTrigger));
    }
};
