#pragma once

#include "CatalogueFacts.h"
#include "CatalogueReports.h"

#include <vector>

class CatalogueSchema;
class SqliteConnection;

// The catalogue-wide reads beyond the lookups: the list of disks and their facts, the check
// and the settings. Each runs in one read snapshot and prepares its statements for that one use
// (they run once per command, so they take no slot among the kept statements). What the
// catalogue must be before they read (the recording's group written, others' keys filled in)
// is the store's to see to; they change nothing.
class CatalogueQueries
{
public:
    CatalogueQueries(SqliteConnection& connection, CatalogueSchema& schema)
        : m_connection(connection), m_schema(schema)
    {
    }
    CatalogueQueries(const CatalogueQueries&) = delete;
    CatalogueQueries& operator=(const CatalogueQueries&) = delete;

    std::vector<DiskSummary> diskSummaries();
    CatalogueCheck checkCatalogue();
    // The catalogue's settings; both off where it keeps none (or cannot tell: a read-only
    // catalogue without our tables).
    CatalogueSettings settings();
    std::vector<DiskFacts> diskFacts();

private:
    SqliteConnection& m_connection;
    CatalogueSchema& m_schema;
};
