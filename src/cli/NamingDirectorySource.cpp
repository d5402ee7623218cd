#include "NamingDirectorySource.h"

#include "VelmoraError.h"

std::shared_ptr<const DirectoryListing> NamingDirectorySource::read(const FsPath& directory)
{
    try {
        return m_source.read(directory);
    } catch (const VelmoraError& error) {
        // The number stays, so the walk treats the failure as it would have.
        throw VelmoraError(error.number(), directory.text + ": " + error.description());
    }
}
