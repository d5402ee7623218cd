/*
 * Builds the catalogue's path as text, without touching the disk.
 */
#include "CatalogueLocation.h"

#include "CatalogueStore.h"

std::string catalogueFileIn(const std::string& directory)
{
    std::string file = directory;
    // empty() is tested first: back() on an empty string is undefined.
    if (file.empty() || file.back() != '/')
        file += '/';
    file += CatalogueStore::FileName;
    return file;
}
