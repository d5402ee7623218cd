#include "RecordOurs.h"

#include "CatalogueStore.h"
#include "OffscreenQt.h"
#include "OpenCatalogue.h"
#include "TreeRecorder.h"
#include "VelmoraError.h"
#include "frmProgress.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

int recordOurs(const char* root, const char* catalogue, bool progress, int groupMs, bool everyFile,
               char** argv)
{
    // The progress window is real and paints, on the offscreen platform unless a display is
    // asked for.
    bench::prepareOffscreen();
    static int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));

    // The skipped-files log goes to the current directory, as the program's does: put it beside
    // the catalogue, in the benchmark's scratch directory.
    const std::filesystem::path catalogueFile = std::filesystem::absolute(catalogue);
    if (::chdir(catalogueFile.parent_path().c_str()) != 0) {
        std::perror("bench_record: chdir");
        return 1;
    }

    const auto store = openCatalogue(catalogueFile.string());
    if (groupMs > 0)
        store->setGroupWindow(std::chrono::milliseconds(groupMs));
    if (everyFile) {
        CatalogueSettings settings = store->settings();
        settings.everyFile = true;
        store->setSettings(settings);
    }
    const std::int64_t before = store->recordCount();
    std::unique_ptr<frmProgress> window;
    if (progress)
        window = std::make_unique<frmProgress>();

    TreeRecorder::Options options;
    options.diskName = "Bench disk";
    options.comment = "Generated tree";
    options.progress = window.get();
    options.yield = [] { QCoreApplication::processEvents(); };
    TreeRecorder recorder(*store, options);

    const auto started = std::chrono::steady_clock::now();
    const DirectoryWalk::Result result = recorder.record(std::string(root));
    // The walk commits its last group when it returns; this makes sure the figure holds every
    // write, whatever the walk leaves to its caller.
    store->commitPending();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const std::int64_t added = store->recordCount() - before;
    std::printf("added %lld handled %lld messages %zu%s seconds %.3f\n",
                static_cast<long long>(added), static_cast<long long>(recorder.handledCount()),
                recorder.messagesShown().size(),
                result == DirectoryWalk::Result::Abandon ? " ABANDONED" : "", seconds);
    for (const QString& message : recorder.messagesShown())
        std::fprintf(stderr, "message: %s\n", message.toUtf8().constData());
    return 0;
}
