/*
 * Gathers settings, disk and folder totals and a check of the stored keys, without changing the
 * catalogue. The server totals the files for each exact spelling of a disk, diskOverviews folds
 * the spellings into one disk and adds what diskFacts knows of it, and diskSummaries is cut from
 * that result. The reports that run several statements hold a ReadSnapshot, made before their
 * first query, for their whole length. Where the opening found tables or columns missing, the
 * reports give defaults, empty lists or zeros instead of querying them.
 */
#include "PostgresReports.h"

#include "CaseFold.h"
#include "PgConnection.h"
#include "PostgresKeys.h"
#include "PostgresOpening.h"
#include "PostgresSchema.h"
#include "PostgresTransactions.h"

#include <algorithm>
#include <climits>
#include <unordered_map>
#include <utility>

namespace {

// Runs the statements of one report in one snapshot, so that the counts and the rows they name
// agree while another program writes. Inside a transaction already open it reads that one's.
class ReadSnapshot
{
public:
    // Ownership is settled before BEGIN and remembered, because afterwards the connection is in a
    // transaction either way, and the destructor may end only one that was begun here.
    ReadSnapshot(PgConnection& db, bool inOwnTransaction)
        : m_db(db), m_own(!inOwnTransaction && !db.inTransaction())
    {
        if (m_own)
            m_db.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    }
    // Also runs when a report throws; PostgreSQL carries out the COMMIT of a failed transaction as
    // a rollback.
    ~ReadSnapshot()
    {
        // A read-only transaction writes nothing: ending it cannot lose anything.
        if (m_own)
            m_db.execQuietly("COMMIT");
    }
    // A copy would end the same transaction a second time.
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    PgConnection& m_db;
    bool m_own;
};

// An entry without a date counts as the earliest, so a dated one goes before it. Equal dates, or
// two missing ones, give false, which keeps the facts already chosen.
bool recordedLater(const DiskFacts& a, const DiskFacts& b)
{
    return a.lastRecorded.value_or(INT64_MIN) > b.lastRecorded.value_or(INT64_MIN);
}

} // namespace

PostgresReports::PostgresReports(PgConnection& db, const PostgresOpening& opening,
                                 const PostgresTransactions& transactions)
    : m_db(db), m_opening(opening), m_transactions(transactions)
{
}

CatalogueSettings PostgresReports::settings()
{
    CatalogueSettings settings;
    if (!m_opening.hasSettings())
        return settings;
    const PgResult rows = m_db.exec(
        "SELECT name, value FROM velmora_settings WHERE name IN ($1, $2)",
        PgParams().text(PostgresSchema::EveryFileSetting).text(PostgresSchema::HiddenFilesSetting));
    for (int i = 0; i < rows.rows(); ++i) {
        // Only the exact value 1 turns a setting on. A setting without a row keeps the default of
        // CatalogueSettings.
        const bool on = rows.bytes(i, 1) == "1";
        if (rows.bytes(i, 0) == PostgresSchema::EveryFileSetting)
            settings.everyFile = on;
        else
            settings.hiddenFiles = on;
    }
    return settings;
}

// The rows come in no fixed order, and disk names are given as stored, unfolded; diskOverviews
// therefore matches them by exact spelling.
std::vector<DiskFacts> PostgresReports::diskFacts()
{
    std::vector<DiskFacts> out;
    if (!m_opening.hasDisks())
        return out;
    const PgResult rows = m_db.exec("SELECT disk, first_recorded, last_recorded, capacity, "
                                    "free_bytes, label, file_system, uuid FROM velmora_disks");
    for (int i = 0; i < rows.rows(); ++i)
        out.push_back({rows.text(i, 0), rows.optionalInteger(i, 1), rows.optionalInteger(i, 2),
                       rows.optionalInteger(i, 3), rows.optionalInteger(i, 4), rows.text(i, 5),
                       rows.text(i, 6), rows.text(i, 7)});
    return out;
}

// Costs as much as the full overviews, facts included, since it is made from them.
std::vector<DiskSummary> PostgresReports::diskSummaries()
{
    std::vector<DiskSummary> out;
    for (DiskOverview& disk : diskOverviews())
        out.push_back({std::move(disk.disk), std::move(disk.information), disk.files});
    return out;
}

// If DISK1 has 3 files from id 2 on and Disk1 has 10 files from id 5 on, one overview results: 13
// files, the disk name and information of record 2, and the spellings DISK1 and Disk1 in that
// order.
std::vector<DiskOverview> PostgresReports::diskOverviews()
{
    const ReadSnapshot snapshot(m_db, m_transactions.depth() > 0);
    // archive_place: one group per spelling, byte for byte; the spellings are folded here into
    // the disks the disk list shows, one fold per spelling rather than per record.
    const PgResult totals = m_db.exec(
        m_opening.ours()
            ? "SELECT disk, count(*), coalesce(sum(size), 0)::bigint, count(size), min(id) "
              "FROM archive GROUP BY disk"
            : "SELECT disk, count(*), 0::bigint, 0::bigint, min(id) FROM archive GROUP BY disk");
    struct Spelling
    {
        // The lowest record id under this spelling.
        std::int64_t first;
        std::string text;
    };
    struct Group
    {
        DiskOverview overview;
        // Starts at the maximum, so that the first spelling's id replaces it in std::min.
        std::int64_t first = INT64_MAX;
        std::vector<Spelling> spellings;
    };
    std::vector<Group> groups;
    // Holds positions, not pointers, because groups may move its elements as it grows.
    std::unordered_map<std::string, std::size_t> byKey;
    for (int i = 0; i < totals.rows(); ++i) {
        std::string spelling = totals.text(i, 0);
        const std::int64_t first = totals.integer(i, 4);
        // For a new key, groups.size() is the very position that push_back fills next.
        const auto [at, added] = byKey.try_emplace(CaseFold::foldUtf8(spelling), groups.size());
        if (added)
            groups.push_back({});
        Group& group = groups[at->second];
        group.overview.files += totals.integer(i, 1);
        // The sum passes over files of unknown size. filesWithSize counts the others, so when it
        // is below files, knownBytes covers only part of the disk.
        group.overview.knownBytes += totals.integer(i, 2);
        group.overview.filesWithSize += totals.integer(i, 3);
        group.first = std::min(group.first, first);
        group.spellings.push_back({first, std::move(spelling)});
    }
    // Disks are listed by their earliest record. The positions in byKey no longer hold after this
    // sort and must not be used below it.
    std::sort(groups.begin(), groups.end(),
              [](const Group& a, const Group& b) { return a.first < b.first; });
    // What velmora_disks knows, by the disk's name byte for byte; read in the same snapshot.
    std::unordered_map<std::string, DiskFacts> facts;
    for (DiskFacts& known : diskFacts()) {
        // The name is copied first because it is both the key and part of the value that is moved
        // in.
        std::string disk = known.disk;
        facts.emplace(std::move(disk), std::move(known));
    }
    std::vector<DiskOverview> disks;
    disks.reserve(groups.size());
    for (Group& group : groups) {
        DiskOverview& overview = group.overview;
        const PgResult first = m_db.exec("SELECT disk, information FROM archive WHERE id = $1",
                                         PgParams().integer(group.first));
        if (first.rows() != 0) {
            overview.disk = first.text(0, 0);
            overview.information = first.text(0, 1);
        }
        // The spelling of the earliest record leads, and the others follow in byte order. A record
        // has one spelling, so exactly one of them has firstId.
        std::sort(group.spellings.begin(), group.spellings.end(),
                  [firstId = group.first](const Spelling& a, const Spelling& b) {
                      if ((a.first == firstId) != (b.first == firstId))
                          return a.first == firstId;
                      return a.text < b.text;
                  });
        for (Spelling& spelling : group.spellings) {
            // Facts are kept per spelling, and the most recently recorded ones win; on equal dates
            // the spelling sorted earlier keeps its place. The search must come before the text is
            // moved out below.
            if (const auto known = facts.find(spelling.text); known != facts.end())
                if (!overview.facts || recordedLater(known->second, *overview.facts))
                    overview.facts = known->second;
            overview.spellings.push_back(std::move(spelling.text));
        }
        disks.push_back(std::move(overview));
    }
    return disks;
}

// Takes one exact spelling, so a disk recorded under several needs a call for each entry of its
// overview's spellings. A spelling without records gives an empty list.
std::vector<FolderSummary> PostgresReports::folderSummaries(const std::string& disk)
{
    // archive_place: the disk's range, in path order; bytea compares byte for byte.
    const PgResult rows =
        m_db.exec(m_opening.ours()
                      ? "SELECT path, count(*), coalesce(sum(size), 0)::bigint, count(size) "
                        "FROM archive WHERE disk = $1 GROUP BY path ORDER BY path"
                      : "SELECT path, count(*), 0::bigint, 0::bigint FROM archive WHERE disk = $1 "
                        "GROUP BY path ORDER BY path",
                  PgParams().bytes(disk));
    std::vector<FolderSummary> out;
    for (int i = 0; i < rows.rows(); ++i)
        out.push_back(
            {rows.text(i, 0), rows.integer(i, 1), rows.integer(i, 2), rows.integer(i, 3)});
    return out;
}

CatalogueCheck PostgresReports::checkCatalogue()
{
    const ReadSnapshot snapshot(m_db, m_transactions.depth() > 0);
    CatalogueCheck check;
    // The server keeps its own files sound; what is checked here is Velmora's keys.
    check.programFolding = CaseFold::version();
    check.keyColumns = m_opening.ours();
    if (!m_opening.ours()) {
        check.records = m_db.exec("SELECT count(*) FROM archive").integer(0, 0);
        // Without key columns there are no keys to judge, so both foldings are made the same and
        // the check shows no difference between them.
        check.keyFolding = check.programFolding;
        return check;
    }
    const PgResult folding =
        m_db.exec(PostgresSchema::ReadSetting, PgParams().text(PostgresSchema::KeyFoldingSetting));
    // When no folding is recorded, keyFolding keeps its default.
    if (folding.rows() != 0)
        check.keyFolding = folding.text(0, 0);
    const auto has = [&](const char* sql, const char* name) {
        return m_db.exec(sql, PgParams().text(name)).rows() != 0;
    };
    constexpr const char* Index = "SELECT 1 FROM pg_indexes WHERE schemaname = current_schema() "
                                  "AND tablename = 'archive' AND indexname = $1";
    check.nameKeyIndex = has(Index, "archive_name_key");
    check.diskKeyIndex = has(Index, "archive_disk_key");
    // to_regclass gives NULL for a table that does not exist, so the query finds no row where a
    // cast to regclass would fail.
    check.staleKeysTrigger =
        has("SELECT 1 FROM pg_trigger WHERE tgrelid = to_regclass('archive') AND tgname = $1",
            "archive_stale");
    // The cursor needs an open transaction: the snapshot's, or the caller's when there is one. Its
    // name differs from velmora_rows, so it does not clash with a visit in the same transaction.
    m_db.exec("DECLARE velmora_check BINARY NO SCROLL CURSOR FOR "
              "SELECT id, name, disk, name_key, disk_key FROM archive ORDER BY id");
    for (;;) {
        const PgResult batch = m_db.exec("FETCH FORWARD 4096 FROM velmora_check");
        for (int i = 0; i < batch.rows(); ++i) {
            ++check.records;
            // A row lacking either key counts once as missing and is not compared, so it does not
            // appear among the wrong ones.
            if (batch.isNull(i, 3) || batch.isNull(i, 4)) {
                ++check.missingKeys;
                continue;
            }
            // Keys are computed again with this program's folding, so a key that another folding
            // made differently counts as wrong. A row with both keys wrong raises both counts but
            // is listed once; the list stops at ten ids while the counting goes on.
            const bool nameWrong = batch.bytes(i, 3) != keyText(batch.bytes(i, 1));
            const bool diskWrong = batch.bytes(i, 4) != keyText(batch.bytes(i, 2));
            check.wrongNameKeys += nameWrong ? 1 : 0;
            check.wrongDiskKeys += diskWrong ? 1 : 0;
            if ((nameWrong || diskWrong) && check.wrongKeyRows.size() < 10)
                check.wrongKeyRows.push_back(batch.integer(i, 0));
        }
        if (batch.rows() < 4096)
            break;
    }
    // In a caller's transaction the cursor would otherwise stay open, and a second check there
    // would fail on its name.
    m_db.execQuietly("CLOSE velmora_check");
    return check;
}
