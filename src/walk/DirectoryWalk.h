#pragma once

#include "CatalogueStore.h"
#include "FileFacts.h"
#include "FsPath.h"
#include "VelmoraError.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

class DirectoryList;
class DiskUpdate;
class FileList;
class FoundFiles;
class WalkHost;

// Records a directory tree into the catalogue, one call of WalkDirectory per directory, moving
// a directory list and a file list as its cursor (the file list must follow the directory list:
// its owner wires that). Depth first: a directory's subdirectories from the last listed to the
// first, each completely, and only then the directory's own files in order. A file whose name
// holds a single quote is noted in the skipped-files log instead; any other file is recorded
// unless the catalogue holds its name already, on any disk, in any letter case.
//
// The walk groups its lookups and adds (see CatalogueStore) into groups of about half a second
// each; it writes the open group before every message, when the first call returns, after any
// file and before any yield that finds it due, and its host may write it while events run in a
// yield (GroupCommitTimer). So a program killed mid-walk loses at most the last half second of
// adds (recording the disk again restores them), and other programs see the walk's records
// within about a second, and may write at any time between the writing of two groups.
//
// A group that another program's lock keeps out is kept, and the walk waits for the lock,
// yielding all the while and telling its host (waitingForCatalogue), for as long as the other
// program holds it: until the lock is gone, the program ends (the adds not written are given
// up, everything written is kept), or the host gives up waiting (one message, and the walk
// stops as when the found-files list is full). A row the catalogue refuses is reported and
// the walk goes on. The tally counts what the catalogue holds, not what was queued.
//
// It shows no window of its own: messages, progress and the yield go through its host.
class DirectoryWalk
{
public:
    enum class Result
    {
        GoOn,
        Abandon
    };

    // What became of the files the walk handled, for a summary at its end.
    struct Tally
    {
        std::int64_t seen = 0;         // file-list entries handled
        std::int64_t recorded = 0;     // written into the catalogue
        std::int64_t catalogued = 0;   // not added: the name was catalogued already
        std::int64_t skippedQuote = 0; // not added: a single quote in the name (logged)
        std::int64_t errors = 0;       // failures reported
        // Looked up and found missing, but not written: refused by the catalogue, lost to a
        // failed write, or given up with the wait for another program's lock.
        std::int64_t notRecorded = 0;
    };

    // The skipped-files log, in the current directory.
    static constexpr const char* LogFileName = "velmora-log.log";

    // handledCount is the counter (lblCount) that the walk advances for every file-list entry.
    DirectoryWalk(WalkHost& host, CatalogueStore& store, DirectoryList& dirList, FileList& filList,
                  FoundFiles& found, std::int64_t& handledCount);

    // Handles the directory the directory list is open at (directory), then opens the list at
    // returnPoint when one is given. Catches the errors of its own steps: a full found-files list
    // abandons the whole walk after one message; a subdirectory that cannot be opened is
    // reported (ErrorReport, naming it) and left out, and the rest of the directory is handled;
    // any other error is reported and ends this call, whose caller goes on from its own
    // directory.
    Result WalkDirectory(const FsPath& directory,
                         const std::optional<FsPath>& returnPoint = std::nullopt);

    // A catalogue that records every file: the walk meets each file through update, which
    // tells whether its disk holds it already (by place, not by name), and names with a single
    // quote are recorded like any other. A dry run adds nothing. Set before the first call.
    void setUpdate(DiskUpdate* update) noexcept { m_update = update; }

    // Complete once the first call has returned: recorded and notRecorded are known only then.
    const Tally& tally() const noexcept { return m_tally; }

    // The description of a directory that cannot be opened, naming it and the cause.
    static std::string cannotOpenText(const FsPath& directory, const std::string& cause);

private:
    Result walk(const FsPath& directory, const std::optional<FsPath>& returnPoint);
    Result walkHere(const FsPath& directory, const std::optional<FsPath>& returnPoint);
    // Opens the directory list at sub, a subdirectory of directory; false when sub cannot be
    // opened, which has been reported, and the list is at directory again.
    bool openSubdirectory(const FsPath& sub, const FsPath& directory);
    void recordFiles(const FsPath& directory);
    // Records one file of directory: its Path is the directory's path, and the skipped-files
    // log names it by its directory text. key: its folded name where the listing kept it.
    void recordFile(const std::string& name, const std::string* key, const FileFacts& facts,
                    const FsPath& directory, std::int64_t fileCount);
    // recordFile in a catalogue that records every file (setUpdate).
    void recordPlace(const std::string& name, const FileFacts& facts, const FsPath& directory,
                     std::int64_t fileCount);
    Result abandon();
    void report(const std::string& description);
    void showMessage(const std::string& text);
    void commitBeforeMessage();
    void commitIfDue();
    // The walk's calls of the store that may write the recording's group. A lock of another
    // program's is waited for; a refused row is reported, and the walk goes on.
    // A template, not a std::function: it runs for every file recorded, and the add's lambda
    // holds more than a std::function keeps without a heap allocation.
    template <typename Write> void writeGroup(Write&& write)
    {
        try {
            write();
        } catch (const VelmoraError& error) {
            waitOrRethrow(error);
        }
        reportRefusedAdds();
    }
    // Within a handler of error: waits for the catalogue when another program holds it, and
    // rethrows any other error.
    void waitOrRethrow(const VelmoraError& error);
    bool isCatalogued(const std::string& name, const std::string* key);
    // Waits until the group can be written (and then writes it), yielding meanwhile. Throws
    // EndOfWalk when the program is ending, GaveUpWaiting when the host gives up; both after
    // giving up the adds not written.
    void waitForCatalogue(const VelmoraError& busy);
    void reportRefusedAdds();
    void countOutcome();

    struct EndOfWalk
    {
    };
    struct GaveUpWaiting
    {
        VelmoraError busy;
    };

    WalkHost& m_host;
    CatalogueStore& m_store;
    DirectoryList& m_dirs;
    FileList& m_files;
    FoundFiles& m_found;
    std::int64_t& m_count;
    Tally m_tally;
    std::int64_t m_queued = 0;                // adds handed to the store, written or not
    CatalogueStore::GroupedAdds m_addsBefore; // the store's count when the walk began
    bool m_catalogueFull = false;   // the walk stopped because the catalogue's disk is full
    DiskUpdate* m_update = nullptr; // every file is recorded, by place
};
