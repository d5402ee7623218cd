// Recording a generated tree, against `find` and a C program on fts and SQLite, in one run.
//
//   bench_record [FILES] [--root DIRECTORY] [--work DIRECTORY] [--only ours|references]
//
// FILES (default 1,000,000) files are generated once into the tree at --root (default
// /tmp/velmora-bench-tree-FILES), and the tree is kept for the next run. Every measured program
// runs as a child process of its own, so its peak memory is its own; each one is timed from its
// start to its end, after one untimed `find` has brought the tree's directories into memory.
//
//   find ROOT -xdev -type f            the walk alone
//   reference_record ROOT CAT           per file one indexed lookup and, for a new name, one
//                                       insert, all in one transaction
//   reference_record ROOT CAT --lookups-only   the same tree again: lookups alone
//                                       (find and the references: best of two runs each)
//   ours, Progress Indicator on / off   the recording into an empty catalogue, then the same
//                                       tree again into the same catalogue (every name known)

#include "RecordOurs.h"
#include "TreeGenerator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

struct ChildRun
{
    double seconds = 0;
    long peakKilobytes = 0;
    std::string output;
};

// Runs a program to its end, its standard output collected (or thrown away), and reports how
// long it ran and the most memory it held.
ChildRun runChild(const std::vector<std::string>& args, bool keepOutput)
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
    if (keepOutput)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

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
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        run.output.append(buffer, std::size_t(got));
    ::close(pipeFds[0]);
    int status = 0;
    struct rusage usage
    {
    };
    if (::wait4(pid, &status, 0, &usage) < 0)
        throw std::runtime_error("wait4 failed");
    run.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    run.peakKilobytes = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(args[0] + " failed:\n" + run.output);
    return run;
}

// The best (shortest) of a few runs; the peak memory of the largest.
ChildRun bestOf(int runs, const std::vector<std::string>& args, bool keepOutput)
{
    ChildRun best;
    best.seconds = 1e30;
    for (int i = 0; i < runs; ++i) {
        ChildRun r = runChild(args, keepOutput);
        best.peakKilobytes = std::max(best.peakKilobytes, r.peakKilobytes);
        if (r.seconds < best.seconds) {
            best.seconds = r.seconds;
            best.output = r.output;
        }
    }
    return best;
}

std::string selfPath()
{
    return fs::read_symlink("/proc/self/exe").string();
}

void removeCatalogue(const std::string& path)
{
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(path + suffix);
}

std::string marker(const std::string& root)
{
    return root + ".complete";
}

// Makes the tree unless a complete one of the same size is there from an earlier run.
void prepareTree(const std::string& root, std::int64_t files)
{
    const std::string expected = "files " + std::to_string(files) + " seed 1";
    {
        std::ifstream in(marker(root));
        std::string line;
        if (in && std::getline(in, line) && line.rfind(expected, 0) == 0 &&
            fs::is_directory(root)) {
            std::printf("Tree: %s (kept from an earlier run: %s)\n", root.c_str(), line.c_str());
            return;
        }
    }
    // A tree without its marker is one that a run of ours began and did not finish: only such a
    // tree is removed, never a directory we did not make.
    const std::string unfinished = root + ".generating";
    if (fs::exists(root)) {
        if (!fs::exists(unfinished))
            throw std::runtime_error(root + " exists and is not a tree made by bench_record");
        fs::remove_all(root);
    }
    std::ofstream(unfinished) << "generating\n";
    fs::remove(marker(root));
    const auto started = Clock::now();
    const TreeGenerator::Summary s = TreeGenerator().generate(root, files);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::ofstream(marker(root)) << expected << ": " << s.directories << " directories, " << s.quoted
                                << " names with a single quote\n";
    fs::remove(unfinished);
    std::printf(
        "Tree: %s made in %.1f s: %lld files, %lld directories, %lld names with a single quote\n",
        root.c_str(), seconds, static_cast<long long>(s.files),
        static_cast<long long>(s.directories), static_cast<long long>(s.quoted));
}

struct Row
{
    std::string what;
    double seconds;
    long peakKilobytes;
    std::string against;   // what the ratio is taken against
    double againstSeconds; // 0: no ratio
    double maxRatio;       // 0: no target
    std::string note;
    bool informational = false; // a target that follows from another: shown, not counted
};

int run(int argc, char** argv)
{
    std::int64_t files = 1000000;
    std::string root;
    std::string work;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--root" && i + 1 < argc)
            root = argv[++i];
        else if (arg == "--work" && i + 1 < argc)
            work = argv[++i];
        else if (arg == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (!arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos)
            files = std::stoll(arg);
        else {
            std::fprintf(
                arg == "--help" ? stdout : stderr,
                "usage: bench_record [FILES] [--root DIRECTORY] [--work DIRECTORY] "
                "[--only ours|references]\n"
                "       bench_record --ours ROOT CATALOGUE on|off   (one recording, as a child)\n");
            return arg == "--help" ? 0 : 2;
        }
    }
    if (root.empty())
        root =
            (fs::temp_directory_path() / ("velmora-bench-tree-" + std::to_string(files))).string();
    bool madeWork = false;
    if (work.empty()) {
        std::string pattern = (fs::temp_directory_path() / "velmora-bench-record-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a scratch directory");
        work = pattern;
        madeWork = true;
    }
    fs::create_directories(work);
    prepareTree(root, files);

    const fs::path here = fs::path(selfPath()).parent_path();
    const std::string reference = (here / "reference_record").string();
    const std::string self = selfPath();

    // Untimed: brings the tree's directories and inodes into memory for every run after it.
    runChild({"find", root, "-xdev", "-type", "f"}, false);

    std::vector<Row> rows;
    std::optional<ChildRun> find, refFirst, refAgain;
    if (only.empty() || only == "references") {
        find = bestOf(2, {"find", root, "-xdev", "-type", "f"}, false);
        rows.push_back({"find ROOT -xdev -type f", find->seconds, find->peakKilobytes, "", 0, 0,
                        "the walk alone"});

        const std::string refCatalogue = work + "/reference.db";
        // Best of two of each, like find: a single run on a shared machine may meet a burst of
        // load. Each recording starts from an empty catalogue; the lookups run on the last one.
        for (int round = 0; round < 2; ++round) {
            removeCatalogue(refCatalogue);
            ChildRun r = runChild({reference, root, refCatalogue}, true);
            if (!refFirst || r.seconds < refFirst->seconds)
                refFirst = r;
        }
        for (int round = 0; round < 2; ++round) {
            ChildRun r = runChild({reference, root, refCatalogue, "--lookups-only"}, true);
            if (!refAgain || r.seconds < refAgain->seconds)
                refAgain = r;
        }
        removeCatalogue(refCatalogue);
        rows.push_back({"reference: lookups + inserts, 1 txn", refFirst->seconds,
                        refFirst->peakKilobytes, "find", find->seconds, 0,
                        refFirst->output.substr(0, refFirst->output.find(" seconds"))});
        rows.push_back({"reference: lookups alone (again)", refAgain->seconds,
                        refAgain->peakKilobytes, "", 0, 0,
                        refAgain->output.substr(0, refAgain->output.find(" seconds"))});
    }

    if (only.empty() || only == "ours") {
        for (const char* progress : {"on", "off"}) {
            const std::string catalogue = work + "/ours-" + progress + ".mdb";
            removeCatalogue(catalogue);
            const ChildRun first = runChild({self, "--ours", root, catalogue, progress}, true);
            const ChildRun again = runChild({self, "--ours", root, catalogue, progress}, true);
            removeCatalogue(catalogue);
            const std::string p = std::string("progress ") + progress;
            rows.push_back({"ours: into an empty catalogue, " + p, first.seconds,
                            first.peakKilobytes, "reference", refFirst ? refFirst->seconds : 0, 2.0,
                            first.output.substr(0, first.output.find('\n'))});
            if (find)
                rows.push_back({"  (the same against find)", first.seconds, 0, "find",
                                find->seconds, 6.0, "follows from the reference's ratio to find",
                                true});
            rows.push_back({"ours: the same tree again, " + p, again.seconds, again.peakKilobytes,
                            "reference lookups", refAgain ? refAgain->seconds : 0, 2.0,
                            again.output.substr(0, again.output.find('\n'))});
        }
    }

    std::printf("\n%-40s %9s %9s  %-18s %7s %8s  %s\n", "run", "seconds", "peak MB",
                "ratio against", "ratio", "target", "verdict / what it did");
    bool allMet = true;
    for (const Row& r : rows) {
        std::string ratio = "", target = "", verdict = r.note;
        if (r.againstSeconds > 0) {
            const double q = r.seconds / r.againstSeconds;
            char b[32];
            std::snprintf(b, sizeof b, "%.2f", q);
            ratio = b;
            if (r.maxRatio > 0) {
                std::snprintf(b, sizeof b, r.informational ? "~%.0fx" : "<= %.0fx", r.maxRatio);
                target = b;
                const bool met = q <= r.maxRatio;
                if (!r.informational)
                    allMet = allMet && met;
                verdict = std::string(met               ? "met"
                                      : r.informational ? "above"
                                                        : "MISSED") +
                          (r.note.empty() ? "" : "; " + r.note);
            }
        }
        char peak[32] = "";
        if (r.peakKilobytes > 0)
            std::snprintf(peak, sizeof peak, "%.1f", double(r.peakKilobytes) / 1024.0);
        std::printf("%-40s %9.2f %9s  %-18s %7s %8s  %s\n", r.what.c_str(), r.seconds, peak,
                    r.against.c_str(), ratio.c_str(), target.c_str(), verdict.c_str());
    }
    std::printf("\nPeak memory target for ours: under 300 MB.\n%s\n",
                allMet ? "Every ratio target met." : "Some ratio targets MISSED.");
    if (madeWork)
        fs::remove_all(work);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc >= 2 && std::strcmp(argv[1], "--ours") == 0) {
            if (argc != 5) {
                std::fprintf(stderr, "usage: bench_record --ours ROOT CATALOGUE on|off\n");
                return 2;
            }
            return recordOurs(argv[2], argv[3], std::strcmp(argv[4], "on") == 0, argc, argv);
        }
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_record: %s\n", e.what());
    }
    return 1;
}
