#pragma once

#include "FsPath.h"

#include <cstdint>
#include <optional>
#include <string>

// What the system tells of the volume that holds a path, for a disk's record. Each is unknown
// (empty, or no value) where the system does not tell it: a memory or network file system has
// no label or UUID, and a path that cannot be looked at has nothing at all.
struct VolumeFacts
{
    std::optional<std::int64_t> capacity;  // bytes
    std::optional<std::int64_t> freeBytes; // bytes free to an ordinary user
    std::string label;                     // as Drive::label shows it
    std::string fileSystem;                // the mount table's type: "ext4", "vfat", "fuse.sshfs"
    std::string uuid;                      // the file system's UUID as udev names it

    bool operator==(const VolumeFacts&) const = default;
};

// The facts of the volume mounted where path lies (the mount with the longest mount path that
// holds the path, once its links are resolved). Never throws.
VolumeFacts volumeFactsOf(const FsPath& path);

// The label of a block device ("/dev/sdb1", or a link to one), from the udev links under
// /dev/disk/by-label; empty when it has none.
std::string deviceLabel(const std::string& device);

// The name, as text, of the link in linkDirectory that leads to device, with the \xNN that udev
// writes for characters outside [A-Za-z0-9#+-.:=@_] undone: /dev/disk/by-label and by-uuid
// name a file system's label and UUID so. Empty when no link there leads to it.
std::string udevLinkName(const std::string& linkDirectory, const std::string& device);
