#pragma once

#include "CatalogueFacts.h"
#include "DirectorySource.h"
#include "DirectoryWalk.h"
#include "DiskUpdate.h"

#include <memory>
#include <string>

class CatalogueStore;
class Clock;

// How one recording goes by the catalogue's settings, read when it starts (another program may
// have changed them since the last one): what the walk reads of the disk (every file's facts,
// hidden names or not), and, where the catalogue records every file, the update that meets the
// walk's files by place. After the walk it finishes the update and notes the disk's facts.
// Every program that records a disk (the Disk Checker's Search, velmora-cli record, the
// recorder of tools and tests) goes through it, so they record alike.
class RecordingPlan
{
public:
    struct Start
    {
        std::string disk;
        FsPath directory;
        std::string pattern = "*.*"; // the file list's pattern: only files matching are met
        bool dryRun = false;         // read and tell, write nothing (every file only)
    };

    RecordingPlan(CatalogueStore& store, Start start);

    const CatalogueSettings& settings() const noexcept { return m_settings; }
    ReadingOptions readingOptions() const noexcept
    {
        return {.facts = true, .hidden = m_settings.hiddenFiles, .keys = true};
    }
    // The update of a catalogue that records every file; none otherwise.
    DiskUpdate* update() noexcept { return m_update.get(); }
    // Hands the update to the walk.
    void prepare(DirectoryWalk& walk) noexcept { walk.setUpdate(m_update.get()); }

    // After a walk that reached its end: the update finds what moved and what is gone and
    // writes the changed facts and the moves, and the disk's facts are noted (not in a dry
    // run). After a walk that stopped early, nothing. A failure to write is the caller's to
    // report.
    void finish(DirectoryWalk::Result result, const Clock& clock);

private:
    CatalogueStore& m_store;
    Start m_start;
    CatalogueSettings m_settings;
    std::unique_ptr<DiskUpdate> m_update;
};
