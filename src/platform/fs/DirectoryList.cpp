/*
 * Swaps in a whole new listing when a read succeeds.
 */
#include "DirectoryList.h"

DirectoryList::DirectoryList(DirectorySource& source)
    : m_source(source), m_listing(std::make_shared<DirectoryListing>())
{
}

void DirectoryList::open(const FsPath& path)
{
    // A throwing read skips both the assignment and the callback.
    m_listing = m_source.get().read(path);
    if (onPathChanged)
        onPathChanged();
}
