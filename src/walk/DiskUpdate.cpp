#include "DiskUpdate.h"

#include "CatalogueStore.h"

#include <map>
#include <tuple>
#include <unordered_set>
#include <utility>

namespace {

std::string withThousands(std::int64_t n)
{
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    const std::size_t lead = digits.size() % 3;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (i - lead) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

bool differ(const FileFacts& recorded, const FileFacts& found)
{
    return (recorded.size && found.size && *recorded.size != *found.size) ||
           (recorded.modified && found.modified && *recorded.modified != *found.modified);
}

} // namespace

DiskUpdate::DiskUpdate(CatalogueStore& store, std::string disk, std::string start, bool dryRun)
    : m_store(store), m_disk(std::move(disk)), m_start(std::move(start)), m_dryRun(dryRun)
{
    std::vector<FoundFile> files = m_store.diskFiles(m_disk);
    m_records.reserve(files.size());
    m_byPlace.reserve(files.size());
    for (FoundFile& file : files) {
        const std::string key = placeKey(file.record.values.Path, file.record.values.Name);
        Known known{std::move(file), false};
        // A second record at one place (two programs that recorded it at once, long ago) is
        // neither changed nor gone: it is left as it is.
        if (!m_byPlace.emplace(key, m_records.size()).second)
            known.met = true;
        m_records.push_back(std::move(known));
    }
}

std::string DiskUpdate::placeKey(const std::string& path, const std::string& name)
{
    std::string key;
    key.reserve(path.size() + 1 + name.size());
    key.append(path).push_back('\0');
    key.append(name);
    return key;
}

bool DiskUpdate::isUnder(const std::string& path, const std::string& directory)
{
    if (directory.empty() || directory.back() == '/')
        return path.compare(0, directory.size(), directory) == 0;
    return path.compare(0, directory.size(), directory) == 0 &&
           (path.size() == directory.size() || path[directory.size()] == '/');
}

bool DiskUpdate::underStart(const std::string& path) const
{
    return isUnder(path, m_start);
}

bool DiskUpdate::underUnread(const std::string& path) const
{
    for (const std::string& directory : m_unread)
        if (isUnder(path, directory))
            return true;
    return false;
}

void DiskUpdate::onlyNamesMatching(const std::string& pattern)
{
    // As the file list reads its pattern: "*.*" (or none) is every file.
    m_names.reset();
    if (pattern == "*.*" || pattern.empty())
        return;
    m_names.emplace(pattern);
    if (m_names->matchesEverything())
        m_names.reset();
}

void DiskUpdate::notReadWhole(const std::string& directory)
{
    m_unread.push_back(directory);
}

std::string DiskUpdate::fileText(const std::string& path, const std::string& name)
{
    return !path.empty() && path.back() == '/' ? path + name : path + '/' + name;
}

DiskUpdate::Meeting DiskUpdate::meet(const std::string& path, const std::string& name,
                                     const FileFacts& facts)
{
    if (m_records.empty()) {
        // A disk recorded for the first time: everything is new, nothing can have moved (a
        // dry run lists them all the same).
        ++m_counts.added;
        if (m_dryRun)
            m_arrivals.push_back({path, name, facts});
        return Meeting::New;
    }
    const auto at = m_byPlace.find(placeKey(path, name));
    if (at == m_byPlace.end()) {
        ++m_counts.added;
        m_arrivals.push_back({path, name, facts});
        return Meeting::New;
    }
    Known& known = m_records[at->second];
    known.met = true;
    if (differ(known.file.facts, facts)) {
        m_changed.push_back({known.file.record, facts});
        m_changedKnown.push_back(at->second);
        ++m_counts.changed;
    } else if (!known.file.facts.known() && facts.known()) {
        m_changed.push_back({known.file.record, facts}); // filled in, not a change
    }
    return Meeting::Recorded;
}

void DiskUpdate::finish(bool walkedWhole)
{
    // Gone: the walked tree's records whose files the walk did not meet. Those with both facts
    // known may be a new file's old place.
    using Identity = std::tuple<std::string, std::int64_t, std::int64_t>;
    std::map<Identity, std::vector<std::size_t>> goneByIdentity;
    std::vector<std::size_t> gone;
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        const Known& known = m_records[i];
        if (!walkedWhole)
            break; // what the walk did not reach is not gone
        const std::string& path = known.file.record.values.Path;
        if (known.met || !underStart(path) || underUnread(path) ||
            (m_names && !m_names->matches(known.file.record.values.Name)))
            continue;
        gone.push_back(i);
        const FileFacts& f = known.file.facts;
        if (f.size && f.modified)
            goneByIdentity[{known.file.record.values.Name, *f.size, *f.modified}].push_back(i);
    }
    std::vector<bool> moved(m_records.size(), false);
    m_arrivalMoved.assign(m_arrivals.size(), false);
    if (!goneByIdentity.empty()) {
        for (std::size_t a = 0; a < m_arrivals.size(); ++a) {
            const Arrival& arrival = m_arrivals[a];
            if (!arrival.facts.size || !arrival.facts.modified)
                continue;
            const auto candidates =
                goneByIdentity.find({arrival.name, *arrival.facts.size, *arrival.facts.modified});
            if (candidates == goneByIdentity.end() || candidates->second.empty())
                continue;
            // The first in store order: the oldest record of such a file.
            const std::size_t from = candidates->second.front();
            candidates->second.erase(candidates->second.begin());
            moved[from] = true;
            m_arrivalMoved[a] = true;
            m_moves.emplace_back(from, a);
        }
    }
    for (const std::size_t i : gone)
        if (!moved[i])
            m_gone.push_back(m_records[i].file.record);
    m_counts.moved = std::int64_t(m_moves.size());
    m_counts.added -= m_counts.moved;
    m_counts.gone = std::int64_t(m_gone.size());
    if (m_dryRun)
        return;

    if (!m_changed.empty())
        m_store.updateFacts(m_changed);
    if (m_moves.empty())
        return;
    // The records the walk made for the new places, as the catalogue holds them now.
    std::unordered_set<std::int64_t> before;
    before.reserve(m_records.size());
    for (const Known& known : m_records)
        before.insert(known.file.record.id);
    std::unordered_map<std::string, FoundRecord> arrived;
    for (FoundFile& file : m_store.diskFiles(m_disk))
        if (before.count(file.record.id) == 0)
            arrived.emplace(placeKey(file.record.values.Path, file.record.values.Name),
                            std::move(file.record));
    std::vector<RecordMove> moves;
    for (const auto& [from, a] : m_moves) {
        const Arrival& arrival = m_arrivals[a];
        const auto record = arrived.find(placeKey(arrival.path, arrival.name));
        if (record != arrived.end())
            moves.push_back({m_records[from].file.record, record->second, arrival.facts});
    }
    if (!moves.empty())
        m_store.moveRecords(moves);
}

std::int64_t DiskUpdate::removeGone()
{
    if (m_gone.empty() || m_dryRun)
        return 0;
    return m_store.deleteRecords(m_gone);
}

std::vector<std::string> DiskUpdate::changeLines() const
{
    std::vector<std::string> lines;
    for (std::size_t a = 0; a < m_arrivals.size(); ++a)
        if (a >= m_arrivalMoved.size() || !m_arrivalMoved[a])
            lines.push_back("new " + fileText(m_arrivals[a].path, m_arrivals[a].name));
    for (const std::size_t i : m_changedKnown) {
        const CatalogueRecord& r = m_records[i].file.record.values;
        lines.push_back("changed " + fileText(r.Path, r.Name));
    }
    for (const auto& [from, a] : m_moves) {
        const CatalogueRecord& r = m_records[from].file.record.values;
        lines.push_back("moved " + fileText(r.Path, r.Name) + " -> " +
                        fileText(m_arrivals[a].path, m_arrivals[a].name));
    }
    for (const FoundRecord& record : m_gone)
        lines.push_back("gone " + fileText(record.values.Path, record.values.Name));
    return lines;
}

std::string DiskUpdate::countsText(const Counts& counts)
{
    return withThousands(counts.added) + " new, " + withThousands(counts.changed) + " changed, " +
           withThousands(counts.moved) + " moved, " + withThousands(counts.gone) + " gone";
}

std::string DiskUpdate::removeGoneQuestion(std::int64_t gone)
{
    return withThousands(gone) +
           (gone == 1 ? " file recorded on this disk is" : " files recorded on this disk are") +
           " no longer there. Remove " + (gone == 1 ? "its record" : "their records") +
           " from the catalogue?";
}
