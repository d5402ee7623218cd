#pragma once

#include "LookupCriterion.h"

#include <chrono>
#include <optional>
#include <string>

// One run of velmora-cli as the command line asked for it, before anything is opened: which
// command, its arguments and options, as the bytes that were typed. CommandLine makes it;
// CliProgram carries it out.
struct CliCommand
{
    enum class Verb
    {
        None,
        Record,
        Search,
        Disks,
        Export,
        Check
    };
    enum class Format
    {
        Text,
        Tsv,
        Json
    };

    Verb verb = Verb::None;
    std::optional<std::string> catalogue; // --catalogue FILE; none: the current directory's

    // record DIRECTORY --disk NAME --comment TEXT [--update] [--dry-run] [--prune] [--quiet]
    // [--wait SECONDS]
    std::string directory;
    std::optional<std::string> disk;
    std::optional<std::string> comment;
    bool update = false;
    bool dryRun = false; // every file: tell what would change, write nothing
    bool prune = false;  // every file: remove the records of gone files
    bool quiet = false;
    // How long to wait for a catalogue that another program holds; none: as long as it takes.
    std::optional<std::chrono::seconds> wait;

    // search [--by FIELD] [--format FORMAT] PATTERN; disks [--format FORMAT]
    LookupField by = LookupField::Name;
    Format format = Format::Text;
    std::string pattern;

    // export FILE
    std::string exportFile;

    // check [--compact]
    bool compact = false;
};
