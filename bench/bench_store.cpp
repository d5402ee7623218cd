// The catalogue store against SQLite used directly, on one generated catalogue, in one run.
//
//   bench_store [RECORDS] [--dir DIRECTORY] [--keep] [--only lookup|abc|all|single|grouped]
//
// RECORDS (default 1,000,000; "200k" and "10M" are understood) records are generated into a
// catalogue made by CatalogueStore; the reference works on a byte-for-byte copy of that file
// through the SQLite C API alone, with the store's journal settings and cache size. Each figure is
// the median of a few paired rounds, ours and the reference in turn, so that a burst of load on the
// machine touches both sides alike; the ratio is the median of the rounds' ratios. Prints one
// table: ours, the reference, their ratio and the target.

#include "CaseFold.h"
#include "CatalogueGenerator.h"
#include "CatalogueStore.h"
#include "OpenCatalogue.h"
#include "PairedRuns.h"
#include "VelmoraError.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs each side `rounds` times, in turn, and returns each round's seconds.
bench::PairedRuns alternate(int rounds, const std::function<void(int)>& ours,
                            const std::function<void(int)>& reference)
{
    int round = 0;
    return bench::runPaired(
        rounds,
        [&] {
            const auto t = Clock::now();
            ours(round);
            return secondsSince(t);
        },
        [&] {
            const auto t = Clock::now();
            reference(round++);
            return secondsSince(t);
        });
}

// SQLite used directly, as a program without our store would: one connection, prepared
// statements, values bound, the lookup keys of the file's own schema.
class Reference
{
public:
    explicit Reference(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            fail("open");
        sqlite3_busy_timeout(m_db, 5000);
        // The store's durability (WAL with synchronous=NORMAL), its cache size and its one-thread
        // connection (no mutex). The checkpoint interval stays SQLite's default of 1000 pages:
        // the store's longer one is a choice of ours that the figures should show.
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        exec("PRAGMA temp_store=MEMORY");
        exec("PRAGMA cache_size=-32768");
        m_probe = prepare("SELECT rowid, Name, Disk, Information, Path FROM Archive "
                          "WHERE NameKey = ?1 ORDER BY rowid LIMIT 1"); // ArchiveNameKey
        m_insert = prepare("INSERT INTO Archive (Name, Disk, Information, Path, NameKey, DiskKey) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        m_names = prepare("SELECT rowid, Name FROM Archive ORDER BY rowid");
        m_rows = prepare("SELECT rowid, Name, Disk, Information, Path FROM Archive ORDER BY rowid");
        m_byId =
            prepare("SELECT rowid, Name, Disk, Information, Path FROM Archive WHERE rowid = ?1");
    }
    ~Reference()
    {
        for (auto* s : {m_probe, m_insert, m_names, m_rows, m_byId})
            sqlite3_finalize(s);
        sqlite3_close(m_db);
    }

    // The least a statement costs: one row by rowid, its page already in the cache. In WAL mode
    // every statement outside a transaction begins and ends a read transaction (file locks and
    // a look at the journal's index), which is most of what a probe costs on a slow machine.
    double statementFloorMicroseconds()
    {
        const int n = 20000;
        const auto started = Clock::now();
        for (int k = 0; k < n; ++k) {
            sqlite3_bind_int64(m_byId, 1, 1);
            sqlite3_step(m_byId);
            sqlite3_reset(m_byId);
        }
        return secondsSince(started) / n * 1e6;
    }

    bool lookup(const std::string& name, CatalogueRecord& out)
    {
        const std::string key = CaseFold::foldUtf8(name);
        sqlite3_bind_text(m_probe, 1, key.data(), int(key.size()), SQLITE_STATIC);
        const bool found = sqlite3_step(m_probe) == SQLITE_ROW;
        if (found)
            load(m_probe, out);
        sqlite3_reset(m_probe);
        return found;
    }

    void insert(const CatalogueRecord& r)
    {
        const std::string nameKey = CaseFold::foldUtf8(r.Name);
        const std::string diskKey = CaseFold::foldUtf8(r.Disk);
        sqlite3_bind_text(m_insert, 1, r.Name.data(), int(r.Name.size()), SQLITE_STATIC);
        sqlite3_bind_text(m_insert, 2, r.Disk.data(), int(r.Disk.size()), SQLITE_STATIC);
        sqlite3_bind_text(m_insert, 3, r.Information.data(), int(r.Information.size()),
                          SQLITE_STATIC);
        sqlite3_bind_text(m_insert, 4, r.Path.data(), int(r.Path.size()), SQLITE_STATIC);
        sqlite3_bind_text(m_insert, 5, nameKey.data(), int(nameKey.size()), SQLITE_STATIC);
        sqlite3_bind_text(m_insert, 6, diskKey.data(), int(diskKey.size()), SQLITE_STATIC);
        if (sqlite3_step(m_insert) != SQLITE_DONE)
            fail("insert");
        sqlite3_reset(m_insert);
    }

    // Reads every name in store order and matches it with a plain case-insensitive substring
    // search; a match is read in full, as a lookup would show it.
    std::int64_t scanContains(const std::string& needle)
    {
        std::int64_t matches = 0;
        std::string folded;
        CatalogueRecord record;
        while (sqlite3_step(m_names) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_names, 1));
            const std::size_t size = std::size_t(sqlite3_column_bytes(m_names, 1));
            folded.assign(text, size);
            bool ascii = true;
            for (char& c : folded) {
                if (static_cast<unsigned char>(c) >= 0x80) {
                    ascii = false;
                    break;
                }
                if (c >= 'A' && c <= 'Z')
                    c = char(c - 'A' + 'a');
            }
            if (!ascii)
                folded = CaseFold::foldUtf8(std::string_view(text, size));
            if (folded.find(needle) != std::string::npos) {
                ++matches;
                sqlite3_bind_int64(m_byId, 1, sqlite3_column_int64(m_names, 0));
                if (sqlite3_step(m_byId) == SQLITE_ROW)
                    load(m_byId, record);
                sqlite3_reset(m_byId);
            }
        }
        sqlite3_reset(m_names);
        return matches;
    }

    // Reads every record in store order, in full.
    std::int64_t scanAll()
    {
        std::int64_t rows = 0;
        CatalogueRecord record;
        while (sqlite3_step(m_rows) == SQLITE_ROW) {
            load(m_rows, record);
            ++rows;
        }
        sqlite3_reset(m_rows);
        return rows;
    }

    void exec(const char* sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(sql);
    }

private:
    static void load(sqlite3_stmt* s, CatalogueRecord& out)
    {
        auto text = [s](int c) {
            return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, c)),
                               std::size_t(sqlite3_column_bytes(s, c)));
        };
        out.Name = text(1);
        out.Disk = text(2);
        out.Information = text(3);
        out.Path = text(4);
    }
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr) != SQLITE_OK)
            fail(sql);
        return s;
    }
    [[noreturn]] void fail(const char* what)
    {
        throw std::runtime_error(std::string("reference: ") + what + ": " + sqlite3_errmsg(m_db));
    }

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_probe = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    sqlite3_stmt* m_names = nullptr;
    sqlite3_stmt* m_rows = nullptr;
    sqlite3_stmt* m_byId = nullptr;
};

int run(int argc, char** argv)
{
    std::int64_t records = 1000000;
    std::string dir;
    bool keep = false;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else if (arg == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (arg == "--keep")
            keep = true;
        else if (const auto count = bench::parseCount(arg))
            records = *count;
        else {
            std::fprintf(arg == "--help" ? stdout : stderr,
                         "usage: bench_store [RECORDS] [--dir DIRECTORY] [--keep] [--only "
                         "lookup|abc|all|single|grouped]\n");
            return arg == "--help" ? 0 : 2;
        }
    }
    if (records < 1000) {
        std::fprintf(stderr, "bench_store: at least 1000 records\n");
        return 2;
    }
    bench::printMachineLoad("bench_store");
    namespace fs = std::filesystem;
    bool madeDir = false;
    if (dir.empty()) {
        std::string pattern = (fs::temp_directory_path() / "velmora-bench-store-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a scratch directory");
        dir = pattern;
        madeDir = true;
    }
    fs::create_directories(dir);
    const std::string oursPath = (fs::path(dir) / "ours.mdb").string();
    const std::string referencePath = (fs::path(dir) / "reference.mdb").string();
    for (const auto& p : {oursPath, referencePath})
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(p + suffix);

    const CatalogueGenerator generator;
    auto started = Clock::now();
    generator.writeCatalogue(oursPath, records);
    fs::copy_file(oursPath, referencePath);
    std::printf("Store benchmark: %lld generated records (%.1f s to generate), in %s\n",
                static_cast<long long>(records), secondsSince(started), dir.c_str());

    bench::Report report("SQLite directly");
    std::int64_t kept = 0, expected = 0;
    double statementFloor = 0;
    auto wanted = [&only](const char* key) { return only.empty() || only == key; };
    {
        const auto store = openCatalogue(oursPath);
        Reference reference(referencePath);

        if (wanted("lookup")) {
            // Exact lookups on Name: names of records spread over the whole catalogue, one in ten
            // absent (a probe that finds nothing).
            const int lookups = 20000;
            std::vector<std::string> names;
            for (int k = 0; k < lookups; ++k)
                names.push_back(k % 10 == 9
                                    ? CatalogueGenerator::absentName() + std::to_string(k)
                                    : generator.name(std::int64_t((std::uint64_t(k) * 2654435761u) %
                                                                  std::uint64_t(records))));
            std::int64_t foundOurs = 0;
            std::int64_t foundReference = 0;
            const bench::PairedRuns probe = alternate(
                5,
                [&](int) {
                    foundOurs = 0;
                    for (const auto& name : names) {
                        store->FindFirst(LookupCriterion::exact(LookupField::Name, name));
                        foundOurs += store->NoMatch() ? 0 : 1;
                    }
                },
                [&](int) {
                    foundReference = 0;
                    CatalogueRecord record;
                    for (const auto& name : names)
                        foundReference += reference.lookup(name, record) ? 1 : 0;
                });
            if (foundOurs != foundReference)
                throw std::runtime_error("exact lookups disagree");
            report.add("exact lookup on Name", "us", 1e6 / lookups, probe,
                       bench::Target::both(2, 10));
            statementFloor = reference.statementFloorMicroseconds();
        }

        if (wanted("abc")) {
            // "*abc*" over Name: every name read and matched, in store order.
            const auto abc = LookupCriterion::pattern(LookupField::Name, "*abc*");
            std::int64_t abcOurs = 0;
            std::int64_t abcReference = 0;
            const bench::PairedRuns abcScan = alternate(
                5,
                [&](int) {
                    abcOurs = 0;
                    for (store->FindFirst(abc); !store->NoMatch(); store->FindNext(abc))
                        ++abcOurs;
                },
                [&](int) { abcReference = reference.scanContains("abc"); });
            if (abcOurs != abcReference)
                throw std::runtime_error("\"*abc*\" scans disagree: " + std::to_string(abcOurs) +
                                         " against " + std::to_string(abcReference));
            report.add("\"*abc*\" scan (" + std::to_string(abcOurs) + " matches)", "ms", 1e3,
                       abcScan, bench::Target::ratio(1.5));
        }

        if (wanted("all")) {
            // "*": every record visited and read in full.
            const auto all = LookupCriterion::pattern(LookupField::Name, "*");
            std::int64_t allOurs = 0;
            std::int64_t allReference = 0;
            const bench::PairedRuns allScan = alternate(
                5,
                [&](int) {
                    allOurs = 0;
                    for (store->FindFirst(all); !store->NoMatch(); store->FindNext(all))
                        ++allOurs;
                },
                [&](int) { allReference = reference.scanAll(); });
            if (allOurs != records || allReference != records)
                throw std::runtime_error("\"*\" scans did not visit every record");
            report.add("\"*\" scan (every record)", "ms", 1e3, allScan,
                       bench::Target::both(1.5, 500));
        }

        // Records to add, made before the clock starts. Each side adds its own copy of the same
        // ones.
        constexpr int Rounds = 3;
        const int singles = 1000;
        const int grouped = 50000;
        std::vector<CatalogueRecord> adds;
        for (std::int64_t k = 0; k < Rounds * (singles + grouped); ++k)
            adds.push_back(generator.record(records + k));

        if (wanted("single")) {
            // Adds, each committed on its own: the reference's autocommit insert.
            const bench::PairedRuns single = alternate(
                Rounds,
                [&](int r) {
                    for (int k = 0; k < singles; ++k) {
                        const CatalogueRecord& rec = adds[std::size_t(r * singles + k)];
                        store->AddRecord(rec.Name, rec.Disk, rec.Information, rec.Path,
                                         CatalogueStore::Commit::Now);
                    }
                },
                [&](int r) {
                    for (int k = 0; k < singles; ++k)
                        reference.insert(adds[std::size_t(r * singles + k)]);
                });
            report.add("AddRecord, committed on its own", "us", 1e6 / singles, single,
                       bench::Target::ratio(1.5), "reference: autocommit inserts");
        }

        if (wanted("grouped")) {
            // Grouped adds, as the recording makes them: the reference's inserts in one
            // transaction.
            const std::size_t base = std::size_t(Rounds) * singles;
            const bench::PairedRuns group = alternate(
                Rounds,
                [&](int r) {
                    for (int k = 0; k < grouped; ++k) {
                        const CatalogueRecord& rec = adds[base + std::size_t(r * grouped + k)];
                        store->AddRecord(rec.Name, rec.Disk, rec.Information, rec.Path,
                                         CatalogueStore::Commit::Grouped);
                    }
                    store->commitPending();
                },
                [&](int r) {
                    reference.exec("BEGIN IMMEDIATE");
                    for (int k = 0; k < grouped; ++k)
                        reference.insert(adds[base + std::size_t(r * grouped + k)]);
                    reference.exec("COMMIT");
                });
            report.add("AddRecord, grouped", "us", 1e6 / grouped, group, bench::Target::ratio(1.5),
                       "reference: inserts in one transaction");
        }

        const std::int64_t added =
            (wanted("single") ? Rounds * singles : 0) + (wanted("grouped") ? Rounds * grouped : 0);
        kept = store->recordCount();
        expected = records + added;
    }
    report.print();
    // Shown after the table rather than thrown, so that the figures are not lost with it; the
    // grouped figure then covers fewer inserts than the reference's.
    if (kept != expected)
        std::printf("\nFAILED: the store holds %lld records, %lld expected: %lld adds were lost\n",
                    static_cast<long long>(kept), static_cast<long long>(expected),
                    static_cast<long long>(expected - kept));
    if (statementFloor > 0)
        std::printf(
            "\nOne statement outside a transaction costs at least %.2f us here (a cached row by "
            "rowid):\nthe read transaction that WAL mode begins and ends around it.\n",
            statementFloor);
    bench::printMachineLoad("bench_store", "at end");
    const int status = kept == expected ? 0 : 1;

    if (!keep) {
        for (const auto& p : {oursPath, referencePath})
            for (const char* suffix : {"", "-wal", "-shm"})
                fs::remove(p + suffix);
        if (madeDir)
            fs::remove(dir);
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const VelmoraError& e) {
        std::fprintf(stderr, "bench_store: %s\n", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_store: %s\n", e.what());
    }
    return 1;
}
