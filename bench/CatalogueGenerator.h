#pragma once

#include "CatalogueRecord.h"

#include <cstdint>
#include <string>

// A deterministic catalogue for benchmarks: record i depends only on the seed and i, so every
// benchmark (and the reference it is compared with) sees the same data without sharing files.
//
// The records look like a real catalogue: file names with extensions in mixed letter case, some
// with spaces, single quotes and non-ASCII letters; about 10% of the names repeat an earlier
// record's name; about 1% contain "abc" in some letter case (so "*abc*" matches about 1% of the
// names, and no other name contains it); a few dozen disk names; comments, many of them empty;
// nested directory paths.
//
// It does not time anything and shows nothing: the benchmarks do that.
class CatalogueGenerator
{
public:
    explicit CatalogueGenerator(std::uint64_t seed = 1) : m_seed(seed) {}

    // Record i of the catalogue (0-based).
    CatalogueRecord record(std::int64_t i) const;
    std::string name(std::int64_t i) const;
    std::string disk(std::int64_t i) const;
    std::string information(std::int64_t i) const;
    std::string path(std::int64_t i) const;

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

    std::uint64_t m_seed;
};
