// velmora-cli as whole processes, side by side with tools that do the same job, in one run.
//
//   bench_cli [RECORDS] [--files FILES] [--runs N] [--dir DIRECTORY] [--only search|record]
//
// Search: a generated catalogue of RECORDS records (default 1,000,000; bench/CatalogueGenerator),
// searched for "*abc*" (about 1% of the names) by
//   velmora-cli search '*abc*'                       the Search window's pattern, letter case aside
//   sqlite3 -readonly CAT "... WHERE Name LIKE '%abc%'"   the sqlite3 tool on the same file
//   plocate -i -b -d DB '*abc*'                      plocate on a database of the same names
//                                                    (skipped when plocate is not installed)
// Record: a generated tree of FILES files (default RECORDS; bench/TreeGenerator) recorded by
//   velmora-cli record ROOT --disk D --comment C --quiet   into a fresh catalogue
//   find ROOT -xdev -type f                          the walk alone
//   reference_record ROOT CAT                        fts and SQLite: an indexed lookup per file
//                                                    and an insert per new name, one transaction
//
// Every program runs as a child process with its output read through a pipe (and counted), from
// its start to its end. The programs of one task run in turn, N times (default 5), the order
// rotated each round, so that a change of the machine's load falls on all of them alike; each
// line gives the median and the range of its N times, and its median's ratio to velmora-cli's.
// The machine's load (/proc/loadavg) is printed first: compare ratios, not seconds. The
// catalogue and the tree are kept in DIRECTORY (default /tmp) for the next run.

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
};

// Runs a program to its end in directory, its standard output read and its lines counted
// (standard error goes to /dev/null), and tells how long it ran.
ChildRun runChild(const std::vector<std::string>& args, const std::string& directory)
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
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        run.lines += std::count(buffer, buffer + got, '\n');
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
void race(const std::string& title, std::vector<Contender>& contenders, int runs,
          const std::string& directory)
{
    std::printf("\n%s (%d paired runs)\n", title.c_str(), runs);
    for (int round = 0; round < runs; ++round) {
        for (std::size_t k = 0; k < contenders.size(); ++k) {
            Contender& c = contenders[(k + std::size_t(round)) % contenders.size()];
            if (c.prepare)
                c.prepare();
            const ChildRun r = runChild(c.args, directory);
            c.seconds.push_back(r.seconds);
            c.lines = r.lines;
        }
    }
    const double ours = median(contenders.front().seconds);
    std::printf("  %-44s %10s %21s %8s %10s\n", "program", "median s", "min - max s", "ratio",
                "lines out");
    for (const Contender& c : contenders) {
        const auto [low, high] = std::minmax_element(c.seconds.begin(), c.seconds.end());
        const double m = median(c.seconds);
        std::printf("  %-44s %10.3f %10.3f - %-8.3f %8.2f %10lld\n", c.name.c_str(), m, *low, *high,
                    ours > 0 ? m / ours : 0.0, static_cast<long long>(c.lines));
    }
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

// The same names, as full paths, one a line, for plocate's database; empty when plocate is not
// installed.
std::string preparePlocate(const std::string& dir, std::int64_t records)
{
    if (!onPath("plocate") || !onPath("plocate-build"))
        return {};
    const std::string list = dir + "/velmora-bench-cli-" + std::to_string(records) + ".paths";
    const std::string db = dir + "/velmora-bench-cli-" + std::to_string(records) + ".plocate";
    if (!fs::exists(db)) {
        {
            std::ofstream out(list);
            const CatalogueGenerator generator;
            for (std::int64_t i = 0; i < records; ++i)
                out << generator.path(i) << '/' << generator.name(i) << '\n';
        }
        runChild({"plocate-build", "--plaintext", list, db}, dir);
    }
    return db;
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
        else if (!arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos)
            records = std::stoll(arg);
        else {
            std::fprintf(arg == "--help" ? stdout : stderr,
                         "usage: bench_cli [RECORDS] [--files FILES] [--runs N] [--dir DIRECTORY] "
                         "[--only search|record]\n");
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

    if (only.empty() || only == "search") {
        const std::string catalogue = prepareCatalogue(dir, records);
        std::vector<Contender> search = {
            {"velmora-cli search '*abc*'",
             {VELMORA_CLI, "--catalogue", catalogue, "search", "*abc*"},
             {},
             {},
             -1},
            {"sqlite3 -readonly ... LIKE '%abc%'",
             {"sqlite3", "-readonly", catalogue,
              "SELECT Disk, Path, Name FROM Archive WHERE Name LIKE '%abc%'"},
             {},
             {},
             -1},
        };
        const std::string plocateDb = preparePlocate(dir, records);
        if (!plocateDb.empty())
            search.push_back({"plocate -i -b '*abc*'",
                              {"plocate", "-i", "-b", "-d", plocateDb, "*abc*"},
                              {},
                              {},
                              -1});
        race("Search, " + std::to_string(records) + " records", search, runs, work);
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
             {VELMORA_CLI, "--catalogue", ours, "record", root, "--disk", "Bench", "--comment",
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
        race("Record, " + std::to_string(files) + " files", record, runs, work);
        removeCatalogue(ours);
        removeCatalogue(reference);
    }
    return 0;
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
