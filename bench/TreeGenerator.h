#pragma once

#include <cstdint>
#include <string>

// A deterministic directory tree for the recording benchmark: the same seed and file count make
// the same tree, name for name.
//
// Directories nest about seven levels deep, five subdirectories to a directory, and hold about
// 25 files each (more in some, none in others). Names come in mixed letter case; about 10% of
// the file names repeat a name from another directory, some of them in another letter case;
// some names hold spaces or letters beyond ASCII, and a few hold a single quote. No name begins
// with "." (a hidden entry, which a recording leaves out). The files are empty.
//
// It creates files only; it measures nothing.
class TreeGenerator
{
public:
    explicit TreeGenerator(std::uint64_t seed = 1) : m_seed(seed) {}

    struct Summary
    {
        std::int64_t files = 0;
        std::int64_t directories = 0; // below the root
        std::int64_t quoted = 0;      // files whose names hold a single quote
    };

    // Makes the tree of `files` files under root, which must not exist yet (its parent must).
    Summary generate(const std::string& root, std::int64_t files) const;

    // The file name of file i, before any suffix that keeps names within one directory apart.
    std::string fileName(std::int64_t i) const;
    // The name of directory i (1-based; 0 is the root).
    std::string directoryName(std::int64_t i) const;

private:
    std::uint64_t hash(std::int64_t i, std::uint64_t salt) const;
    std::string freshFileName(std::int64_t i) const;

    std::uint64_t m_seed;
};
