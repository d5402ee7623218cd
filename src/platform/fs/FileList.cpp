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

namespace {

// Whether a listing's facts are those of its files, place for place; a reading made without
// them has none.
bool hasFacts(const DirectoryListing& listing)
{
    return !listing.fileFacts.empty() && listing.fileFacts.size() == listing.files.size();
}

bool hasKeys(const DirectoryListing& listing)
{
    return !listing.fileKeys.empty() && listing.fileKeys.size() == listing.files.size();
}

} // namespace

const FileFacts& FileList::facts(std::int64_t i) const
{
    static const FileFacts unknown;
    if (m_filtered)
        return m_filtered->facts.empty() ? unknown : m_filtered->facts.at(std::size_t(i));
    return hasFacts(*m_listing) ? m_listing->fileFacts.at(std::size_t(i)) : unknown;
}

const std::string* FileList::key(std::int64_t i) const
{
    if (m_filtered)
        return m_filtered->keys.empty() ? nullptr : &m_filtered->keys.at(std::size_t(i));
    return hasKeys(*m_listing) ? &m_listing->fileKeys.at(std::size_t(i)) : nullptr;
}

void FileList::applyPattern()
{
    if (!m_matcher) {
        m_filtered.reset(); // the reading's own names, not a copy
        return;
    }
    const bool withFacts = hasFacts(*m_listing);
    const bool withKeys = hasKeys(*m_listing);
    Filtered kept;
    for (std::size_t i = 0; i < m_listing->files.size(); ++i) {
        if (!m_matcher->matches(m_listing->files[i]))
            continue;
        kept.names.push_back(m_listing->files[i]);
        if (withFacts)
            kept.facts.push_back(m_listing->fileFacts[i]);
        if (withKeys)
            kept.keys.push_back(m_listing->fileKeys[i]);
    }
    m_filtered = std::move(kept);
}
