// The search window on a generated catalogue, offscreen, beside the sqlite3 command-line tool
// running the same statements on the same file, in paired runs; the program's start-up with
// that catalogue beside its start-up with an empty one; and the process's resident memory.
//
//   bench_search [RECORDS [DIRECTORY]] [--pairs N]
//
// RECORDS: default 1,000,000 ("200k" and "10M" are understood). A DIRECTORY keeps the
// generated catalogue there for the next run of the same size. Each figure is the median of N
// (default 5) paired runs, after one warm-up pair, ours and the tool taking turns.
//
// Searches: from pressing Search until the result list holds every entry, is laid out and has
// been painted once (see waitUntilShown), for one exact name, "*abc*" and "*" on File name and
// for one disk name on Disk name. The tool runs the statement that answers the same search in
// the store, with the same bound value, inside one process of its own with `.timer on`: its
// figure is the statement's own time, without the tool's start-up and its opening of the file.
// Timing the whole tool process and taking off a no-op run of it would leave two process
// start-ups' jitter (a few milliseconds each) in a figure that is itself a few milliseconds.
// For File name the tool's rows are shown for information; Disk name is held to the tool.
//
// Start-up: a child process of this program per run, from frmMain::create (as the program's
// main does it) until the main window has painted, and from the process's launch until then,
// on the generated catalogue and on an empty one in turn. The first search: a child process
// per run that searches "*abc*" as soon as its window has painted (and, in a second case, a
// second after), then the same search again, which is the reference: the first search of a
// fresh program is held to the same target as any other. Every search's entries are checked
// against the tool's count, and a case with nothing to find fails the run (a catalogue kept
// from an earlier run of another generator). Memory: this process's resident size
// (/proc/self/statm) once its main window is up on the generated catalogue and idle, and after "*"
// filled the list.

#include "BenchProcess.h"
#include "CaseFold.h"
#include "CatalogueGenerator.h"
#include "CatalogueStore.h"
#include "ListShown.h"
#include "MessageService.h"
#include "NameIndex.h"
#include "OffscreenQt.h"
#include "OpenCatalogue.h"
#include "PairedRuns.h"
#include "ResultListModel.h"
#include "frmMain.h"
#include "frmSearch.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using Steady = std::chrono::steady_clock;

double secondsSince(Steady::time_point start)
{
    return std::chrono::duration<double>(Steady::now() - start).count();
}

// Message boxes answered at once; a benchmark search must not need one.
class SilentMessages : public MessageService
{
public:
    int shown = 0;

protected:
    int present(const QString& text, int, const QString&) override
    {
        ++shown;
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
        return MessageAnswer::Ok;
    }
};

class SilentInput : public InputService
{
public:
    QString ask(const QString&, const QString&, const QString& defaultText) override
    {
        return defaultText;
    }
};

using bench::DeferredLayout;
using bench::PaintWatch;
using bench::processEventsFor;
using bench::waitUntilShown;

// The statement the store runs for a search, given to the tool with its value bound.
struct ToolStatement
{
    std::string sql;
    std::optional<std::string> parameter; // @p's value, if the statement takes one
};

struct Case
{
    std::string label;
    QString choice;
    QString pattern;
    ToolStatement tool;
    bench::Target target; // milliseconds
    std::string note;
};

std::string toolScript(const ToolStatement& s)
{
    // The statement runs once before the clock starts, so that the tool has read the schema and
    // holds the pages in its cache, as ours has after its warm-up run; the rows go to /dev/null,
    // so the figure is the statement's reading of them.
    return ".output /dev/null\n" + (s.parameter ? bench::sqliteParameter("p", *s.parameter) : "") +
           s.sql + "\n.timer on\n" + s.sql + "\n";
}

// How many rows the tool's statement gives, read directly, to check that ours listed as many.
std::int64_t rowsOf(const std::string& file, const ToolStatement& s)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + file);
    std::string sql = s.sql;
    sql.pop_back(); // the ';'
    sql = "SELECT count(*) FROM (" + sql + ")";
    sqlite3_stmt* stmt = nullptr;
    std::int64_t n = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        if (s.parameter)
            sqlite3_bind_text(stmt, sqlite3_bind_parameter_index(stmt, "@p"), s.parameter->data(),
                              int(s.parameter->size()), SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) == SQLITE_ROW)
            n = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return n;
}

// Scrolls to the end as a user would at once, and waits until the last entry is in sight.
double scrollToEnd(QListView& list, std::int64_t entries)
{
    auto lastInSight = [&] {
        const int bottom = list.viewport()->height() - 1;
        for (int y = bottom; y > bottom - list.sizeHintForRow(0) && y >= 0; --y)
            if (list.indexAt(QPoint(4, y)).row() == int(entries - 1))
                return true;
        return entries == 0;
    };
    const auto start = Steady::now();
    do {
        list.scrollToBottom();
        QApplication::processEvents();
    } while (!lastInSight() && secondsSince(start) < 30);
    list.viewport()->repaint();
    if (!lastInSight())
        std::fprintf(stderr, "  (the last entry never came in sight)\n");
    return secondsSince(start);
}

struct SearchFigures
{
    bench::PairedRuns runs;
    std::int64_t entries = 0;
    std::int64_t expected = 0;
    bool laidOut = true; // the timed runs' scroll bar range was already every row's
};

SearchFigures measureSearch(frmMain& main, const std::string& file, const Case& c, int pairs)
{
    SearchFigures f;
    QAction* menuSearch = main.findChild<QAction*>(QStringLiteral("mnuSearch"));
    QListView& list = *main.List1;
    PaintWatch watch;
    list.viewport()->installEventFilter(&watch);
    int timedMaximum = -1;
    auto ours = [&] {
        menuSearch->trigger(); // empties the list and shows the search window
        frmSearch& search = main.windows().search();
        search.setChoice(c.choice);
        search.Text1->setText(c.pattern);
        // The emptied list is laid out and painted before the clock starts.
        (list.*(&DeferredLayout::executeDelayedItemsLayout))();
        processEventsFor(0.02);
        watch.painted = false;
        const auto start = Steady::now();
        main.runLastSearch();
        waitUntilShown(list, watch);
        const double seconds = secondsSince(start);
        timedMaximum = list.verticalScrollBar()->maximum();
        return seconds;
    };
    const std::string script = toolScript(c.tool);
    auto tool = [&] { return bench::sqliteToolSeconds(file, script, true); };
    f.runs = bench::runPaired(pairs, ours, tool, 1);
    f.entries = main.resultList().count();
    f.expected = rowsOf(file, c.tool);
    list.doItemsLayout();
    f.laidOut = timedMaximum == list.verticalScrollBar()->maximum();
    list.viewport()->removeEventFilter(&watch);
    return f;
}

// ---- start-up, in a child process per run ----

// The program's own start-up, as src/app/main.cpp makes it, on the catalogue in directory:
// prints "startup S rss K messages M", S the seconds from frmMain::create until the main window
// has painted, K the resident KiB then.
// The steady clock's reading, in nanoseconds, that a parent passes to its child: the steady
// clock is the system's monotonic one, the same in both processes.
long long steadyNanoseconds(Steady::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

double secondsSinceStamp(const char* stamp)
{
    const Steady::time_point then{std::chrono::nanoseconds(std::atoll(stamp))};
    return secondsSince(then);
}

int startupChild(int argc, char** argv, const char* directory, const char* launched)
{
    bench::prepareOffscreen();
    bench::quietOffscreenMessages();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    (void)argc;
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setQuitOnLastWindowClosed(false);
    QFont font(QStringLiteral("Sans Serif"), 8);
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);

    PaintWatch watch;
    app.installEventFilter(&watch);
    MainWindowSeams seams = MainWindowSeams::production();
    auto messages = std::make_shared<SilentMessages>();
    seams.messages = messages;
    seams.startDirectory = directory;

    const auto start = Steady::now();
    std::unique_ptr<frmMain> main = frmMain::create(seams);
    if (!main)
        return 1;
    // Only a paint of the main window counts, from its showing on.
    watch.window = main.get();
    watch.painted = false;
    main->show();
    while (!watch.painted && secondsSince(start) < 30)
        QApplication::processEvents(QEventLoop::AllEvents);
    const double seconds = secondsSince(start);
    std::printf("startup %.6f launched %.6f rss %ld messages %d%s\n", seconds,
                secondsSinceStamp(launched), bench::residentKiB(), messages->shown,
                watch.painted ? "" : " NEVER-PAINTED");
    return watch.painted ? 0 : 1;
}

// The first "*abc*" search of a freshly started program, as a user who searches at once
// after the window shows meets it (pause 0), or after a pause of a second (about the least
// that choosing the search and typing the pattern takes); then the same search again in the
// same process. Prints "first F second S painted P messages M": the two searches, from the
// press to the list shown, and the start-up from the process's launch to its first paint.
int firstSearchChild(char** argv, const char* directory, const char* launched, double pause)
{
    bench::prepareOffscreen();
    bench::quietOffscreenMessages();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setQuitOnLastWindowClosed(false);
    PaintWatch shown;
    app.installEventFilter(&shown);
    MainWindowSeams seams = MainWindowSeams::production();
    auto messages = std::make_shared<SilentMessages>();
    seams.messages = messages;
    seams.input = std::make_shared<SilentInput>();
    seams.startDirectory = directory;
    std::unique_ptr<frmMain> main = frmMain::create(seams);
    if (!main)
        return 1;
    shown.window = main.get();
    main->show();
    const auto start = Steady::now();
    while (!shown.painted && secondsSince(start) < 30)
        QApplication::processEvents(QEventLoop::AllEvents);
    app.removeEventFilter(&shown);
    const double painted = secondsSinceStamp(launched);
    if (pause > 0)
        processEventsFor(pause);
    QAction* menuSearch = main->findChild<QAction*>(QStringLiteral("mnuSearch"));
    QListView& list = *main->List1;
    PaintWatch watch;
    list.viewport()->installEventFilter(&watch);
    const auto search = [&] {
        menuSearch->trigger();
        frmSearch& window = main->windows().search();
        window.setChoice(QStringLiteral("File name"));
        window.Text1->setText(QStringLiteral("*abc*"));
        (list.*(&DeferredLayout::executeDelayedItemsLayout))();
        QApplication::processEvents(QEventLoop::AllEvents);
        watch.painted = false;
        const auto pressed = Steady::now();
        main->runLastSearch();
        waitUntilShown(list, watch);
        return secondsSince(pressed);
    };
    const double first = search();
    const std::int64_t entries = main->resultList().count();
    const double second = search();
    std::printf("first %.6f second %.6f painted %.6f entries %lld messages %d\n", first, second,
                painted, static_cast<long long>(entries), messages->shown);
    return 0;
}

struct FirstSearch
{
    double first = 0, second = 0, painted = 0;
    std::int64_t entries = 0;
};

FirstSearch firstSearchRun(const std::string& directory, double pause)
{
    const std::string launched = std::to_string(steadyNanoseconds(Steady::now()));
    const bench::ChildRun run = bench::runChild(
        {bench::selfPath(), "--first", directory, launched, std::to_string(pause)}, true);
    FirstSearch f;
    long long entries = 0;
    if (std::sscanf(run.output.c_str(), "first %lf second %lf painted %lf entries %lld", &f.first,
                    &f.second, &f.painted, &entries) != 4)
        throw std::runtime_error("the first-search child printed: " + run.output);
    if (run.output.find("messages 0") == std::string::npos)
        std::fprintf(stderr, "  the first-search child showed a message: %s", run.output.c_str());
    f.entries = entries;
    return f;
}

struct Startup
{
    double seconds = 0;    // from frmMain::create to the first paint
    double fromLaunch = 0; // from the process's launch to the first paint
    long residentKiB = 0;
    double processSeconds = 0; // the whole child process, its exit included
};

Startup startupRun(const std::string& directory)
{
    const std::string launched = std::to_string(steadyNanoseconds(Steady::now()));
    const bench::ChildRun run =
        bench::runChild({bench::selfPath(), "--startup", directory, launched}, true);
    Startup s;
    s.processSeconds = run.seconds;
    if (std::sscanf(run.output.c_str(), "startup %lf launched %lf rss %ld", &s.seconds,
                    &s.fromLaunch, &s.residentKiB) != 3)
        throw std::runtime_error("the start-up child printed: " + run.output);
    if (run.output.find("messages 0") == std::string::npos)
        std::fprintf(stderr, "  start-up showed a message: %s", run.output.c_str());
    return s;
}

// What the store's names in memory take for the catalogue: the program reads them beside the
// window as it starts, so they are part of its resident size once it is idle.
double namesHeldMB(const std::string& file)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db,
                           "SELECT rowid, Name, NameKey, Disk, Information FROM Archive "
                           "ORDER BY rowid",
                           -1, &s, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot read the names of " + file);
    }
    const auto text = [s](int column) {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, column));
        return std::string(bytes ? bytes : "", std::size_t(sqlite3_column_bytes(s, column)));
    };
    NameIndex index;
    index.reset();
    while (sqlite3_step(s) == SQLITE_ROW)
        index.append(sqlite3_column_int64(s, 0), text(1), text(2), text(3), text(4));
    sqlite3_finalize(s);
    sqlite3_close(db);
    index.compact();
    return double(index.memoryBytes()) / (1024.0 * 1024.0);
}

// A name of a record, for the exact search: one that holds no wildcard of a pattern, so that
// typed as it is it is looked up as it is.
std::string exactName(std::int64_t records)
{
    const CatalogueGenerator generator;
    for (std::int64_t i = records / 2; i < records; ++i) {
        const std::string n = generator.name(i);
        if (n.find_first_of("*?#[\"\\") == std::string::npos &&
            std::all_of(n.begin(), n.end(), [](char ch) { return (unsigned char)ch < 0x80; }))
            return n;
    }
    return generator.name(0);
}

int usage(bool asked)
{
    std::fprintf(asked ? stdout : stderr,
                 "usage: bench_search [RECORDS [DIRECTORY]] [--pairs N]\n"
                 "RECORDS: default 1000000; 200k and 10M are understood.\n");
    return asked ? 0 : 2;
}

int run(int argc, char** argv)
{
    std::int64_t records = 1000000;
    int pairs = 5;
    QString dirArgument;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--pairs" && i + 1 < argc && std::atoi(argv[i + 1]) > 0)
            pairs = std::atoi(argv[++i]);
        else if (positional == 0 && bench::parseCount(arg) && *bench::parseCount(arg) > 0) {
            records = *bench::parseCount(arg);
            ++positional;
        } else if (positional == 1 && !arg.empty() && arg[0] != '-') {
            dirArgument = QString::fromLocal8Bit(argv[i]);
            ++positional;
        } else
            return usage(arg == "--help");
    }
    bench::prepareOffscreen();
    bench::printMachineLoad("bench_search");

    QTemporaryDir temporary;
    const QString dirPath = dirArgument.isEmpty() ? temporary.path() : dirArgument;
    QDir().mkpath(dirPath);
    const std::string file =
        QDir(dirPath).filePath(QString::fromLatin1(CatalogueStore::FileName)).toStdString();
    const QString emptyDir = temporary.filePath(QStringLiteral("empty"));
    QDir().mkpath(emptyDir);
    std::printf("bench_search: %lld records, %d paired runs each after a warm-up, sqlite3 %s\n",
                static_cast<long long>(records), pairs, SQLITE_VERSION);
    // A catalogue kept from an earlier run is used only if it holds as many records.
    if (QFileInfo::exists(QString::fromStdString(file)) &&
        openCatalogue(file)->recordCount() != records) {
        std::fprintf(stderr, "%s holds another number of records; give another DIRECTORY\n",
                     file.c_str());
        return 2;
    }
    // Generated in child processes, so that the memory figures below are the search's alone.
    auto inChild = [](const std::function<void()>& work) {
        const pid_t child = fork();
        if (child == 0) {
            try {
                work();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s\n", e.what());
                _exit(1);
            }
            _exit(0);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            throw std::runtime_error("a catalogue could not be made");
    };
    if (!QFileInfo::exists(QString::fromStdString(file))) {
        const auto start = Steady::now();
        inChild([&] { CatalogueGenerator().writeCatalogue(file, records); });
        std::printf("  catalogue generated in %.1f s\n", secondsSince(start));
    }
    const std::string emptyFile =
        QDir(emptyDir).filePath(QString::fromLatin1(CatalogueStore::FileName)).toStdString();
    inChild([&] { const auto store = openCatalogue(emptyFile); });

    // Start-up first, before this process has a window of its own.
    const std::string fullDirectory = QFile::encodeName(dirPath).toStdString();
    const std::string emptyDirectory = QFile::encodeName(emptyDir).toStdString();
    bench::PairedRuns startupRuns, launchRuns;
    std::vector<double> startupProcess, startupResident;
    startupRun(fullDirectory); // warm-up
    startupRun(emptyDirectory);
    for (int i = 0; i < pairs; ++i) {
        const Startup full = startupRun(fullDirectory);
        const Startup empty = startupRun(emptyDirectory);
        startupRuns.add(full.seconds, empty.seconds);
        launchRuns.add(full.fromLaunch, empty.fromLaunch);
        startupProcess.push_back(full.processSeconds);
        startupResident.push_back(double(full.residentKiB) / 1024.0);
    }

    // The first search of a freshly started program, beside the same search again in it: at
    // once after the first paint, and after a second's pause.
    struct FirstCase
    {
        double pause;
        bench::PairedRuns runs;
        std::vector<double> painted;
        std::int64_t entries = 0;
    };
    std::vector<FirstCase> firsts = {{0.0, {}, {}, 0}, {1.0, {}, {}, 0}};
    for (FirstCase& f : firsts) {
        firstSearchRun(fullDirectory, f.pause); // warm-up
        for (int i = 0; i < pairs; ++i) {
            const FirstSearch run = firstSearchRun(fullDirectory, f.pause);
            f.runs.add(run.first, run.second);
            f.painted.push_back(run.painted);
            f.entries = run.entries;
        }
    }

    bench::quietOffscreenMessages();
    QApplication app(argc, argv);
    MainWindowSeams seams;
    auto messages = std::make_shared<SilentMessages>();
    seams.messages = messages;
    seams.input = std::make_shared<SilentInput>();
    seams.yield = [] { QApplication::processEvents(); };
    seams.endProgram = [](int) {};
    seams.startDirectory = fullDirectory;
    std::unique_ptr<frmMain> main = frmMain::create(seams);
    if (!main) {
        std::fprintf(stderr, "the catalogue could not be opened\n");
        return 1;
    }
    main->show();
    processEventsFor(0.2);
    const double idleMB = double(bench::residentKiB()) / 1024.0;

    // The targets are set at a million records. Above that, the scans and the memory may grow
    // as the record count does, with a tenth to spare (11x at ten million), start-up at most 2x
    // at ten million, and the exact lookup, an index probe, not at all. The goals themselves
    // compare a run at ten million with one at a million, so a run here that meets these grown
    // targets still wants that comparison; one that misses them misses the goals too, whenever
    // the million run met its own targets.
    const double growth = std::max(1.0, double(records) / 1e6);
    const double grown = growth > 1 ? 1.1 * growth : 1;
    const double startupGrown = 1 + (std::min(growth, 10.0) - 1) / 9;
    if (growth > 1)
        std::printf("  targets grown for %.1f million records: scans and memory x%.2f, start-up "
                    "x%.2f\n",
                    growth, grown, startupGrown);
    const std::string name = exactName(records);
    // The disk of a record in the middle: one of a few dozen, about one record in forty.
    const std::string disk = CatalogueGenerator().disk(records / 2);
    const bench::Target none = bench::Target::none();
    // The statements are the store's for these searches, each beside the index that answers it.
    std::vector<Case> cases;
    auto addCase = [&cases](std::string label, const char* choice, QString pattern, std::string sql,
                            std::optional<std::string> parameter, bench::Target target,
                            std::string note) {
        Case c;
        c.label = std::move(label);
        c.choice = QString::fromLatin1(choice);
        c.pattern = std::move(pattern);
        c.tool.sql = std::move(sql);
        c.tool.parameter = std::move(parameter);
        c.target = target;
        c.note = std::move(note);
        cases.push_back(std::move(c));
    };
    addCase("File name, exact \"" + name + "\"", "File name", QString::fromStdString(name),
            "SELECT rowid, Name FROM Archive WHERE NameKey = @p ORDER BY rowid;", // ArchiveNameKey
            CaseFold::foldUtf8(name), bench::Target::below(20),
            "tool for information (its timer counts whole milliseconds)");
    addCase("Disk name \"" + disk + "\"", "Disk name", QString::fromStdString(disk),
            "SELECT rowid, Name FROM Archive WHERE DiskKey = @p ORDER BY rowid;", // ArchiveDiskKey
            CaseFold::foldUtf8(disk), none, "the same indexed statement");
    // The store matches "*abc*" itself; LIKE over the folded key gives the tool the same rows
    // (the needle is ASCII), in one pass over the table.
    addCase("File name \"*abc*\"", "File name", QStringLiteral("*abc*"),
            "SELECT rowid, Name FROM Archive WHERE NameKey LIKE @p ORDER BY rowid;", "%abc%",
            bench::Target::below(50 * grown), "tool for information");
    addCase("File name \"*\"", "File name", QStringLiteral("*"),
            "SELECT rowid, Name FROM Archive ORDER BY rowid;", std::nullopt,
            bench::Target::below(250 * grown), "tool for information");
    // Patterns on the few distinct disk names and comments: the tool's LIKE reads the table.
    addCase("Disk name \"*ork*\"", "Disk name", QStringLiteral("*ork*"),
            "SELECT rowid, Name FROM Archive WHERE DiskKey LIKE @p ORDER BY rowid;", "%ork%",
            bench::Target::below(20 * grown), "");
    addCase("Comments \"*photos*\"", "Comments", QStringLiteral("*photos*"),
            "SELECT rowid, Name FROM Archive WHERE Information LIKE @p ORDER BY rowid;", "%photos%",
            bench::Target::below(20 * grown), "");

    bench::Report report("sqlite3 tool");
    double allMB = 0, listMB = 0, scrollSeconds = 0;
    bool consistent = true;
    for (const Case& c : cases) {
        const SearchFigures f = measureSearch(*main, file, c, pairs);
        std::string note = c.note;
        if (f.expected <= 0) {
            // A catalogue of another generator's (kept from an earlier run): its figures are
            // not this search's.
            note += "; NOTHING TO FIND: THE CATALOGUE IS NOT THIS GENERATOR'S";
            consistent = false;
        } else if (f.entries != f.expected) {
            note += "; LISTED " + std::to_string(f.entries) + " OF " + std::to_string(f.expected);
            consistent = false;
        } else {
            note += "; entries: " + std::to_string(f.entries);
        }
        if (!f.laidOut) {
            note += "; LAYOUT NOT IN THE TIMED RUN";
            consistent = false;
        }
        report.add(c.label, "ms", 1e3, f.runs, c.target, note);
        if (c.pattern == QStringLiteral("*")) {
            allMB = double(bench::residentKiB()) / 1024.0;
            listMB = double(main->resultList().memoryBytes()) / (1024.0 * 1024.0);
            scrollSeconds = scrollToEnd(*main->List1, f.entries);
        }
    }
    for (const FirstCase& f : firsts) {
        const bench::Spread painted = bench::Spread::of(f.painted).scaled(1e3);
        report.add(f.pause == 0 ? "first \"*abc*\" after start-up, at once"
                                : "first \"*abc*\" after start-up, a second later",
                   "ms", 1e3, f.runs, bench::Target::below(50 * grown),
                   "reference: the same search again in that process; entries: " +
                       std::to_string(f.entries) + "; window painted " +
                       bench::formatSpread(painted) + " ms after the launch");
        if (f.entries <= 0)
            consistent = false;
    }
    report.add("start-up to the main window painted", "ms", 1e3, startupRuns,
               bench::Target::below(150 * startupGrown), "reference: an empty catalogue");
    report.add("  the same, from the process's launch", "ms", 1e3, launchRuns,
               bench::Target::none(), "reference: an empty catalogue");
    report.add("  the same, whole child process", "ms",
               bench::Spread::of(startupProcess).scaled(1e3), none,
               "QApplication and exit included");
    report.add("scroll to the end of the \"*\" list", "ms",
               bench::Spread::of({scrollSeconds * 1e3}), none);
    // The names are read beside the window once it is up, so that the first search by a
    // pattern does not wait for them: idle, the program holds them.
    const double namesMB = namesHeldMB(file);
    report.add("resident, idle after start-up", "MB", bench::Spread::of({idleMB}),
               bench::Target::below(45 * grown + namesMB),
               "this process; 45 MB beside the names held, " +
                   bench::formatSpread(bench::Spread::of({namesMB})) + " MB");
    report.add("  the same, in the start-up child", "MB", bench::Spread::of(startupResident), none);
    report.add("resident after \"*\" filled the list", "MB", bench::Spread::of({allMB}),
               bench::Target::below(100 * grown),
               "list buffers " + std::to_string(int(listMB)) + " MB");
    report.print();
    if (messages->shown > 0)
        std::printf("(%d messages were shown)\n", messages->shown);
    bench::printMachineLoad("bench_search", "at end");
    return consistent ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc == 4 && std::strcmp(argv[1], "--startup") == 0)
            return startupChild(argc, argv, argv[2], argv[3]);
        if (argc == 5 && std::strcmp(argv[1], "--first") == 0)
            return firstSearchChild(argv, argv[2], argv[3], std::atof(argv[4]));
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_search: %s\n", e.what());
    }
    return 1;
}
