#include "CatalogueExport.h"

#include "CatalogueStore.h"
#include "LookupCriterion.h"
#include "VelmoraError.h"

#include <algorithm>

namespace {

// The export into file, its lines gathered and written many at a time (ZonedFile::gatherLines):
// a write of its own for each line cost more than all the rest of the export. recordCount
// receives the record lines that reached the file, a failure's included; the lines gathered
// before a failure of the store are written first, as one write each would have put them there.
ExportOutcome exportGathered(CatalogueStore& store, ZonedFile& file, const Clock& clock,
                             std::int64_t* recordCount, bool closing)
{
    file.gatherLines();
    const auto count = [&] {
        if (recordCount)
            *recordCount = std::max<std::int64_t>(0, file.linesWritten() - 1); // the header
    };
    try {
        const ExportOutcome outcome = ExportCatalogue(
            store, [&](const std::vector<ZonedItem>& items) { file.append(items, clock); });
        if (closing)
            file.close();
        else
            file.flush();
        count();
        return outcome;
    } catch (...) {
        try {
            file.flush();
        } catch (...) {
            // The first failure is the one to tell.
        }
        count();
        throw;
    }
}

} // namespace

ExportOutcome ExportCatalogue(CatalogueStore& store, const std::string& fileName,
                              const Clock& clock, std::int64_t* recordCount)
{
    // Open for the whole export: opening and closing it for every line cost ten times what
    // the lines themselves do.
    if (recordCount)
        *recordCount = 0;
    ZonedFile file(fileName);
    return exportGathered(store, file, clock, recordCount, true);
}

ExportOutcome ExportCatalogue(CatalogueStore& store, ZonedFile& file, const Clock& clock,
                              std::int64_t* recordCount)
{
    if (recordCount)
        *recordCount = 0;
    return exportGathered(store, file, clock, recordCount, false);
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
