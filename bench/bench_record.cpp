// Recording a generated tree, beside its floor: a C program on fts and SQLite doing the work
// that no recording can avoid (reference_record.c says exactly what), in paired runs.
//
//   bench_record [FILES] [--pairs N] [--root DIRECTORY] [--work DIRECTORY]
//                [--only first|again|every-file] [--group MS] [--cli PROGRAM]
//
// FILES (default 1,000,000; "200k" and "10M" are understood) files are generated once into the
// tree at --root (default /tmp/velmora-bench-tree-FILES), and the tree is kept for the next run.
// Every measured program runs as a child process of its own, so that its peak memory is its own;
// an untimed `find` first brings the tree's directories into memory for every run after it.
//
// Each of the N rounds (default 5) runs, each reference just before the run of ours it pairs
// with, for the Progress Indicator on and then off:
//   reference into an empty catalogue      ours into an empty catalogue
//   reference, lookups alone (again)       ours, the same tree again (every name known)
//   reference --every-file, empty          ours recording every file, into an empty catalogue
//   find ROOT -xdev -type f                (the walk alone, for information; once a round)
// Both sides stat every file once for its size and time. After each pair, both catalogues must
// hold the same number of records with the same number of known facts (and, for every file, one
// record a file of the tree): a pair that did different work is no pair, and the run stops.
// While ours records into an empty catalogue, in either mode, another program takes the
// catalogue's write lock every 100 ms (OtherWriter): its longest wait is reported too.
// A figure is each program's own time for the recording, from the walk's start to its last
// commit (start-up, opening the catalogue and closing it are left out on both sides), in
// microseconds a file of the tree; the ratio is the median of the rounds' ratios. --group sets
// how long our recording's groups of adds stay open (the program's own figure by default), for
// choosing that figure by measurement.
//
// What a user waits for is the whole process, so each round also runs velmora-cli record as a
// user runs it (--cli PROGRAM, default the one built beside this benchmark; --update for the
// second recording; `set every-file on` first, untimed, for every file), each just after the
// reference it pairs with, both timed from the process's start to its exit. Every recording's
// peak resident size (the child's ru_maxrss) is reported, by kind.

#include "BenchProcess.h"
#include "PairedRuns.h"
#include "RecordOurs.h"
#include "TreeGenerator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using bench::ChildRun;
using bench::runChild;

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

// What one child printed: the figure after "seconds ", and the first line for the log.
struct Recorded
{
    ChildRun process;
    double seconds = 0;
    std::string summary;
};

Recorded record(const std::vector<std::string>& args)
{
    Recorded r;
    r.process = runChild(args, true);
    const std::size_t at = r.process.output.find("seconds ");
    if (at == std::string::npos)
        throw std::runtime_error(args[0] + " printed no time:\n" + r.process.output);
    r.seconds = std::strtod(r.process.output.c_str() + at + 8, nullptr);
    r.summary = r.process.output.substr(0, r.process.output.find('\n'));
    return r;
}

// What a catalogue file holds when a recording has ended: its records, and how many of them know
// their size and their time.
struct Contents
{
    std::int64_t records = -1, sizes = -1, times = -1;
    bool operator==(const Contents&) const = default;
};

Contents contentsOf(const std::string& file)
{
    sqlite3* db = nullptr;
    Contents c;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "SELECT count(*), count(Size), count(Modified) FROM Archive", -1,
                           &stmt, nullptr) != SQLITE_OK ||
        sqlite3_step(stmt) != SQLITE_ROW) {
        const std::string why = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        throw std::runtime_error("cannot count the records of " + file + ": " + why);
    }
    c.records = sqlite3_column_int64(stmt, 0);
    c.sizes = sqlite3_column_int64(stmt, 1);
    c.times = sqlite3_column_int64(stmt, 2);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return c;
}

std::string describe(const Contents& c)
{
    return std::to_string(c.records) + " records, " + std::to_string(c.sizes) + " with a size, " +
           std::to_string(c.times) + " with a time";
}

// Stops the run unless both catalogues hold the same (and, where expected is not negative, that
// many records): ratios of pairs that did different work would mean nothing. Both files are left
// where they are, to be looked at.
void checkSameContents(const char* what, const std::string& reference, const std::string& ours,
                       std::int64_t expected = -1)
{
    const Contents ref = contentsOf(reference);
    const Contents our = contentsOf(ours);
    if (ref == our && (expected < 0 || our.records == expected))
        return;
    std::string message = std::string("the catalogues differ after ") + what + ": reference " +
                          describe(ref) + " (" + reference + "); ours " + describe(our) + " (" +
                          ours + ")";
    if (expected >= 0)
        message += "; the tree has " + std::to_string(expected) + " files";
    throw std::runtime_error(message);
}

// The number after "files " in the reference's summary: the files its walk found.
std::int64_t filesWalked(const Recorded& r)
{
    const std::size_t at = r.summary.find("files ");
    if (at == std::string::npos)
        throw std::runtime_error("the reference printed no file count: " + r.summary);
    return std::strtoll(r.summary.c_str() + at + 6, nullptr, 10);
}

// Another program writing the catalogue while ours records it: every 100 ms it takes the write
// lock (BEGIN IMMEDIATE, then COMMIT, changing nothing) and notes how long it waited for it. The
// longest wait is how long the recording keeps other writers out; a kill can lose no more than
// a group's window and that write.
class OtherWriter
{
public:
    explicit OtherWriter(std::string catalogue)
        : m_thread([this, file = std::move(catalogue)] { run(file); })
    {
    }
    ~OtherWriter() { stop(); }

    // Ends the writing; the waits in milliseconds.
    std::vector<double> stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_waits;
    }

private:
    void run(const std::string& file)
    {
        sqlite3* db = nullptr;
        while (!m_stop && db == nullptr) {
            // The recording makes the file; a connection that made it first would make it a
            // rollback-journal file, so only an existing, shared one is opened.
            if (fs::exists(file + "-wal") &&
                sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
                sqlite3_close(db);
                db = nullptr;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (db == nullptr)
            return;
        sqlite3_busy_timeout(db, 60000);
        while (!m_stop) {
            const auto asked = Clock::now();
            if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
                m_waits.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
                sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        sqlite3_close(db);
    }

    std::atomic<bool> m_stop{false};
    std::vector<double> m_waits;
    std::thread m_thread;
};

void logRun(const char* what, const Recorded& r)
{
    std::printf("    %-34s %8.3f s (process %.3f s, peak %.1f MB): %s\n", what, r.seconds,
                r.process.seconds, double(r.process.peakKilobytes) / 1024.0, r.summary.c_str());
    std::fflush(stdout);
}

int usage(bool asked)
{
    std::fprintf(asked ? stdout : stderr,
                 "usage: bench_record [FILES] [--pairs N] [--root DIRECTORY] [--work DIRECTORY] "
                 "[--only first|again|every-file] [--group MS] [--cli PROGRAM]\n"
                 "       bench_record --ours ROOT CATALOGUE on|off [MS] [--every-file]   (one "
                 "recording, as a child)\n"
                 "FILES: default 1000000; 200k and 10M are understood.\n");
    return asked ? 0 : 2;
}

int run(int argc, char** argv)
{
    std::int64_t files = 1000000;
    int pairs = 5;
    std::string root;
    std::string work;
    std::string only;
    std::string groupMs;
    std::string cli = VELMORA_CLI;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--root" && i + 1 < argc)
            root = argv[++i];
        else if (arg == "--cli" && i + 1 < argc)
            cli = argv[++i];
        else if (arg == "--work" && i + 1 < argc)
            work = argv[++i];
        else if (arg == "--only" && i + 1 < argc &&
                 (std::strcmp(argv[i + 1], "first") == 0 ||
                  std::strcmp(argv[i + 1], "again") == 0 ||
                  std::strcmp(argv[i + 1], "every-file") == 0))
            only = argv[++i];
        else if (arg == "--group" && i + 1 < argc && std::atoi(argv[i + 1]) > 0)
            groupMs = std::to_string(std::atoi(argv[++i]));
        else if (arg == "--pairs" && i + 1 < argc && std::atoi(argv[i + 1]) > 0)
            pairs = std::atoi(argv[++i]);
        else if (const auto count = bench::parseCount(arg); count && *count > 0)
            files = *count;
        else
            return usage(arg == "--help");
    }
    bench::printMachineLoad("bench_record");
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

    const std::string self = bench::selfPath();
    const std::string reference = (fs::path(self).parent_path() / "reference_record").string();
    const std::string refCatalogue = work + "/reference.db";
    const std::vector<std::string> find = {"find", root, "-xdev", "-type", "f"};

    // Untimed: brings the tree's directories and inodes into memory for every run after it.
    runChild(find, false);

    const bool first = only.empty() || only == "first";
    const bool again = only.empty() || only == "again";
    const bool everyFile = only.empty() || only == "every-file";
    // The default rule's recording into an empty catalogue runs whenever either of its cases is
    // asked for: the second recording needs the first's catalogue, whether the first is counted.
    const bool newNames = first || again;
    // [progress on, progress off]
    bench::PairedRuns firstRuns[2], againRuns[2], everyRuns[2];
    // Whole processes: velmora-cli record beside the reference, each from its start to its exit.
    bench::PairedRuns firstProcesses, againProcesses, everyProcesses;
    std::vector<double> findSeconds, writerWaits;
    // Peak resident sizes in MB, by kind of recording: [progress on, off, velmora-cli].
    std::vector<double> firstPeaks[3], againPeaks[3], everyPeaks[3];
    std::vector<double> referenceFirstPeaks, referenceAgainPeaks, referenceEveryPeaks;
    const auto peakOf = [](const Recorded& r) { return double(r.process.peakKilobytes) / 1024.0; };
    const char* progressNames[2] = {"on", "off"};
    auto oursCatalogue = [&](int p) { return work + "/ours-" + progressNames[p] + ".mdb"; };
    const std::string cliCatalogue = work + "/cli.mdb";
    // velmora-cli record as a user runs it; it prints nothing on success, so its process is
    // its figure.
    auto cliRecord = [&](bool update) {
        std::vector<std::string> args{cli,      "--catalogue", cliCatalogue, "record",        root,
                                      "--disk", "Bench disk",  "--comment",  "Generated tree"};
        if (update)
            args.push_back("--update");
        Recorded r;
        r.process = runChild(args, true);
        r.seconds = r.process.seconds;
        r.summary = "velmora-cli record" + std::string(update ? " --update" : "");
        return r;
    };
    auto ours = [&](int p, bool every = false) {
        std::vector<std::string> args{self, "--ours", root, oursCatalogue(p), progressNames[p]};
        if (!groupMs.empty())
            args.push_back(groupMs);
        if (every)
            args.push_back("--every-file");
        return args;
    };
    // A recording of ours into an empty catalogue, with another program writing it meanwhile.
    auto oursIntoEmpty = [&](int p, bool every) {
        OtherWriter writer(oursCatalogue(p));
        const Recorded our = record(ours(p, every));
        const std::vector<double> waits = writer.stop();
        if (!waits.empty())
            writerWaits.push_back(*std::max_element(waits.begin(), waits.end()));
        return our;
    };
    for (int round = 0; round < pairs; ++round) {
        std::printf("  round %d of %d\n", round + 1, pairs);
        for (int p = 0; p < 2; ++p) {
            const std::string progress = std::string("progress ") + progressNames[p];
            if (newNames) {
                removeCatalogue(refCatalogue);
                removeCatalogue(oursCatalogue(p));
                const Recorded ref = record({reference, root, refCatalogue});
                const Recorded our = oursIntoEmpty(p, false);
                checkSameContents(("a recording into an empty catalogue, " + progress).c_str(),
                                  refCatalogue, oursCatalogue(p));
                if (first) {
                    logRun("reference, empty catalogue", ref);
                    logRun(("ours, " + progress + ", empty catalogue").c_str(), our);
                    firstRuns[p].add(our.seconds, ref.seconds);
                    firstPeaks[p].push_back(peakOf(our));
                    referenceFirstPeaks.push_back(peakOf(ref));
                }
                if (again) {
                    const Recorded refAgain =
                        record({reference, root, refCatalogue, "--lookups-only"});
                    const Recorded ourAgain = record(ours(p));
                    checkSameContents(("a recording again, " + progress).c_str(), refCatalogue,
                                      oursCatalogue(p));
                    logRun("reference, lookups alone", refAgain);
                    logRun(("ours, " + progress + ", again").c_str(), ourAgain);
                    againRuns[p].add(ourAgain.seconds, refAgain.seconds);
                    againPeaks[p].push_back(peakOf(ourAgain));
                    referenceAgainPeaks.push_back(peakOf(refAgain));
                }
            }
            if (everyFile) {
                removeCatalogue(refCatalogue);
                removeCatalogue(oursCatalogue(p));
                const Recorded ref = record({reference, root, refCatalogue, "--every-file"});
                const Recorded our = oursIntoEmpty(p, true);
                checkSameContents(("a recording of every file, " + progress).c_str(), refCatalogue,
                                  oursCatalogue(p), filesWalked(ref));
                logRun("reference, every file, empty", ref);
                logRun(("ours, " + progress + ", every file, empty").c_str(), our);
                everyRuns[p].add(our.seconds, ref.seconds);
                everyPeaks[p].push_back(peakOf(our));
                referenceEveryPeaks.push_back(peakOf(ref));
            }
        }
        // The same recordings as whole processes, velmora-cli beside the reference.
        if (newNames) {
            removeCatalogue(refCatalogue);
            removeCatalogue(cliCatalogue);
            const Recorded ref = record({reference, root, refCatalogue});
            const Recorded our = cliRecord(false);
            checkSameContents("velmora-cli record into an empty catalogue", refCatalogue,
                              cliCatalogue);
            if (first) {
                logRun("reference, empty catalogue", ref);
                logRun("velmora-cli, empty catalogue", our);
                firstProcesses.add(our.process.seconds, ref.process.seconds);
                firstPeaks[2].push_back(peakOf(our));
                referenceFirstPeaks.push_back(peakOf(ref));
            }
            if (again) {
                const Recorded refAgain = record({reference, root, refCatalogue, "--lookups-only"});
                const Recorded ourAgain = cliRecord(true);
                checkSameContents("velmora-cli record again", refCatalogue, cliCatalogue);
                logRun("reference, lookups alone", refAgain);
                logRun("velmora-cli, again", ourAgain);
                againProcesses.add(ourAgain.process.seconds, refAgain.process.seconds);
                againPeaks[2].push_back(peakOf(ourAgain));
                referenceAgainPeaks.push_back(peakOf(refAgain));
            }
        }
        if (everyFile) {
            removeCatalogue(refCatalogue);
            removeCatalogue(cliCatalogue);
            // The user sets the catalogue to record every file once, long before a recording.
            runChild({cli, "--catalogue", cliCatalogue, "set", "every-file", "on"}, false);
            const Recorded ref = record({reference, root, refCatalogue, "--every-file"});
            const Recorded our = cliRecord(false);
            checkSameContents("velmora-cli record of every file", refCatalogue, cliCatalogue,
                              filesWalked(ref));
            logRun("reference, every file, empty", ref);
            logRun("velmora-cli, every file, empty", our);
            everyProcesses.add(our.process.seconds, ref.process.seconds);
            everyPeaks[2].push_back(peakOf(our));
            referenceEveryPeaks.push_back(peakOf(ref));
        }
        findSeconds.push_back(runChild(find, false).seconds);
    }
    removeCatalogue(refCatalogue);
    removeCatalogue(cliCatalogue);
    for (int p = 0; p < 2; ++p)
        removeCatalogue(oursCatalogue(p));

    const double perFile = 1e6 / double(files);
    bench::Report report("floor (reference)");
    const bench::Target floorTarget = bench::Target::ratio(1.2);
    for (int p = 0; p < 2; ++p) {
        const std::string progress = std::string("progress ") + progressNames[p];
        if (first)
            report.add("record into an empty catalogue, " + progress, "us/file", perFile,
                       firstRuns[p], floorTarget, "floor: stat + lookup + insert, one transaction");
        if (again)
            report.add("record again (every name known), " + progress, "us/file", perFile,
                       againRuns[p], floorTarget, "floor: stat + lookup");
        if (everyFile)
            report.add("record every file, empty catalogue, " + progress, "us/file", perFile,
                       everyRuns[p], floorTarget, "floor: stat + insert, one transaction");
    }
    if (first)
        report.add("velmora-cli record into an empty catalogue", "us/file", perFile, firstProcesses,
                   floorTarget, "whole processes, start to exit");
    if (again)
        report.add("velmora-cli record --update again", "us/file", perFile, againProcesses,
                   floorTarget, "whole processes, start to exit");
    if (everyFile)
        report.add("velmora-cli record every file, empty", "us/file", perFile, everyProcesses,
                   floorTarget, "whole processes, start to exit");
    const char* peakNames[3] = {"ours, progress on", "ours, progress off", "velmora-cli"};
    const auto addPeaks = [&](const char* what, std::vector<double>(&peaks)[3],
                              const std::vector<double>& reference) {
        for (int k = 0; k < 3; ++k)
            if (!peaks[k].empty())
                report.add(std::string("peak resident, ") + what + ", " + peakNames[k], "MB",
                           bench::Spread::of(peaks[k]), bench::Target::below(300));
        if (!reference.empty())
            report.add(std::string("peak resident, ") + what + ", floor", "MB",
                       bench::Spread::of(reference), bench::Target::none());
    };
    if (first)
        addPeaks("empty catalogue", firstPeaks, referenceFirstPeaks);
    if (again)
        addPeaks("again", againPeaks, referenceAgainPeaks);
    if (everyFile)
        addPeaks("every file", everyPeaks, referenceEveryPeaks);
    if (!writerWaits.empty())
        report.add("another program's longest wait to write, during ours", "ms",
                   bench::Spread::of(writerWaits), bench::Target::below(1000),
                   "a write every 100 ms");
    report.add("find ROOT -xdev -type f (the walk alone)", "us/file",
               bench::Spread::of(findSeconds).scaled(perFile), bench::Target::none(),
               "whole process");
    std::printf("\nbench_record: %lld files, %d paired rounds%s\n", static_cast<long long>(files),
                pairs, groupMs.empty() ? "" : (", groups of " + groupMs + " ms").c_str());
    report.print();
    bench::printMachineLoad("bench_record", "at end");
    if (madeWork)
        fs::remove_all(work);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc >= 2 && std::strcmp(argv[1], "--ours") == 0) {
            int groupMs = 0;
            bool everyFile = false;
            bool understood = argc >= 5 && argc <= 7;
            for (int i = 5; understood && i < argc; ++i) {
                if (std::strcmp(argv[i], "--every-file") == 0 && !everyFile)
                    everyFile = true;
                else if (std::atoi(argv[i]) > 0 && groupMs == 0)
                    groupMs = std::atoi(argv[i]);
                else
                    understood = false;
            }
            if (!understood) {
                std::fprintf(
                    stderr,
                    "usage: bench_record --ours ROOT CATALOGUE on|off [MS] [--every-file]\n");
                return 2;
            }
            return recordOurs(argv[2], argv[3], std::strcmp(argv[4], "on") == 0, groupMs, everyFile,
                              argv);
        }
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_record: %s\n", e.what());
    }
    return 1;
}
