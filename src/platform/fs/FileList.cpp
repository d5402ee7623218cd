#include "FileList.h"

FileList::FileList(DirectorySource& source)
    : m_source(source), m_listing(std::make_shared<DirectoryListing>())
{
}

void FileList::setPath(const FsPath& path, std::shared_ptr<const DirectoryListing> justRead)
{
    m_listing =
        (justRead && justRead->path == path) ? std::move(justRead) : m_source.get().read(path);
    applyPattern();
}

void FileList::setPattern(const std::string& pattern)
{
    m_pattern = pattern;
    // "*.*" is every file, whether or not its name has a dot, as file lists have always read it.
    if (pattern == "*.*" || pattern.empty())
        m_matcher.reset();
    else {
        m_matcher.emplace(pattern);
        if (m_matcher->matchesEverything())
            m_matcher.reset();
    }
    applyPattern();
}

void FileList::applyPattern()
{
    if (!m_matcher) {
        m_filtered.reset(); // the reading's own names, not a copy
        return;
    }
    std::vector<std::string> kept;
    for (const std::string& n : m_listing->files)
        if (m_matcher->matches(n))
            kept.push_back(n);
    m_filtered = std::move(kept);
}
