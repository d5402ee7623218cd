#pragma once

#include "CatalogueFacts.h"
#include "CatalogueRecord.h"
#include "FileFacts.h"

#include <cstdint>
#include <string>
#include <vector>

// A deterministic catalogue for benchmarks: record i depends only on the seed and i, so every
// benchmark (and the reference it is compared with) sees the same data without sharing files.
//
// The records look like a real catalogue: file names with extensions in mixed letter case, some
// with spaces, single quotes and non-ASCII letters; about 10% of the names repeat an earlier
// record's name; about 1% contain "abc" in some letter case (so "*abc*" matches about 1% of the
// names, and no other name contains it); a few dozen disk names; comments, many of them empty;
// nested directory paths.
//
// That is the searching layout, without facts, as the search, store, delete, export and
// command-line benchmarks use it. The browsing layout (browsing) lays the records out as disks
// that a recording made: 16 disks of equal share, each with its files in about a thousand
// folders of about 60 files below its mount point (three disks in four at /media/ann/LABEL,
// the fourth at "/") and one folder of 10,000 photos (a quarter of the disk's share where that
// is less); sizes from 100 bytes to a few gigabytes, most of them small, and times from 2005
// to 2024; every odd disk the backup of the disk before it, holding a third of its files
// (the same names and sizes, in folders of its own); the last disk an older program's, whose
// records have no facts; and the facts of every other disk beside them (VelmoraDisks).
//
// It does not time anything and shows nothing: the benchmarks do that.
class CatalogueGenerator
{
public:
    explicit CatalogueGenerator(std::uint64_t seed = 1) : m_seed(seed) {}
    // The browsing layout of a catalogue of total records.
    static CatalogueGenerator browsing(std::int64_t total, std::uint64_t seed = 1);

    // Record i of the catalogue (0-based).
    CatalogueRecord record(std::int64_t i) const;
    std::string name(std::int64_t i) const;
    std::string disk(std::int64_t i) const;
    std::string information(std::int64_t i) const;
    std::string path(std::int64_t i) const;
    // The file's size and time: unknown in the searching layout and on an older program's disk.
    FileFacts facts(std::int64_t i) const;

    // The browsing layout's disks, in the order of their records, and each disk's facts as a
    // recording noted them (none for the older program's disk).
    std::vector<std::string> browsingDisks() const;
    std::vector<DiskFacts> browsingDiskFacts() const;
    // The path of disk d's folder of (up to) 10,000 photos, and how many files it holds.
    std::string bigFolder(int d) const;
    std::int64_t bigFolderFiles() const;
    static constexpr int BrowsingDiskCount = 16;

    // Whether a name contains "abc" without regard to letter case (what "*abc*" matches).
    static bool containsAbc(const std::string& name);

    // Number of distinct disk names the records use.
    static int diskCount();
    static std::string diskName(int d);

    // A name that no record of any catalogue from this generator has.
    static std::string absentName() { return "no such file.zzz"; }

    // Writes records [0, count) to the catalogue file at filePath, which must not exist or must be
    // empty: the file is made by CatalogueStore (so its table, lookup keys and indexes are the
    // store's own), then filled straight through SQLite in one transaction, the lookup keys filled
    // as the store fills them. Store order is record order: rowid i + 1 holds record i.
    void writeCatalogue(const std::string& filePath, std::int64_t count) const;

    // Appends records [first, first + count) to an existing catalogue the same way.
    void appendToCatalogue(const std::string& filePath, std::int64_t first,
                           std::int64_t count) const;

private:
    std::uint64_t hash(std::int64_t i, std::uint64_t salt) const;
    std::string freshName(std::int64_t i) const;

    // The browsing layout: where record i lies.
    struct Spot
    {
        int disk;
        std::int64_t index; // in its disk
    };
    Spot spot(std::int64_t i) const;
    // The record of the disk before whose file record i copies, or -1 when it copies none.
    std::int64_t copied(std::int64_t i) const;
    std::string mountPoint(int d) const;
    std::string browsingName(std::int64_t i) const;
    std::string browsingPath(std::int64_t i) const;

    std::uint64_t m_seed;
    std::int64_t m_perDisk = 0; // records per disk: 0 in the searching layout
};
