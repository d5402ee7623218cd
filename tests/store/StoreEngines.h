#pragma once

// The engines the store's contract suite holds to the same cases: each opens a store on a
// location. A second engine joins the suite by one more entry here.

#include "CatalogueStore.h"
#include "SqliteCatalogue.h"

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
};

inline const std::vector<StoreEngine>& storeEngines()
{
    static const std::vector<StoreEngine> engines = {
        {"SQLite",
         [](const std::string& location, CatalogueStore::Access access) {
             return std::make_unique<SqliteCatalogue>(location, access);
         }},
    };
    return engines;
}

inline void PrintTo(const StoreEngine& engine, std::ostream* out)
{
    *out << engine.name;
}
