#pragma once

#include "CatalogueBrowsing.h"
#include "CatalogueFacts.h"
#include "CatalogueRecord.h"
#include "CatalogueReports.h"
#include "LookupCriterion.h"
#include "VelmoraError.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The catalogue: the table Archive of records, reached through a record cursor. What the
// windows, the walk, the export and velmora-cli use; an engine (src/store/sqlite) implements
// it, and openCatalogue (OpenCatalogue.h) picks the engine. Nothing here names an engine.
//
// Every lookup, every read of the current record and every delete goes through the cursor.
// Store order is the order of adding; every lookup and scan follows it. The catalogue is
// shared: other programs may read and write it at the same time, and every lookup, scan and
// write that a command starts sees it as it stands then, other programs' adds, renames and
// deletes included.
//
// Each add and each delete is committed before the call returns, unless it is asked to be
// grouped. The recording groups: its lookups share one view of the catalogue and its adds wait
// in memory until the group has been open for its window, and are then written together. So
// other writers get in between groups, and a million adds do not cost a million commits. A
// group is also written before any ungrouped write or lookup, by commitPending(), and when the
// store is destroyed. A group that another program's lock keeps out stays whole in memory, to
// be written later; a lookup then goes on without it. A row that the catalogue itself refuses
// is left out of its group and the rest is written; the recording takes the refusal
// (takeRefusedAdds) and counts what was written (groupedAdds).
//
// The store shows no messages: failures are thrown as VelmoraError, whose kind tells the
// program what it may do next (isBusy, isDiskFull, endsRecording).
class CatalogueStore
{
public:
    // The catalogue file's name, in the start-up directory.
    static constexpr const char* FileName = "VelmoraData.mdb";

    enum class Commit
    {
        Now,
        Grouped
    };
    enum class Access
    {
        ReadWrite,
        ReadOnly
    };

    // When a read-write opening runs the integrity check, which reads the whole catalogue.
    enum class IntegrityCheck
    {
        // Before the opening returns: a damaged catalogue is refused by the opening.
        AtOpening,
        // Beside the store's use, where the opening itself writes nothing; elsewhere as
        // AtOpening. Reads run before the verdict; every write waits for it, and on a damaged
        // catalogue throws the refusal that the opening would have thrown, writing nothing.
        InBackground
    };

    virtual ~CatalogueStore() = default;

    CatalogueStore(const CatalogueStore&) = delete;
    CatalogueStore& operator=(const CatalogueStore&) = delete;

    // Where the catalogue lies, as it was opened and as it may be shown: a database's location
    // with any password in it hidden.
    virtual const std::string& filePath() const noexcept = 0;
    // The location as it was given, for opening the same catalogue again (a reader of its
    // own): it may hold a password, so it is never shown, logged or written anywhere.
    virtual const std::string& location() const noexcept = 0;

    // Whether the integrity check has given its verdict; never waits. Always true unless the
    // check runs in the background.
    virtual bool integrityChecked() const noexcept = 0;
    // Waits for the integrity check's verdict, and throws the refusal of a damaged catalogue
    // (the error the opening throws for it with IntegrityCheck::AtOpening), now and at every
    // later call. Every write of the store calls it first.
    virtual void awaitIntegrity() = 0;

    // Searches from the first record in store order; the first match becomes current.
    virtual void FindFirst(const LookupCriterion& criterion) = 0;
    // Searches from the record after the current one (from the first if none is current).
    virtual void FindNext(const LookupCriterion& criterion) = 0;
    // Makes current the record with this identity, when it is still called name (byte for
    // byte): the entry of a result list that the user picked, where several records share a
    // name. NoMatch when there is no such record (deleted meanwhile, or its identity taken by
    // another record since: SQLite hands a deleted record's rowid out again).
    virtual void findEntry(std::int64_t id, const std::string& name) = 0;
    // Whether the last FindFirst / FindNext / findEntry found nothing.
    virtual bool NoMatch() const noexcept = 0;

    // The current record's fields; empty text when no record is current.
    virtual const std::string& Name() const noexcept = 0;
    virtual const std::string& Disk() const noexcept = 0;
    virtual const std::string& Information() const noexcept = 0;
    virtual const std::string& Path() const noexcept = 0;
    // The current record as found, for a command that acts on it later (DeleteSame,
    // ReplaceSame); none when no record is current.
    virtual std::optional<FoundRecord> currentFound() const = 0;

    // Receives one match of scanNames: the record's identity and its Name, valid only during
    // the call. A receiver must not call the store.
    using NameReceiver = std::function<void(std::int64_t id, std::string_view name)>;

    // Visits every record that satisfies the criterion, in store order, each once: the records
    // that FindFirst and then FindNext until NoMatch would visit, in one pass and without
    // copying the other fields. Large result lists fill this way. Returns how many were visited.
    // Afterwards no record is current and NoMatch is true, as at the end of such a run of
    // lookups. An error of the engine (or of the receiver) ends the scan and is passed on.
    virtual std::int64_t scanNames(const LookupCriterion& criterion,
                                   const NameReceiver& receive) = 0;

    // Receives one match of scanRecords: the record's identity and its four fields, valid only
    // during the call. A receiver must not call the store.
    using RecordReceiver = std::function<void(std::int64_t id, const CatalogueRecord& record)>;

    // Visits every record that satisfies the criterion, in store order, each once, with all its
    // fields: the records that FindFirst and then FindNext until NoMatch would visit. The whole
    // scan reads one snapshot of the catalogue, however slowly the receiver takes the records:
    // another program's deletes and edits meanwhile are not seen, neither halfway nor twice.
    // The snapshot keeps no other writer out, and it ends when the scan returns or throws.
    // Returns how many were visited; afterwards no record is current and NoMatch is true. An
    // error of the engine (or of the receiver) ends the scan and is passed on.
    virtual std::int64_t scanRecords(const LookupCriterion& criterion,
                                     const RecordReceiver& receive) = 0;

    // Receives one match of scanFiles: the record's identity, its four fields and its facts,
    // valid only during the call. A receiver must not call the store.
    using FileReceiver =
        std::function<void(std::int64_t id, const CatalogueRecord& record, const FileFacts& facts)>;
    // scanRecords with each record's facts (unknown where the record has none).
    virtual std::int64_t scanFiles(const LookupCriterion& criterion,
                                   const FileReceiver& receive) = 0;
    // scanFiles for a reader that needs only where each file lies (its Name, Disk and Path,
    // velmora-cli's plain search lines): the record's Information may be left empty and its
    // facts unknown, so that an engine may read less. By default it is scanFiles.
    virtual std::int64_t scanFilePlaces(const LookupCriterion& criterion,
                                        const FileReceiver& receive)
    {
        return scanFiles(criterion, receive);
    }

    // Deletes the current record; afterwards none is current. With no current record it fails
    // with 3021 and deletes nothing.
    virtual void Delete(Commit commit = Commit::Now) = 0;

    // Deletes the record found earlier, if the catalogue still holds it: the same identity with
    // the same four values. Another record that has taken its identity meanwhile is left alone.
    // The check and the delete are one write transaction, so no other program's change comes
    // between them. Returns whether the record was deleted; afterwards none is current.
    virtual bool DeleteSame(const FoundRecord& found) = 0;
    // Replaces the record found earlier, under the same condition and in one transaction: it is
    // deleted and replacement is appended (so the replacement comes last in store order).
    // Returns false, having written nothing, when the record is gone or is another record now.
    virtual bool ReplaceSame(const FoundRecord& found, const CatalogueRecord& replacement) = 0;

    // Deletes every record, in one transaction: afterwards the catalogue is empty, or, on a
    // failure, exactly as it was. No record is current afterwards. The delete itself needs
    // little room on the disk. The catalogue then gives its space back to the disk (compact),
    // when there is room for that and nobody else holds it at that moment; otherwise it keeps
    // its size, and the space is given back at a later Delete All or compact.
    virtual void DeleteAll() = 0;

    // Gives the space of deleted records back to the disk, when the disk has room for the work;
    // says what it did. Never waits for another program: one that holds the catalogue makes it
    // InUse. Every record keeps its identity.
    virtual Compaction compact() = 0;

    // Rebuilds the cursor: records that other programs added become visible, and the first
    // record becomes current.
    virtual void Refresh() = 0;

    // Whether a record named name (without regard to letter case) is catalogued, on any disk:
    // the rule by which the recording and the single add refuse a name. Grouped: as part of
    // the recording's group, whose adds not yet written count too.
    virtual bool isCatalogued(const std::string& name, Commit commit = Commit::Now) = 0;
    // isCatalogued for a caller that holds the name's folded key already (CaseFold::foldUtf8 of
    // name; a recording's listing folds every name to sort it), so that it is not folded again.
    // A store that keeps no folded keys asks by the name alone.
    virtual bool isCataloguedFolded(const std::string& name, const std::string& nameKey,
                                    Commit commit)
    {
        static_cast<void>(nameKey);
        return isCatalogued(name, commit);
    }

    // A recording is about to ask isCatalogued (Grouped) for each of names in turn (one
    // directory's files): an engine that answers each lookup with a round trip to a server may
    // ask for them all at once here and answer those grouped lookups from that. The answers
    // stand as lookups do within a group: what another program adds meanwhile is looked for
    // again when the group is written. An engine that looks each up in memory does nothing.
    virtual void willLookUp(const std::vector<std::string_view>& names)
    {
        static_cast<void>(names);
    }

    // How a grouped add is looked up again when its group is written after another program
    // wrote (a second copy recording the same disk): by its name, catalogued anywhere in any
    // letter case, or by its place, a record of its disk at its path with its very name.
    enum class Placement
    {
        OncePerName,
        OncePerPlace
    };

    // Appends one record, with the file's facts where known, and rebuilds the cursor. Checks
    // nothing: callers decide what to refuse.
    virtual void AddRecord(const std::string& name, const std::string& disk,
                           const std::string& information, const std::string& path,
                           Commit commit = Commit::Now, const FileFacts& facts = {},
                           Placement placement = Placement::OncePerName) = 0;

    // Whether disk holds a record at path called name, each compared byte for byte: the rule
    // by which a catalogue that records every file refuses a file.
    virtual bool isRecordedAt(const std::string& disk, const std::string& path,
                              const std::string& name) = 0;
    // Visits every record of disk (its Disk equal byte for byte) with its facts, in no set
    // order, read in one snapshot; returns how many. Grouped adds with Placement::OncePerPlace
    // that are written later are looked up again by their place whenever another program has
    // written since this read. Afterwards no record is current.
    virtual std::int64_t scanDisk(const std::string& disk, const FileReceiver& receive) = 0;
    // The same records, in store order.
    std::vector<FoundFile> diskFiles(const std::string& disk)
    {
        std::vector<FoundFile> files;
        scanDisk(disk, [&](std::int64_t id, const CatalogueRecord& record, const FileFacts& facts) {
            files.push_back({{id, record}, facts});
        });
        std::sort(files.begin(), files.end(),
                  [](const FoundFile& a, const FoundFile& b) { return a.record.id < b.record.id; });
        return files;
    }

    // The updates of a recorded disk, each in one write transaction: every record is acted on
    // only while the catalogue still holds it as it was found, and each returns how many were.
    virtual std::int64_t updateFacts(const std::vector<FactUpdate>& updates) = 0;
    virtual std::int64_t moveRecords(const std::vector<RecordMove>& moves) = 0;
    virtual std::int64_t deleteRecords(const std::vector<FoundRecord>& records) = 0;

    // The catalogue's settings, as it stands now (another program may have changed them).
    virtual CatalogueSettings settings() = 0;
    virtual void setSettings(const CatalogueSettings& settings) = 0;

    // Notes a recording of facts.disk: its first recording is kept where one is known, and
    // everything else is replaced by what is given. Every disk's facts, in no set order; Delete
    // All forgets them.
    virtual void noteDiskRecorded(const DiskFacts& facts) = 0;
    virtual std::vector<DiskFacts> diskFacts() = 0;

    // Whether a failure of the store is the disk that holds the catalogue being full: nothing
    // more can be written until the user makes room.
    static bool isDiskFull(const VelmoraError& error) noexcept
    {
        return error.kind() == VelmoraError::Kind::DiskFull;
    }
    // Whether a failure is one after which no later write can succeed either (a full disk, an
    // I/O error, a medium that may not be written): a recording stops at the first one instead
    // of failing every directory.
    static bool endsRecording(const VelmoraError& error) noexcept
    {
        const VelmoraError::Kind kind = error.kind();
        return kind == VelmoraError::Kind::DiskFull || kind == VelmoraError::Kind::IoFailure ||
               kind == VelmoraError::Kind::ReadOnly;
    }
    // Whether a write was refused because another program held the catalogue for longer than
    // the busy timeout: nothing was written, and the same write may succeed later.
    static bool isBusy(const VelmoraError& error) noexcept
    {
        return error.kind() == VelmoraError::Kind::Busy;
    }

    // How long a write waits for another program's lock before it fails as busy: 5 seconds,
    // unless a test has set another default (setDefaultBusyTimeout) or this store's own.
    static std::chrono::milliseconds defaultBusyTimeout() noexcept
    {
        return std::chrono::milliseconds(s_defaultBusyMilliseconds.load());
    }
    // The wait of stores opened from now on, and of their integrity check: for tests, so that
    // a lock outlasts it in a moment, and for velmora-cli's --wait, which bounds it.
    static void setDefaultBusyTimeout(std::chrono::milliseconds timeout) noexcept
    {
        s_defaultBusyMilliseconds.store(timeout.count());
    }
    virtual std::chrono::milliseconds busyTimeout() const noexcept = 0;
    virtual void setBusyTimeout(std::chrono::milliseconds timeout) = 0;

    // Writes the open group of grouped adds, if any, and ends its view of the catalogue.
    virtual void commitPending() = 0;
    // The recording has ended: writes its last group and gives back what its groups used.
    virtual void endRecording() = 0;
    // Commits the open group once it has been open for its window.
    virtual void commitGroupIfDue() = 0;
    // Forgets the grouped adds not yet written, as a recording that stops waiting for another
    // program's lock does, and ends the group's view of the catalogue. Writes nothing.
    virtual void discardPending() noexcept = 0;
    // How long a group of grouped writes may stay open.
    virtual void setGroupWindow(std::chrono::milliseconds window) = 0;

    // What became of the grouped adds, counted since the store was opened: written into the
    // catalogue, or left out when their group was written because another program had
    // catalogued the name meanwhile. A recording's summary counts what its adds became.
    struct GroupedAdds
    {
        std::int64_t written = 0;
        std::int64_t catalogued = 0;
    };
    virtual const GroupedAdds& groupedAdds() const noexcept = 0;
    // The grouped adds that the catalogue refused since the last call, as one error that names
    // the first of them, its directory and the engine's reason, and how many more there were;
    // none when every row was taken. Whoever wrote the group (a command's own write, a lookup),
    // the recording hears of it here.
    virtual std::optional<VelmoraError> takeRefusedAdds() = 0;

    // Runs fn inside one transaction: every write in it is committed together or not at all.
    // Throws what fn throws, after rolling back.
    template <typename Fn> void inTransaction(Fn&& fn)
    {
        beginTransaction();
        try {
            fn();
        } catch (...) {
            rollbackTransaction();
            throw;
        }
        commitTransaction();
    }

    // Number of records (for velmora-cli's summaries, tests and benchmarks).
    virtual std::int64_t recordCount() = 0;

    // Every disk of the catalogue, with its first record's comment and its number of records,
    // in the store order of each disk's first record. Afterwards no record is current.
    virtual std::vector<DiskSummary> diskSummaries() = 0;

    // The browsing reads (the Disks window; velmora-cli's ls, du, copies and missing). Each
    // reads one snapshot of the catalogue, changes nothing and leaves no record current. A
    // catalogue without facts (another program's, an older Velmora's) gives every size and time
    // as unknown, and one without the place index is read more slowly, not otherwise.
    //
    // Every disk as diskSummaries groups them and in its order, with the totals of its sizes,
    // every spelling of its name, and its facts where the catalogue keeps any.
    virtual std::vector<DiskOverview> diskOverviews() = 0;
    // Each folder of disk (its records' Disk equal byte for byte) with its own files' count
    // and known sizes, in the byte order of the paths; one entry per Path that its records
    // name (folders that hold no file of their own do not appear: FolderTree implies them).
    virtual std::vector<FolderSummary> folderSummaries(const std::string& disk) = 0;
    // Visits the records of disk at path (both byte for byte) with their facts, in no set
    // order; returns how many.
    virtual std::int64_t scanFolder(const std::string& disk, const std::string& path,
                                    const FileReceiver& receive) = 0;

    // Receives one record of scanPlaces: its identity, place and facts, without its comment;
    // the texts are valid only during the call. A receiver must not call the store.
    using PlaceReceiver =
        std::function<void(std::int64_t id, std::string_view disk, std::string_view path,
                           std::string_view name, const FileFacts& facts)>;
    // Visits every record (or every record of disk, byte for byte), in no set order, each
    // once; returns how many. The comparisons of the whole catalogue (copies, what a backup
    // lacks) read this way, which reads no record's comment.
    virtual std::int64_t scanPlaces(const std::optional<std::string>& disk,
                                    const PlaceReceiver& receive) = 0;

    // The record with this identity as it stands now, with its facts; none when there is no
    // such record. The identity may be another record's by now (SQLite hands a deleted
    // record's rowid out again): only for a caller that then checks the values it expects (a
    // name, a place), or acts through DeleteSame and ReplaceSame, which check them again.
    virtual std::optional<FoundFile> fileById(std::int64_t id) = 0;
    // fileById for each of ids, in their order, all read in one snapshot: a page of found
    // files read whole at once. An engine that has nothing better reads them one at a time.
    virtual std::vector<std::optional<FoundFile>> filesById(const std::vector<std::int64_t>& ids)
    {
        std::vector<std::optional<FoundFile>> files;
        files.reserve(ids.size());
        for (const std::int64_t id : ids)
            files.push_back(fileById(id));
        return files;
    }

    // Reads now whatever the engine keeps in memory for a Name pattern that no key answers
    // ("*abc*"), so that the first such search does not wait for it: for a reading thread to
    // call when a window that finds as the user types opens. Changes nothing; an engine that
    // keeps nothing does nothing.
    virtual void prepareNameSearch() {}
    // The same, on a thread and a connection of the engine's own, returning at once: for a
    // window to call once it is up. The first search that needs what is read waits for the
    // rest of the read, or reads afresh if anybody has written since the read began; other
    // searches do not wait for it.
    virtual void prepareNameSearchInBackground() {}

    // Tells whether the catalogue may have changed between two readings: equal stamps mean
    // that neither this store nor any other program or store has written in between. None
    // where the engine cannot tell; then every reading counts as a change.
    struct ChangeStamp
    {
        std::int64_t others = 0;
        std::int64_t own = 0;
        bool operator==(const ChangeStamp&) const = default;
    };
    virtual std::optional<ChangeStamp> changeStamp() { return std::nullopt; }

    // The catalogue's integrity and Velmora's own lookup keys. Reads the whole catalogue;
    // changes nothing. Afterwards no record is current.
    virtual CatalogueCheck checkCatalogue() = 0;

    // What the opening put right in the catalogue, for the user to hear of once: a damaged
    // index rebuilt. Empty when nothing was, and at every call after the first that gave it.
    virtual std::string takeRepairReport() = 0;

    // What the user is to hear of once about where the catalogue lies: that it is on a network
    // share, where only one computer may use it at a time. The text the first time it is taken
    // for this catalogue in this program run, from this store or any other opened on it (a
    // read-only one too); empty after that, and for a catalogue on a local disk.
    virtual std::string takeLocationNotice() = 0;

protected:
    CatalogueStore() = default;

    virtual void beginTransaction() = 0;
    virtual void commitTransaction() = 0;
    virtual void rollbackTransaction() = 0;

private:
    // The wait of stores opened from now on; only tests and velmora-cli's --wait change it.
    static inline std::atomic<std::int64_t> s_defaultBusyMilliseconds{5000};
};
