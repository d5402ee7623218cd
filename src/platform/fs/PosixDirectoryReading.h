#pragma once

#include "DirectorySource.h"

#include <dirent.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

// One directory as the system gives it, read with opendir/readdir, before its entries are
// classified and sorted: what DirectorySource::read makes a listing of, and what a walk's kept
// readings compare with an earlier reading. Inside the fs layer only.
namespace PosixDirectoryReading {

struct RawEntry
{
    std::string name;
    unsigned char type; // d_type, DT_UNKNOWN where the file system does not tell
    bool operator==(const RawEntry&) const = default;
};

struct DirCloser
{
    void operator()(DIR* d) const { closedir(d); }
};

// The directory stays open while the object lives, so that its entries are classified against
// the directory that was read and not against whatever its path names by then.
struct OpenedDirectory
{
    std::unique_ptr<DIR, DirCloser> dir;
    int fd = -1; // the descriptor of dir
    struct stat self
    {
    };                             // fstat of the directory itself
    std::vector<RawEntry> entries; // in readdir's order, without "." and ".."
};

// Opens and reads the directory, keeping hidden entries where options ask for them. Throws
// VelmoraError as DirectorySource::read does.
OpenedDirectory readDirectory(const FsPath& directory, const ReadingOptions& options);

// The listing of what was read: each entry classified (directory, file or left out), each
// file's facts where options ask for them, and both lists sorted.
std::shared_ptr<DirectoryListing> listingOf(const FsPath& directory, const OpenedDirectory& opened,
                                            const ReadingOptions& options);

} // namespace PosixDirectoryReading
