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
// catalogue in store order, each appended whole by one write of its own to the file, which
// stays open meanwhile, so that other programs reading it see whole lines only. The header goes out
// before the catalogue is looked at, so an empty catalogue still gets one. Throws VelmoraError from
// the file or the store at the first failure, with every line before it already in the file.
// recordCount, when given, receives the number of record lines written.
ExportOutcome ExportCatalogue(CatalogueStore& store, const std::string& fileName,
                              const Clock& clock, std::int64_t* recordCount = nullptr);
