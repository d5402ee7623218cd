/*
 * Gathers a recording's adds in memory and writes them together in one transaction. The first
 * lookup or add starts the clock; once the window has passed, or when commitPending is called,
 * writePending takes the group out and repeats writeGroupOnce until it commits. Each attempt
 * leaves out what other programs have catalogued meanwhile, then inserts in batches, or row by row
 * after a refusal. Version numbers of others' writes, noted when lookups begin and when places are
 * read, decide whether names and places are checked again.
 */
#include "PostgresGroups.h"

#include "CaseFold.h"
#include "PgConnection.h"
#include "PostgresKeys.h"
#include "PostgresLookups.h"
#include "PostgresTransactions.h"
#include "PostgresWrites.h"

#include <algorithm>
#include <climits>
#include <string_view>

PostgresGroups::PostgresGroups(PgConnection& db, PostgresTransactions& transactions,
                               PostgresLookups& lookups, PostgresWrites& writes)
    : m_db(db), m_transactions(transactions), m_lookups(lookups), m_writes(writes)
{
}

bool PostgresGroups::holdsName(const std::string& name) const
{
    return m_pending.holdsKey(CaseFold::foldUtf8(name));
}

void PostgresGroups::startClock()
{
    // Later lookups and adds do not restart the clock, so the window limits the age of the group's
    // oldest entry, not the pause between entries.
    if (!m_groupTimed) {
        m_groupStarted = std::chrono::steady_clock::now();
        m_groupTimed = true;
    }
}

void PostgresGroups::beginLookups()
{
    if (m_lookupsBegun)
        return;
    // What others write from now on is what the group's writing must look for. Adds kept from
    // a group that another program's lock held back were looked up earlier: they keep theirs.
    m_lookupsBegun = true;
    startClock();
    // Suppose kept adds were looked up at version 5 and another program has since written version
    // 6. Taking 6 now would make writeGroupOnce see no difference and skip the check, and a name
    // added at 6 could be recorded twice.
    if (m_pending.empty())
        m_groupVersion = m_transactions.othersWrites();
}

void PostgresGroups::add(const std::string& name, const std::string& disk,
                         const std::string& information, const std::string& path,
                         const FileFacts& facts, CatalogueStore::Placement placement)
{
    startClock();
    // An add by place is marked for checking in any case. One by name is marked only if lookups
    // have begun; otherwise leftOut lets it through without asking the server.
    const bool byPlace = placement == CatalogueStore::Placement::OncePerPlace;
    m_pending.add(name, CaseFold::foldUtf8(name), disk, CaseFold::foldUtf8(disk), information, path,
                  byPlace || m_lookupsBegun, byPlace, facts);
    commitGroupIfDue();
}

void PostgresGroups::commitGroupIfDue()
{
    // No timer runs: the age is looked at only when this is called, as after each add. A group
    // that falls due inside a transaction waits for a later call.
    if (m_groupTimed && m_transactions.depth() == 0 &&
        std::chrono::steady_clock::now() - m_groupStarted >= m_groupWindow)
        commitPending();
}

void PostgresGroups::commitPending()
{
    // Reset before the writing, so that after a busy failure the next add starts a new window
    // instead of waiting for the lock again at every add.
    m_groupTimed = false;
    m_lookupsBegun = false;
    if (!m_pending.empty() && m_transactions.depth() == 0)
        writePending();
}

void PostgresGroups::discardPending() noexcept
{
    m_groupTimed = false;
    m_lookupsBegun = false;
    m_pending.clear();
}

void PostgresGroups::writePending()
{
    PendingGroup group = std::move(m_pending);
    // A moved-from object has no promised content, so it is emptied explicitly before new adds can
    // arrive.
    m_pending.clear();
    GroupWrite write{std::vector<bool>(group.size(), false), {}, false};
    try {
        // The loop ends because a false return either switches to single rows, which happens once,
        // or marks one more row refused. With 1200 new adds of which index 700 is refused, the
        // second batch fails, the next attempt stops at that row, and the third writes the other
        // 1199.
        while (!writeGroupOnce(group, write)) {
        }
    } catch (const VelmoraError& error) {
        // Still kept out after the busy timeout: nothing was written, and the adds wait for
        // the next attempt rather than being lost.
        if (CatalogueStore::isBusy(error))
            m_pending = std::move(group);
        throw;
    }
    // Noted only after the commit: a group put back for later will meet the same refusals again,
    // and they would be reported twice.
    for (const auto& [index, why] : write.refusals)
        m_refused.note(group, group.adds()[index], why);
}

std::vector<bool> PostgresGroups::leftOut(const PendingGroup& group, bool othersWrote,
                                          const std::vector<bool>& refused)
{
    const std::vector<PendingGroup::Add>& adds = group.adds();
    std::vector<bool> out(adds.size(), false);
    std::vector<std::size_t> byName;
    std::vector<std::string_view> names;
    for (std::size_t i = 0; i < adds.size(); ++i) {
        if (refused[i])
            continue;
        const PendingGroup::Add& add = adds[i];
        if (add.byPlace) {
            const PendingGroup::Context& c = group.context(add.context);
            // Costs one query per add, so it is asked only if others have written since the places
            // were read.
            out[i] = m_placesStale && m_lookups.isRecordedAt(c.disk, c.path, add.name);
        } else if (othersWrote && add.lookedUp) {
            byName.push_back(i);
            names.push_back(add.name);
        }
    }
    // The names go out in one call and the answers come back in their order: with byName holding 2
    // and 5, catalogued[1] belongs to out[5].
    const std::vector<bool> catalogued = m_lookups.areCatalogued(names);
    for (std::size_t k = 0; k < byName.size(); ++k)
        out[byName[k]] = catalogued[k];
    return out;
}

bool PostgresGroups::insertBatches(const PendingGroup& group, const std::vector<std::size_t>& rows,
                                   std::int64_t top, std::int64_t& written)
{
    // Nine values a row make 4500 parameters at most, well below the 65535 that one statement of
    // the protocol can carry.
    constexpr std::size_t Batch = 500;
    const std::vector<PendingGroup::Add>& adds = group.adds();
    std::int64_t next = top + 1;
    for (std::size_t from = 0; from < rows.size(); from += Batch) {
        const std::size_t to = std::min(rows.size(), from + Batch);
        PgParams params;
        std::string sql = "INSERT INTO archive (id, name, disk, information, path, name_key, "
                          "disk_key, size, modified) VALUES ";
        for (std::size_t k = from; k < to; ++k) {
            const PendingGroup::Add& add = adds[rows[k]];
            const PendingGroup::Context& c = group.context(add.context);
            // Placeholders continue from the values already bound: the first row uses $1 to $9,
            // the second, with n at 9, $10 to $18. The values below must follow the column list
            // exactly.
            const int n = params.count();
            sql += k == from ? "(" : ", (";
            for (int column = 1; column <= 9; ++column)
                sql += (column == 1 ? "$" : ", $") + std::to_string(n + column);
            sql += ")";
            params.integer(next++)
                .bytes(add.name)
                .bytes(c.disk)
                .bytes(c.information)
                .bytes(c.path)
                .text(keyText(add.name))
                .text(keyText(c.disk))
                .optionalInteger(add.facts.size)
                .optionalInteger(add.facts.modified);
        }
        std::optional<VelmoraError> failure;
        const PgResult done = m_db.tryExec(sql.c_str(), params, failure);
        // The failed statement has aborted the transaction, earlier batches included, so the
        // caller must roll back before it sends anything else.
        if (failure && failure->kind() == VelmoraError::Kind::RowRefused)
            return false;
        if (failure)
            throw *failure;
        written += done.changed();
    }
    return true;
}

bool PostgresGroups::writeGroupOnce(const PendingGroup& group, GroupWrite& write)
{
    // Counted locally and added to the totals only after the commit, so attempts that were rolled
    // back leave no trace in them.
    std::int64_t written = 0;
    std::int64_t catalogued = 0;
    const std::int64_t before = m_transactions.beginWrite();
    try {
        const std::int64_t version = m_transactions.othersWritesAt(before);
        const bool othersWrote = version != m_groupVersion;
        // Once set, the mark stays through later attempts and groups here, even if the version
        // does not change again.
        m_placesStale = m_placesStale || version != m_placesVersion;
        const std::vector<bool> out = leftOut(group, othersWrote, write.refused);
        const std::vector<PendingGroup::Add>& adds = group.adds();
        std::vector<std::size_t> rows;
        for (std::size_t i = 0; i < adds.size(); ++i) {
            if (write.refused[i])
                continue;
            if (out[i])
                ++catalogued;
            else
                rows.push_back(i);
        }
        // Many rows to a statement, with their identities handed out here under the writers'
        // lock: one round trip per batch rather than per record. A row that the catalogue
        // refuses spoils its whole statement: the group is then written a row at a time,
        // which tells which row it was.
        const std::int64_t top =
            m_db.exec("SELECT coalesce(max(id), 0) FROM archive").integer(0, 0);
        if (!write.rowByRow && top >= 0 && top <= INT64_MAX - std::int64_t(rows.size())) {
            if (!insertBatches(group, rows, top, written)) {
                m_db.execQuietly("ROLLBACK");
                write.rowByRow = true;
                return false;
            }
        } else {
            for (const std::size_t i : rows) {
                const PendingGroup::Add& add = adds[i];
                const PendingGroup::Context& c = group.context(add.context);
                try {
                    if (m_writes.insertRow(add.name, c.disk, c.information, c.path, add.facts))
                        ++written;
                } catch (const VelmoraError& error) {
                    // Only a refusal of the row itself can be cured by leaving the row out;
                    // anything else ends the attempt for the whole group.
                    if (error.kind() != VelmoraError::Kind::RowRefused)
                        throw;
                    // The server has ended the transaction: the group is written again
                    // without that row.
                    write.refused[i] = true;
                    write.refusals.emplace_back(i, error);
                    m_db.execQuietly("ROLLBACK");
                    return false;
                }
            }
        }
        m_transactions.commitWrite(before);
    } catch (...) {
        // execQuietly does not throw, so the original failure is the one that reaches
        // writePending.
        m_db.execQuietly("ROLLBACK");
        throw;
    }
    m_groupedAdds.written += written;
    m_groupedAdds.catalogued += catalogued;
    return true;
}

std::optional<VelmoraError> PostgresGroups::takeRefusedAdds()
{
    return m_refused.take();
}
