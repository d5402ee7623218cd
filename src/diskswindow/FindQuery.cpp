/*
 * Turns what was typed and the size and date bounds into a pattern, then runs it over a store and
 * hands back sorted rows. A plain name search goes through the store's name scan and reads the
 * matches by id afterwards; any other search filters each record as it is received. Both ways stop
 * at the limit by throwing Enough out of the scan callback, which runFind catches itself.
 * FindCancelled is not caught here, so a cancelled find reaches the caller without an outcome.
 */
#include "FindQuery.h"

#include "BrowseText.h"
#include "CatalogueStore.h"
#include "FsPath.h"
#include "ListingOrder.h"
#include "PatternMatcher.h"

#include <algorithm>
#include <tuple>

namespace {

// Cancellation is asked once in so many records: often enough to stop within a moment, rarely
// enough to cost nothing.
constexpr std::int64_t CancelStride = 4096;

// Ends a scan once the limit is passed.
struct Enough
{
};

// The lists' order of disk, folder and name, each compared folded first.
void putInOrder(std::vector<FileRow>& rows)
{
    // The folded keys are computed once per row rather than at each comparison; at is the row's
    // place in the unsorted vector.
    struct Keyed
    {
        std::string disk, path, name;
        std::size_t at;
    };
    std::vector<Keyed> keys;
    keys.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        keys.push_back({ListingOrder::key(rows[i].disk), ListingOrder::key(rows[i].path),
                        ListingOrder::key(rows[i].name), i});
    // Each folded key is followed by the real spelling, so names that fold alike still have a
    // fixed order, and the id settles rows equal in all three. The comparison reads rows through
    // at, so no row may be moved until the sort is done.
    std::stable_sort(keys.begin(), keys.end(), [&](const Keyed& a, const Keyed& b) {
        const FileRow& x = rows[a.at];
        const FileRow& y = rows[b.at];
        return std::tie(a.disk, x.disk, a.path, x.path, a.name, x.name, x.id) <
               std::tie(b.disk, y.disk, b.path, y.path, b.name, y.name, y.id);
    });
    std::vector<FileRow> ordered;
    ordered.reserve(rows.size());
    for (const Keyed& key : keys)
        ordered.push_back(std::move(rows[key.at]));
    rows = std::move(ordered);
}

} // namespace

bool FindQuery::bounded() const
{
    return largerThan || smallerThan || newerThan || olderThan;
}

bool FindQuery::empty() const
{
    return typed.empty() && !bounded();
}

std::string FindQuery::pattern() const
{
    // With bounds but no text, every name matches and accepts() alone decides.
    if (typed.empty())
        return "*";
    std::string text = textTypedAsShown(typed);
    // Without a wildcard, "report" becomes "*report*"; a text that has one, such as "*.txt", is
    // kept and must match from end to end.
    if (PatternMatcher(text).isLiteral())
        text = "*" + text + "*";
    return text;
}

bool FindQuery::accepts(const FileFacts& facts) const
{
    // An unknown size fails as soon as either size bound is set, and the dereferences below rely
    // on that.
    if ((largerThan || smallerThan) && !facts.size)
        return false;
    // The bound itself is excluded: with largerThan 1000, a file of 1000 bytes is refused and one
    // of 1001 passes.
    if (largerThan && !(*facts.size > *largerThan))
        return false;
    if (smallerThan && !(*facts.size < *smallerThan))
        return false;
    if ((newerThan || olderThan) && !facts.modified)
        return false;
    if (newerThan && !(*facts.modified > *newerThan))
        return false;
    if (olderThan && !(*facts.modified < *olderThan))
        return false;
    return true;
}

FindOutcome runFind(CatalogueStore& store, const FindQuery& query,
                    const std::function<bool()>& cancelled)
{
    FindOutcome outcome;
    if (query.empty())
        return outcome;
    const std::string pattern = query.pattern();
    std::int64_t seen = 0;
    // The count goes up first, so cancelled() is asked at the 4096th record, the 8192nd and so on;
    // a shorter scan does not ask at all.
    const auto checkCancelled = [&] {
        if (++seen % CancelStride == 0 && cancelled())
            throw FindCancelled{};
    };

    if (query.against == FindQuery::Against::Name && query.diskSpellings.empty() &&
        !query.bounded()) {
        struct Found
        {
            std::int64_t id;
            std::string name;
        };
        std::vector<Found> found;
        try {
            store.scanNames(LookupCriterion::pattern(LookupField::Name, pattern),
                            [&](std::int64_t id, std::string_view name) {
                                checkCancelled();
                                // Only a match beyond the limit sets more: with a limit of 1000,
                                // exactly 1000 matches leave it false and the 1001st sets it and
                                // ends the scan.
                                if (found.size() == query.limit) {
                                    outcome.more = true;
                                    throw Enough{};
                                }
                                found.push_back({id, std::string(name)});
                            });
        } catch (const Enough&) {
        }
        std::vector<std::int64_t> ids;
        ids.reserve(found.size());
        for (const Found& match : found)
            ids.push_back(match.id);
        // files is read in step with found, entry i of one belonging to entry i of the other.
        // Matches dropped below are not replaced, so there can be fewer rows than the limit even
        // when more is true.
        const std::vector<std::optional<FoundFile>> files = store.filesById(ids);
        for (std::size_t i = 0; i < found.size(); ++i) {
            const Found& match = found[i];
            const std::optional<FoundFile>& file = files[i];
            // Gone since the scan, or its identity taken by another record: not this file.
            if (!file || file->record.values.Name != match.name)
                continue;
            const CatalogueRecord& record = file->record.values;
            outcome.rows.push_back(
                {match.id, record.Disk, record.Path, record.Name, record.Information, file->facts});
        }
        // Sorting covers only the matches kept, so when more is true these are the first ones the
        // scan met, not the first in list order.
        putInOrder(outcome.rows);
        return outcome;
    }

    const PatternMatcher matcher(pattern);
    const bool wholePath = query.against == FindQuery::Against::WholePath;
    std::string whole;
    const CatalogueStore::PlaceReceiver receive = [&](std::int64_t id, std::string_view disk,
                                                      std::string_view path, std::string_view name,
                                                      const FileFacts& facts) {
        // Counted before any filter, so a find that matches nothing can still be cancelled.
        checkCancelled();
        if (!query.accepts(facts))
            return;
        if (wholePath) {
            whole = BrowseText::fullPath(path, name);
            if (!matcher.matches(whole))
                return;
        } else if (!matcher.matches(name)) {
            return;
        }
        // The rows are shared by all the spellings, so the limit holds for the whole disk and not
        // for each spelling.
        if (outcome.rows.size() == query.limit) {
            outcome.more = true;
            throw Enough{};
        }
        outcome.rows.push_back(
            {id, std::string(disk), std::string(path), std::string(name), {}, facts});
    };
    // The try encloses the loop, so Enough also skips the spellings not yet scanned.
    try {
        if (query.diskSpellings.empty())
            store.scanPlaces(std::nullopt, receive);
        else
            for (const std::string& spelling : query.diskSpellings)
                store.scanPlaces(spelling, receive);
    } catch (const Enough&) {
    }
    putInOrder(outcome.rows);
    return outcome;
}
