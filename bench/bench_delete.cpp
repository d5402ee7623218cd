// Delete All of a large catalogue, timed from the answer Yes to "Data Base Deleted", beside the
// sqlite3 tool's "DELETE FROM Archive" on a copy of the same file, in one run.
//
//   bench_delete [records]      (default 1000000)
//
// Our figure is the whole command as the user meets it: the list rebuilt from the whole
// catalogue by the search, every record deleted, the list emptied. The program runs on the
// offscreen platform with its main window shown, so the list view takes part as it would.

#include "CatalogueGenerator.h"
#include "CatalogueStore.h"
#include "MessageService.h"
#include "ResultListModel.h"
#include "frmMain.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Steady = std::chrono::steady_clock;

double seconds(Steady::duration d)
{
    return std::chrono::duration<double>(d).count();
}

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

bool copyCatalogue(const QString& from, const QString& to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::printf("usage: bench_delete [RECORDS]   (default 1000000)\n"
                    "Delete All of a generated catalogue, beside sqlite3's DELETE FROM Archive on "
                    "a copy.\n");
        return 0;
    }
    const long long count = argc > 1 ? std::atoll(argv[1]) : 1000000;
    if (count <= 0) {
        std::fprintf(stderr, "RECORDS must be a positive number\n");
        return 2;
    }

    QTemporaryDir dir;
    const QString ours = dir.filePath(QString::fromLatin1(CatalogueStore::FileName));
    const QString master = dir.filePath(QStringLiteral("master.db"));
    const QString reference = dir.filePath(QStringLiteral("reference.db"));

    std::printf("bench_delete: Delete All of %lld records\n", count);
    CatalogueGenerator().writeCatalogue(master.toStdString(), count);
    // Both copies are made from the same closed file, so each side starts from the same bytes.
    if (!copyCatalogue(master, ours) || !copyCatalogue(master, reference)) {
        std::fprintf(stderr, "cannot copy the catalogue\n");
        return 2;
    }

    // Reference: the sqlite3 tool empties the copy with one statement.
    QProcess sqlite;
    const auto refStart = Steady::now();
    sqlite.start(QStringLiteral("sqlite3"), {reference, QStringLiteral("DELETE FROM Archive;")});
    if (!sqlite.waitForFinished(-1) || sqlite.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", sqlite.readAllStandardError().constData());
        return 2;
    }
    const double referenceSeconds = seconds(Steady::now() - refStart);

    // Ours: the program on its own catalogue, the command chosen from the right-click menu.
    auto messages = std::make_shared<TimingMessages>();
    MainWindowSeams seams = MainWindowSeams::production();
    seams.messages = messages;
    seams.startDirectory = QFile::encodeName(dir.path()).toStdString();
    seams.endProgram = [](int code) {
        std::fprintf(stderr, "the program ended with %d\n", code);
        std::exit(2);
    };
    std::unique_ptr<frmMain> program = frmMain::create(std::move(seams));
    if (!program)
        return 2;
    program->show();
    QCoreApplication::processEvents();
    // The most entries the list held: the search must have listed every record first.
    long long mostListed = 0;
    ResultListModel& list = program->resultList();
    auto noteCount = [&] { mostListed = std::max<long long>(mostListed, list.count()); };
    QObject::connect(&list, &QAbstractItemModel::modelReset, noteCount);
    QObject::connect(&list, &QAbstractItemModel::rowsInserted, noteCount);
    QAction* superKill = program->findChild<QAction*>(QStringLiteral("mnuSuperKill"));
    superKill->trigger();
    const double oursSeconds = seconds(messages->done - messages->answered);

    const long long left = program->store().recordCount();
    const long long listed = program->resultList().count();
    program.reset();

    const double ratio = oursSeconds / referenceSeconds;
    std::printf("  ours  (Yes to \"Data Base Deleted\"): %8.3f s\n", oursSeconds);
    std::printf("  sqlite3 \"DELETE FROM Archive\":      %8.3f s\n", referenceSeconds);
    std::printf(
        "  ratio ours / reference:             %8.2f   (target: under 20 s and within 5x)\n",
        ratio);
    std::printf("  entries the search listed: %lld; records left: %lld, list entries left: %lld\n",
                mostListed, left, listed);
    const bool ok =
        left == 0 && listed == 0 && mostListed == count && messages->done != Steady::time_point{};
    if (!ok)
        std::printf("  FAILED: the catalogue was not emptied\n");
    return ok ? 0 : 1;
}
