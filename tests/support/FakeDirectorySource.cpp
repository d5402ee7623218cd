/*
 * Serves directory listings from an in-memory tree or from another source, and throws the failures
 * a test has set up. Both read and the walk reader pass through beginReading before anything is
 * listed, so they share one reading count, one hook and one set of failures. The tree maps each
 * directory's full path to the names directly inside it.
 */
#include "FakeDirectorySource.h"

#include <algorithm>

namespace {
// "/a/b" gives "/a" and "b", while "/a" gives "/" and "a". The path needs a leading slash and none
// at its end.
std::pair<std::string, std::string> split(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    return {parent, path.substr(slash + 1)};
}
} // namespace

FakeDirectorySource::Node& FakeDirectorySource::node(const std::string& path)
{
    // The recursion ends at a directory already present, at the latest "/". In a new tree, "/a/b"
    // first enters "a" under "/", then "b" under "/a".
    auto it = m_tree.find(path);
    if (it != m_tree.end())
        return it->second;
    const auto [parent, name] = split(path);
    node(parent).directories.insert(name);
    return m_tree[path];
}

void FakeDirectorySource::addDirectory(const std::string& path)
{
    node(path);
}

void FakeDirectorySource::addFile(const std::string& path)
{
    const auto [parent, name] = split(path);
    // A file is only a name in its parent's set; with no node of its own, reading its path as a
    // directory throws PathNotFound.
    node(parent).files.insert(name);
}

void FakeDirectorySource::remove(const std::string& path)
{
    const auto [parent, name] = split(path);
    if (auto it = m_tree.find(parent); it != m_tree.end()) {
        it->second.directories.erase(name);
        it->second.files.erase(name);
    }
    // The added slash spares siblings: removing "/a" takes "/a" and "/a/b" but keeps "/ab".
    for (auto it = m_tree.begin(); it != m_tree.end();)
        it = (it->first == path || it->first.rfind(path + "/", 0) == 0) ? m_tree.erase(it)
                                                                        : std::next(it);
}

void FakeDirectorySource::failOn(const std::string& path, int number)
{
    m_failing[path] = number;
}

void FakeDirectorySource::failAtRead(int readingNumber, int number)
{
    // Readings are counted from construction, not from this call, so a number already passed never
    // fires. A second call replaces the first.
    m_failAt = {readingNumber, number};
}

class FakeDirectorySource::WalkReader : public DirectorySource
{
public:
    WalkReader(FakeDirectorySource& fake, std::unique_ptr<DirectorySource> through)
        : m_fake(fake), m_through(std::move(through))
    {
    }
    std::shared_ptr<const DirectoryListing> read(const FsPath& directory) override
    {
        m_fake.beginReading(directory);
        return m_through->read(directory);
    }
    std::vector<Drive> drives() override { return m_fake.drives(); }

private:
    // The walk reader refers to the fake that made it and must not outlive it.
    FakeDirectorySource& m_fake;
    std::unique_ptr<DirectorySource> m_through;
};

std::unique_ptr<DirectorySource> FakeDirectorySource::readerForOneWalk(ReadingOptions options)
{
    if (!m_through)
        return DirectorySource::readerForOneWalk(options);
    return std::make_unique<WalkReader>(*this, m_through->readerForOneWalk(options));
}

void FakeDirectorySource::beginReading(const FsPath& directory)
{
    // Counted first, so a reading that fails still uses up its number. The hook comes before both
    // checks and can therefore set a failure for this very reading.
    ++m_reads;
    if (beforeRead)
        beforeRead(directory);
    if (auto f = m_failing.find(directory.raw); f != m_failing.end())
        throw VelmoraError::standard(f->second);
    if (m_failAt && m_failAt->first == m_reads)
        throw VelmoraError::standard(m_failAt->second);
}

std::shared_ptr<const DirectoryListing> FakeDirectorySource::read(const FsPath& directory)
{
    return readWith(directory, ReadingOptions{});
}

std::shared_ptr<const DirectoryListing> FakeDirectorySource::readWith(const FsPath& directory,
                                                                      const ReadingOptions& options)
{
    beginReading(directory);
    // The other source's listing is returned as it is: drives given to setDrives hide mount points
    // only in the fake's own tree.
    if (m_through)
        return m_through->readWith(directory, options);
    const auto listed = [&](const std::string& name) {
        return options.hidden || name.empty() || name.front() != '.';
    };

    auto it = m_tree.find(directory.raw);
    if (it == m_tree.end())
        throw VelmoraError::standard(VelmoraError::PathNotFound);
    auto listing = std::make_shared<DirectoryListing>();
    listing->path = directory;
    for (const std::string& d : it->second.directories) {
        const FsPath full = directory.child(FsPath::fromRaw(d));
        const bool mountPoint =
            m_drives && std::any_of(m_drives->begin(), m_drives->end(), [&](const Drive& drive) {
                return !drive.path.isRoot() && drive.path == full;
            });
        if (listed(d) && !mountPoint)
            listing->directories.push_back(FsPath::fromRaw(d));
    }
    for (const std::string& f : it->second.files)
        if (listed(f))
            listing->files.push_back(displayText(f));
    sortListingNames(listing->directories);
    sortListingNames(listing->files);
    return listing;
}

std::vector<Drive> FakeDirectorySource::drives()
{
    // Drives set by the test win over the other source's, even when the list is empty.
    if (m_drives)
        return *m_drives;
    if (m_through)
        return m_through->drives();
    return {Drive{FsPath::fromText("/"), {}}};
}
