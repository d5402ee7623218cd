#pragma once

// What tests ask of a store beyond the program's interface: the current record and its
// identity (from currentFound, as the program reads them), and the engine's own state that
// only a test looks at. The engine-specific ones are the one place that names an engine.

#include "CatalogueStore.h"
#include "PostgresCatalogue.h"
#include "SqliteCatalogue.h"

#include <cstdint>
#include <optional>

inline bool hasCurrent(const CatalogueStore& store)
{
    return store.currentFound().has_value();
}

inline std::optional<std::int64_t> currentId(const CatalogueStore& store)
{
    const std::optional<FoundRecord> found = store.currentFound();
    return found ? std::optional<std::int64_t>(found->id) : std::nullopt;
}

// The current record's fields, all empty when none is current.
inline CatalogueRecord currentRecord(const CatalogueStore& store)
{
    return {store.Name(), store.Disk(), store.Information(), store.Path()};
}

// The SQLite engine behind a store that openCatalogue opened on a file.
inline SqliteCatalogue& sqliteEngine(CatalogueStore& store)
{
    return dynamic_cast<SqliteCatalogue&>(store);
}

// Whether a recording's group is open: adds waiting, or its read snapshot (its lookups).
inline bool hasPending(CatalogueStore& store)
{
    if (auto* postgres = dynamic_cast<PostgresCatalogue*>(&store))
        return postgres->hasPending();
    return sqliteEngine(store).hasPending();
}
