#pragma once

#include "DirectorySource.h"

#include <cstddef>
#include <functional>
#include <memory>

// The directory list without its widget: the open directory (its path), its subdirectories in
// the list's order, and opening a path, which reads that directory afresh. The disk checker's
// walk moves through the tree with it; DirListBox shows one.
class DirectoryList
{
public:
    explicit DirectoryList(DirectorySource& source);

    // Reads path afresh and makes it the open directory. When it cannot be read, throws
    // VelmoraError and the list stays as it was.
    void open(const FsPath& path);

    const FsPath& path() const noexcept { return m_listing->path; }
    // Number of subdirectories of the open directory.
    std::size_t count() const noexcept { return m_listing->directories.size(); }
    // Full path of subdirectory k (0-based, in the list's order).
    FsPath entry(std::size_t k) const { return path().child(m_listing->directories.at(k)); }
    // The reading behind the list, which the file list may share (see FileList::setPath).
    const std::shared_ptr<const DirectoryListing>& listing() const noexcept { return m_listing; }

    DirectorySource& source() const noexcept { return m_source; }
    void setSource(DirectorySource& source) { m_source = source; }

    // Runs after every successful open, so that a file list can follow.
    std::function<void()> onPathChanged;

private:
    std::reference_wrapper<DirectorySource> m_source;
    std::shared_ptr<const DirectoryListing> m_listing;
};
