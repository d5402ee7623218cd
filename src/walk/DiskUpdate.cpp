#include "DiskUpdate.h"

#include "CatalogueStore.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_set>
#include <utility>

namespace {

std::string withThousands(std::int64_t n)
{
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    // A comma before each digit with a multiple of three digits after it (counted from the
    // end, so that no unsigned difference can wrap below zero).
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0)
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

std::string_view DiskUpdate::TextStore::keep(std::string_view text)
{
    if (text.empty())
        return {};
    if (m_used + text.size() > BlockSize) {
        // A text longer than a block gets a block of its own size.
        m_blocks.push_back(std::make_unique<char[]>(std::max(BlockSize, text.size())));
        m_used = 0;
    }
    char* at = m_blocks.back().get() + m_used;
    std::copy(text.begin(), text.end(), at);
    m_used += text.size();
    return {at, text.size()};
}

std::uint32_t DiskUpdate::TextTable::number(std::string_view text)
{
    if (const auto at = m_numbers.find(text); at != m_numbers.end())
        return at->second;
    const auto number = std::uint32_t(m_texts.size());
    // A deque's elements stay where they are as it grows: the table's views into them hold.
    m_numbers.emplace(m_texts.emplace_back(text), number);
    return number;
}

std::optional<std::uint32_t> DiskUpdate::TextTable::find(std::string_view text) const
{
    if (const auto at = m_numbers.find(text); at != m_numbers.end())
        return at->second;
    return std::nullopt;
}

DiskUpdate::DiskUpdate(CatalogueStore& store, std::string disk, std::string start, bool dryRun)
    : m_store(store), m_disk(std::move(disk)), m_start(std::move(start)), m_dryRun(dryRun)
{
    m_store.scanDisk(m_disk, [this](std::int64_t id, const CatalogueRecord& record,
                                    const FileFacts& facts) { keep(id, record, facts); });
    // The reading comes by place; the update tells and decides in store order.
    std::sort(m_records.begin(), m_records.end(),
              [](const Known& a, const Known& b) { return a.id < b.id; });
    std::size_t slots = 16;
    while (slots < 2 * m_records.size() + 2)
        slots *= 2;
    m_slots.assign(slots, 0);
    for (std::size_t i = 0; i < m_records.size(); ++i)
        index(i);
}

void DiskUpdate::keep(std::int64_t id, const CatalogueRecord& record, const FileFacts& facts)
{
    m_records.push_back(Known{id, m_text.keep(record.Name), m_paths.number(record.Path),
                              m_comments.number(record.Information), facts, false});
}

std::uint64_t DiskUpdate::placeHash(std::uint32_t path, std::string_view name)
{
    return std::hash<std::string_view>()(name) ^ (std::uint64_t(path) * 0x9E3779B97F4A7C15ull);
}

void DiskUpdate::index(std::size_t record)
{
    Known& known = m_records[record];
    const std::size_t mask = m_slots.size() - 1;
    std::size_t at = std::size_t(placeHash(known.path, known.name)) & mask;
    while (m_slots[at] != 0) {
        const Known& other = m_records[m_slots[at] - 1];
        if (other.path == known.path && other.name == known.name) {
            // A second record at one place (two programs that recorded it at once, long ago)
            // is neither changed nor gone: it is left as it is.
            known.met = true;
            return;
        }
        at = (at + 1) & mask;
    }
    m_slots[at] = std::uint32_t(record + 1);
}

std::optional<std::size_t> DiskUpdate::recordAt(std::uint32_t path, std::string_view name) const
{
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t at = std::size_t(placeHash(path, name)) & mask; m_slots[at] != 0;
         at = (at + 1) & mask) {
        const Known& known = m_records[m_slots[at] - 1];
        if (known.path == path && known.name == name)
            return m_slots[at] - 1;
    }
    return std::nullopt;
}

FoundRecord DiskUpdate::found(const Known& known) const
{
    return {known.id,
            {std::string(known.name), m_disk, m_comments.text(known.comment),
             m_paths.text(known.path)}};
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

bool DiskUpdate::hiddenBelowStart(const std::string& path, std::string_view name) const
{
    if (!m_hiddenLeftOut)
        return false;
    if (!name.empty() && name.front() == '.')
        return true;
    // The folders below the start only: a hidden folder recorded on its own is walked.
    for (std::size_t at = m_start.size(); at < path.size(); ++at)
        if (path[at] == '.' && (at == 0 || path[at - 1] == '/'))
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

std::string DiskUpdate::fileText(const std::string& path, std::string_view name)
{
    std::string text = path;
    if (text.empty() || text.back() != '/')
        text += '/';
    text += name;
    return text;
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
    const std::optional<std::uint32_t> pathNumber = m_paths.find(path);
    const std::optional<std::size_t> at =
        pathNumber ? recordAt(*pathNumber, name) : std::optional<std::size_t>();
    if (!at) {
        ++m_counts.added;
        m_arrivals.push_back({path, name, facts});
        return Meeting::New;
    }
    Known& known = m_records[*at];
    known.met = true;
    if (differ(known.facts, facts)) {
        m_changed.push_back({found(known), facts});
        m_changedKnown.push_back(*at);
        ++m_counts.changed;
    } else if (!known.facts.known() && facts.known()) {
        m_changed.push_back({found(known), facts}); // filled in, not a change
    }
    return Meeting::Recorded;
}

void DiskUpdate::finish(bool walkedWhole)
{
    m_finished = true;
    // Gone: the walked tree's records whose files the walk did not meet. Those with both facts
    // known may be a new file's old place.
    using Identity = std::tuple<std::string, std::int64_t, std::int64_t>;
    std::map<Identity, std::vector<std::size_t>> goneByIdentity;
    std::vector<std::size_t> gone;
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        const Known& known = m_records[i];
        if (!walkedWhole)
            break; // what the walk did not reach is not gone
        const std::string& path = m_paths.text(known.path);
        if (known.met || !underStart(path) || underUnread(path) ||
            hiddenBelowStart(path, known.name) || (m_names && !m_names->matches(known.name)))
            continue;
        gone.push_back(i);
        const FileFacts& f = known.facts;
        if (f.size && f.modified)
            goneByIdentity[{std::string(known.name), *f.size, *f.modified}].push_back(i);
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
            m_gone.push_back(found(m_records[i]));
    m_counts.moved = std::int64_t(m_moves.size());
    m_counts.added -= m_counts.moved;
    m_counts.gone = std::int64_t(m_gone.size());
    if (m_dryRun)
        return;

    if (!m_changed.empty())
        m_store.updateFacts(m_changed);
    if (m_moves.empty())
        return;
    // The records the walk made for the new places, as the catalogue holds them now: those of
    // the disk that the update did not read at its start.
    std::unordered_set<std::int64_t> before;
    before.reserve(m_records.size());
    for (const Known& known : m_records)
        before.insert(known.id);
    std::unordered_set<std::string> wanted;
    for (const auto& [from, a] : m_moves)
        wanted.insert(fileText(m_arrivals[a].path, m_arrivals[a].name));
    std::unordered_map<std::string, FoundRecord> arrived;
    m_store.scanDisk(m_disk, [&](std::int64_t id, const CatalogueRecord& record, const FileFacts&) {
        if (before.count(id) != 0)
            return;
        std::string place = fileText(record.Path, record.Name);
        if (wanted.count(place) != 0)
            arrived.emplace(std::move(place), FoundRecord{id, record});
    });
    std::vector<RecordMove> moves;
    for (const auto& [from, a] : m_moves) {
        const Arrival& arrival = m_arrivals[a];
        const auto record = arrived.find(fileText(arrival.path, arrival.name));
        if (record != arrived.end())
            moves.push_back({found(m_records[from]), record->second, arrival.facts});
    }
    if (!moves.empty())
        m_movesWritten = m_store.moveRecords(moves);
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
    for (const std::size_t i : m_changedKnown)
        lines.push_back("changed " + fileText(m_paths.text(m_records[i].path), m_records[i].name));
    for (const auto& [from, a] : m_moves)
        lines.push_back("moved " +
                        fileText(m_paths.text(m_records[from].path), m_records[from].name) +
                        " -> " + fileText(m_arrivals[a].path, m_arrivals[a].name));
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
