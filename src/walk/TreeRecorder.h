#pragma once

#include "DirectoryList.h"
#include "DirectoryWalk.h"
#include "FileList.h"
#include "FoundFiles.h"
#include "MessageService.h"
#include "RecordingPlan.h"
#include "WalkHost.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CatalogueStore;
class Clock;
class DirectorySource;
class RecordingProgress;

// Records one directory tree into a catalogue as the disk checker's Search does once the user
// has confirmed it, without any window of its own: for benchmarks, tools and tests. Progress
// goes to the progress window given (an offscreen frmProgress will do), or nowhere; messages
// to the message box given, or into messagesShown().
class TreeRecorder : private WalkHost
{
public:
    struct Options
    {
        std::string diskName;
        std::string comment;
        RecordingProgress* progress = nullptr; // none: the Progress Indicator option is off
        MessageService* messages = nullptr;    // none: messages are only collected
        DirectorySource* source = nullptr;     // none: the live file system
        const Clock* clock = nullptr;          // none: the system clock
        std::function<void()> yield;           // none: no events are handled between directories
        // An error that ended one directory's part of the walk; none: an ErrorReport message.
        std::function<void(const std::string& description)> reportError;
        // Another program holds the catalogue and the walk waits for it (true), or the wait is
        // over (false); none: nothing is said.
        std::function<void(bool waiting)> waitingForCatalogue;
        // Asked while the walk waits: true stops the walk; none: it waits for as long as it takes.
        std::function<bool()> giveUpWaiting;
        std::int64_t foundFilesCapacity = FoundFiles::Capacity;
        // Where the catalogue records every file: read the disk and tell what would change,
        // writing nothing.
        bool dryRun = false;
    };

    TreeRecorder(CatalogueStore& store, Options options);
    // The live file system, no progress window, messages collected.
    TreeRecorder(CatalogueStore& store, std::string diskName, std::string comment)
        : TreeRecorder(store, makeOptions(std::move(diskName), std::move(comment)))
    {
    }

    // Records the tree at start. Throws VelmoraError only when start itself cannot be opened.
    DirectoryWalk::Result record(const FsPath& start);
    DirectoryWalk::Result record(const std::string& startPath)
    {
        return record(FsPath::fromRaw(startPath));
    }

    std::int64_t handledCount() const noexcept { return m_count; }
    // What became of the files of the last record().
    const DirectoryWalk::Tally& tally() const noexcept { return m_tally; }
    const FoundFiles& foundFiles() const noexcept { return m_found; }
    // The last record()'s update of its disk, where the catalogue records every file; none
    // otherwise.
    DiskUpdate* update() noexcept { return m_plan ? m_plan->update() : nullptr; }
    const std::vector<QString>& messagesShown() const noexcept { return m_collected.texts; }

private:
    static Options makeOptions(std::string diskName, std::string comment)
    {
        Options o;
        o.diskName = std::move(diskName);
        o.comment = std::move(comment);
        return o;
    }

    class CollectedMessages : public MessageService
    {
    public:
        std::vector<QString> texts;

    protected:
        int present(const QString& text, int, const QString&) override
        {
            texts.push_back(text);
            return MessageAnswer::Ok;
        }
    };
    class NoProgress;

    std::string diskName() override { return m_options.diskName; }
    std::string comment() override { return m_options.comment; }
    bool progressIndicatorOn() override { return m_options.progress != nullptr; }
    RecordingProgress& progress() override;
    MessageService& messages() override
    {
        return m_options.messages ? *m_options.messages : m_collected;
    }
    const Clock& clock() override;
    void yield() override
    {
        if (m_options.yield)
            m_options.yield();
    }
    void reportError(const std::string& description) override
    {
        if (m_options.reportError)
            m_options.reportError(description);
        else
            WalkHost::reportError(description);
    }
    bool endRequested() override { return false; }
    void waitingForCatalogue(bool waiting) override
    {
        if (m_options.waitingForCatalogue)
            m_options.waitingForCatalogue(waiting);
    }
    bool giveUpWaiting() override
    {
        return m_options.giveUpWaiting ? m_options.giveUpWaiting() : false;
    }
    void countChanged(std::int64_t) override {}

    CatalogueStore& m_store;
    Options m_options;
    CollectedMessages m_collected;
    DirectoryList m_dirs;
    FileList m_files;
    FoundFiles m_found;
    std::int64_t m_count = 0;
    DirectoryWalk::Tally m_tally;
    std::unique_ptr<RecordingPlan> m_plan;
};
