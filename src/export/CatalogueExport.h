#pragma once

#include "ZonedLine.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CatalogueStore;
class Clock;
class ZonedFile;

// What an export found, for the command to tell the user.
enum class ExportOutcome
{
    Empty,
    Written
};

// The export itself, free of windows: the header line, then one line per record of the
// catalogue in store order, all read from one snapshot of the catalogue, appended to the file,
// which stays open meanwhile, by writes of many whole lines each (ZonedFile::gatherLines), so
// that other programs reading it see whole lines only. The header goes out before the
// catalogue is looked at, so an empty catalogue still gets one. Throws VelmoraError from the
// file or the store at the first failure, with every line before it in the file (those of a
// write that a full disk cut short up to the last whole one). recordCount, when given, receives
// the number of record lines that reached the file.
ExportOutcome ExportCatalogue(CatalogueStore& store, const std::string& fileName,
                              const Clock& clock, std::int64_t* recordCount = nullptr);

// Takes one line of the export: its items, in order.
using ExportLineWriter = std::function<void(const std::vector<ZonedItem>& items)>;

// The same export with its lines given to writeLine, one call a line, instead of to a file;
// what writeLine throws ends the export and is passed on.
ExportOutcome ExportCatalogue(CatalogueStore& store, const ExportLineWriter& writeLine,
                              std::int64_t* recordCount = nullptr);

// The same export into a file that is open already (velmora-cli's standard output), the same
// bytes as into a named file.
ExportOutcome ExportCatalogue(CatalogueStore& store, ZonedFile& file, const Clock& clock,
                              std::int64_t* recordCount = nullptr);
