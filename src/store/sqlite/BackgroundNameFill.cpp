#include "BackgroundNameFill.h"

#include "CaseFold.h"
#include "StatementTable.h"
#include "StoreInternals.h"

#include <sqlite3.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <limits>
#include <system_error>

namespace {

// A read-only connection for a part: its closing leaves the journal as it is.
sqlite3* openForReading(const std::string& path, std::chrono::milliseconds busyTimeout)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, int(busyTimeout.count()));
    // One pass over the table in rowid order: a page is never read twice, so a small cache
    // does, and the fill does not hold the table's pages beside the names.
    sqlite3_exec(db, "PRAGMA cache_size = -2048", nullptr, nullptr, nullptr);
    return db;
}

// The ends of store order and so the parts' bounds; none when the table cannot be read.
std::optional<std::pair<std::int64_t, std::int64_t>> rowidEnds(sqlite3* db)
{
    sqlite3_stmt* stmt = nullptr;
    std::optional<std::pair<std::int64_t, std::int64_t>> ends;
    if (sqlite3_prepare_v2(db, StatementTable::sqlText(SlotRowidEnds), -1, &stmt, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        if (sqlite3_column_type(stmt, 0) == SQLITE_NULL)
            ends.emplace(1, 0); // an empty table: one part, which reads nothing
        else
            ends.emplace(sqlite3_column_int64(stmt, 0), sqlite3_column_int64(stmt, 1));
    }
    sqlite3_finalize(stmt);
    return ends;
}

} // namespace

void appendFilled(NameIndex& names, sqlite3_stmt* row)
{
    const std::int64_t id = sqlite3_column_int64(row, 0);
    const std::string_view name = columnView(row, 1);
    const auto value = [row](int column) -> std::optional<std::string_view> {
        if (sqlite3_column_type(row, column) == SQLITE_NULL)
            return std::nullopt;
        return columnView(row, column);
    };
    if (sqlite3_column_type(row, 2) != SQLITE_NULL)
        names.append(id, name, columnView(row, 2), value(3), value(4));
    else
        names.append(id, name, CaseFold::foldUtf8(name), value(3), value(4));
}

std::unique_ptr<BackgroundNameFill> BackgroundNameFill::start(const std::string& path,
                                                              std::chrono::milliseconds busyTimeout,
                                                              bool keysFolded,
                                                              std::int64_t partRecords)
{
    // Several connections on several threads at once need an SQLite built for threads.
    if (sqlite3_threadsafe() == 0)
        return nullptr;
    std::unique_ptr<BackgroundNameFill> fill(new BackgroundNameFill);
    fill->m_keysFolded = keysFolded;
    sqlite3* first = openForReading(path, busyTimeout);
    if (first == nullptr)
        return nullptr;
    const std::optional<std::pair<std::int64_t, std::int64_t>> ends = rowidEnds(first);
    if (!ends) {
        sqlite3_close(first);
        return nullptr;
    }
    // Rowids are dense where a recording added the records: parts of equal rowid ranges are
    // parts of about equal work.
    const auto [low, high] = *ends;
    const std::uint64_t span = high >= low ? std::uint64_t(high) - std::uint64_t(low) + 1 : 0;
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t parts = std::clamp<std::size_t>(
        std::size_t(span / std::uint64_t(std::max<std::int64_t>(partRecords, 1))), 1,
        std::min(MaxParts, cores));
    for (std::size_t k = 0; k < parts; ++k) {
        auto part = std::make_unique<Part>();
        part->db = k == 0 ? first : openForReading(path, busyTimeout);
        if (part->db == nullptr)
            break; // fewer parts, each larger
        fill->m_parts.push_back(std::move(part));
    }
    const std::size_t made = fill->m_parts.size();
    for (std::size_t k = 0; k < made; ++k) {
        Part& part = *fill->m_parts[k];
        part.first = std::int64_t(std::uint64_t(low) + span / made * k);
        part.last =
            k + 1 == made ? high : std::int64_t(std::uint64_t(low) + span / made * (k + 1) - 1);
    }
    if (made == 1) {
        // One part reads the whole table, new rowids below the first included.
        fill->m_parts[0]->first = std::numeric_limits<std::int64_t>::min();
        fill->m_parts[0]->last = std::numeric_limits<std::int64_t>::max();
    }
    try {
        for (std::size_t k = 1; k < made; ++k) {
            Part& part = *fill->m_parts[k];
            part.thread = std::thread([running = fill.get(), &part] { running->readPart(part); });
        }
        Part& head = *fill->m_parts[0];
        head.thread = std::thread([running = fill.get()] { running->run(); });
    } catch (const std::system_error&) {
        return nullptr; // the destructor joins the threads that did start
    }
    return fill;
}

BackgroundNameFill::~BackgroundNameFill()
{
    // The store is going, or has no use for the fill any more: the fill stops rather than read
    // the rest of the table for nobody. An interrupt that comes before a statement has begun
    // is forgotten when it begins, so it is repeated until the threads have finished.
    const bool headRunning = !m_parts.empty() && m_parts[0]->thread.joinable();
    if (headRunning)
        while (!finished()) {
            {
                const std::lock_guard<std::mutex> lock(m_connections);
                for (const std::unique_ptr<Part>& part : m_parts)
                    if (part->db != nullptr)
                        sqlite3_interrupt(part->db);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    for (const std::unique_ptr<Part>& part : m_parts) {
        if (part->thread.joinable()) {
            if (!headRunning)
                sqlite3_interrupt(part->db);
            part->thread.join();
        }
        sqlite3_close(part->db);
    }
}

std::optional<NameIndex> BackgroundNameFill::take()
{
    if (!m_parts.empty() && m_parts[0]->thread.joinable())
        m_parts[0]->thread.join();
    if (!m_filled)
        return std::nullopt;
    m_filled = false;
    return std::move(m_parts[0]->names);
}

void BackgroundNameFill::readPart(Part& part) noexcept
{
    try {
        sqlite3_stmt* stmt = nullptr;
        const char* sql =
            StatementTable::sqlText(m_keysFolded ? SlotFillNamePart : SlotFillNamePartWithoutKeys);
        if (sqlite3_prepare_v2(part.db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
            sqlite3_bind_int64(stmt, 1, part.first);
            sqlite3_bind_int64(stmt, 2, part.last);
            // The statement alone is one read transaction: one snapshot of the catalogue.
            part.names.reset();
            int rc;
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
                appendFilled(part.names, stmt);
            part.filled = rc == SQLITE_DONE && part.names.built();
        }
        sqlite3_finalize(stmt);
    } catch (...) {
        part.filled = false; // out of memory: the store reads the names itself
    }
    if (!part.filled)
        part.names.invalidate();
    sqlite3_db_release_memory(part.db);
}

void BackgroundNameFill::run() noexcept
{
    Part& head = *m_parts[0];
    readPart(head);
    bool filled = head.filled;
    // Every part read, the whole is made room for once and the parts appended in order, each
    // given back as soon as it is in.
    std::vector<const NameIndex*> rest;
    for (std::size_t k = 1; k < m_parts.size(); ++k) {
        m_parts[k]->thread.join();
        rest.push_back(&m_parts[k]->names);
    }
    if (filled && !rest.empty())
        try {
            head.names.reserveFor(rest);
        } catch (...) {
            filled = false;
        }
    for (std::size_t k = 1; k < m_parts.size(); ++k) {
        Part& part = *m_parts[k];
        filled = filled && part.filled;
        if (filled) {
            try {
                head.names.appendIndex(std::move(part.names));
            } catch (...) {
                filled = false;
            }
            filled = filled && head.names.built();
        }
        part.names.invalidate();
    }
    if (filled)
        try {
            head.names.compact();
        } catch (...) {
            filled = false;
        }
    if (!filled)
        head.names.invalidate();
    m_filled = filled;
    // Done with the file: its connections go now, not when the names are taken.
    {
        const std::lock_guard<std::mutex> lock(m_connections);
        for (const std::unique_ptr<Part>& part : m_parts) {
            sqlite3_close(part->db);
            part->db = nullptr;
        }
    }
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
    m_finished.store(true, std::memory_order_release);
}
