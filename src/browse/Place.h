#pragma once

#include "FileFacts.h"

#include <cstdint>
#include <string>

// One record as the comparisons of disks give it: its identity, its place and its facts,
// without its comment (CatalogueStore::scanPlaces reads no comment). A command that acts on
// it (Edit, Delete, Copy Path) reads the record again by its identity and checks it.
struct Place
{
    std::int64_t id = 0;
    std::string disk; // byte for byte as the record spells it
    std::string path;
    std::string name;
    FileFacts facts;

    bool operator==(const Place&) const = default;
};
