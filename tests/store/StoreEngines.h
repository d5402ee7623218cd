#pragma once

// The engines the store's contract suite holds to the same cases: each gives a test's catalogue
// a location, opens a store on it, and plays another program at work on that location beside
// the store. A second engine joins the suite by one more entry here.

#include "CatalogueStore.h"
#include "OtherProgram.h"
#include "PostgresCatalogue.h"
#include "PostgresOtherProgram.h"
#include "PostgresTestServer.h"
#include "SqliteCatalogue.h"
#include "SqliteOtherProgram.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

struct StoreEngine
{
    std::string name;
    // Whether the catalogue is a file (in the test's directory): a case about files alone
    // runs on such an engine only.
    bool isFile = true;
    // Why the engine cannot be tested on this machine; empty when it can.
    std::function<std::string()> unavailable;
    // A location of its own for one test, whose temporary directory is directory.
    std::function<std::string(const std::string& directory)> location;
    std::function<std::unique_ptr<CatalogueStore>(const std::string& location,
                                                  CatalogueStore::Access access)>
        open;
    std::function<std::unique_ptr<OtherProgram>(const std::string& location)> otherProgram;
    // Everything that lies at the location: a store that changes nothing leaves it as it was.
    std::function<std::string(const std::string& location)> contents;
};

inline const std::vector<StoreEngine>& storeEngines()
{
    static const std::vector<StoreEngine> engines = {
        {"SQLite", true, [] { return std::string(); },
         [](const std::string& directory) { return directory + "/VelmoraData.mdb"; },
         [](const std::string& location, CatalogueStore::Access access) {
             return std::make_unique<SqliteCatalogue>(location, access);
         },
         [](const std::string& location) { return std::make_unique<SqliteOtherProgram>(location); },
         [](const std::string& location) {
             std::ifstream in(location, std::ios::binary);
             return std::string(std::istreambuf_iterator<char>(in), {});
         }},
        // A database of its own on the tests' server for each test.
        {"PostgreSQL", false, [] { return PostgresTestServer::instance().unavailableReason(); },
         [](const std::string&) { return PostgresTestServer::instance().createDatabase(); },
         [](const std::string& location, CatalogueStore::Access access) {
             return std::make_unique<PostgresCatalogue>(location, access);
         },
         [](const std::string& location) {
             return std::make_unique<PostgresOtherProgram>(location);
         },
         [](const std::string& location) { return PostgresOtherProgram::contents(location); }},
    };
    return engines;
}

inline void PrintTo(const StoreEngine& engine, std::ostream* out)
{
    *out << engine.name;
}
