// Export of a large catalogue: Velmora's Write Database to Text File (velmora-cli export) beside
// the sqlite3 tool writing the same lines, byte for byte, to a file, in paired rounds.
//
//   bench_export [RECORDS] [--pairs N]      (RECORDS default 1000000; "200k", "10M")
//
// Both run on the same generated catalogue in a scratch directory of this run's own (made with
// mkdtemp, removed at the end when everything agreed), which is the current directory of both,
// so that each writes to a bare name there, as the command does. Each round runs ours, then the
// tool, each a whole process timed from its start to its exit (opening the catalogue, the
// export and closing the file all count), then two floors for information: the same lines
// appended with an open, a write and a close of the file for each, and with one open, a write
// for each line and one close. The tool builds each zoned line in SQL (each item padded to the
// next multiple of 14 characters, a whole zone when it ends on one). Every round's two files
// must be the same bytes, with a line for each record and the header: a difference fails the
// benchmark. Target: ours at most 1.5x the tool.

#include "BenchProcess.h"
#include "CatalogueGenerator.h"
#include "PairedRuns.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The lines of a file, held as one text and where each line ends.
struct Lines
{
    std::string text;
    std::vector<std::size_t> ends;

    static Lines of(const fs::path& file)
    {
        Lines l;
        std::ifstream in(file, std::ios::binary);
        l.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        for (std::size_t at = 0; (at = l.text.find('\n', at)) != std::string::npos; ++at)
            l.ends.push_back(at + 1);
        return l;
    }
};

enum class Opening
{
    PerLine,
    Once
};

// The same lines as the export, appended with nothing but the system calls.
void appendBare(const Lines& lines, const char* fileName, Opening opening)
{
    auto open = [fileName] {
        const int fd = ::open(fileName, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            throw std::runtime_error(std::string("cannot open ") + fileName);
        return fd;
    };
    int fd = opening == Opening::Once ? open() : -1;
    std::size_t start = 0;
    for (const std::size_t end : lines.ends) {
        if (opening == Opening::PerLine)
            fd = open();
        const std::size_t size = end - start;
        if (::write(fd, lines.text.data() + start, size) != ssize_t(size))
            throw std::runtime_error(std::string("cannot write to ") + fileName);
        if (opening == Opening::PerLine)
            ::close(fd);
        start = end;
    }
    if (opening == Opening::Once)
        ::close(fd);
}

// One item of a zoned line in SQL: the text, then spaces up to the next zone start, a whole
// zone when it ends on one. Every item starts on a zone start, so its padding depends on its
// own length alone; length() counts characters, as the zoned lines count code points.
std::string zoned(const char* column)
{
    return std::string(column) + " || substr('              ', 1, 14 - length(" + column +
           ") % 14)";
}

int usage(bool asked)
{
    std::fprintf(asked ? stdout : stderr,
                 "usage: bench_export [RECORDS] [--pairs N]   (RECORDS default 1000000; 200k, "
                 "10M; pairs default 3)\n");
    return asked ? 0 : 2;
}

int run(int argc, char** argv)
{
    std::int64_t records = 1000000;
    int pairs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--pairs" && i + 1 < argc && std::atoi(argv[i + 1]) > 0)
            pairs = std::atoi(argv[++i]);
        else if (const auto count = bench::parseCount(arg); count && *count > 0)
            records = *count;
        else
            return usage(arg == "--help");
    }
    bench::printMachineLoad("bench_export");

    char pattern[] = "/tmp/velmora-bench-export-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("cannot make a scratch directory");
    const fs::path dir = pattern;
    fs::current_path(dir);
    const fs::path catalogue = dir / "VelmoraData.mdb";
    const fs::path ours = "database.txt";
    const fs::path reference = "reference.txt";
    const fs::path perLine = "floor-per-line.txt";
    const fs::path once = "floor-once.txt";

    std::printf("bench_export: %lld records in %s, %d paired rounds\n",
                static_cast<long long>(records), dir.c_str(), pairs);
    const double generating = bench::timedSeconds(
        [&] { CatalogueGenerator().writeCatalogue(catalogue.string(), records); });
    std::printf("  catalogue generated in %.2f s\n", generating);

    // The header line, then every record's line in store order, CR LF ended.
    const std::string script = ".mode list\n.separator \"\" \"\\r\\n\"\n.output " +
                               reference.string() +
                               "\nSELECT 'Filename      Disk          Comments      Path';\n"
                               "SELECT " +
                               zoned("Name") + " || " + zoned("Disk") + " || " +
                               zoned("Information") + " || Path FROM Archive ORDER BY rowid;\n";

    bench::PairedRuns runs;
    std::vector<double> perLineSeconds, onceSeconds;
    bool same = true;
    Lines lines;
    for (int round = 0; round < pairs; ++round) {
        for (const fs::path& p : {ours, reference, perLine, once})
            fs::remove(p);
        const double our = bench::runChild({VELMORA_CLI, "export", ours.string()}, false).seconds;
        const double tool =
            bench::runChild({"sqlite3", "-readonly", catalogue.string()}, false, script).seconds;
        lines = Lines::of(ours);
        const bool sameNow = lines.text == Lines::of(reference).text &&
                             std::int64_t(lines.ends.size()) == records + 1;
        if (!sameNow)
            std::fprintf(stderr,
                         "round %d: the tool's lines differ from ours, or either lacks records: "
                         "compare %s and %s in %s\n",
                         round + 1, ours.c_str(), reference.c_str(), dir.c_str());
        same = same && sameNow;
        perLineSeconds.push_back(
            bench::timedSeconds([&] { appendBare(lines, perLine.c_str(), Opening::PerLine); }));
        onceSeconds.push_back(
            bench::timedSeconds([&] { appendBare(lines, once.c_str(), Opening::Once); }));
        std::printf("  round %d: ours %.3f s, sqlite3 %.3f s, bare per line %.3f s, bare one open "
                    "%.3f s\n",
                    round + 1, our, tool, perLineSeconds.back(), onceSeconds.back());
        std::fflush(stdout);
        runs.add(our, tool);
    }

    bench::Report report("sqlite3 tool");
    report.add("velmora-cli export, start to exit", "s", 1, runs, bench::Target::ratio(1.5),
               std::to_string(lines.ends.size()) + " lines, header included");
    report.add("  floor: open, write, close per line", "s", bench::Spread::of(perLineSeconds),
               bench::Target::none(), "the same lines, system calls alone");
    report.add("  floor: one open, a write per line", "s", bench::Spread::of(onceSeconds),
               bench::Target::none(), "the same lines, system calls alone");
    report.print();
    if (!same)
        std::printf("FAILED: the two exports differ, or lack records (see above)\n");

    fs::current_path("/");
    if (same)
        fs::remove_all(dir);
    bench::printMachineLoad("bench_export", "at end");
    return same ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_export: %s\n", e.what());
    }
    return 1;
}
