// Records one tree into the catalogue of a start-up directory, the way a user does it: Check
// Disk, the disk name and comment typed, Search, every question answered Yes. It runs the
// program's own windows and walk on the offscreen platform, and tells its parent on stdout what
// happens, one line at a time, flushed at once (the parent may kill it at any moment):
//
//   started                     the main window is up
//   walking                     the walk's first yield
//   message <style> <text>      a message box, answered Yes / OK
//   waiting                     the recording began to wait for a catalogue another program
//                               holds past the busy timeout
//   done <records>              Search has returned; the store's record count
//
// Usage: walkfaults_record START_DIR TREE DISK COMMENT
//
// VELMORA_DRIVER_PAUSE_MS, when set, makes every yield of the walk last that much longer, as on
// a slow disk, so that a recording of a small tree takes as long as one of a large tree.
// VELMORA_DRIVER_BUSY_TIMEOUT_MS, when set, is the catalogue's busy timeout in place of the
// program's 5 seconds, so that a test's recordings outlast it many times over.

#include "CatalogueStore.h"
#include "MessageService.h"
#include "WalkDriving.h"
#include "frmMain.h"

#include <QApplication>
#include <QDir>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

void say(const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class AnsweringMessages : public MessageService
{
protected:
    int present(const QString& text, int style, const QString&) override
    {
        QString oneLine = text;
        oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
        say(QStringLiteral("message %1 %2").arg(style).arg(oneLine));
        const bool question = style == MessageStyle::YesNo || style == MessageStyle::YesNoQuestion;
        return question ? MessageAnswer::Yes : MessageAnswer::Ok;
    }
};

class NoInput : public InputService
{
public:
    QString ask(const QString&, const QString&, const QString&) override { return {}; }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s START_DIR TREE DISK COMMENT\n", argv[0]);
        return 2;
    }
    const QString startDir = QString::fromLocal8Bit(argv[1]);
    const QString tree = QString::fromLocal8Bit(argv[2]);
    QDir::setCurrent(startDir);

    bool walking = false;
    const int pauseMs = qEnvironmentVariableIntValue("VELMORA_DRIVER_PAUSE_MS");
    if (const int busyMs = qEnvironmentVariableIntValue("VELMORA_DRIVER_BUSY_TIMEOUT_MS"))
        CatalogueStore::setDefaultBusyTimeout(std::chrono::milliseconds(busyMs));
    // The main window's title tells that the recording waits for the catalogue.
    frmMain* window = nullptr;
    bool waiting = false;
    MainWindowSeams seams = MainWindowSeams::production();
    seams.messages = std::make_shared<AnsweringMessages>();
    seams.input = std::make_shared<NoInput>();
    seams.startDirectory = argv[1];
    seams.yield = [&walking, &window, &waiting, pauseMs] {
        // (The start-up yields too while it waits for a catalogue another program holds.)
        if (!walking && window) {
            walking = true;
            say(QStringLiteral("walking"));
        }
        const bool waitsNow =
            window && window->windowTitle().contains(QStringLiteral("waiting for the catalogue"));
        if (waitsNow && !waiting)
            say(QStringLiteral("waiting"));
        waiting = waitsNow;
        // The pause comes first, as the work of a slow directory would, before events (a
        // commit timer among them) run.
        if (pauseMs > 0)
            QThread::msleep(static_cast<unsigned long>(pauseMs));
        QCoreApplication::processEvents();
    };
    int endCode = -1;
    seams.endProgram = [&endCode](int code) { endCode = code; };

    std::unique_ptr<frmMain> main = frmMain::create(std::move(seams));
    if (!main)
        return 1;
    window = main.get();
    main->show();
    say(QStringLiteral("started"));

    recordTree(*main, tree, QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    say(QStringLiteral("done %1").arg(main->store().recordCount()));
    main.reset();
    return endCode > 0 ? endCode : 0;
}
