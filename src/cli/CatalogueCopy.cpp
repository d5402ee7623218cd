#include "CatalogueCopy.h"

#include "CatalogueStore.h"

namespace CatalogueCopy {

Copied copyCatalogue(CatalogueStore& source, CatalogueStore& target)
{
    Copied copied;
    // The emptiness is asked inside the transaction that writes, so that another program's
    // record added meanwhile cannot end up among the copy's.
    target.inTransaction([&] {
        if (target.recordCount() > 0) {
            copied.refused = true;
            return;
        }
        target.setSettings(source.settings());
        for (const DiskFacts& disk : source.diskFacts())
            target.noteDiskRecorded(disk);
        // Grouped adds inside a transaction are written at once, without a commit each: the
        // transaction's one commit ends them all. Every record goes in, whatever its name: the
        // once-per-name rule is the recording's, not the catalogue's.
        const LookupCriterion everyRecord = LookupCriterion::pattern(LookupField::Name, "*");
        copied.records = source.scanFiles(
            everyRecord, [&](std::int64_t, const CatalogueRecord& record, const FileFacts& facts) {
                target.AddRecord(record.Name, record.Disk, record.Information, record.Path,
                                 CatalogueStore::Commit::Grouped, facts);
            });
    });
    return copied;
}

std::int64_t addEntries(CatalogueStore& target,
                        const std::vector<CatalogueExchange::Entry>& entries)
{
    target.inTransaction([&] {
        for (const CatalogueExchange::Entry& entry : entries)
            target.AddRecord(entry.record.Name, entry.record.Disk, entry.record.Information,
                             entry.record.Path, CatalogueStore::Commit::Grouped, entry.facts);
    });
    return std::int64_t(entries.size());
}

} // namespace CatalogueCopy
