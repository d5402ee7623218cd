#include "CatalogueBrowse.h"

#include "CaseFold.h"
#include "CatalogueQueries.h"
#include "CatalogueSchema.h"
#include "SqliteConnection.h"
#include "StoreInternals.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <unordered_map>
#include <utility>

namespace {

struct QueryText
{
    CatalogueBrowse::Query query;
    const char* withFacts;
    const char* withoutFacts; // the facts read as unknown: the table has no such columns
};

// Every statement of the browsing reads, with the index that answers it. ArchivePlace holds
// Disk, Path, Name, Size and Modified, and every entry carries its rowid, in the order of those
// columns. The comparisons and groupings say COLLATE BINARY, which is the columns' own in a
// catalogue of ours, so the index still answers them; a catalogue another program made with a
// looser collation (letter case aside) is read without the index, and its disks and folders
// still compare byte for byte.
constexpr QueryText Queries[] = {
    // ArchivePlace alone (a covering index): one pass in Disk order, every group ready as the
    // pass leaves it, no sort and no record read.
    {CatalogueBrowse::Query::DiskTotals,
     "SELECT Disk, count(*), sum(Size), count(Size), min(rowid) FROM Archive "
     "GROUP BY Disk COLLATE BINARY",
     "SELECT Disk, count(*), NULL, 0, min(rowid) FROM Archive GROUP BY Disk COLLATE BINARY"},
    // rowid: one probe for a disk's first record.
    {CatalogueBrowse::Query::FirstRecord, "SELECT Disk, Information FROM Archive WHERE rowid = ?1",
     "SELECT Disk, Information FROM Archive WHERE rowid = ?1"},
    // ArchivePlace alone: the disk's range of the index, whose entries come in Path order, so
    // the folders are counted as the range is read, with no sort.
    {CatalogueBrowse::Query::Folders,
     "SELECT Path, count(*), sum(Size), count(Size) FROM Archive WHERE Disk = ?1 COLLATE BINARY "
     "GROUP BY Path COLLATE BINARY ORDER BY Path COLLATE BINARY",
     "SELECT Path, count(*), NULL, 0 FROM Archive WHERE Disk = ?1 COLLATE BINARY "
     "GROUP BY Path COLLATE BINARY ORDER BY Path COLLATE BINARY"},
    // ArchivePlace finds the folder's range; each record is read by its rowid for its comment,
    // which the index does not hold.
    {CatalogueBrowse::Query::FolderFiles,
     "SELECT rowid, Name, Disk, Information, Path, Size, Modified FROM Archive "
     "WHERE Disk = ?1 COLLATE BINARY AND Path = ?2 COLLATE BINARY",
     "SELECT rowid, Name, Disk, Information, Path, NULL, NULL FROM Archive "
     "WHERE Disk = ?1 COLLATE BINARY AND Path = ?2 COLLATE BINARY"},
    // ArchivePlace alone: the whole index, narrower than the table (no comment, no keys).
    {CatalogueBrowse::Query::AllPlaces,
     "SELECT rowid, Disk, Path, Name, Size, Modified FROM Archive",
     "SELECT rowid, Disk, Path, Name, NULL, NULL FROM Archive"},
    // ArchivePlace alone: the disk's range.
    {CatalogueBrowse::Query::DiskPlaces,
     "SELECT rowid, Disk, Path, Name, Size, Modified FROM Archive WHERE Disk = ?1 COLLATE BINARY",
     "SELECT rowid, Disk, Path, Name, NULL, NULL FROM Archive WHERE Disk = ?1 COLLATE BINARY"},
    // rowid.
    {CatalogueBrowse::Query::ById,
     "SELECT rowid, Name, Disk, Information, Path, Size, Modified FROM Archive WHERE rowid = ?1",
     "SELECT rowid, Name, Disk, Information, Path, NULL, NULL FROM Archive WHERE rowid = ?1"},
};

constexpr bool everyQueryInOrder()
{
    for (std::size_t i = 0; i < std::size(Queries); ++i)
        if (Queries[i].query != CatalogueBrowse::Query(i))
            return false;
    return std::size(Queries) == std::size_t(CatalogueBrowse::Query::ById) + 1;
}
static_assert(everyQueryInOrder(), "Queries holds one text for each Query, in Query's order");

void bindText(sqlite3_stmt* stmt, int parameter, const std::string& text)
{
    sqlite3_bind_text(stmt, parameter, text.data(), int(text.size()), SQLITE_STATIC);
}

FileFacts factsAt(sqlite3_stmt* stmt, int column)
{
    return {columnOptional(stmt, column), columnOptional(stmt, column + 1)};
}

// Whether facts a were recorded later than facts b; facts without a time of recording are
// the oldest.
bool recordedLater(const DiskFacts& a, const DiskFacts& b)
{
    return a.lastRecorded.value_or(INT64_MIN) > b.lastRecorded.value_or(INT64_MIN);
}

} // namespace

const char* CatalogueBrowse::sqlText(Query query, bool factColumns)
{
    const QueryText& text = Queries[std::size_t(query)];
    return factColumns ? text.withFacts : text.withoutFacts;
}

const char* CatalogueBrowse::sql(Query query) const
{
    return sqlText(query, m_schema.hasFactColumns());
}

std::vector<DiskOverview> CatalogueBrowse::diskOverviews()
{
    const QuerySnapshot snapshot(m_connection.db());

    // One group per disk without regard to letter case, as diskSummaries groups them (by the
    // folded name its keys hold); the spellings come out of the index apart and are folded
    // here, which costs one fold per spelling, not per record.
    struct Spelling
    {
        std::int64_t first; // rowid of its first record
        std::string text;
    };
    struct Group
    {
        DiskOverview overview;
        std::int64_t first = 0;
        std::vector<Spelling> spellings;
    };
    std::vector<Group> groups;
    std::unordered_map<std::string, std::size_t> byKey;
    int rc;
    {
        const OneUseStatement totals(m_connection.prepareOnce(sql(Query::DiskTotals)));
        sqlite3_stmt* stmt = totals.get();
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            std::string spelling = columnText(stmt, 0);
            const std::int64_t first = sqlite3_column_int64(stmt, 4);
            const auto [at, added] = byKey.try_emplace(CaseFold::foldUtf8(spelling), groups.size());
            if (added)
                groups.push_back({{}, first, {}});
            Group& group = groups[at->second];
            group.overview.files += sqlite3_column_int64(stmt, 1);
            group.overview.knownBytes += sqlite3_column_int64(stmt, 2);
            group.overview.filesWithSize += sqlite3_column_int64(stmt, 3);
            group.first = std::min(group.first, first);
            group.spellings.push_back({first, std::move(spelling)});
        }
        if (rc != SQLITE_DONE)
            m_connection.throwEngine(rc);
    }
    std::sort(groups.begin(), groups.end(),
              [](const Group& a, const Group& b) { return a.first < b.first; });

    // What VelmoraDisks knows, by the disk's name byte for byte; read in the same snapshot.
    std::unordered_map<std::string, DiskFacts> facts;
    for (DiskFacts& known : m_queries.diskFacts()) {
        std::string disk = known.disk;
        facts.emplace(std::move(disk), std::move(known));
    }

    const OneUseStatement firstRecord(m_connection.prepareOnce(sql(Query::FirstRecord)));
    std::vector<DiskOverview> disks;
    disks.reserve(groups.size());
    for (Group& group : groups) {
        sqlite3_stmt* stmt = firstRecord.get();
        sqlite3_bind_int64(stmt, 1, group.first);
        rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW)
            m_connection.throwEngine(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc);
        DiskOverview& overview = group.overview;
        overview.disk = columnText(stmt, 0);
        overview.information = columnText(stmt, 1);
        sqlite3_reset(stmt);

        // The first record's spelling first, the others in byte order.
        std::sort(group.spellings.begin(), group.spellings.end(),
                  [first = group.first](const Spelling& a, const Spelling& b) {
                      if ((a.first == first) != (b.first == first))
                          return a.first == first;
                      return a.text < b.text;
                  });
        for (Spelling& spelling : group.spellings) {
            if (const auto known = facts.find(spelling.text); known != facts.end())
                if (!overview.facts || recordedLater(known->second, *overview.facts))
                    overview.facts = known->second;
            overview.spellings.push_back(std::move(spelling.text));
        }
        disks.push_back(std::move(overview));
    }
    return disks;
}

std::vector<FolderSummary> CatalogueBrowse::folderSummaries(const std::string& disk)
{
    const QuerySnapshot snapshot(m_connection.db());
    const OneUseStatement folders(m_connection.prepareOnce(sql(Query::Folders)));
    sqlite3_stmt* stmt = folders.get();
    bindText(stmt, 1, disk);
    std::vector<FolderSummary> summaries;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        summaries.push_back({columnText(stmt, 0), sqlite3_column_int64(stmt, 1),
                             sqlite3_column_int64(stmt, 2), sqlite3_column_int64(stmt, 3)});
    if (rc != SQLITE_DONE)
        m_connection.throwEngine(rc);
    return summaries;
}

std::int64_t CatalogueBrowse::scanFolder(const std::string& disk, const std::string& path,
                                         const CatalogueStore::FileReceiver& receive)
{
    const QuerySnapshot snapshot(m_connection.db());
    const OneUseStatement files(m_connection.prepareOnce(sql(Query::FolderFiles)));
    sqlite3_stmt* stmt = files.get();
    bindText(stmt, 1, disk);
    bindText(stmt, 2, path);
    CatalogueRecord record;
    std::int64_t visited = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        record.Name.assign(columnView(stmt, 1));
        record.Disk.assign(columnView(stmt, 2));
        record.Information.assign(columnView(stmt, 3));
        record.Path.assign(columnView(stmt, 4));
        receive(sqlite3_column_int64(stmt, 0), record, factsAt(stmt, 5));
        ++visited;
    }
    if (rc != SQLITE_DONE)
        m_connection.throwEngine(rc);
    return visited;
}

std::int64_t CatalogueBrowse::scanPlaces(const std::optional<std::string>& disk,
                                         const CatalogueStore::PlaceReceiver& receive)
{
    const QuerySnapshot snapshot(m_connection.db());
    const OneUseStatement places(
        m_connection.prepareOnce(sql(disk ? Query::DiskPlaces : Query::AllPlaces)));
    sqlite3_stmt* stmt = places.get();
    if (disk)
        bindText(stmt, 1, *disk);
    std::int64_t visited = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        receive(sqlite3_column_int64(stmt, 0), columnView(stmt, 1), columnView(stmt, 2),
                columnView(stmt, 3), factsAt(stmt, 4));
        ++visited;
    }
    if (rc != SQLITE_DONE)
        m_connection.throwEngine(rc);
    return visited;
}

std::optional<FoundFile> CatalogueBrowse::fileById(std::int64_t id)
{
    return filesById({id}).front();
}

std::vector<std::optional<FoundFile>>
CatalogueBrowse::filesById(const std::vector<std::int64_t>& ids)
{
    std::vector<std::optional<FoundFile>> files;
    files.reserve(ids.size());
    if (ids.empty())
        return files;
    // One statement, stepped once an identity, in one snapshot.
    const QuerySnapshot snapshot(m_connection.db());
    const OneUseStatement byId(m_connection.prepareOnce(sql(Query::ById)));
    sqlite3_stmt* stmt = byId.get();
    for (const std::int64_t id : ids) {
        sqlite3_bind_int64(stmt, 1, id);
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            files.push_back(FoundFile{{sqlite3_column_int64(stmt, 0),
                                       {columnText(stmt, 1), columnText(stmt, 2),
                                        columnText(stmt, 3), columnText(stmt, 4)}},
                                      factsAt(stmt, 5)});
        else if (rc == SQLITE_DONE)
            files.push_back(std::nullopt);
        else
            m_connection.throwEngine(rc);
        sqlite3_reset(stmt);
    }
    return files;
}
