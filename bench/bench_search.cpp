// The search window on a generated catalogue of a million records, offscreen, beside the
// sqlite3 command-line tool on the same file.
//
// For each search: the time from pressing Search to the result list holding every entry, and
// the time to scroll to the end of the filled list and paint it. For "*", the resident memory
// afterwards. The tool's figures are for "SELECT Name FROM Archive" (what "*" on File name
// answers) and "... WHERE Name LIKE '%abc%'" (what "*abc*" answers). Each figure is the best
// of a few runs after one warm-up, so both sides read a warm page cache.
//
// Usage: bench_search [records]   (default 1000000)

#include "CaseFold.h"
#include "CatalogueStore.h"
#include "MessageService.h"
#include "ResultListModel.h"
#include "frmMain.h"
#include "frmSearch.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace {

using Steady = std::chrono::steady_clock;
constexpr int Runs = 5;

double seconds(Steady::duration d) { return std::chrono::duration<double>(d).count(); }

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// Message boxes answered at once; a benchmark search must not need one.
class SilentMessages : public MessageService
{
public:
    int shown = 0;

protected:
    int present(const QString&, int, const QString&) override
    {
        ++shown;
        return MessageAnswer::Ok;
    }
};

class SilentInput : public InputService
{
public:
    QString ask(const QString&, const QString&, const QString& defaultText) override { return defaultText; }
};

// ---- a deterministic catalogue ----

std::uint64_t mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

const char* const Words[] = {"report", "holiday", "track", "invoice", "backup", "notes", "letter", "photo",
                             "song", "movie", "setup", "readme", "draft", "budget", "summer", "family",
                             "Straße", "Café", "lecture", "recipe", "map", "garden", "winter", "meeting"};
const char* const Extensions[] = {".jpg", ".JPG", ".mp3", ".txt", ".pdf", ".doc", ".cpp", ".zip", ".mkv", ".png"};
constexpr int DiskTotal = 40;

std::string diskName(int d) { return "Disk " + std::to_string(d + 1); }

// Record i: about 1% of the names hold "abc" in some letter case, no other name does.
void generateCatalogue(const std::string& path, long count)
{
    { CatalogueStore create(path); }
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Archive (Name, Disk, Information, Path, NameKey, DiskKey) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                       -1, &insert, nullptr);
    for (long i = 0; i < count; ++i) {
        const std::uint64_t h = mix(std::uint64_t(i));
        std::string name = std::string(Words[h % 24]) + "_" + std::to_string((h >> 8) % 100000);
        if ((h >> 40) % 100 == 0)
            name += ((h >> 48) & 1) ? "_ABC" : "-abc";
        name += Extensions[(h >> 20) % 10];
        const int disk = int((h >> 28) % DiskTotal);
        const std::string diskText = diskName(disk);
        const std::string information = (h >> 34) % 3 == 0 ? std::string() : "Comment " + std::to_string(disk);
        const std::string dir = "/home/user/" + std::string(Words[(h >> 36) % 24]) + "/" + std::to_string(i % 977);
        const std::string nameKey = CaseFold::foldUtf8(name);
        const std::string diskKey = CaseFold::foldUtf8(diskText);
        sqlite3_bind_text(insert, 1, name.data(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, diskText.data(), int(diskText.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, information.data(), int(information.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, dir.data(), int(dir.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 5, nameKey.data(), int(nameKey.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 6, diskKey.data(), int(diskKey.size()), SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// ---- the runs ----

void runTool(const std::string& file, const std::string& sql)
{
    const std::string command = "sqlite3 -readonly '" + file + "' \"" + sql + "\" > /dev/null";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "sqlite3 failed: %s\n", command.c_str());
}

struct Case
{
    const char* label;
    QString choice;
    QString pattern;
    std::string toolSql;
};

struct Figures
{
    double ours = 1e30;   // pressing Search until the list holds every entry
    double tool = 1e30;   // the sqlite3 tool's query, process start included
    double scroll = 0;    // scrolling to the end of the filled list until the last entry is painted
    std::int64_t entries = 0;
};

double timed(const std::function<void()>& run)
{
    const auto start = Steady::now();
    run();
    return seconds(Steady::now() - start);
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
    } while (!lastInSight() && seconds(Steady::now() - start) < 30);
    list.viewport()->repaint();
    if (!lastInSight())
        std::fprintf(stderr, "  (the last entry never came in sight)\n");
    return seconds(Steady::now() - start);
}

// Ours and the tool's take turns, so that both meet the same load on a shared machine.
Figures measure(frmMain& main, const std::string& file, const Case& c)
{
    Figures figures;
    auto* menuSearch = main.findChild<QAction*>(QStringLiteral("mnuSearch"));
    for (int run = 0; run <= Runs; ++run) { // run 0 warms up and is not counted
        const double tool = timed([&] { runTool(file, c.toolSql); });
        menuSearch->trigger(); // empties the list and shows the search window
        QApplication::processEvents();
        main.setSearchChoice(c.choice);
        main.setSearchPattern(c.pattern);
        const double ours = timed([&] { main.pressSearch(); });
        if (run > 0) {
            figures.tool = std::min(figures.tool, tool);
            figures.ours = std::min(figures.ours, ours);
        }
    }
    figures.entries = main.resultList().count();
    figures.scroll = scrollToEnd(*main.List1, figures.entries);
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const long records = argc > 1 ? std::atol(argv[1]) : 1000000;
    QApplication app(argc, argv);

    QTemporaryDir temporary;
    // A directory given as the second argument keeps the catalogue between runs.
    const QString dirPath = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path();
    QDir().mkpath(dirPath);
    const std::string file = QDir(dirPath).filePath(QString::fromLatin1(CatalogueStore::FileName)).toStdString();
    std::printf("bench_search: %ld records, best of %d runs each, ours and sqlite3 %s taking turns\n", records,
                Runs, SQLITE_VERSION);
    if (!QFileInfo::exists(QString::fromStdString(file))) {
        const auto generateStart = Steady::now();
        generateCatalogue(file, records);
        std::printf("  catalogue generated in %.1f s\n", seconds(Steady::now() - generateStart));
    }

    MainWindowSeams seams;
    auto messages = std::make_shared<SilentMessages>();
    seams.messages = messages;
    seams.input = std::make_shared<SilentInput>();
    seams.yield = [] { QApplication::processEvents(); };
    seams.endProgram = [](int) {};
    seams.startDirectory = dirPath;
    std::unique_ptr<frmMain> main = frmMain::create(seams);
    if (!main) {
        std::fprintf(stderr, "the catalogue could not be opened\n");
        return 1;
    }
    main->show();
    QApplication::processEvents();
    const long rssBefore = residentKiB();

    const QString disk = QString::fromStdString(diskName(6));
    const Case cases[] = {
        {"File name \"*\"", QStringLiteral("File name"), QStringLiteral("*"), "SELECT Name FROM Archive"},
        {"File name \"*abc*\"", QStringLiteral("File name"), QStringLiteral("*abc*"),
         "SELECT Name FROM Archive WHERE Name LIKE '%abc%'"},
        {"Disk name \"Disk 7\"", QStringLiteral("Disk name"), disk,
         "SELECT Name FROM Archive WHERE Disk = 'Disk 7'"},
    };
    std::printf("\n%-22s %9s %10s %12s %7s %11s   %s\n", "search", "entries", "ours (s)", "sqlite3 (s)", "ratio",
                "scroll (s)", "sqlite3 query");
    long rssAll = 0;
    std::int64_t listBytes = 0;
    for (const Case& c : cases) {
        const Figures f = measure(*main, file, c);
        std::printf("%-22s %9lld %10.3f %12.3f %7.2f %11.4f   %s\n", c.label, (long long)f.entries, f.ours, f.tool,
                    f.ours / f.tool, f.scroll, c.toolSql.c_str());
        if (c.pattern == QStringLiteral("*")) {
            rssAll = residentKiB();
            listBytes = main->resultList().memoryBytes();
        }
    }
    std::printf("\nresident memory: %.1f MB before the searches, %.1f MB after \"*\" (the list's own buffers "
                "%.1f MB)\n",
                rssBefore / 1024.0, rssAll / 1024.0, double(listBytes) / (1024.0 * 1024.0));
    if (messages->shown > 0)
        std::printf("(%d messages were shown)\n", messages->shown);
    return 0;
}
