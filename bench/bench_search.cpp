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

#include "CatalogueGenerator.h"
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
#include <QFile>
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

#include <sys/wait.h>
#include <unistd.h>

namespace {

using Steady = std::chrono::steady_clock;
constexpr int Runs = 5;

double seconds(Steady::duration d)
{
    return std::chrono::duration<double>(d).count();
}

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
    QString ask(const QString&, const QString&, const QString& defaultText) override
    {
        return defaultText;
    }
};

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
    double maxRatio;   // the target, as a ratio to the tool's time (0: none)
    double maxSeconds; // and as a time (0: none)
};

struct Figures
{
    double ours = 1e30; // pressing Search until the list holds every entry
    double tool = 1e30; // the sqlite3 tool's query, process start included
    double scroll = 0;  // scrolling to the end of the filled list until the last entry is painted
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

    QTemporaryDir temporary;
    // A directory given as the second argument keeps the catalogue between runs.
    const QString dirPath = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path();
    QDir().mkpath(dirPath);
    const std::string file =
        QDir(dirPath).filePath(QString::fromLatin1(CatalogueStore::FileName)).toStdString();
    std::printf(
        "bench_search: %ld records, best of %d runs each, ours and sqlite3 %s taking turns\n",
        records, Runs, SQLITE_VERSION);
    if (!QFileInfo::exists(QString::fromStdString(file))) {
        const auto generateStart = Steady::now();
        // In a child process, so that the memory figures below are the search's alone.
        const pid_t child = fork();
        if (child == 0) {
            CatalogueGenerator().writeCatalogue(file, records);
            _exit(0);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "the catalogue could not be generated\n");
            return 1;
        }
        std::printf("  catalogue generated in %.1f s\n", seconds(Steady::now() - generateStart));
    }

    QApplication app(argc, argv);
    MainWindowSeams seams;
    auto messages = std::make_shared<SilentMessages>();
    seams.messages = messages;
    seams.input = std::make_shared<SilentInput>();
    seams.yield = [] { QApplication::processEvents(); };
    seams.endProgram = [](int) {};
    seams.startDirectory = QFile::encodeName(dirPath).toStdString();
    std::unique_ptr<frmMain> main = frmMain::create(seams);
    if (!main) {
        std::fprintf(stderr, "the catalogue could not be opened\n");
        return 1;
    }
    main->show();
    QApplication::processEvents();
    const long rssBefore = residentKiB();

    // One of the numbered backup disks: about one record in forty.
    const std::string diskName = CatalogueGenerator::diskName(14);
    const QString disk = QString::fromStdString(diskName);
    const std::string diskLabel = "Disk name \"" + diskName + "\"";
    const Case cases[] = {
        {"File name \"*\"", QStringLiteral("File name"), QStringLiteral("*"),
         "SELECT Name FROM Archive", 3.0, 1.0},
        {"File name \"*abc*\"", QStringLiteral("File name"), QStringLiteral("*abc*"),
         "SELECT Name FROM Archive WHERE Name LIKE '%abc%'", 1.5, 0},
        {diskLabel.c_str(), QStringLiteral("Disk name"), disk,
         "SELECT Name FROM Archive WHERE Disk = '" + diskName + "'", 0, 0},
    };
    std::printf("\n%-22s %9s %10s %12s %7s %11s  %-16s %s\n", "search", "entries", "ours (s)",
                "sqlite3 (s)", "ratio", "scroll (s)", "target", "sqlite3 query");
    long rssAll = 0;
    std::int64_t listBytes = 0;
    for (const Case& c : cases) {
        const Figures f = measure(*main, file, c);
        const double ratio = f.ours / f.tool;
        char target[64] = "-";
        if (c.maxRatio > 0) {
            const bool met = ratio <= c.maxRatio && (c.maxSeconds <= 0 || f.ours < c.maxSeconds);
            if (c.maxSeconds > 0)
                std::snprintf(target, sizeof target, "%.1fx, %.0f s: %s", c.maxRatio, c.maxSeconds,
                              met ? "met" : "MISSED");
            else
                std::snprintf(target, sizeof target, "%.1fx: %s", c.maxRatio,
                              met ? "met" : "MISSED");
        }
        std::printf("%-22s %9lld %10.3f %12.3f %7.2f %11.4f  %-16s %s\n", c.label,
                    (long long)f.entries, f.ours, f.tool, ratio, f.scroll, target,
                    c.toolSql.c_str());
        if (c.pattern == QStringLiteral("*")) {
            rssAll = residentKiB();
            listBytes = main->resultList().memoryBytes();
        }
    }
    const double listMB = double(listBytes) / (1024.0 * 1024.0);
    std::printf(
        "\nresident memory: %.1f MB before the searches, %.1f MB after \"*\"; the list's own "
        "buffers %.1f MB (target under 150 MB: %s)\n",
        rssBefore / 1024.0, rssAll / 1024.0, listMB, listMB < 150 ? "met" : "MISSED");
    if (messages->shown > 0)
        std::printf("(%d messages were shown)\n", messages->shown);
    return 0;
}
