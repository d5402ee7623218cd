#pragma once

#include "CatalogueFacts.h"
#include "CatalogueRecord.h"
#include "FileFacts.h"
#include "PatternMatcher.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CatalogueStore;

// Recording a disk in a catalogue that records every file: what the disk holds already, met
// file by file as the walk goes, and afterwards what changed. A file is recorded already when
// its disk holds a record at its path with its very name (byte for byte; two names that differ
// in letter case are two files). Recording a known disk again brings its records in line:
// - a file without a record is new (the walk adds it);
// - a file whose size or time differs from its record's is changed (its facts are updated);
// - a record of the walked tree whose file the walk did not meet is gone (listed, and removed
//   only when the user says so: removeGone);
// - a gone file and a new file with the same name, size and time in another folder are one
//   file that moved: its record takes the new folder, and the new file's record goes.
// A record without facts (written by another program or an older version) gets the file's
// facts without counting as changed. Records of the disk outside the walked tree are left
// alone: recording a folder of a disk does not make the rest of the disk gone.
//
// A dry run reads the same and writes nothing: the walk adds nothing, finish() updates and
// moves nothing, and changeLines() lists what a recording would have done.
class DiskUpdate
{
public:
    struct Counts
    {
        std::int64_t added = 0;
        std::int64_t changed = 0;
        std::int64_t moved = 0;
        std::int64_t gone = 0;
    };
    enum class Meeting
    {
        Recorded, // the disk holds a record at the file's place: nothing to add
        New       // no record at its place: the walk adds one (unless this is a dry run)
    };

    // Reads the records of disk as they stand now. start is the walked tree's directory text
    // (as the records' paths spell it).
    DiskUpdate(CatalogueStore& store, std::string disk, std::string start, bool dryRun = false);

    // Whether the disk held records when the update began: only then is there something to
    // bring in line (and the counts are worth telling).
    bool knownDisk() const noexcept { return !m_records.empty(); }
    bool dryRun() const noexcept { return m_dryRun; }
    // The disk's name, as its records spell it.
    const std::string& disk() const noexcept { return m_disk; }

    // A file the walk met in directory path (the record's Path) with its name and facts.
    Meeting meet(const std::string& path, const std::string& name, const FileFacts& facts);

    // The walk records only the files whose names match pattern (the file list's; "*" and
    // "*.*" match every name): a record whose name does not match is never gone.
    void onlyNamesMatching(const std::string& pattern);

    // The walk leaves hidden names out (names beginning with ".", files and folders alike, below
    // the walked folder): a record of such a name, or in such a folder, was not looked for, so
    // it is never gone, whichever setting recorded it.
    void leaveHiddenNamesAlone() noexcept { m_hiddenLeftOut = true; }

    // A directory (the record's Path of its files) that the walk could not read whole: its
    // records, and those of every folder below it, are not gone.
    void notReadWhole(const std::string& directory);

    // After the walk: finds the moved and gone files, and, unless this is a dry run, writes the
    // changed facts and the moves (each write only for records still as they were found). A
    // walk that stopped before its end (walkedWhole false) finds nothing gone or moved.
    void finish(bool walkedWhole = true);

    // Whether finish() has run: before it (a walk that stopped early never gets there) the
    // counts are only what the walk met so far, with nothing gone or moved, and no count of
    // the disk's changes to tell.
    bool finished() const noexcept { return m_finished; }
    // How many moves finish() wrote: for each, the record the walk made at the new place went
    // again, the file keeping its old record.
    std::int64_t movesWritten() const noexcept { return m_movesWritten; }
    const Counts& counts() const noexcept { return m_counts; }
    // The records of files that are gone, after finish().
    const std::vector<FoundRecord>& goneRecords() const noexcept { return m_gone; }
    // Removes the gone files' records; returns how many it removed (another program may have
    // removed or changed some meanwhile: those are left as they are).
    std::int64_t removeGone();

    // One line for each change, after finish(), in store order of the records it concerns and
    // then the walk's order: "new PATH", "changed PATH", "moved OLD -> NEW", "gone PATH", each
    // PATH the file's directory and name.
    std::vector<std::string> changeLines() const;

    // "1,204 new, 37 changed, 12 moved, 211 gone".
    static std::string countsText(const Counts& counts);
    // The question asked before the records of gone files are removed.
    static std::string removeGoneQuestion(std::int64_t gone);

private:
    // A record of the disk as the update keeps it: a disk of a million files is held in about
    // a hundred bytes each. Its name is kept in m_text, its directory and comment once each
    // (m_paths, m_comments); the four values are made again only for the records written.
    struct Known
    {
        std::int64_t id;
        std::string_view name;
        std::uint32_t path;
        std::uint32_t comment;
        FileFacts facts;
        bool met;
    };
    struct Arrival
    {
        std::string path, name;
        FileFacts facts;
    };
    // Keeps texts in blocks that never move, so that views into them stay valid.
    class TextStore
    {
    public:
        std::string_view keep(std::string_view text);

    private:
        static constexpr std::size_t BlockSize = 256 * 1024;
        std::vector<std::unique_ptr<char[]>> m_blocks;
        std::size_t m_used = BlockSize;
    };
    // Each distinct text once, by its number.
    class TextTable
    {
    public:
        std::uint32_t number(std::string_view text);
        // The number of text, or none when it was never numbered.
        std::optional<std::uint32_t> find(std::string_view text) const;
        const std::string& text(std::uint32_t number) const { return m_texts[number]; }

    private:
        std::deque<std::string> m_texts;
        std::unordered_map<std::string_view, std::uint32_t> m_numbers;
    };

    void keep(std::int64_t id, const CatalogueRecord& record, const FileFacts& facts);
    // The record at the place, or none.
    std::optional<std::size_t> recordAt(std::uint32_t path, std::string_view name) const;
    void index(std::size_t record);
    static std::uint64_t placeHash(std::uint32_t path, std::string_view name);
    FoundRecord found(const Known& known) const;
    static bool isUnder(const std::string& path, const std::string& directory);
    bool underStart(const std::string& path) const;
    bool underUnread(const std::string& path) const;
    bool hiddenBelowStart(const std::string& path, std::string_view name) const;
    static std::string fileText(const std::string& path, std::string_view name);

    CatalogueStore& m_store;
    std::string m_disk;
    std::string m_start;
    bool m_dryRun;
    std::vector<Known> m_records; // in store order
    TextStore m_text;
    TextTable m_paths, m_comments;
    // The records by place, open-addressed: each slot holds a record's index plus one, 0 when
    // free; at most half the slots are used.
    std::vector<std::uint32_t> m_slots;
    std::vector<FactUpdate> m_changed;       // counted ones and silent fills alike
    std::vector<std::size_t> m_changedKnown; // indexes into m_records of the counted changes
    std::vector<Arrival> m_arrivals;         // new files, kept for moves
    std::vector<std::pair<std::size_t, std::size_t>> m_moves; // record index, arrival index
    std::vector<bool> m_arrivalMoved;
    std::vector<FoundRecord> m_gone;
    std::vector<std::string> m_unread; // directories the walk could not read whole
    std::optional<PatternMatcher> m_names;
    bool m_hiddenLeftOut = false;
    bool m_finished = false;
    std::int64_t m_movesWritten = 0;
    Counts m_counts;
};
