/*
 * Joins disk summaries, stored disk facts and file records on the case-folded disk name. The
 * summaries fix the slots and their order, and a map from folded name to index then leads both the
 * facts and the scanned records to their slot. A name that no summary has is passed over in both
 * steps.
 */
#include "DiskDetails.h"

#include "CaseFold.h"
#include "CatalogueStore.h"

#include <limits>
#include <string>
#include <unordered_map>

namespace {

// A sum that another program's absurd sizes cannot make wrap round.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    // Only operands of the same sign can overflow, so the sign of b alone tells which end of the
    // range was passed.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    return sum;
}

void mergeFacts(DiskFacts& into, const DiskFacts& more)
{
    if (more.firstRecorded && (!into.firstRecorded || *more.firstRecorded < *into.firstRecorded))
        into.firstRecorded = more.firstRecorded;
    // The volume's facts move together with the later time, so that capacity, free space and label
    // come from one recording. A slot without a time takes whatever comes; on equal times the
    // facts merged first stay.
    const bool later =
        !into.lastRecorded || (more.lastRecorded && *more.lastRecorded > *into.lastRecorded);
    if (!later)
        return;
    into.lastRecorded = more.lastRecorded;
    into.capacity = more.capacity;
    into.freeBytes = more.freeBytes;
    into.label = more.label;
    into.fileSystem = more.fileSystem;
    into.uuid = more.uuid;
}

} // namespace

std::vector<DiskDetails> gatherDiskDetails(CatalogueStore& store,
                                           const std::vector<DiskSummary>& summaries)
{
    std::vector<DiskDetails> details(summaries.size());
    std::unordered_map<std::string, std::size_t> byKey;
    for (std::size_t i = 0; i < summaries.size(); ++i)
        byKey.emplace(CaseFold::foldUtf8(summaries[i].disk), i);

    for (const DiskFacts& facts : store.diskFacts()) {
        const auto found = byKey.find(CaseFold::foldUtf8(facts.disk));
        if (found != byKey.end())
            mergeFacts(details[found->second].facts, facts);
    }
    for (DiskDetails& disk : details)
        disk.facts.disk.clear();

    // One pass in store order, where a disk's records mostly follow each other: the disk of
    // the record before is folded once for the whole run.
    std::string lastDisk;
    DiskDetails* current = nullptr;
    // An empty disk name would equal the initial lastDisk, so this flag forces the lookup for the
    // first record.
    bool first = true;
    store.scanFiles(LookupCriterion::pattern(LookupField::Name, "*"),
                    [&](std::int64_t, const CatalogueRecord& record, const FileFacts& facts) {
                        if (first || record.Disk != lastDisk) {
                            first = false;
                            lastDisk = record.Disk;
                            const auto found = byKey.find(CaseFold::foldUtf8(record.Disk));
                            current = found == byKey.end() ? nullptr : &details[found->second];
                        }
                        if (current == nullptr)
                            return; // added by another program since the summaries were read
                        // Only a known size creates the total: a disk with one empty file gets 0,
                        // one with nothing but unknown sizes keeps none.
                        if (facts.size)
                            current->size = saturatingAdd(current->size.value_or(0), *facts.size);
                        else
                            ++current->filesOfUnknownSize;
                    });
    return details;
}
