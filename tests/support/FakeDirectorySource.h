#pragma once

#include "DirectorySource.h"
#include "VelmoraError.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

// A directory source for tests. It either holds a tree of its own (addDirectory, addFile) or
// reads through another source (the live file system, for a tree in a temporary directory),
// and it fails on demand: reading a given path, or the Nth reading, throws the error asked for.
class FakeDirectorySource : public DirectorySource
{
public:
    FakeDirectorySource() = default;
    explicit FakeDirectorySource(DirectorySource& through) : m_through(&through) {}

    // Its own tree. Parents are made as needed; "/" always exists.
    void addDirectory(const std::string& path);
    void addFile(const std::string& path);
    // Takes a directory (with everything in it) or a file out of its own tree.
    void remove(const std::string& path);

    // Another drive's mount path is left out of its parent's listing, as a mount point is.
    void setDrives(std::vector<Drive> drives) { m_drives = std::move(drives); }

    // Every reading of path throws error (until cleared).
    void failOn(const std::string& path, int number = VelmoraError::PermissionDenied);
    void clearFailure(const std::string& path) { m_failing.erase(path); }
    // The readingNumber-th reading (counting from 1) throws error.
    void failAtRead(int readingNumber, int number = VelmoraError::PathFileAccessError);

    int reads() const noexcept { return m_reads; }
    std::function<void(const FsPath&)> beforeRead; // runs at each reading, before any failure

    std::shared_ptr<const DirectoryListing> read(const FsPath& directory) override;
    // Its own tree lists hidden names where options ask for them, and no facts: every file's
    // are unknown. Reading through another source, that source reads as options ask.
    std::shared_ptr<const DirectoryListing> readWith(const FsPath& directory,
                                                     const ReadingOptions& options) override;
    std::vector<Drive> drives() override;
    // Reading through another source, a walk reads through that source's reader for one walk
    // (the live file system's keeps the walk's readings), with this source's failures on top.
    std::unique_ptr<DirectorySource> readerForOneWalk(ReadingOptions options) override;

private:
    class WalkReader;
    // Counts the reading and throws the failure asked for, if any.
    void beginReading(const FsPath& directory);

    struct Node
    {
        std::set<std::string> directories, files;
    };
    Node& node(const std::string& path);

    DirectorySource* m_through = nullptr;
    std::map<std::string, Node> m_tree{{"/", {}}};
    std::map<std::string, int> m_failing;
    std::optional<std::pair<int, int>> m_failAt;
    std::optional<std::vector<Drive>> m_drives;
    int m_reads = 0;
};
