// velmora-cli as whole processes, side by side with tools that do the same job, in one run.
//
//   bench_cli [RECORDS] [--files FILES] [--runs N] [--dir DIRECTORY] [--only search|record]
//             [--program VELMORA_CLI]      (another build of velmora-cli, to compare two builds)
//
// Search: a generated catalogue of RECORDS records (default 1,000,000; bench/CatalogueGenerator),
// searched three ways, each beside the tools doing the same job:
//   velmora-cli search --by disk D                   the disk with the most records (45,000 at
//   sqlite3 -readonly CAT "... WHERE DiskKey = @key"     a million), through the same index
//   velmora-cli search '*abc*'                       about 1% of the names, letter case aside
//   sqlite3 -readonly CAT "... WHERE Name LIKE '%abc%'"
//   plocate -i -b -d DB '*abc*'                      plocate on a database of the same names
//   velmora-cli search '*'                           every record
//   sqlite3 -readonly CAT "SELECT Disk, Path, Name FROM Archive"
//   plocate -i -b -d DB '*'
// plocate's database is built from the list of the records' places ("/DISK/PATH/NAME", one a
// line) without its visibility check (plocate-build -l no): those places do not exist here, and
// with the check plocate would print only the few it can see. plocate is skipped when it is not
// installed.
// Record: a generated tree of FILES files (default RECORDS; bench/TreeGenerator) recorded by
//   velmora-cli record ROOT --disk D --comment C --quiet   into a fresh catalogue
//   find ROOT -xdev -type f                          the walk alone
//   reference_record ROOT CAT                        fts and SQLite: an indexed lookup per file
//                                                    and an insert per new name, one transaction
//
// Every program runs as a child process with its output read through a pipe (and counted), from
// its start to its end. Every program of a search must print as many lines as velmora-cli, and
// the recording's catalogue must hold as many records as reference_record's: a count that
// differs fails the benchmark, since its figures would compare different work. The programs of one
// task run in turn, N times (default 5), the order rotated each round, so that a change of the
// machine's load falls on all of them alike; each line gives the median and the range of its N
// times, and its median's ratio to velmora-cli's. The machine's load (/proc/loadavg) is printed
// first: compare ratios, not seconds. The catalogue and the tree are kept in DIRECTORY (default
// /tmp) for the next run.

#include "CaseFold.h"
#include "CatalogueGenerator.h"
#include "TreeGenerator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

struct ChildRun
{
    double seconds = 0;
    std::int64_t lines = 0;
    std::string output; // kept only when asked for
};

// Runs a program to its end in directory, its standard output read and its lines counted
// (standard error goes to /dev/null), and tells how long it ran.
ChildRun runChild(const std::vector<std::string>& args, const std::string& directory,
                  bool keepOutput = false)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());

    ChildRun run;
    const auto started = Clock::now();
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
    }
    char buffer[65536];
    ssize_t got;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        run.lines += std::count(buffer, buffer + got, '\n');
        if (keepOutput)
            run.output.append(buffer, std::size_t(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // grep's habit: 1 is "nothing found", which is no failure of the program.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
        throw std::runtime_error(args[0] + " failed");
    return run;
}

bool onPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// One program of a task: how to run it, and what to do before each run (untimed).
struct Contender
{
    std::string name;
    std::vector<std::string> args;
    std::function<void()> prepare;
    std::vector<double> seconds;
    std::int64_t lines = -1;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs every contender `runs` times, in turn, rotating the order each round, and prints one line
// each: median, range, ratio of medians to the first contender's, and the lines it printed.
// Returns whether every contender printed as many lines as the first in every run (when
// sameLines; otherwise the caller checks what they did).
bool race(const std::string& title, std::vector<Contender>& contenders, int runs,
          const std::string& directory, bool sameLines = true)
{
    bool agreed = true;
    std::printf("\n%s (%d paired runs)\n", title.c_str(), runs);
    for (int round = 0; round < runs; ++round) {
        for (std::size_t k = 0; k < contenders.size(); ++k) {
            Contender& c = contenders[(k + std::size_t(round)) % contenders.size()];
            if (c.prepare)
                c.prepare();
            const ChildRun r = runChild(c.args, directory);
            c.seconds.push_back(r.seconds);
            if (c.lines >= 0 && c.lines != r.lines)
                agreed = false; // the same program printed another count in another round
            c.lines = r.lines;
        }
    }
    for (const Contender& c : contenders)
        agreed = agreed && (!sameLines || c.lines == contenders.front().lines);
    // The ratio of each round's pair (velmora-cli's time over the other's in the same round),
    // whose median is steadier than the ratio of two medians while the machine's load drifts.
    const std::vector<double>& ours = contenders.front().seconds;
    std::printf("  %-44s %10s %17s %22s %10s\n", "program", "median s", "min - max s",
                "ours/this [min-max]", "lines out");
    for (const Contender& c : contenders) {
        const auto [low, high] = std::minmax_element(c.seconds.begin(), c.seconds.end());
        std::vector<double> ratios;
        for (std::size_t r = 0; r < c.seconds.size(); ++r)
            ratios.push_back(c.seconds[r] > 0 ? ours[r] / c.seconds[r] : 0.0);
        const auto [rlow, rhigh] = std::minmax_element(ratios.begin(), ratios.end());
        std::printf("  %-44s %10.3f %8.3f - %-6.3f %8.2f [%5.2f-%5.2f] %10lld\n", c.name.c_str(),
                    median(c.seconds), *low, *high, median(ratios), *rlow, *rhigh,
                    static_cast<long long>(c.lines));
    }
    if (!agreed)
        std::printf("  FAILED: the programs printed different numbers of lines: their figures "
                    "compare different work\n");
    return agreed;
}

void removeCatalogue(const std::string& path)
{
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(path + suffix);
}

// Makes the catalogue, or keeps the one an earlier run made of the same size.
std::string prepareCatalogue(const std::string& dir, std::int64_t records)
{
    const std::string file = dir + "/velmora-bench-cli-" + std::to_string(records) + ".mdb";
    const std::string done = file + ".complete";
    if (fs::exists(done) && fs::exists(file)) {
        std::printf("Catalogue: %s (kept from an earlier run)\n", file.c_str());
        return file;
    }
    removeCatalogue(file);
    fs::remove(done);
    const auto started = Clock::now();
    CatalogueGenerator().writeCatalogue(file, records);
    std::ofstream(done) << records << " records\n";
    std::printf("Catalogue: %s made in %.1f s\n", file.c_str(),
                std::chrono::duration<double>(Clock::now() - started).count());
    return file;
}

// The same names, each as the place of its record (/DISK/PATH/NAME, one a line), for plocate's
// database; empty when plocate is not installed. The database is built without plocate's
// visibility check: these places do not exist on this machine, and with the check plocate
// prints only the matches whose directories it can see, a small part of them.
std::string preparePlocate(const std::string& dir, std::int64_t records)
{
    if (!onPath("plocate") || !onPath("plocate-build"))
        return {};
    const std::string list = dir + "/velmora-bench-cli-" + std::to_string(records) + ".places";
    const std::string db = dir + "/velmora-bench-cli-" + std::to_string(records) + ".all.plocate";
    const std::string done = db + ".complete";
    if (!fs::exists(done) || !fs::exists(db)) {
        fs::remove(done);
        {
            std::ofstream out(list);
            const CatalogueGenerator generator;
            for (std::int64_t i = 0; i < records; ++i) {
                const std::string path = generator.path(i);
                out << '/' << generator.disk(i) << (path == "/" ? "" : path) << '/'
                    << generator.name(i) << '\n';
            }
        }
        runChild({"plocate-build", "--plaintext", "--require-visibility", "no", list, db}, dir);
        fs::remove(list);
        std::ofstream(done) << records << " places\n";
    }
    return db;
}

// The disk that holds the most records, and its folded key as the store keeps it.
std::pair<std::string, std::string> largestDisk(std::int64_t records)
{
    const CatalogueGenerator generator;
    std::vector<std::int64_t> counts(std::size_t(CatalogueGenerator::diskCount()), 0);
    std::vector<std::string> names;
    for (int d = 0; d < CatalogueGenerator::diskCount(); ++d)
        names.push_back(CatalogueGenerator::diskName(d));
    // Records come in runs of one disk (CatalogueGenerator::disk): one look a run.
    constexpr std::int64_t Run = 5000;
    for (std::int64_t i = 0; i < records; i += Run) {
        const std::string disk = generator.disk(i);
        const auto at = std::find(names.begin(), names.end(), disk) - names.begin();
        counts[std::size_t(at)] += std::min(Run, records - i);
    }
    const auto most = std::max_element(counts.begin(), counts.end()) - counts.begin();
    return {names[std::size_t(most)], CaseFold::foldUtf8(names[std::size_t(most)])};
}

std::string prepareTree(const std::string& dir, std::int64_t files)
{
    const std::string root = dir + "/velmora-bench-cli-tree-" + std::to_string(files);
    const std::string done = root + ".complete";
    if (fs::exists(done) && fs::is_directory(root)) {
        std::printf("Tree: %s (kept from an earlier run)\n", root.c_str());
        return root;
    }
    // Only a tree this program began is removed: it carries no marker yet but its own.
    const std::string begun = root + ".generating";
    if (fs::exists(root)) {
        if (!fs::exists(begun))
            throw std::runtime_error(root + " exists and is not a tree made by bench_cli");
        fs::remove_all(root);
    }
    std::ofstream(begun) << "generating\n";
    const auto started = Clock::now();
    const TreeGenerator::Summary s = TreeGenerator().generate(root, files);
    std::ofstream(done) << s.files << " files\n";
    fs::remove(begun);
    std::printf("Tree: %s made in %.1f s: %lld files, %lld directories\n", root.c_str(),
                std::chrono::duration<double>(Clock::now() - started).count(),
                static_cast<long long>(s.files), static_cast<long long>(s.directories));
    return root;
}

int run(int argc, char** argv)
{
    std::int64_t records = 1000000;
    std::int64_t files = 0;
    int runs = 5;
    std::string dir = "/tmp";
    std::string only;
    std::string program = VELMORA_CLI;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--files" && i + 1 < argc)
            files = std::stoll(argv[++i]);
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::stoi(argv[++i]));
        else if (arg == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else if (arg == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (arg == "--program" && i + 1 < argc)
            program = argv[++i];
        else if (!arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos)
            records = std::stoll(arg);
        else {
            std::fprintf(arg == "--help" ? stdout : stderr,
                         "usage: bench_cli [RECORDS] [--files FILES] [--runs N] [--dir DIRECTORY] "
                         "[--only search|record] [--program VELMORA_CLI]\n");
            return arg == "--help" ? 0 : 2;
        }
    }
    if (files == 0)
        files = records;

    std::ifstream load("/proc/loadavg");
    std::string loadavg;
    std::getline(load, loadavg);
    std::printf("bench_cli: load average %s; %u processors\n", loadavg.c_str(),
                static_cast<unsigned>(::sysconf(_SC_NPROCESSORS_ONLN)));

    const std::string work = dir + "/velmora-bench-cli-work";
    fs::create_directories(work);

    bool agreed = true;
    if (only.empty() || only == "search") {
        const std::string catalogue = prepareCatalogue(dir, records);
        const std::string plocateDb = preparePlocate(dir, records);
        const auto [disk, diskKey] = largestDisk(records);
        const std::string title = ", " + std::to_string(records) + " records";
        const auto sqlite = [&](const std::string& name, const std::string& select,
                                const std::string& key = {}) {
            std::vector<std::string> args = {"sqlite3", "-readonly"};
            if (!key.empty()) // bound, as ours binds it
                args.insert(args.end(), {"-cmd", ".parameter set @key '" + key + "'"});
            args.insert(args.end(), {catalogue, select});
            return Contender{name, args, {}, {}, -1};
        };
        const auto ours = [&](const std::string& name, std::vector<std::string> search) {
            std::vector<std::string> args = {program, "--catalogue", catalogue, "search"};
            args.insert(args.end(), search.begin(), search.end());
            return Contender{name, args, {}, {}, -1};
        };
        const auto plocate = [&](const std::string& name, const std::string& pattern) {
            return Contender{name, {"plocate", "-i", "-b", "-d", plocateDb, pattern}, {}, {}, -1};
        };

        std::vector<Contender> byDisk = {
            ours("velmora-cli search --by disk '" + disk + "'", {"--by", "disk", disk}),
            sqlite("sqlite3 ... WHERE DiskKey = @key",
                   "SELECT Disk, Path, Name FROM Archive WHERE DiskKey = @key ORDER BY rowid",
                   diskKey),
        };
        agreed = race("Search by disk" + title, byDisk, runs, work) && agreed;

        std::vector<Contender> abc = {
            ours("velmora-cli search '*abc*'", {"*abc*"}),
            sqlite("sqlite3 ... WHERE Name LIKE '%abc%'",
                   "SELECT Disk, Path, Name FROM Archive WHERE Name LIKE '%abc%'"),
        };
        if (!plocateDb.empty())
            abc.push_back(plocate("plocate -i -b '*abc*'", "*abc*"));
        agreed = race("Search '*abc*'" + title, abc, runs, work) && agreed;

        std::vector<Contender> every = {
            ours("velmora-cli search '*'", {"*"}),
            sqlite("sqlite3 ... FROM Archive", "SELECT Disk, Path, Name FROM Archive"),
        };
        if (!plocateDb.empty())
            every.push_back(plocate("plocate -i -b '*'", "*"));
        agreed = race("Search '*'" + title, every, runs, work) && agreed;
        if (plocateDb.empty())
            std::printf("  plocate: not installed (install plocate to compare with it)\n");
    }

    if (only.empty() || only == "record") {
        const std::string root = prepareTree(dir, files);
        // One untimed walk brings the tree's directories into memory for every contender alike.
        runChild({"find", root, "-xdev", "-type", "f"}, work);
        const std::string ours = work + "/VelmoraData.mdb";
        const std::string reference = work + "/reference.mdb";
        std::vector<Contender> record = {
            {"velmora-cli record ROOT --quiet",
             {program, "--catalogue", ours, "record", root, "--disk", "Bench", "--comment",
              "generated", "--quiet"},
             [&] {
                 removeCatalogue(ours);
                 fs::remove(work + "/velmora-log.log");
             },
             {},
             -1},
            {"find ROOT -xdev -type f", {"find", root, "-xdev", "-type", "f"}, {}, {}, -1},
            {"reference_record ROOT CAT",
             {REFERENCE_RECORD, root, reference},
             [&] { removeCatalogue(reference); },
             {},
             -1},
        };
        agreed = race("Record, " + std::to_string(files) + " files", record, runs, work, false) &&
                 agreed;
        // What each recording left: the same tree must give the same number of records.
        const auto recordsIn = [&](const std::string& file) {
            const ChildRun counted = runChild(
                {"sqlite3", "-readonly", file, "SELECT count(*) FROM Archive"}, work, true);
            return std::stoll(counted.output);
        };
        const long long oursRecorded = recordsIn(ours);
        const long long referenceRecorded = recordsIn(reference);
        std::printf("  records: velmora-cli %lld, reference_record %lld\n", oursRecorded,
                    referenceRecorded);
        if (oursRecorded != referenceRecorded) {
            std::printf("  FAILED: the recordings hold different numbers of records\n");
            agreed = false;
        }
        removeCatalogue(ours);
        removeCatalogue(reference);
    }
    if (!agreed)
        std::fprintf(stderr,
                     "bench_cli: FAILED: a count differs from its reference's (see above)\n");
    return agreed ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_cli: %s\n", e.what());
        return 1;
    }
}
