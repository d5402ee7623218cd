#include "KnownDisk.h"

#include "CatalogueStore.h"
#include "LookupCriterion.h"

bool isKnownDisk(CatalogueStore& store, const std::string& diskName)
{
    // An exact lookup on Disk: a probe of the disk key's index, however large the catalogue.
    store.FindFirst(LookupCriterion::exact(LookupField::Disk, diskName));
    return !store.NoMatch();
}
