#include "EntryRecord.h"

#include "CatalogueStore.h"
#include "ResultListModel.h"

#include <optional>
#include <string>

void findEntryRecord(CatalogueStore& store, const ResultListModel& list, std::int64_t row)
{
    const std::string name(list.entryUtf8(row));
    // The setting is read as the catalogue holds it now: another program may have turned it
    // over since the list was filled.
    if (const std::optional<std::int64_t> id = list.entryId(row);
        id && store.settings().everyFile) {
        store.findEntry(*id, name);
        return;
    }
    store.FindFirst(LookupCriterion::exact(LookupField::Name, name));
}
