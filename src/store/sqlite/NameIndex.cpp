#include "NameIndex.h"

#include "CaseFold.h"
#include "PatternMatcher.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <exception>
#include <limits>
#include <system_error>
#include <thread>

namespace {

constexpr std::uint64_t WordBits = 64;

// For each eight bits (bit i for the i-th of eight bytes), the 64-bit word that, read from
// those bytes in memory order, has 0x20 in each byte whose bit is set.
constexpr std::array<std::uint64_t, 256> RaiseMasks = [] {
    std::array<std::uint64_t, 256> masks{};
    for (unsigned bits = 0; bits < 256; ++bits)
        for (unsigned i = 0; i < 8; ++i)
            if (bits >> i & 1)
                masks[bits] |=
                    std::uint64_t(0x20)
                    << (std::endian::native == std::endian::little ? 8 * i : 8 * (7 - i));
    return masks;
}();

// Whether stored is folded with some ASCII letters in upper case and nothing else changed, so
// that folded and the positions of those letters give it back byte for byte.
bool differsOnlyByAsciiCase(std::string_view stored, std::string_view folded) noexcept
{
    if (stored.size() != folded.size())
        return false;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const char s = stored[i];
        const char f = folded[i];
        if (s != f && !(f >= 'a' && f <= 'z' && s == f - ('a' - 'A')))
            return false;
    }
    return true;
}

} // namespace

NameIndex::NameIndex(unsigned offsetBits) : m_start(offsetBits)
{
    invalidate();
}

void NameIndex::reset()
{
    invalidate();
    m_built = true;
    m_valuesHeld = true;
}

void NameIndex::invalidate()
{
    m_built = false;
    m_valuesHeld = false;
    m_disks.clear();
    m_comments.clear();
    // Given back, not only cleared: a catalogue of millions holds tens of megabytes here.
    std::string().swap(m_folded);
    m_start.clear();
    m_start.push_back(0);
    std::vector<Run>().swap(m_runs);
    std::vector<bool>().swap(m_removed);
    std::vector<std::uint64_t>().swap(m_upper);
    std::string().swap(m_stored);
    std::vector<Kept>().swap(m_kept);
}

void NameIndex::append(std::int64_t id, std::string_view name)
{
    append(id, name, CaseFold::foldUtf8(name));
}

void NameIndex::append(std::int64_t id, std::string_view name, std::string_view folded,
                       std::optional<std::string_view> disk,
                       std::optional<std::string_view> comment)
{
    const std::uint64_t entry = m_removed.size();
    appendName(id, name, folded);
    if (!m_built || m_removed.size() != entry + 1)
        return; // forgotten: out of store order
    m_disks.add(entry, disk);
    m_comments.add(entry, comment);
}

void NameIndex::ValueRuns::add(std::uint64_t entry, std::optional<std::string_view> value)
{
    if (!runs.empty()) {
        const std::uint32_t last = runs.back().value;
        if (value ? !nulls[last] && values[last] == *value : bool(nulls[last]))
            return;
    }
    std::uint32_t number = 0;
    if (!value) {
        if (!nullNumber) {
            nullNumber = std::uint32_t(values.size());
            values.emplace_back();
            nulls.push_back(true);
        }
        number = *nullNumber;
    } else {
        auto [at, added] = numbers.try_emplace(std::string(*value), std::uint32_t(values.size()));
        if (added) {
            values.emplace_back(*value);
            nulls.push_back(false);
        }
        number = at->second;
    }
    runs.push_back({entry, number});
}

void NameIndex::ValueRuns::clear()
{
    std::vector<std::string>().swap(values);
    std::vector<bool>().swap(nulls);
    nullNumber.reset();
    std::unordered_map<std::string, std::uint32_t>().swap(numbers);
    std::vector<Run>().swap(runs);
}

std::size_t NameIndex::ValueRuns::memoryBytes() const noexcept
{
    std::size_t bytes = runs.capacity() * sizeof(Run) + values.capacity() * sizeof(std::string);
    for (const std::string& value : values)
        bytes += 2 * value.capacity() + 32; // the value, its key in numbers and its node
    return bytes;
}

std::int64_t NameIndex::scanByValue(Value value, const PatternMatcher* matcher,
                                    const Receiver& receive) const
{
    const ValueRuns& held = value == Value::Disk ? m_disks : m_comments;
    // Each distinct value is tried once.
    std::vector<bool> accepted(held.values.size(), true);
    if (matcher)
        for (std::size_t v = 0; v < held.values.size(); ++v)
            accepted[v] = !held.nulls[v] && matcher->matches(held.values[v]);
    std::int64_t visited = 0;
    const std::size_t entries = m_removed.size();
    Cursor cursor;
    std::string scratch;
    for (std::size_t r = 0; r < held.runs.size(); ++r) {
        if (!accepted[held.runs[r].value])
            continue;
        const std::size_t end = r + 1 < held.runs.size() ? held.runs[r + 1].entry : entries;
        for (std::size_t i = held.runs[r].entry; i < end; ++i) {
            if (m_removed[i])
                continue;
            const std::string_view name = stored(i, cursor, scratch);
            receive(idOf(i, cursor), name);
            ++visited;
        }
    }
    return visited;
}

void NameIndex::append(std::int64_t id, std::string_view name, std::string_view folded)
{
    // Without its disk and comment: the values held no longer tell every entry's.
    m_valuesHeld = false;
    appendName(id, name, folded);
}

void NameIndex::appendName(std::int64_t id, std::string_view name, std::string_view folded)
{
    const std::uint64_t entry = m_removed.size();
    if (!m_runs.empty()) {
        const Run& last = m_runs.back();
        const std::int64_t lastId = last.id + std::int64_t(entry - 1 - last.entry);
        if (id <= lastId) {
            // Only another program's rowid choice (or SQLite's once the largest rowid is
            // taken) puts a record before others; a fill in rowid order places it.
            invalidate();
            return;
        }
        if (lastId == std::numeric_limits<std::int64_t>::max() || id != lastId + 1)
            m_runs.push_back({entry, id});
    } else {
        m_runs.push_back({entry, id});
    }

    const std::uint64_t from = m_folded.size();
    m_folded.append(folded);
    const std::uint64_t to = m_folded.size();
    m_upper.resize((to + WordBits - 1) / WordBits, 0);
    if (differsOnlyByAsciiCase(name, folded)) {
        for (std::size_t i = 0; i < name.size(); ++i)
            if (name[i] != folded[i])
                m_upper[(from + i) / WordBits] |= std::uint64_t(1) << ((from + i) % WordBits);
    } else {
        m_kept.push_back({entry, m_stored.size()});
        m_stored.append(name);
    }
    m_start.push_back(to);
    m_removed.push_back(false);
}

void NameIndex::ValueRuns::appendRuns(const ValueRuns& other, std::uint64_t base)
{
    for (const Run& run : other.runs) {
        const std::size_t v = run.value;
        add(base + run.entry,
            other.nulls[v] ? std::nullopt : std::optional<std::string_view>(other.values[v]));
    }
}

void NameIndex::reserveFor(const std::vector<const NameIndex*>& parts)
{
    std::size_t folded = m_folded.size(), entries = m_removed.size(), runs = m_runs.size(),
                stored = m_stored.size(), kept = m_kept.size();
    for (const NameIndex* part : parts) {
        folded += part->m_folded.size();
        entries += part->m_removed.size();
        runs += part->m_runs.size();
        stored += part->m_stored.size();
        kept += part->m_kept.size();
    }
    m_folded.reserve(folded);
    m_start.reserve(entries + 1);
    m_removed.reserve(entries);
    m_runs.reserve(runs);
    m_upper.reserve((folded + WordBits - 1) / WordBits);
    m_stored.reserve(stored);
    m_kept.reserve(kept);
}

void NameIndex::appendIndex(NameIndex&& part)
{
    if (!m_built || !part.m_built) {
        invalidate();
        return;
    }
    if (part.m_removed.empty())
        return;
    const std::uint64_t entries = m_removed.size();
    const std::uint64_t folded = m_folded.size();
    if (!m_runs.empty()) {
        const Run& last = m_runs.back();
        const std::int64_t lastId = last.id + std::int64_t(entries - 1 - last.entry);
        if (part.m_runs.front().id <= lastId) {
            invalidate();
            return;
        }
    }
    m_folded.append(part.m_folded);
    for (std::size_t i = 1; i < part.m_start.size(); ++i)
        m_start.push_back(folded + part.m_start[i]);
    for (const Run& run : part.m_runs)
        m_runs.push_back({entries + run.entry, run.id});
    m_removed.insert(m_removed.end(), part.m_removed.begin(), part.m_removed.end());
    // The part's bits of upper-case letters, moved on by the bytes held before it.
    m_upper.resize((m_folded.size() + WordBits - 1) / WordBits, 0);
    const std::uint64_t shift = folded % WordBits;
    for (std::size_t w = 0; w < part.m_upper.size(); ++w) {
        const std::uint64_t bits = part.m_upper[w];
        if (bits == 0)
            continue;
        const std::uint64_t at = folded / WordBits + w;
        m_upper[at] |= bits << shift;
        if (shift != 0 && at + 1 < m_upper.size())
            m_upper[at + 1] |= bits >> (WordBits - shift);
    }
    const std::uint64_t stored = m_stored.size();
    m_stored.append(part.m_stored);
    for (const Kept& kept : part.m_kept)
        m_kept.push_back({entries + kept.entry, stored + kept.start});
    m_valuesHeld = m_valuesHeld && part.m_valuesHeld;
    if (m_valuesHeld) {
        m_disks.appendRuns(part.m_disks, entries);
        m_comments.appendRuns(part.m_comments, entries);
    }
    part.invalidate();
}

void NameIndex::remove(std::int64_t id)
{
    auto run = std::upper_bound(m_runs.begin(), m_runs.end(), id,
                                [](std::int64_t value, const Run& r) { return value < r.id; });
    if (run == m_runs.begin())
        return;
    --run;
    const std::uint64_t end = run + 1 == m_runs.end() ? m_removed.size() : (run + 1)->entry;
    const std::uint64_t offset = std::uint64_t(id) - std::uint64_t(run->id);
    if (offset < end - run->entry)
        m_removed[run->entry + offset] = true;
}

void NameIndex::compact()
{
    m_folded.shrink_to_fit();
    m_start.shrink_to_fit();
    m_runs.shrink_to_fit();
    m_removed.shrink_to_fit();
    m_upper.shrink_to_fit();
    m_stored.shrink_to_fit();
    m_kept.shrink_to_fit();
}

std::size_t NameIndex::entryAt(std::uint64_t offset) const noexcept
{
    // The last entry starting at or before offset; of several starting there (empty names but
    // one), the last is the one holding it.
    return m_start.upperBound(offset) - 1;
}

std::int64_t NameIndex::idOf(std::size_t entry, Cursor& cursor) const noexcept
{
    while (cursor.run + 1 < m_runs.size() && m_runs[cursor.run + 1].entry <= entry)
        ++cursor.run;
    const Run& run = m_runs[cursor.run];
    return run.id + std::int64_t(entry - run.entry);
}

std::string_view NameIndex::stored(std::size_t entry, Cursor& cursor, std::string& scratch) const
{
    while (cursor.kept < m_kept.size() && m_kept[cursor.kept].entry < entry)
        ++cursor.kept;
    if (cursor.kept < m_kept.size() && m_kept[cursor.kept].entry == entry) {
        const std::uint64_t from = m_kept[cursor.kept].start;
        const std::uint64_t to =
            cursor.kept + 1 < m_kept.size() ? m_kept[cursor.kept + 1].start : m_stored.size();
        return std::string_view(m_stored).substr(from, to - from);
    }
    const std::uint64_t from = start(entry);
    const std::string_view name = std::string_view(m_folded).substr(from, start(entry + 1) - from);
    // Eight bytes at a time: the eight bits of their positions pick the mask that raises those
    // letters (ASCII upper case is lower case without 0x20). The bytes are read whole from the
    // buffer, past the name where the buffer goes on (the mask leaves those alone), and written
    // whole to scratch, which has eight bytes of room beyond the name.
    if (scratch.size() < name.size() + 8)
        scratch.resize(name.size() + 8);
    const char* const source = m_folded.data();
    const std::uint64_t total = m_folded.size();
    std::uint64_t raised = 0;
    for (std::size_t i = 0; i < name.size(); i += 8) {
        const std::uint64_t p = from + i;
        const std::uint64_t shift = p % WordBits;
        std::uint64_t bits = m_upper[p / WordBits] >> shift;
        if (shift > WordBits - 8 && p / WordBits + 1 < m_upper.size())
            bits |= m_upper[p / WordBits + 1] << (WordBits - shift);
        const std::size_t n = std::min<std::size_t>(8, name.size() - i);
        bits &= (std::uint64_t(1) << n) - 1;
        raised |= bits;
        std::uint64_t chunk = 0;
        if (p + 8 <= total)
            std::memcpy(&chunk, source + p, 8);
        else
            std::memcpy(&chunk, source + p, n);
        chunk ^= RaiseMasks[bits];
        std::memcpy(scratch.data() + i, &chunk, 8);
    }
    if (raised == 0)
        return name;
    return std::string_view(scratch).substr(0, name.size());
}

std::int64_t NameIndex::scan(const PatternMatcher* matcher, const Receiver& receive) const
{
    std::int64_t visited = 0;
    const std::size_t entries = m_removed.size();
    const std::string run = matcher ? matcher->longestLiteralRun() : std::string();
    Cursor cursor;
    std::string scratch;
    if (run.empty()) {
        for (std::size_t i = 0; i < entries; ++i) {
            if (m_removed[i])
                continue;
            const std::string_view name = stored(i, cursor, scratch);
            if (matcher && !matcher->matches(name))
                continue;
            receive(idOf(i, cursor), name);
            ++visited;
        }
        return visited;
    }
    // Only the entries whose folded name holds the run can match: find each occurrence in the
    // buffer, then the entry it lies in. A large buffer is searched in parts at once, each part
    // whole entries: the first here, its matches given as they are found (a receiver that has
    // enough stops the scan at once), the others on threads of their own, whose matches are
    // given after it in store order; they stop as soon as the receiver does.
    const std::uint64_t total = m_folded.size();
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t parts =
        std::min<std::size_t>({MaxScanThreads, cores, std::size_t(total / m_scanPartBytes) + 1});
    std::vector<std::uint64_t> bounds(parts + 1, total);
    bounds[0] = 0;
    for (std::size_t k = 1; k < parts; ++k)
        bounds[k] = std::max(bounds[k - 1], start(entryAt(total / parts * k)));
    std::atomic<bool> stop{false};
    std::vector<std::vector<std::size_t>> found(parts);
    std::vector<std::exception_ptr> failures(parts);
    std::vector<std::thread> threads;
    const auto search = [&](std::size_t k) {
        try {
            found[k] = matchesIn(bounds[k], bounds[k + 1], run, *matcher, &stop);
        } catch (...) {
            failures[k] = std::current_exception();
        }
    };
    // Whatever ends the scan early (the receiver's throw) stops the threads before it goes on.
    struct Joined
    {
        std::vector<std::thread>& threads;
        std::atomic<bool>& stop;
        ~Joined()
        {
            stop = true;
            for (std::thread& thread : threads)
                if (thread.joinable())
                    thread.join();
        }
    } joined{threads, stop};
    if (parts > 1) {
        threads.reserve(parts - 1);
        try {
            for (std::size_t k = 1; k < parts; ++k)
                threads.emplace_back(search, k);
        } catch (const std::system_error&) {
            // No more threads to be had: the parts without one are searched here, after the
            // first.
        }
    }
    const auto give = [&](std::size_t entry) {
        const std::string_view name = stored(entry, cursor, scratch);
        receive(idOf(entry, cursor), name);
        ++visited;
    };
    forEachMatchIn(0, bounds[1], run, *matcher, nullptr, give);
    for (std::size_t k = 1; k < parts; ++k) {
        if (k <= threads.size())
            threads[k - 1].join();
        else
            search(k);
        if (failures[k])
            std::rethrow_exception(failures[k]);
        for (const std::size_t entry : found[k])
            give(entry);
        std::vector<std::size_t>().swap(found[k]);
    }
    return visited;
}

std::vector<std::size_t> NameIndex::matchesIn(std::uint64_t from, std::uint64_t to,
                                              const std::string& run, const PatternMatcher& matcher,
                                              const std::atomic<bool>* stop) const
{
    std::vector<std::size_t> entries;
    forEachMatchIn(from, to, run, matcher, stop,
                   [&](std::size_t entry) { entries.push_back(entry); });
    return entries;
}

template <typename Take>
void NameIndex::forEachMatchIn(std::uint64_t from, std::uint64_t to, const std::string& run,
                               const PatternMatcher& matcher, const std::atomic<bool>* stop,
                               const Take& take) const
{
    // An occurrence that spans two entries is none; from and to are entries' starts.
    const char* const base = m_folded.data();
    Cursor cursor;
    std::string scratch;
    std::size_t looked = 0;
    while (from + run.size() <= to) {
        if (stop != nullptr && ++looked % 1024 == 0 && stop->load(std::memory_order_relaxed))
            return;
        const void* hit = ::memmem(base + from, to - from, run.data(), run.size());
        if (hit == nullptr)
            break;
        const std::uint64_t at = std::uint64_t(static_cast<const char*>(hit) - base);
        const std::size_t entry = entryAt(at);
        const std::uint64_t end = start(entry + 1);
        if (at + run.size() > end) {
            from = at + 1;
            continue;
        }
        from = end;
        if (m_removed[entry])
            continue;
        if (matcher.matches(stored(entry, cursor, scratch)))
            take(entry);
    }
}

std::size_t NameIndex::memoryBytes() const noexcept
{
    return m_disks.memoryBytes() + m_comments.memoryBytes() + m_folded.capacity() +
           m_start.memoryBytes() + m_runs.capacity() * sizeof(Run) + m_removed.capacity() / 8 +
           m_upper.capacity() * sizeof(std::uint64_t) + m_stored.capacity() +
           m_kept.capacity() * sizeof(Kept);
}
