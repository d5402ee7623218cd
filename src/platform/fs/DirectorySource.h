#pragma once

#include "FileFacts.h"
#include "FsPath.h"

#include <memory>
#include <string>
#include <vector>

// What a reading asks of the system beyond the entries' names. The windows' lists ask for
// nothing more (what they show costs no stat per file); a recording asks for what it records.
struct ReadingOptions
{
    bool facts = false;  // each file's size and modification time (one stat per file)
    bool hidden = false; // names beginning with "." are listed as any other entry
    // Each file's folded name (CaseFold::foldUtf8), which the sort makes anyway: a recording
    // looks every file up by it, and folding every name a second time cost it about 7%.
    bool keys = false;
};

// One reading of one directory: its subdirectories' names and its files' names, each sorted
// ascending without regard to letter case (ties by exact text). Hidden entries (names beginning
// with ".", unless the reading asked for them), directory symbolic links, subdirectories on
// another file system (mount points) and lost+found at the root of a volume when it cannot be
// read are left out; everything else that is not a directory is a file.
struct DirectoryListing
{
    FsPath path;                     // the directory that was read
    std::vector<FsPath> directories; // names, not full paths
    std::vector<std::string> files;  // names as text (see FsPath)
    // The facts of files[i] at [i], for a reading that asked for them; empty otherwise (every
    // file's facts unknown). A file the system would not stat has unknown facts of its own.
    std::vector<FileFacts> fileFacts;
    // CaseFold::foldUtf8(files[i]) at [i], for a reading that asked for keys; empty otherwise.
    std::vector<std::string> fileKeys;
};

// A mounted volume a user could catalogue, as the drive list names it.
struct Drive
{
    FsPath path;       // its mount path, which is also its current directory
    std::string label; // the volume's label where the system tells one, else empty

    // "/media/usb" or "/media/usb [BACKUP]".
    std::string name() const { return label.empty() ? path.text : path.text + " [" + label + "]"; }
};

// The file system as the drive, directory and file lists see it. The program reads the live
// file system through systemSource(); tests put a tree of their own, or failures, in its place.
class DirectorySource
{
public:
    virtual ~DirectorySource() = default;

    // Reads the directory afresh (a reader for one walk may answer from that walk's own earlier
    // reading: see readerForOneWalk), with no facts and no hidden entries. Throws VelmoraError
    // when it cannot be read (76 for a path that is not there or not a directory, 70 for no
    // permission, 75 otherwise).
    virtual std::shared_ptr<const DirectoryListing> read(const FsPath& directory) = 0;

    // Reads the directory afresh as options ask, failing as read does. A source that cannot
    // tell facts or hidden entries gives its plain reading, whose facts are unknown: this one
    // does, for sources that do not override it.
    virtual std::shared_ptr<const DirectoryListing> readWith(const FsPath& directory,
                                                             const ReadingOptions& options);

    // The mounted volumes, the system drive ("/") first.
    virtual std::vector<Drive> drives() = 0;

    // A reader of this source for one walk, made when a recording starts and dropped when it
    // ends (see WalkReadings), whose read() reads as options ask. It may answer a directory
    // that the walk reads again from the walk's own earlier reading where that is safe (the
    // live file system's, KeptReadings); nothing it read serves another walk. This one reads
    // every directory afresh through this source's readWith.
    virtual std::unique_ptr<DirectorySource> readerForOneWalk(ReadingOptions options = {});
};

// The live file system, read with opendir/readdir (fstatat where the entry's type is not told,
// and one statx per file where facts are asked for), so that names that are not valid UTF-8
// are still listed. Every reading is made afresh: the lists a window shows see the disk as it
// stands, whatever was read before at that path. Its reader for one walk is a KeptReadings.
DirectorySource& systemDirectorySource();

// Sorts names the lists' way: ascending by case-folded text, ties by exact text.
void sortListingNames(std::vector<std::string>& names);
void sortListingNames(std::vector<FsPath>& names);
// Sorts a listing's directories and files so, each file's facts (where it has them) moving
// with its name; with keepKeys, each file's folded name is kept at its place in fileKeys.
void sortListing(DirectoryListing& listing, bool keepKeys = false);

// The drive whose mount path holds path (the longest such mount path); the first drive when
// none does, and none at all (nullptr) when the list is empty.
const Drive* driveOfPath(const std::vector<Drive>& drives, const FsPath& path);
