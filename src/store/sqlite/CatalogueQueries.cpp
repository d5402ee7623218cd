#include "CatalogueQueries.h"

#include "CaseFold.h"
#include "CatalogueSchema.h"
#include "SqliteConnection.h"
#include "StoreInternals.h"
#include "VelmoraError.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace {

// How many wrong rows a check names, so that a badly damaged catalogue gives a short answer.
constexpr std::size_t NamedRows = 5;

} // namespace

std::vector<DiskSummary> CatalogueQueries::diskSummaries()
{
    const QuerySnapshot snapshot(m_connection.db());

    struct Group
    {
        std::int64_t files = 0;
        std::int64_t first = 0; // rowid of the disk's first record
    };
    std::unordered_map<std::string, Group> groups;
    const auto add = [&groups](std::string key, std::int64_t files, std::int64_t first) {
        Group& group = groups[std::move(key)];
        if (group.files == 0 || first < group.first)
            group.first = first;
        group.files += files;
    };
    int rc;
    // Keys of another folding group disks otherwise than this program does: every Disk is
    // folded here then.
    const bool keysTrusted = m_schema.hasKeyColumns() && !m_schema.foldingDiffers();
    bool keylessRows = !keysTrusted;
    if (keysTrusted) {
        // The disk key index answers it alone: it holds every DiskKey with its rowid, in key
        // order, so the groups come out of one pass over the index and no record is read.
        const OneUseStatement groupsByKey(m_connection.prepareOnce(
            "SELECT DiskKey, count(*), min(rowid) FROM Archive GROUP BY DiskKey"));
        while ((rc = sqlite3_step(groupsByKey.get())) == SQLITE_ROW) {
            if (sqlite3_column_type(groupsByKey.get(), 0) == SQLITE_NULL) {
                keylessRows = true;
                continue;
            }
            add(std::string(columnView(groupsByKey.get(), 0)),
                sqlite3_column_int64(groupsByKey.get(), 1),
                sqlite3_column_int64(groupsByKey.get(), 2));
        }
        if (rc != SQLITE_DONE)
            m_connection.throwEngine(rc);
    }
    if (keylessRows) {
        // Rows that another program added carry no key (or the catalogue has no key columns at
        // all): their Disk is folded here, as the store folds it for its keys. With key columns
        // the index finds the keyless rows; without, every row is read.
        const OneUseStatement keyless(m_connection.prepareOnce(
            keysTrusted ? "SELECT rowid, Disk FROM Archive WHERE DiskKey IS NULL"
                        : "SELECT rowid, Disk FROM Archive"));
        while ((rc = sqlite3_step(keyless.get())) == SQLITE_ROW)
            add(CaseFold::foldUtf8(columnView(keyless.get(), 1)), 1,
                sqlite3_column_int64(keyless.get(), 0));
        if (rc != SQLITE_DONE)
            m_connection.throwEngine(rc);
    }

    std::vector<std::pair<std::int64_t, std::int64_t>> order; // first rowid, files
    order.reserve(groups.size());
    for (const auto& [key, group] : groups)
        order.emplace_back(group.first, group.files);
    std::sort(order.begin(), order.end());

    // One probe by rowid per disk for its spelling and comment.
    const OneUseStatement firstRecord(
        m_connection.prepareOnce("SELECT Disk, Information FROM Archive WHERE rowid = ?1"));
    std::vector<DiskSummary> disks;
    disks.reserve(order.size());
    for (const auto& [first, files] : order) {
        sqlite3_bind_int64(firstRecord.get(), 1, first);
        rc = sqlite3_step(firstRecord.get());
        if (rc != SQLITE_ROW)
            m_connection.throwEngine(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc);
        disks.push_back({std::string(columnView(firstRecord.get(), 0)),
                         std::string(columnView(firstRecord.get(), 1)), files});
        sqlite3_reset(firstRecord.get());
    }
    return disks;
}

CatalogueCheck CatalogueQueries::checkCatalogue()
{
    const QuerySnapshot snapshot(m_connection.db());
    CatalogueCheck check;
    int rc;

    {
        // At most a hundred findings: a badly damaged file gives a short answer. (A PRAGMA
        // takes no bound parameter; the limit is ours, not a value from outside.)
        const OneUseStatement integrity(m_connection.prepareOnce("PRAGMA integrity_check(100)"));
        while ((rc = sqlite3_step(integrity.get())) == SQLITE_ROW) {
            std::string finding(columnView(integrity.get(), 0));
            if (finding != "ok")
                check.integrity.push_back(std::move(finding));
        }
        if (rc != SQLITE_DONE)
            m_connection.throwEngine(rc);
    }

    // Whether each index holds one entry for every record, as the opening to write checks it:
    // those that do not are rebuilt then.
    rc = indexesNotMatchingTable(m_connection.db(), &check.disagreeingIndexes);
    if (rc != SQLITE_ROW)
        m_connection.throwEngine(rc);

    check.keyColumns = m_schema.hasKeyColumns();
    check.keyFolding = recordedKeyFolding(m_connection.db());
    check.programFolding = CaseFold::version();
    {
        // Every row once, in store order: the keys are compared with the folded fields here,
        // with the fold that wrote them.
        const OneUseStatement rows(m_connection.prepareOnce(
            m_schema.hasKeyColumns() ? "SELECT rowid, Name, Disk, NameKey, DiskKey FROM Archive"
                                     : "SELECT rowid FROM Archive"));
        while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
            ++check.records;
            if (!m_schema.hasKeyColumns())
                continue;
            if (sqlite3_column_type(rows.get(), 3) == SQLITE_NULL ||
                sqlite3_column_type(rows.get(), 4) == SQLITE_NULL) {
                ++check.missingKeys;
                continue;
            }
            const bool nameWrong =
                CaseFold::foldUtf8(columnView(rows.get(), 1)) != columnView(rows.get(), 3);
            const bool diskWrong =
                CaseFold::foldUtf8(columnView(rows.get(), 2)) != columnView(rows.get(), 4);
            check.wrongNameKeys += nameWrong ? 1 : 0;
            check.wrongDiskKeys += diskWrong ? 1 : 0;
            if ((nameWrong || diskWrong) && check.wrongKeyRows.size() < NamedRows)
                check.wrongKeyRows.push_back(sqlite3_column_int64(rows.get(), 0));
        }
        if (rc != SQLITE_DONE)
            m_connection.throwEngine(rc);
    }

    if (m_schema.hasKeyColumns()) {
        check.nameKeyIndex = check.diskKeyIndex = check.staleKeysTrigger = false;
        const OneUseStatement schema(
            m_connection.prepareOnce("SELECT type, name FROM sqlite_schema "
                                     "WHERE tbl_name = 'Archive' COLLATE NOCASE"));
        while ((rc = sqlite3_step(schema.get())) == SQLITE_ROW) {
            const std::string type(columnView(schema.get(), 0));
            const std::string name(columnView(schema.get(), 1));
            const auto is = [&name](const char* wanted) {
                return sqlite3_stricmp(name.c_str(), wanted) == 0;
            };
            if (type == "index" && is("ArchiveNameKey"))
                check.nameKeyIndex = true;
            else if (type == "index" && is("ArchiveDiskKey"))
                check.diskKeyIndex = true;
            else if (type == "trigger" && is("ArchiveKeysStale"))
                check.staleKeysTrigger = true;
        }
        if (rc != SQLITE_DONE)
            m_connection.throwEngine(rc);
    }
    return check;
}

CatalogueSettings CatalogueQueries::settings()
{
    CatalogueSettings settings;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(m_connection.db(),
                           "SELECT Name, Value FROM VelmoraSettings WHERE Name IN (?1, ?2)", -1,
                           &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return settings; // no such table: nothing was ever set
    }
    const OneUseStatement stmt(raw);
    sqlite3_bind_text(raw, 1, EveryFileSetting, -1, SQLITE_STATIC);
    sqlite3_bind_text(raw, 2, HiddenFilesSetting, -1, SQLITE_STATIC);
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        const bool on = columnView(raw, 1) == "1";
        if (columnView(raw, 0) == EveryFileSetting)
            settings.everyFile = on;
        else
            settings.hiddenFiles = on;
    }
    if (rc != SQLITE_DONE)
        m_connection.throwEngine(rc);
    return settings;
}

std::vector<DiskFacts> CatalogueQueries::diskFacts()
{
    std::vector<DiskFacts> disks;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(m_connection.db(),
                           "SELECT Disk, FirstRecorded, LastRecorded, Capacity, FreeBytes, Label, "
                           "FileSystem, Uuid FROM VelmoraDisks",
                           -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return disks;
    }
    const OneUseStatement stmt(raw);
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW)
        disks.push_back({columnText(raw, 0), columnOptional(raw, 1), columnOptional(raw, 2),
                         columnOptional(raw, 3), columnOptional(raw, 4), columnText(raw, 5),
                         columnText(raw, 6), columnText(raw, 7)});
    if (rc != SQLITE_DONE)
        m_connection.throwEngine(rc);
    return disks;
}
