// The browsing reads of the store and what velmora_browse makes of them, against SQLite used
// directly doing the same SQL, on one generated catalogue, in one run.
//
//   bench_browse [RECORDS] [--pairs N] [--dir DIRECTORY]
//
// RECORDS (default 1,000,000; "200k" and "10M" are understood) records in the browsing layout
// of bench/CatalogueGenerator: 16 disks, each with about a thousand folders below its mount
// point and a folder of 10,000 photos, every other disk a backup holding a third of the disk
// before it, the last disk without facts. Ours is the store as the Disks window opens it; the
// reference a connection of its own through the SQLite C API, with the store's cache size,
// running the store's own statements (and, for copies and what a backup lacks, the SQL that
// gives the same rows), each value bound, its rows read into the same kind of values. Each
// figure is the median of N rounds (default 5), ours and the reference in turn; the counts of
// both sides are checked equal. Prints one table: ours, the reference, their ratio and the
// target. A DIRECTORY keeps the generated catalogue there for the next run of the same size.

#include "BenchProcess.h"
#include "CaseFold.h"
#include "CatalogueGenerator.h"
#include "CatalogueStore.h"
#include "Copies.h"
#include "FolderTree.h"
#include "Missing.h"
#include "OpenCatalogue.h"
#include "PairedRuns.h"
#include "VelmoraError.h"

#include <malloc.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each side's rounds in turn, each round's seconds.
bench::PairedRuns alternate(int rounds, const std::function<void()>& ours,
                            const std::function<void()>& reference)
{
    return bench::runPaired(
        rounds, [&] { return bench::timedSeconds(ours); },
        [&] { return bench::timedSeconds(reference); }, 1);
}

// SQLite used directly, as a program without our store would read the same things.
class Reference
{
public:
    explicit Reference(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            fail("open");
        exec("PRAGMA cache_size=-32768"); // the store's
    }
    ~Reference() { sqlite3_close(m_db); }

    // The disk list: the store's statement over the place index, the spellings grouped letter
    // case aside, the first records' comments and the disks' facts.
    std::size_t diskList()
    {
        struct Group
        {
            std::int64_t files = 0, bytes = 0, sized = 0, first = INT64_MAX;
        };
        std::unordered_map<std::string, Group> groups;
        exec("BEGIN");
        each("SELECT Disk, count(*), sum(Size), count(Size), min(rowid) FROM Archive "
             "GROUP BY Disk COLLATE BINARY",
             {}, [&](sqlite3_stmt* s) {
                 Group& g = groups[CaseFold::foldUtf8(text(s, 0))];
                 g.files += sqlite3_column_int64(s, 1);
                 g.bytes += sqlite3_column_int64(s, 2);
                 g.sized += sqlite3_column_int64(s, 3);
                 g.first = std::min<std::int64_t>(g.first, sqlite3_column_int64(s, 4));
             });
        std::vector<std::string> comments;
        for (const auto& [key, group] : groups)
            each("SELECT Disk, Information FROM Archive WHERE rowid = ?1", {group.first},
                 [&](sqlite3_stmt* s) { comments.push_back(text(s, 1)); });
        std::vector<DiskFacts> facts;
        each("SELECT Disk, FirstRecorded, LastRecorded, Capacity, FreeBytes, Label, FileSystem, "
             "Uuid FROM VelmoraDisks",
             {}, [&](sqlite3_stmt* s) {
                 facts.push_back({text(s, 0), optional(s, 1), optional(s, 2), optional(s, 3),
                                  optional(s, 4), text(s, 5), text(s, 6), text(s, 7)});
             });
        exec("COMMIT");
        return groups.size();
    }

    // A disk's folders: the store's statement.
    std::size_t folders(const std::string& disk)
    {
        std::vector<FolderSummary> summaries;
        each("SELECT Path, count(*), sum(Size), count(Size) FROM Archive WHERE Disk = ?1 COLLATE "
             "BINARY GROUP BY Path COLLATE BINARY ORDER BY Path COLLATE BINARY",
             {disk}, [&](sqlite3_stmt* s) {
                 summaries.push_back({text(s, 0), sqlite3_column_int64(s, 1),
                                      sqlite3_column_int64(s, 2), sqlite3_column_int64(s, 3)});
             });
        return summaries.size();
    }

    // A folder's files, read into records with their facts.
    std::size_t folderFiles(const std::string& disk, const std::string& path)
    {
        std::vector<FoundFile> files;
        each("SELECT rowid, Name, Disk, Information, Path, Size, Modified FROM Archive "
             "WHERE Disk = ?1 COLLATE BINARY AND Path = ?2 COLLATE BINARY",
             {disk, path}, [&](sqlite3_stmt* s) {
                 files.push_back({{sqlite3_column_int64(s, 0),
                                   {text(s, 1), text(s, 2), text(s, 3), text(s, 4)}},
                                  {optional(s, 5), optional(s, 6)}});
             });
        return files.size();
    }

    // Every record's place, each text and fact read.
    std::size_t allPlaces()
    {
        std::size_t rows = 0, bytes = 0;
        each("SELECT rowid, Disk, Path, Name, Size, Modified FROM Archive", {},
             [&](sqlite3_stmt* s) {
                 ++rows;
                 for (int c = 1; c <= 3; ++c)
                     bytes += sqlite3_column_text(s, c) != nullptr
                                  ? std::size_t(sqlite3_column_bytes(s, c))
                                  : 0;
                 bytes += optional(s, 4).has_value() + optional(s, 5).has_value();
             });
        return rows + (bytes == 0 ? 1 : 0);
    }

    // Every file held by two or more disks (letter case aside), in the order of their names:
    // the groups of one name and size, then their files. Gives the groups and the files.
    std::pair<std::size_t, std::size_t> copies()
    {
        std::unordered_set<std::string> groups;
        std::size_t files = 0;
        each("WITH Copied AS (SELECT Name, Size FROM Archive WHERE Size IS NOT NULL "
             "GROUP BY Name, Size HAVING count(DISTINCT DiskKey) >= 2) "
             "SELECT a.rowid, a.Disk, a.Path, a.Name, a.Size, a.Modified FROM Archive a "
             "JOIN Copied c ON a.Name = c.Name AND a.Size = c.Size "
             "ORDER BY a.NameKey, a.Name, a.Size, a.DiskKey, a.Path",
             {}, [&](sqlite3_stmt* s) {
                 ++files;
                 groups.insert(text(s, 3) + '\0' + std::to_string(sqlite3_column_int64(s, 4)));
             });
        return {groups.size(), files};
    }

    // The files of disk a that disk b lacks, by the rule of Missing, by folder and name.
    std::size_t missing(const std::string& a, const std::string& b)
    {
        std::vector<FoundFile> lacking;
        // A size and a name in one text ("123/name"), which SQLite looks up in the list of the
        // subquery, made once; a pair of columns (a row value) it would look for row by row.
        each("SELECT rowid, Disk, Path, Name, Size, Modified FROM Archive "
             "WHERE Disk = ?1 COLLATE BINARY AND CASE WHEN Size IS NULL "
             "THEN Name NOT IN (SELECT Name FROM Archive WHERE Disk = ?2 COLLATE BINARY) "
             "ELSE (Size || '/' || Name) NOT IN (SELECT Size || '/' || Name FROM Archive "
             "WHERE Disk = ?2 COLLATE BINARY AND Size IS NOT NULL) "
             "AND Name NOT IN (SELECT Name FROM Archive WHERE Disk = ?2 COLLATE BINARY "
             "AND Size IS NULL) END ORDER BY Path, Name",
             {a, b}, [&](sqlite3_stmt* s) {
                 lacking.push_back(
                     {{sqlite3_column_int64(s, 0), {text(s, 3), text(s, 1), {}, text(s, 2)}},
                      {optional(s, 4), optional(s, 5)}});
             });
        return lacking.size();
    }

private:
    static std::string text(sqlite3_stmt* s, int c)
    {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
        return t ? std::string(t, std::size_t(sqlite3_column_bytes(s, c))) : std::string();
    }
    static std::optional<std::int64_t> optional(sqlite3_stmt* s, int c)
    {
        if (sqlite3_column_type(s, c) == SQLITE_NULL)
            return std::nullopt;
        return sqlite3_column_int64(s, c);
    }
    using Value = std::variant<std::string, std::int64_t>;
    // Runs a statement with its values bound.
    template <typename OnRow>
    void each(const char* sql, const std::vector<Value>& values, OnRow&& onRow)
    {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr) != SQLITE_OK)
            fail(sql);
        int parameter = 1;
        for (const Value& value : values) {
            if (const auto* number = std::get_if<std::int64_t>(&value))
                sqlite3_bind_int64(s, parameter++, *number);
            else {
                const std::string& text = std::get<std::string>(value);
                sqlite3_bind_text(s, parameter++, text.data(), int(text.size()), SQLITE_STATIC);
            }
        }
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW)
            onRow(s);
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE)
            fail(sql);
    }
    void exec(const char* sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(sql);
    }
    [[noreturn]] void fail(const char* what)
    {
        throw std::runtime_error(std::string("reference: ") + what + ": " + sqlite3_errmsg(m_db));
    }

    sqlite3* m_db = nullptr;
};

// Bytes of the heap in use now (glibc's count), large blocks mapped on their own included.
std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

int usage(bool asked)
{
    std::fprintf(asked ? stdout : stderr,
                 "usage: bench_browse [RECORDS] [--pairs N] [--dir DIRECTORY]\n"
                 "RECORDS: default 1000000; 200k and 10M are understood.\n");
    return asked ? 0 : 2;
}

int run(int argc, char** argv)
{
    std::int64_t records = 1000000;
    int pairs = 5;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--pairs" && i + 1 < argc && std::atoi(argv[i + 1]) > 0)
            pairs = std::atoi(argv[++i]);
        else if (arg == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else if (const auto count = bench::parseCount(arg); count && *count >= 16000)
            records = *count;
        else
            return usage(arg == "--help");
    }
    bench::printMachineLoad("bench_browse");

    namespace fs = std::filesystem;
    const bool keep = !dir.empty();
    if (dir.empty()) {
        std::string pattern = (fs::temp_directory_path() / "velmora-bench-browse-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a scratch directory");
        dir = pattern;
    }
    fs::create_directories(dir);
    const std::string file =
        (fs::path(dir) / ("browse-" + std::to_string(records) + ".mdb")).string();
    const CatalogueGenerator generator = CatalogueGenerator::browsing(records);
    if (!keep || !fs::exists(file)) {
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(file + suffix);
        const auto started = Clock::now();
        generator.writeCatalogue(file, records);
        std::printf("Browsing benchmark: %lld generated records (%.1f s to generate), in %s\n",
                    static_cast<long long>(records), secondsSince(started), file.c_str());
    } else {
        std::printf("Browsing benchmark: %lld records kept in %s\n",
                    static_cast<long long>(records), file.c_str());
    }

    const std::string disk = generator.browsingDisks().front();
    const std::string backup = generator.browsingDisks()[1];
    const std::string bigFolder = generator.bigFolder(0);
    std::vector<std::string> failures;
    const auto agree = [&failures](const char* what, std::size_t ours, std::size_t reference) {
        if (ours != reference)
            failures.push_back(std::string(what) + ": ours " + std::to_string(ours) +
                               ", the reference " + std::to_string(reference));
    };

    bench::Report report("SQLite directly");
    long residentBefore = 0, residentAfter = 0;
    struct
    {
        std::size_t records = 0, scanned = 0, grouped = 0;
    } copiesHeap;
    {
        const auto store = openCatalogue(file);
        Reference reference(file);
        std::size_t ours = 0, theirs = 0;

        std::vector<DiskOverview> disks;
        const bench::PairedRuns diskList = alternate(
            pairs, [&] { disks = store->diskOverviews(); }, [&] { theirs = reference.diskList(); });
        agree("disks", disks.size(), theirs);
        report.add("disk list (" + std::to_string(disks.size()) + " disks)", "ms", 1e3, diskList,
                   bench::Target::below(200), "the window's whole budget");
        const DiskOverview* first = nullptr;
        const DiskOverview* second = nullptr;
        for (const DiskOverview& d : disks) {
            if (d.disk == disk)
                first = &d;
            if (d.disk == backup)
                second = &d;
        }
        if (!first || !second)
            throw std::runtime_error("the generated disks are not in the disk list");

        const bench::PairedRuns folders = alternate(
            pairs, [&] { ours = store->folderSummaries(disk).size(); },
            [&] { theirs = reference.folders(disk); });
        agree("folders", ours, theirs);
        report.add("a disk's folders, the query (" + std::to_string(ours) + ")", "ms", 1e3, folders,
                   bench::Target::none());

        std::size_t tops = 0;
        const bench::PairedRuns top = alternate(
            pairs,
            [&] {
                const FolderTree tree = FolderTree::ofDisk(*store, *first);
                tops = tree.topFolders(FolderTree::Order::LargestFirst).size();
                ours = tree.size();
            },
            [&] { theirs = reference.folders(disk); });
        report.add("a disk's top folders (" + std::to_string(tops) + " of " + std::to_string(ours) +
                       " folders)",
                   "ms", 1e3, top, bench::Target::below(100), "ours with the tree; reference: SQL");

        const bench::PairedRuns folder = alternate(
            pairs,
            [&] {
                std::vector<FoundFile> files;
                store->scanFolder(
                    disk, bigFolder,
                    [&](std::int64_t id, const CatalogueRecord& r, const FileFacts& f) {
                        files.push_back({{id, r}, f});
                    });
                ours = files.size();
            },
            [&] { theirs = reference.folderFiles(disk, bigFolder); });
        agree("a folder's files", ours, theirs);
        report.add("a folder of " + std::to_string(ours) + " files", "ms", 1e3, folder,
                   bench::Target::below(50));

        const bench::PairedRuns places = alternate(
            pairs,
            [&] {
                std::size_t bytes = 0;
                ours = std::size_t(store->scanPlaces(
                    std::nullopt,
                    [&](std::int64_t, std::string_view d, std::string_view p, std::string_view n,
                        const FileFacts&) { bytes += d.size() + p.size() + n.size(); }));
                ours += bytes == 0 ? 1 : 0;
            },
            [&] { theirs = reference.allPlaces(); });
        agree("places", ours, theirs);
        report.add("every record's place", "ms", 1e3, places, bench::Target::none());

        // The heap that finding the copies holds at its peak, taken apart from the timed rounds:
        // the records kept while they are grouped and the groups made of them.
        {
            const std::size_t before = heapInUse();
            Copies kept;
            kept.reserve(std::size_t(store->recordCount()));
            store->scanPlaces(std::nullopt, kept.receiver());
            const std::size_t scanned = heapInUse();
            const CopyList found = kept.groups();
            copiesHeap = {kept.size(), scanned - before, heapInUse() - before};
        }
        residentBefore = bench::residentKiB();
        std::size_t groups = 0, files = 0;
        std::pair<std::size_t, std::size_t> theirCopies;
        const bench::PairedRuns copies = alternate(
            pairs,
            [&] {
                const CopyList found = Copies::find(*store);
                groups = found.groups().size();
                files = found.fileCount();
            },
            [&] { theirCopies = reference.copies(); });
        residentAfter = bench::residentKiB();
        agree("copy groups", groups, theirCopies.first);
        agree("copied files", files, theirCopies.second);
        report.add("copies (" + std::to_string(groups) + " groups, " + std::to_string(files) +
                       " files)",
                   "ms", 1e3, copies, bench::Target::below(2000));

        const bench::PairedRuns lacking = alternate(
            pairs, [&] { ours = Missing::of(*store, *first, *second).size(); },
            [&] { theirs = reference.missing(disk, backup); });
        agree("lacking", ours, theirs);
        report.add("what a backup lacks (" + std::to_string(ours) + " files)", "ms", 1e3, lacking,
                   bench::Target::none());
    }
    report.print();
    std::printf("\nCopies: %zu records with a size kept in %.1f MB of heap (%.0f bytes each), "
                "%.1f MB with the groups made of them.\n",
                copiesHeap.records, double(copiesHeap.scanned) / 1048576,
                double(copiesHeap.scanned) / double(std::max<std::size_t>(copiesHeap.records, 1)),
                double(copiesHeap.grouped) / 1048576);
    std::printf("Resident size after the copies' rounds: %.1f MB (%.1f MB before them; both "
                "connections' page caches included).\n",
                double(residentAfter) / 1024, double(residentBefore) / 1024);
    for (const std::string& failure : failures)
        std::printf("FAILED: the counts disagree: %s\n", failure.c_str());
    bench::printMachineLoad("bench_browse", "at end");

    if (!keep) {
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(file + suffix);
        fs::remove(dir);
    }
    return failures.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const VelmoraError& e) {
        std::fprintf(stderr, "bench_browse: %s\n", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_browse: %s\n", e.what());
    }
    return 1;
}
