#pragma once

// The store's prepared statements, one slot each: a statement is prepared at its first use,
// kept for the life of the store and reset after each use. Every slot's SQL text is written
// once, in CatalogueStatements.cpp, next to the index that answers it. Private to the store.
enum Slot
{
    SlotFindExactName,
    SlotFindExactDisk,
    SlotStreamFrom,
    SlotPrefixName,
    SlotPrefixDisk,
    SlotById,
    SlotDelete,
    SlotInsert,
    SlotMissingKeys,
    SlotSetKeys,
    SlotCount,
    SlotScanAll,
    SlotScanAllNameKeys,
    SlotScanMatchName,
    SlotScanMatchDisk,
    SlotScanMatchInformation,
    SlotScanExactName,
    SlotScanExactDisk,
    SlotScanPrefixDisk,
    SlotRecordsExactName,
    SlotRecordsExactDisk,
    SlotRecordsMatchName,
    SlotRecordsMatchDisk,
    SlotRecordsMatchInformation,
    SlotDataVersion,
    SlotHasNameKey,
    SlotHasNameMatch,
    SlotTotal
};

// The SQL text of a slot.
const char* sqlText(Slot slot);
