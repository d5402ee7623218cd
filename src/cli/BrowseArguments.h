#pragma once

#include "CatalogueBrowsing.h"
#include "FolderTree.h"

#include <optional>
#include <string>
#include <vector>

// The disk and the folder that a user means by what ls, du and missing were given. A name or a
// path is read as text output shows it (a tab as \x09, a byte order mark as \u{FEFF}), as search
// reads its pattern, so that what velmora-cli printed can be given back to it; failing that, as
// it was typed. Neither reads the store.
namespace BrowseArguments {

// The disk of the disk list called so: by chooseDisk's rule (one of its spellings byte for
// byte, then its name letter case aside, as the known-disk rule compares names); failing that,
// a disk whose name another program wrote as bytes that are not UTF-8, given as shown. None
// when no disk is called so.
const DiskOverview* typedDisk(const std::vector<DiskOverview>& disks, const std::string& typed);

// The folder of the tree at this path, a '/' at its end aside: "/" (or nothing) is the tree's
// root, the disk's top that ls DISK lists; any other path is the folder whose path it is, as the
// records give it (or a folder above theirs, such as /media of /media/usb/photos), or failing
// that the folder it names below the top, or below the nearest folder above the top that has
// one there: its path on the disk, so that /photos and photos name /media/usb/photos on a disk
// recorded from /media/usb. None when the tree holds no such folder.
std::optional<FolderTree::Index> typedFolder(const FolderTree& tree, const std::string& typed);

} // namespace BrowseArguments
