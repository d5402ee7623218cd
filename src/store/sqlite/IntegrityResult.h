#pragma once

#include <string>
#include <vector>

struct sqlite3;

// What one checking statement said: its last result code, its first column, the engine's
// message. Shared by the check at the opening and the one in the background.
struct IntegrityResult
{
    int rc = 0;
    std::string verdict;
    std::string engineMessage;
    int systemError = 0; // the errno behind a failure of the file, where SQLite tells one
    // Indexes of Archive whose entries are not one for each row, in a file otherwise sound.
    std::vector<std::string> indexesToRebuild;
};

// The integrity check of a read-write opening: the file's pages and records, and each index of
// Archive against the table (CatalogueFile.cpp says what it leaves out, and why).
IntegrityResult checkIntegrity(sqlite3* db);
