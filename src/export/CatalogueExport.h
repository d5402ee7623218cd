#pragma once

#include <cstdint>
#include <string>

class CatalogueStore;
class Clock;

// What an export found, for the command to tell the user.
enum class ExportOutcome
{
    Empty,
    Written
};

// The export itself, free of windows: the header line, then one line per record of the
// catalogue in store order, each appended by an open, one write and a close of its own, so
// that other programs may read the file between lines. The header goes out before the
// catalogue is looked at, so an empty catalogue still gets one. Throws VelmoraError from the
// file or the store at the first failure, with every line before it already in the file.
// recordCount, when given, receives the number of record lines written.
ExportOutcome ExportCatalogue(CatalogueStore& store, const std::string& fileName,
                              const Clock& clock, std::int64_t* recordCount = nullptr);
