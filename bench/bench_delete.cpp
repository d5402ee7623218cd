// Delete All of a large catalogue, timed from the answer Yes to "Data Base Deleted", beside the
// sqlite3 tool's "DELETE FROM Archive" and "VACUUM" on a copy of the same file, in paired rounds:
// Delete All gives the file's space back to the disk too.
//
//   bench_delete [RECORDS] [--pairs N]      (RECORDS default 1000000; "200k", "10M")
//
// Each round copies the generated catalogue twice, then runs ours on one copy and the tool on
// the other. Our figure is the whole command as the user meets it: the list rebuilt from the
// whole catalogue by the search, every record deleted, the list emptied. The program runs on
// the offscreen platform with its main window shown, so the list view takes part as it would;
// its start-up (opening and checking the copy) is not timed. The tool's figure is its
// statements' own time under `.timer on`, their commits included: neither side's start-up, nor
// the checkpoint that the tool's closing of the file makes and ours makes later, is in a figure.
// The tool runs twice: as it comes (Debian's build writes zeros over every freed page), and, on
// a second row for information, deleting as ours does, without those zeros (secure_delete
// FAST), so that both do the same writes.
// Each round checks that the catalogue ended empty and that the search listed every record
// first. Target: ours at most 1.2x the tool.

#include "BenchProcess.h"
#include "CatalogueGenerator.h"
#include "CatalogueStore.h"
#include "MessageService.h"
#include "OffscreenQt.h"
#include "PairedRuns.h"
#include "ResultListModel.h"
#include "frmMain.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

using Steady = std::chrono::steady_clock;

// Answers Yes to the question and notes when the answer was given and when the closing
// notice came up.
class TimingMessages : public MessageService
{
public:
    Steady::time_point answered{};
    Steady::time_point done{};
    int shown = 0;

protected:
    int present(const QString& text, int style, const QString&) override
    {
        ++shown;
        if (style == MessageStyle::YesNo) {
            answered = Steady::now();
            return MessageAnswer::Yes;
        }
        if (text == QStringLiteral("Data Base Deleted"))
            done = Steady::now();
        else
            std::fprintf(stderr, "unexpected message: %s\n", text.toUtf8().constData());
        return MessageAnswer::Ok;
    }
};

void copyCatalogue(const QString& from, const QString& to)
{
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(to + QLatin1String(suffix));
    if (!QFile::copy(from, to))
        throw std::runtime_error("cannot copy the catalogue to " + to.toStdString());
}

struct OursRun
{
    double seconds = 0;
    long long mostListed = 0;
    bool emptied = false;
};

// Delete All in the program, on the catalogue in directory, chosen from the right-click menu.
OursRun deleteAllOurs(const QString& directory, long long records)
{
    auto messages = std::make_shared<TimingMessages>();
    MainWindowSeams seams = MainWindowSeams::production();
    seams.messages = messages;
    seams.startDirectory = QFile::encodeName(directory).toStdString();
    seams.endProgram = [](int code) {
        std::fprintf(stderr, "the program ended with %d\n", code);
        std::exit(2);
    };
    std::unique_ptr<frmMain> program = frmMain::create(std::move(seams));
    if (!program)
        throw std::runtime_error("the catalogue could not be opened");
    program->show();
    QCoreApplication::processEvents();
    // The most entries the list held: the search must have listed every record first.
    OursRun run;
    ResultListModel& list = program->resultList();
    auto noteCount = [&] { run.mostListed = std::max<long long>(run.mostListed, list.count()); };
    QObject::connect(&list, &QAbstractItemModel::modelReset, noteCount);
    QObject::connect(&list, &QAbstractItemModel::rowsInserted, noteCount);
    program->findChild<QAction*>(QStringLiteral("mnuSuperKill"))->trigger();
    if (messages->done == Steady::time_point{})
        throw std::runtime_error("Delete All never said \"Data Base Deleted\"");
    run.seconds = std::chrono::duration<double>(messages->done - messages->answered).count();
    run.emptied =
        program->store().recordCount() == 0 && list.count() == 0 && run.mostListed == records;
    return run;
}

int usage(bool asked)
{
    std::fprintf(asked ? stdout : stderr,
                 "usage: bench_delete [RECORDS] [--pairs N]   (RECORDS default 1000000; 200k, "
                 "10M)\nDelete All of a generated catalogue, beside sqlite3's DELETE FROM Archive "
                 "on a copy, in paired rounds (default 3).\n");
    return asked ? 0 : 2;
}

int run(int argc, char** argv)
{
    long long records = 1000000;
    int pairs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--pairs" && i + 1 < argc && std::atoi(argv[i + 1]) > 0)
            pairs = std::atoi(argv[++i]);
        else if (const auto count = bench::parseCount(arg); count && *count > 0)
            records = *count;
        else
            return usage(arg == "--help" || arg == "-h");
    }
    bench::printMachineLoad("bench_delete");
    bench::prepareOffscreen();
    bench::quietOffscreenMessages();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);

    QTemporaryDir dir;
    const QString oursDir = dir.filePath(QStringLiteral("ours"));
    QDir().mkpath(oursDir);
    const QString ours = QDir(oursDir).filePath(QString::fromLatin1(CatalogueStore::FileName));
    const QString master = dir.filePath(QStringLiteral("master.db"));
    const QString reference = dir.filePath(QStringLiteral("reference.db"));

    std::printf("bench_delete: Delete All of %lld records, %d paired rounds\n", records, pairs);
    CatalogueGenerator().writeCatalogue(master.toStdString(), records);

    bool allEmptied = true;
    bench::PairedRuns runs, sameWork;
    const std::string statements = ".timer on\nDELETE FROM Archive;\nVACUUM;\n";
    for (int round = 0; round < pairs; ++round) {
        // Every copy is made from the same closed file, so each side starts from the same
        // bytes, and all are in the page cache alike.
        copyCatalogue(master, ours);
        copyCatalogue(master, reference);
        const OursRun our = deleteAllOurs(oursDir, records);
        const double tool = bench::sqliteToolSeconds(
            reference.toStdString(), "SELECT count(*) FROM sqlite_schema;\n" + statements, false);
        copyCatalogue(master, reference);
        const double toolFast = bench::sqliteToolSeconds(
            reference.toStdString(),
            "SELECT count(*) FROM sqlite_schema;\nPRAGMA secure_delete=FAST;\n" + statements,
            false);
        std::printf("  round %d: ours %.3f s, sqlite3 %.3f s, sqlite3 without zeros %.3f s; the "
                    "search listed %lld%s\n",
                    round + 1, our.seconds, tool, toolFast, our.mostListed,
                    our.emptied ? "" : "; NOT EMPTIED");
        std::fflush(stdout);
        allEmptied = allEmptied && our.emptied;
        runs.add(our.seconds, tool);
        sameWork.add(our.seconds, toolFast);
    }

    bench::Report report("sqlite3 DELETE, VACUUM");
    report.add("Delete All, Yes to \"Data Base Deleted\"", "ms", 1e3, runs,
               bench::Target::both(1.2, 20000),
               "the list rebuilt by \"*\", then one DELETE and the file compacted");
    report.add("  the same, beside the tool without zeros", "ms", 1e3, sameWork,
               bench::Target::none(), "secure_delete=FAST in both: the same writes");
    report.print();
    if (!allEmptied)
        std::printf("FAILED: the catalogue was not emptied, or the search did not list every "
                    "record first\n");
    bench::printMachineLoad("bench_delete", "at end");
    return allEmptied ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_delete: %s\n", e.what());
    }
    return 1;
}
