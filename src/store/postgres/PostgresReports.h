#pragma once

#include "CatalogueBrowsing.h"
#include "CatalogueFacts.h"
#include "CatalogueReports.h"

#include <string>
#include <vector>

class PgConnection;
class PostgresOpening;
class PostgresTransactions;

// The catalogue-wide reports of the PostgreSQL engine: its settings and disks' facts, the disk
// list with its totals, a disk's folders, and the check of Velmora's keys. Each reads one
// snapshot and changes nothing; the server keeps its own files sound, so the check is of the
// keys alone.
class PostgresReports
{
public:
    PostgresReports(PgConnection& db, const PostgresOpening& opening,
                    const PostgresTransactions& transactions);

    CatalogueSettings settings();
    std::vector<DiskFacts> diskFacts();
    std::vector<DiskSummary> diskSummaries();
    std::vector<DiskOverview> diskOverviews();
    std::vector<FolderSummary> folderSummaries(const std::string& disk);
    CatalogueCheck checkCatalogue();

private:
    PgConnection& m_db;
    const PostgresOpening& m_opening;
    const PostgresTransactions& m_transactions;
};
