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

// What compacting the catalogue file did (CatalogueStore::compact), or why it did not.
struct Compaction
{
    enum class Outcome
    {
        Compacted, // rebuilt; the file now has no free pages (fileBytesAfter)
        NoRoom,    // not rebuilt: the disk has fewer than bytesNeeded free
        InUse      // not rebuilt: another program held the catalogue
    };
    Outcome outcome = Outcome::Compacted;
    std::int64_t freePages = 0; // in the file before: none, and there was nothing to give back
    std::int64_t fileBytesBefore = 0;
    std::int64_t fileBytesAfter = 0;
    std::int64_t bytesNeeded = 0;    // room the rebuilt copy takes on the disk while it is made
    std::int64_t bytesAvailable = 0; // free on the disk, for this user
    std::string disk;                // the mount point of the disk that holds the catalogue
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
    // The folding the keys were made with, as the catalogue records it (empty: not recorded),
    // and this program's. When they differ, keys that are not the case-folded field are the
    // old folding's, not wrong: they are refolded at the next opening to write.
    std::string keyFolding;
    std::string programFolding;
    // Indexes of Archive whose entries are not one for each record; rebuilt at the next opening
    // to write.
    std::vector<std::string> disagreeingIndexes;

    bool foldingDiffers() const noexcept { return keyColumns && keyFolding != programFolding; }

    // Whether nothing is wrong (rows without keys are not wrong: they are filled in later).
    bool sound() const noexcept
    {
        const bool keysWrong = !foldingDiffers() && (wrongNameKeys != 0 || wrongDiskKeys != 0);
        return integrity.empty() && !keysWrong &&
               (!keyColumns || (nameKeyIndex && diskKeyIndex && staleKeysTrigger));
    }
};
