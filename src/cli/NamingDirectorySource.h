#pragma once

#include "DirectorySource.h"

// The file system as another source reads it, with the path of a directory that cannot be
// read put before the failure's description ("/media/usb/private: Permission denied"): the
// walk reports only the description, which a window's message shows beside the disk checker,
// but a line in a shell must say which directory it means.
class NamingDirectorySource : public DirectorySource
{
public:
    explicit NamingDirectorySource(DirectorySource& source) : m_source(source) {}

    std::shared_ptr<const DirectoryListing> read(const FsPath& directory) override;
    std::vector<Drive> drives() override { return m_source.drives(); }

private:
    DirectorySource& m_source;
};
