#pragma once

#include "CatalogueBrowsing.h"
#include "CatalogueStore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CatalogueQueries;
class CatalogueSchema;
class SqliteConnection;

// The browsing reads: the disks with their totals, a disk's folders, a folder's files, every
// record's place and one record by identity. Each runs in one read snapshot, binds every value
// and changes nothing; the place index ArchivePlace (Disk, Path, Name, Size, Modified, and the
// rowid of each entry) answers all but a folder's files and a record by identity alone. Where
// the table lacks the facts' columns (a read-only catalogue of another program's or an older
// Velmora's) they read as unknown; where it lacks the index, SQLite reads the table instead.
// Statements are prepared for each use: each read runs once per action of the user. What must
// happen before a read (the recording's group written, the cursor cleared) is the store's.
class CatalogueBrowse
{
public:
    CatalogueBrowse(SqliteConnection& connection, CatalogueSchema& schema,
                    CatalogueQueries& queries)
        : m_connection(connection), m_schema(schema), m_queries(queries)
    {
    }
    CatalogueBrowse(const CatalogueBrowse&) = delete;
    CatalogueBrowse& operator=(const CatalogueBrowse&) = delete;

    std::vector<DiskOverview> diskOverviews();
    std::vector<FolderSummary> folderSummaries(const std::string& disk);
    std::int64_t scanFolder(const std::string& disk, const std::string& path,
                            const CatalogueStore::FileReceiver& receive);
    std::int64_t scanPlaces(const std::optional<std::string>& disk,
                            const CatalogueStore::PlaceReceiver& receive);
    std::optional<FoundFile> fileById(std::int64_t id);
    std::vector<std::optional<FoundFile>> filesById(const std::vector<std::int64_t>& ids);

    // The statements, for the engine's tests of their plans.
    enum class Query
    {
        DiskTotals,
        FirstRecord,
        Folders,
        FolderFiles,
        AllPlaces,
        DiskPlaces,
        ById
    };
    // The SQL text of a query, for a table with the facts' columns or without them.
    static const char* sqlText(Query query, bool factColumns);

private:
    const char* sql(Query query) const;

    SqliteConnection& m_connection;
    CatalogueSchema& m_schema;
    CatalogueQueries& m_queries;
};
