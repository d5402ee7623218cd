#pragma once

// The engines the store's contract suite holds to the same cases: each opens a store on a
// location, and plays another program at work on that location beside the store. A second
// engine joins the suite by one more entry here.

#include "CatalogueStore.h"
#include "OtherProgram.h"
#include "SqliteCatalogue.h"
#include "SqliteOtherProgram.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

struct StoreEngine
{
    std::string name;
    std::function<std::unique_ptr<CatalogueStore>(const std::string& location,
                                                  CatalogueStore::Access access)>
        open;
    std::function<std::unique_ptr<OtherProgram>(const std::string& location)> otherProgram;
};

inline const std::vector<StoreEngine>& storeEngines()
{
    static const std::vector<StoreEngine> engines = {
        {"SQLite",
         [](const std::string& location, CatalogueStore::Access access) {
             return std::make_unique<SqliteCatalogue>(location, access);
         },
         [](const std::string& location) {
             return std::make_unique<SqliteOtherProgram>(location);
         }},
    };
    return engines;
}

inline void PrintTo(const StoreEngine& engine, std::ostream* out)
{
    *out << engine.name;
}
