#include "OpenCatalogue.h"

#include "SqliteCatalogue.h"

std::unique_ptr<CatalogueStore> openCatalogue(const std::string& location,
                                              CatalogueStore::Access access,
                                              CatalogueStore::IntegrityCheck check)
{
    return std::make_unique<SqliteCatalogue>(location, access, check);
}
