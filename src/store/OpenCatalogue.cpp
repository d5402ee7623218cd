#include "OpenCatalogue.h"

#include "CatalogueLocation.h"
#include "PostgresCatalogue.h"
#include "SqliteCatalogue.h"

std::unique_ptr<CatalogueStore> openCatalogue(const std::string& location,
                                              CatalogueStore::Access access,
                                              CatalogueStore::IntegrityCheck check)
{
    if (isServerLocation(location))
        return std::make_unique<PostgresCatalogue>(location, access);
    return std::make_unique<SqliteCatalogue>(location, access, check);
}
