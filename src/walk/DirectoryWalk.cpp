#include "DirectoryWalk.h"

#include "CatalogueStore.h"
#include "DirectoryList.h"
#include "DiskUpdate.h"
#include "FileList.h"
#include "FoundFiles.h"
#include "MessageService.h"
#include "RecordingProgress.h"
#include "VelmoraError.h"
#include "WalkHost.h"
#include "ZonedLine.h"

#include <new>

namespace {
const std::string AbandonText = "You've filled the list box. Abandoning search...";
// While the walk waits for another program's lock, each try to write waits this long before
// events run again: short enough that the windows answer at once, long enough to cost nothing.
constexpr std::chrono::milliseconds WaitSlice{100};

// Sets the store's busy timeout for as long as it lives, and puts the old one back.
class BusyTimeoutFor
{
public:
    BusyTimeoutFor(CatalogueStore& store, std::chrono::milliseconds timeout)
        : m_store(store), m_previous(store.busyTimeout())
    {
        m_store.setBusyTimeout(timeout);
    }
    ~BusyTimeoutFor() { m_store.setBusyTimeout(m_previous); }
    BusyTimeoutFor(const BusyTimeoutFor&) = delete;
    BusyTimeoutFor& operator=(const BusyTimeoutFor&) = delete;

private:
    CatalogueStore& m_store;
    std::chrono::milliseconds m_previous;
};
} // namespace

DirectoryWalk::DirectoryWalk(WalkHost& host, CatalogueStore& store, DirectoryList& dirList,
                             FileList& filList, FoundFiles& found, std::int64_t& handledCount)
    : m_host(host), m_store(store), m_dirs(dirList), m_files(filList), m_found(found),
      m_count(handledCount)
{
}

DirectoryWalk::Result DirectoryWalk::WalkDirectory(const FsPath& directory,
                                                   const std::optional<FsPath>& returnPoint)
{
    if (returnPoint)
        return walk(directory, returnPoint);

    m_addsBefore = m_store.groupedAdds();
    Result result = walk(directory, returnPoint);
    {
        // The first call: nothing the walk added waits uncommitted once it has returned, and
        // the store gives back what it held for the recording.
        try {
            writeGroup([this] { m_store.endRecording(); });
        } catch (const VelmoraError& error) {
            if (!(m_catalogueFull && CatalogueStore::endsRecording(error)))
                report(error.description());
        } catch (const EndOfWalk&) {
            result = Result::Abandon;
        } catch (const GaveUpWaiting& gaveUp) {
            report(gaveUp.busy.description());
            result = Result::Abandon;
        }
        countOutcome();
        m_host.countChanged(m_count);
    }
    return result;
}

void DirectoryWalk::countOutcome()
{
    // What the catalogue holds of the walk's adds, as the store wrote them: an add is recorded
    // once it is written, not when it is queued.
    const CatalogueStore::GroupedAdds& now = m_store.groupedAdds();
    const std::int64_t written = now.written - m_addsBefore.written;
    const std::int64_t foundCatalogued = now.catalogued - m_addsBefore.catalogued;
    m_tally.recorded = written;
    m_tally.catalogued += foundCatalogued;
    m_tally.notRecorded = m_queued - written - foundCatalogued;
}

DirectoryWalk::Result DirectoryWalk::walk(const FsPath& directory,
                                          const std::optional<FsPath>& returnPoint)
{
    try {
        return walkHere(directory, returnPoint);
    } catch (const EndOfWalk&) {
        return Result::Abandon; // the program is ending; everything written so far is kept
    } catch (const GaveUpWaiting& gaveUp) {
        // One message, and the walk stops as after a full found-files list.
        report(gaveUp.busy.description());
        return Result::Abandon;
    }
}

DirectoryWalk::Result DirectoryWalk::walkHere(const FsPath& directory,
                                              const std::optional<FsPath>& returnPoint)
{
    // The group is written before events run, when it is due, rather than left to wait for as
    // long as the events take.
    commitIfDue();
    m_host.yield();
    if (m_host.endRequested())
        return Result::Abandon; // the program is ending; everything added so far is kept

    try {
        if (std::optional<VelmoraError> failure = m_host.takeYieldFailure())
            throw *failure;
        // Rows refused while events ran (a command of the user's wrote the group).
        reportRefusedAdds();
        const std::size_t n = m_dirs.count(); // taken once
        for (std::size_t k = n; k >= 1; --k) {
            // The listing as it stands now: the disk may have changed since the count was taken,
            // and a pass beyond the listing's end does nothing.
            if (k - 1 >= m_dirs.count())
                continue;
            const FsPath sub = m_dirs.entry(k - 1);
            if (!openSubdirectory(sub, directory))
                continue;
            if (walk(sub, directory) == Result::Abandon)
                return Result::Abandon;
            // A call that ended early by an error has not opened its return point.
            if (!(m_dirs.path() == directory))
                m_dirs.open(directory);
        }
        recordFiles(directory);
        m_host.countChanged(m_count);
        if (returnPoint)
            m_dirs.open(*returnPoint);
        return Result::GoOn;
    } catch (const VelmoraError& error) {
        m_host.countChanged(m_count);
        if (m_update)
            m_update->notReadWhole(directory.text);
        if (error.number() == VelmoraError::OutOfMemory)
            return abandon();
        report(error.description());
        if (CatalogueStore::endsRecording(error)) {
            // A full disk or an I/O error: every later directory would fail the same way, each
            // with a box of its own. The user hears of it once, and the walk stops with what it
            // has recorded.
            m_catalogueFull = true;
            return Result::Abandon;
        }
        return Result::GoOn;
    } catch (const std::bad_alloc&) {
        m_host.countChanged(m_count);
        return abandon();
    } catch (const std::exception& error) {
        m_host.countChanged(m_count);
        if (m_update)
            m_update->notReadWhole(directory.text);
        report(error.what());
        return Result::GoOn;
    }
}

std::string DirectoryWalk::cannotOpenText(const FsPath& directory, const std::string& cause)
{
    return "The directory " + directory.text + " cannot be opened: " + cause + ".";
}

bool DirectoryWalk::openSubdirectory(const FsPath& sub, const FsPath& directory)
{
    try {
        m_dirs.open(sub);
        return true;
    } catch (const VelmoraError& error) {
        if (error.number() == VelmoraError::OutOfMemory)
            throw;
        // Whose failure is it? When the directory itself can no longer be read either (the
        // drive was pulled out), it is the directory's: that ends its call, as any error does.
        // Otherwise only the subdirectory is lost; the list stays at the directory, read
        // afresh, and the walk goes on with the next subdirectory and then the files.
        try {
            m_dirs.open(directory);
        } catch (const VelmoraError& parentError) {
            if (parentError.number() == VelmoraError::OutOfMemory)
                throw;
            throw VelmoraError(parentError.number(),
                               cannotOpenText(directory, parentError.description()));
        }
        if (m_update)
            m_update->notReadWhole(sub.text);
        report(cannotOpenText(sub, error.description()));
        return false;
    }
}

void DirectoryWalk::recordFiles(const FsPath& directory)
{
    const std::int64_t fileCount = m_files.count();
    if (fileCount == 0)
        return;
    // A root's files leave the progress window's text as it was.
    if (!directory.isRoot())
        m_host.progress().setDirectoryText(QString::fromStdString(directory.directoryText()));
    if (!m_update && fileCount > 0) {
        // The store may look the directory's names up at once rather than one at a time.
        std::vector<std::string_view> names;
        names.reserve(std::size_t(fileCount));
        for (std::int64_t i = 0; i < fileCount; ++i)
            names.emplace_back(m_files.name(i));
        m_store.willLookUp(names);
    }
    for (std::int64_t i = 0; i < fileCount; ++i) {
        // By index, not through a reference into the listing: a modal message shown for one
        // file lets events run, and the list must never be read past a change.
        recordFile(m_files.name(i), m_files.key(i), m_files.facts(i), directory, fileCount);
        ++m_count;
        ++m_tally.seen;
    }
}

void DirectoryWalk::recordFile(const std::string& name, const std::string* key,
                               const FileFacts& facts, const FsPath& directory,
                               std::int64_t fileCount)
{
    if (m_update) {
        recordPlace(name, facts, directory, fileCount);
        return;
    }
    if (name.find('\'') != std::string::npos) {
        AppendZonedLine(LogFileName,
                        {ZonedItem::Date(), ZonedItem::Time(),
                         ZonedItem::Text(directory.directoryText()), ZonedItem::Text(name)},
                        m_host.clock());
        ++m_tally.skippedQuote;
        return;
    }
    m_found.append(name);
    const bool catalogued = isCatalogued(name, key);
    if (name.empty()) {
        showMessage("Zero String");
        return;
    }
    if (!catalogued) {
        const std::string disk = m_host.diskName();
        const std::string comment = m_host.comment();
        ++m_queued;
        // The add is queued before the group may be written: a wait that follows writes it.
        writeGroup([&] {
            m_store.AddRecord(name, disk, comment, directory.text, CatalogueStore::Commit::Grouped,
                              facts);
        });
        if (m_host.progressIndicatorOn())
            m_host.progress().step(fileCount);
    } else {
        ++m_tally.catalogued;
    }
    commitIfDue();
}

void DirectoryWalk::recordPlace(const std::string& name, const FileFacts& facts,
                                const FsPath& directory, std::int64_t fileCount)
{
    m_found.append(name);
    if (name.empty()) {
        showMessage("Zero String");
        return;
    }
    if (m_update->meet(directory.text, name, facts) == DiskUpdate::Meeting::Recorded) {
        ++m_tally.catalogued;
    } else if (!m_update->dryRun()) {
        const std::string& disk = m_update->disk();
        const std::string comment = m_host.comment();
        ++m_queued;
        writeGroup([&] {
            m_store.AddRecord(name, disk, comment, directory.text, CatalogueStore::Commit::Grouped,
                              facts, CatalogueStore::Placement::OncePerPlace);
        });
        if (m_host.progressIndicatorOn())
            m_host.progress().step(fileCount);
    }
    commitIfDue();
}

bool DirectoryWalk::isCatalogued(const std::string& name, const std::string* key)
{
    for (;;) {
        try {
            return key ? m_store.isCataloguedFolded(name, *key, CatalogueStore::Commit::Grouped)
                       : m_store.isCatalogued(name, CatalogueStore::Commit::Grouped);
        } catch (const VelmoraError& error) {
            if (!CatalogueStore::isBusy(error))
                throw;
            // The lookup wrote nothing: once the catalogue is free again, it is asked again.
            waitForCatalogue(error);
        }
    }
}

void DirectoryWalk::waitOrRethrow(const VelmoraError& error)
{
    if (!CatalogueStore::isBusy(error))
        throw;
    waitForCatalogue(error);
}

void DirectoryWalk::waitForCatalogue(const VelmoraError& busy)
{
    // The group stays whole in the store; nothing is written until the other program lets go.
    // Events run between tries, each try waiting only a moment, so that the windows answer
    // and the user can end the program.
    m_host.waitingForCatalogue(true);
    struct WaitOver
    {
        WalkHost& host;
        ~WaitOver() { host.waitingForCatalogue(false); }
    } over{m_host};
    const BusyTimeoutFor briefly(m_store, WaitSlice);
    for (;;) {
        m_host.yield();
        if (m_host.endRequested()) {
            m_store.discardPending();
            throw EndOfWalk{};
        }
        try {
            m_store.commitPending();
            return;
        } catch (const VelmoraError& error) {
            if (!CatalogueStore::isBusy(error))
                throw;
        }
        if (m_host.giveUpWaiting()) {
            m_store.discardPending();
            throw GaveUpWaiting{busy};
        }
    }
}

void DirectoryWalk::reportRefusedAdds()
{
    if (std::optional<VelmoraError> refused = m_store.takeRefusedAdds()) {
        ++m_tally.errors;
        m_host.reportError(refused->description());
    }
}

DirectoryWalk::Result DirectoryWalk::abandon()
{
    showMessage(AbandonText);
    return Result::Abandon;
}

void DirectoryWalk::report(const std::string& description)
{
    ++m_tally.errors;
    commitBeforeMessage();
    m_host.reportError(description);
}

void DirectoryWalk::showMessage(const std::string& text)
{
    commitBeforeMessage();
    m_host.messages().show(QString::fromStdString(text), MessageStyle::Ok);
}

void DirectoryWalk::commitBeforeMessage()
{
    // Nothing waits uncommitted while a modal box is up. Should the commit itself fail, the
    // user hears of that first.
    try {
        writeGroup([this] { m_store.commitPending(); });
    } catch (const VelmoraError& error) {
        ++m_tally.errors;
        m_host.reportError(error.description());
    }
}

void DirectoryWalk::commitIfDue()
{
    writeGroup([this] { m_store.commitGroupIfDue(); });
}
