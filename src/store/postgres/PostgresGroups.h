#pragma once

#include "CatalogueStore.h"
#include "PendingGroup.h"
#include "RefusedAdds.h"
#include "VelmoraError.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class PgConnection;
class PostgresLookups;
class PostgresTransactions;
class PostgresWrites;

// The recording's groups: the adds waiting in memory (PendingGroup, shared with the SQLite
// engine), the group's window and clock, and its writing in one short write transaction. A
// group's names that the recording looked up are looked up again inside that transaction when
// another program wrote since the lookups began (a second machine recording the same files),
// and its adds by place when another program wrote since the recording read its disk; so each
// name is catalogued once. The rows go in many to a statement; a row that the catalogue refuses
// (a constraint or a trigger of another program's) is left out alone. A group that another
// program's lock keeps out stays whole, to be written later.
//
// Unlike SQLite's groups, the lookups hold no snapshot of their own: each reads the catalogue as
// it stands, and keeps no other writer out either way.
class PostgresGroups
{
public:
    using GroupedAdds = CatalogueStore::GroupedAdds;

    PostgresGroups(PgConnection& db, PostgresTransactions& transactions, PostgresLookups& lookups,
                   PostgresWrites& writes);

    // Whether an add waiting to be written has this name, in any letter case.
    bool holdsName(const std::string& name) const;
    // A grouped lookup is made: from now on the group's adds are looked up again when written.
    void beginLookups();
    void add(const std::string& name, const std::string& disk, const std::string& information,
             const std::string& path, const FileFacts& facts, CatalogueStore::Placement placement);
    // The recording read its disk's records when others' writes stood at version.
    void notePlacesRead(std::int64_t version) noexcept
    {
        m_placesStale = !m_pending.empty() && (m_placesStale || version != m_placesVersion);
        m_placesVersion = version;
    }

    // Whether a group is open: adds waiting, or its lookups begun.
    bool hasPending() const noexcept { return m_lookupsBegun || !m_pending.empty(); }
    void commitPending();
    void commitGroupIfDue();
    void discardPending() noexcept;
    void setGroupWindow(std::chrono::milliseconds window) noexcept { m_groupWindow = window; }
    const GroupedAdds& groupedAdds() const noexcept { return m_groupedAdds; }
    std::optional<VelmoraError> takeRefusedAdds();

private:
    // The adds of one group that the catalogue refused while it was being written (marked, so
    // that writing it again leaves them out), with the engine's reasons, and whether it is
    // written a row at a time to find them.
    struct GroupWrite
    {
        std::vector<bool> refused;
        std::vector<std::pair<std::size_t, VelmoraError>> refusals;
        bool rowByRow = false;
    };
    void writePending();
    // Writes the group bar the refused adds in one write transaction; false when a refused row
    // rolled it back (the caller writes again). Throws any other failure, rolled back.
    bool writeGroupOnce(const PendingGroup& group, GroupWrite& write);
    // Which adds of the group are left out because the catalogue holds them now.
    std::vector<bool> leftOut(const PendingGroup& group, bool othersWrote,
                              const std::vector<bool>& refused);
    // Inserts the rows in batches under identities handed out here; false when the catalogue
    // refused one of them (the transaction is then rolled back).
    bool insertBatches(const PendingGroup& group, const std::vector<std::size_t>& rows,
                       std::int64_t top, std::int64_t& written);
    void startClock();

    PgConnection& m_db;
    PostgresTransactions& m_transactions;
    PostgresLookups& m_lookups;
    PostgresWrites& m_writes;

    PendingGroup m_pending;
    bool m_lookupsBegun = false;
    // Others' writes when the group's lookups began, and when the recording read its disk
    // (and whether another program wrote since: then every later add by place is looked up
    // again, since the recording's reading is never refreshed).
    std::int64_t m_groupVersion = 0;
    std::int64_t m_placesVersion = -1;
    bool m_placesStale = false;
    std::chrono::steady_clock::time_point m_groupStarted;
    bool m_groupTimed = false;
    std::chrono::milliseconds m_groupWindow{500};
    GroupedAdds m_groupedAdds;
    RefusedAdds m_refused; // since takeRefusedAdds was last called
};
