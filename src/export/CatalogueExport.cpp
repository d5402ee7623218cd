#include "CatalogueExport.h"

#include "CatalogueStore.h"
#include "LookupCriterion.h"
#include "VelmoraError.h"

ExportOutcome ExportCatalogue(CatalogueStore& store, const std::string& fileName,
                              const Clock& clock, std::int64_t* recordCount)
{
    // Open for the whole export: opening and closing it for every line cost ten times what
    // the lines themselves do. Each line is still one write, so a reader sees whole lines.
    ZonedFile file(fileName);
    const ExportOutcome outcome = ExportCatalogue(
        store, [&](const std::vector<ZonedItem>& items) { file.append(items, clock); },
        recordCount);
    file.close();
    return outcome;
}

ExportOutcome ExportCatalogue(CatalogueStore& store, ZonedFile& file, const Clock& clock,
                              std::int64_t* recordCount)
{
    return ExportCatalogue(
        store, [&](const std::vector<ZonedItem>& items) { file.append(items, clock); },
        recordCount);
}

ExportOutcome ExportCatalogue(CatalogueStore& store, const ExportLineWriter& writeLine,
                              std::int64_t* recordCount)
{
    std::int64_t written = 0;
    if (recordCount)
        *recordCount = 0;
    writeLine({ZonedItem::Text("Filename"), ZonedItem::Text("Disk"), ZonedItem::Text("Comments"),
               ZonedItem::Text("Path")});

    // "*" matches every record, an empty name included. The whole export reads one snapshot of
    // the catalogue: what another program writes meanwhile is in none of its lines, so the file
    // holds the catalogue as it stood at one moment, however long the writing takes.
    const LookupCriterion everyRecord = LookupCriterion::pattern(LookupField::Name, "*");
    // One vector reused for every line: its four strings keep their capacity between records.
    std::vector<ZonedItem> items(4);
    store.scanRecords(everyRecord, [&](std::int64_t, const CatalogueRecord& record) {
        items[0].text = record.Name;
        items[1].text = record.Disk;
        items[2].text = record.Information;
        items[3].text = record.Path;
        writeLine(items);
        ++written;
        if (recordCount)
            *recordCount = written;
    });
    return written == 0 ? ExportOutcome::Empty : ExportOutcome::Written;
}
