// Export of a large catalogue: Velmora's Write Database to Text File (one open, write and close
// of the file for each line, so that other programs may read it between lines) beside the
// sqlite3 tool writing the same rows, with a separator, to a file in one go.
//
//   bench_export [records=1000000] [rounds=2]
//
// Both run on the same generated catalogue in one temporary directory, which is made the
// current directory so that the export writes to a bare name, as the command does. Each round
// runs the reference, then ours, then a floor: the same lines appended by bare
// open/write/close calls, which is what one open and close per line costs on this machine
// whatever the program around it does. The best round of each is reported. Targets: ours
// within 10x of the tool, and under 15 s.

#include "CatalogueGenerator.h"
#include "CatalogueStore.h"
#include "Clock.h"
#include "WriteDatabase.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Seconds = std::chrono::duration<double>;

template <typename Fn> double timed(Fn&& fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return Seconds(std::chrono::steady_clock::now() - start).count();
}

std::int64_t lineCount(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::int64_t lines = 0;
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        lines += std::count(buffer, buffer + in.gcount(), '\n');
        if (!in)
            break;
    }
    return lines;
}

std::string quoted(const std::filesystem::path& p)
{
    return "'" + p.string() + "'";
}

// The same lines as the export, appended with nothing but the three calls per line.
void appendBare(const std::vector<std::string>& lines, const char* fileName)
{
    for (const std::string& line : lines) {
        const int fd = ::open(fileName, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0 || ::write(fd, line.data(), line.size()) != ssize_t(line.size())) {
            std::perror(fileName);
            std::exit(1);
        }
        ::close(fd);
    }
}

std::vector<std::string> linesOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line + "\n");
    return lines;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--help") {
        std::printf("usage: bench_export [records=1000000] [rounds=2]\n");
        return 0;
    }
    const std::int64_t records = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;

    char pattern[] = "/tmp/velmora-bench-export-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path dir = pattern;
    std::filesystem::current_path(dir);
    const std::filesystem::path catalogue = dir / "VelmoraData.mdb";
    const std::filesystem::path ours = "database.txt";
    const std::filesystem::path reference = "reference.txt";
    const std::filesystem::path floor = "floor.txt";
    const std::filesystem::path script = "reference.sql";

    std::printf("bench_export: %lld records in %s\n", static_cast<long long>(records), dir.c_str());
    const double generating =
        timed([&] { CatalogueGenerator().writeCatalogue(catalogue.string(), records); });
    std::printf("  catalogue generated in %.2f s\n", generating);

    // The tool writes the four fields of every row in store order, tab-separated, CR LF ended.
    {
        std::ofstream sql(script);
        sql << ".mode list\n.separator \"\\t\" \"\\r\\n\"\n.output " << reference.string() << "\n"
            << "SELECT Name, Disk, Information, Path FROM Archive ORDER BY rowid;\n";
    }
    const std::string referenceCommand =
        "sqlite3 -batch " + quoted(catalogue) + " < " + quoted(script);

    double bestOurs = 1e300;
    double bestReference = 1e300;
    double bestFloor = 1e300;
    std::int64_t written = 0;
    std::vector<std::string> lines;
    for (int round = 0; round < rounds; ++round) {
        std::filesystem::remove(reference);
        std::filesystem::remove(ours);
        std::filesystem::remove(floor);
        int status = 0;
        const double ref = timed([&] { status = std::system(referenceCommand.c_str()); });
        if (status != 0) {
            std::fprintf(stderr, "the sqlite3 tool failed (%d); is it installed?\n", status);
            return 1;
        }
        CatalogueStore store(catalogue.string());
        const double our =
            timed([&] { ExportCatalogue(store, ours.string(), Clock::system(), &written); });
        if (lines.empty())
            lines = linesOf(ours);
        const double bare = timed([&] { appendBare(lines, floor.c_str()); });
        std::printf("  round %d: ours %.3f s, sqlite3 %.3f s, bare open/write/close %.3f s\n",
                    round + 1, our, ref, bare);
        bestOurs = std::min(bestOurs, our);
        bestReference = std::min(bestReference, ref);
        bestFloor = std::min(bestFloor, bare);
    }

    const std::int64_t ourLines = lineCount(ours);
    const std::int64_t referenceLines = lineCount(reference);
    const double ratio = bestOurs / bestReference;
    std::printf("export of %lld records (best of %d):\n", static_cast<long long>(records), rounds);
    std::printf(
        "  velmora  %8.3f s  %9.0f lines/s  (%lld lines, header included; open+close per line)\n",
        bestOurs, double(ourLines) / bestOurs, static_cast<long long>(ourLines));
    std::printf("  sqlite3  %8.3f s  %9.0f lines/s  (%lld lines, one open)\n", bestReference,
                double(referenceLines) / bestReference, static_cast<long long>(referenceLines));
    std::printf("  floor    %8.3f s  %9.0f lines/s  (the same lines by bare open/write/close: "
                "%.2fx the tool)\n",
                bestFloor, double(lines.size()) / bestFloor, bestFloor / bestReference);
    std::printf("  ratio    %8.2fx   target <= 10x: %s;  under 15 s: %s\n", ratio,
                ratio <= 10.0 ? "met" : "MISSED", bestOurs < 15.0 ? "met" : "MISSED");

    const bool sameRows =
        written == records && ourLines == records + 1 && referenceLines == records;
    if (!sameRows)
        std::fprintf(stderr, "row counts differ: ours %lld lines, sqlite3 %lld lines\n",
                     static_cast<long long>(ourLines), static_cast<long long>(referenceLines));
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
    return sameRows ? 0 : 1;
}
