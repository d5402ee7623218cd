#pragma once

#include "CatalogueStore.h"

#include <memory>
#include <string>

// Opens the catalogue at location with the engine that location calls for. A PostgreSQL
// connection URI (postgresql://, postgres://) or libpq keyword/value string ("host=/tmp
// dbname=x", anything whose first word is a keyword followed by "=") is a database, kept by the
// PostgreSQL engine: its schema is made on first use by a read-write opening, a newer one is
// refused untouched with VelmoraError::NotACatalogue, and credentials come the libpq way; the
// store names the location with any password in it hidden. Every other location is a file,
// kept by the SQLite engine. The file is created empty (with its table)
// when it is missing or zero-length, and an SQLite file without the table gets it. A file that
// is not a catalogue (not SQLite, damaged, truncated, of a newer version, or whose Archive is
// not an ordinary table) is refused with VelmoraError::NotACatalogue naming the file and the
// problem, and is not changed. ReadOnly opens an existing catalogue without ever writing to it
// (a missing one is refused), and runs no integrity check.
std::unique_ptr<CatalogueStore>
openCatalogue(const std::string& location,
              CatalogueStore::Access access = CatalogueStore::Access::ReadWrite,
              CatalogueStore::IntegrityCheck check = CatalogueStore::IntegrityCheck::AtOpening);
