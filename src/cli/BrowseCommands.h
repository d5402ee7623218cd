#pragma once

#include "CatalogueBrowsing.h"
#include "CliCommand.h"
#include "FolderTree.h"

#include <functional>
#include <optional>
#include <string>

class CatalogueStore;

// velmora-cli's ls, du, copies and missing: what a disk holds, folder by folder, and how its
// disks compare, over the store's browsing reads and the browsing library (the Disks window's
// rules: the folder tree with du's totals, the disk a typed name means, copies, what a backup
// lacks). It reads the store it is given and writes the lines through print; opening the
// catalogue, messages and the exit status are the caller's.
class BrowseCommands
{
public:
    struct Outcome
    {
        enum class Kind
        {
            Listed,
            NothingListed, // copies found none, or the disk lacks nothing of the other
            Refused        // a disk or folder that the catalogue does not hold, printing nothing
        };
        Kind kind = Kind::Listed;
        std::string refusal; // what to tell the user, for Refused
    };
    using Print = std::function<void(const std::string& text)>;

    BrowseCommands(CatalogueStore& store, const CliCommand& command, Print print)
        : m_store(store), m_command(command), m_print(std::move(print))
    {
    }

    // Carries out the command's verb, one of the four.
    Outcome run();

private:
    // A folder of a disk, as ls and du are given one.
    struct Target
    {
        DiskOverview disk;
        FolderTree tree;
        FolderTree::Index folder = FolderTree::None;
    };

    Outcome ls();
    Outcome du();
    Outcome copies();
    Outcome missing();

    // The disk and folder the command names, or why there is none.
    std::optional<Outcome> choose(Target& target);
    Outcome unknownDisk(const std::string& typed) const;

    CatalogueStore& m_store;
    const CliCommand& m_command;
    Print m_print;
};
