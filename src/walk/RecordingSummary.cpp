#include "RecordingSummary.h"

namespace {

std::string counted(std::int64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

std::string recordingSummary(const DirectoryWalk::Tally& tally)
{
    std::string summary = counted(tally.seen, "file", "files") +
                          " seen: " + std::to_string(tally.recorded) + " recorded, " +
                          std::to_string(tally.catalogued) + " already catalogued, " +
                          std::to_string(tally.skippedQuote) + " skipped for a single quote";
    if (tally.skippedQuote > 0)
        summary += std::string(" (noted in ") + DirectoryWalk::LogFileName + ")";
    // Files that were to be recorded and are not in the catalogue: the counts are what it holds.
    if (tally.notRecorded > 0)
        summary += ", " + std::to_string(tally.notRecorded) + " not recorded";
    summary += ", " + counted(tally.errors, "error", "errors");
    return summary;
}
