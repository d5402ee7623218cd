#pragma once

#include "CatalogueRecord.h"
#include "FileFacts.h"

#include <cstdint>
#include <optional>

// The record the cursor is on, as the store's facade holds it and the lookups fill it in: its
// fields, its rowid (none when no record is current), and whether the last lookup found none.
struct CursorRecord
{
    CatalogueRecord values;
    FileFacts facts;
    std::optional<std::int64_t> id;
    bool noMatch = false;

    void clear() noexcept
    {
        id.reset();
        // Cleared, not replaced: the strings keep their buffers for the next record, so a scan
        // that visits a million records does not allocate for each one.
        values.Name.clear();
        values.Disk.clear();
        values.Information.clear();
        values.Path.clear();
        facts = {};
    }
};
