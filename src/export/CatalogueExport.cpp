#include "CatalogueExport.h"

#include "CatalogueStore.h"
#include "LookupCriterion.h"
#include "VelmoraError.h"
#include "ZonedLine.h"

#include <vector>

ExportOutcome ExportCatalogue(CatalogueStore& store, const std::string& fileName,
                              const Clock& clock, std::int64_t* recordCount)
{
    std::int64_t written = 0;
    if (recordCount)
        *recordCount = 0;
    // Open for the whole export: opening and closing it for every line cost ten times what
    // the lines themselves do. Each line is still one write, so a reader sees whole lines.
    ZonedFile file(fileName);
    file.append({ZonedItem::Text("Filename"), ZonedItem::Text("Disk"), ZonedItem::Text("Comments"),
                 ZonedItem::Text("Path")},
                clock);

    // "*" matches every record, an empty name included; the store streams such a scan in
    // store order through one open statement.
    const LookupCriterion everyRecord = LookupCriterion::pattern(LookupField::Name, "*");
    store.FindFirst(everyRecord);
    if (store.NoMatch()) {
        file.close();
        return ExportOutcome::Empty;
    }

    // One vector reused for every line: its four strings keep their capacity between records.
    std::vector<ZonedItem> items(4);
    do {
        items[0].text = store.Name();
        items[1].text = store.Disk();
        items[2].text = store.Information();
        items[3].text = store.Path();
        file.append(items, clock);
        ++written;
        if (recordCount)
            *recordCount = written;
        store.FindNext(everyRecord);
    } while (!store.NoMatch());
    file.close();
    return ExportOutcome::Written;
}
