#pragma once

#include "LookupCriterion.h"

#include <chrono>
#include <cstdint>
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
        Check,
        Settings,
        Set,
        Ls,
        Du,
        Copies,
        Missing,
        Copy,
        Import
    };
    enum class Format
    {
        Text,
        Tsv,
        Json
    };

    Verb verb = Verb::None;
    // --catalogue LOCATION (a file, or a PostgreSQL URI or connection string); none: the
    // current directory's VelmoraData.mdb
    std::optional<std::string> catalogue;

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

    // search's filters beyond its pattern, each none when not given: --by path (the pattern
    // against the directory, which the store never looks records up by), --on DISK-PATTERN,
    // --larger-than and --smaller-than SIZE in bytes, --newer-than and --older-than DATE in
    // whole seconds since 1970-01-01 00:00 UTC.
    bool byPath = false;
    std::optional<std::string> onDisk;
    std::optional<std::int64_t> largerThan, smallerThan;
    std::optional<std::int64_t> newerThan, olderThan;
    // search --long, disks --long, missing --long: text output with each record's or disk's
    // facts
    bool longFormat = false;

    // set NAME on|off; settings [--format FORMAT]
    enum class Setting
    {
        EveryFile,
        HiddenFiles
    };
    Setting setting = Setting::EveryFile;
    bool settingOn = false;
    // The names the command line and the output give the settings.
    static constexpr const char* settingName(Setting setting)
    {
        return setting == Setting::EveryFile ? "every-file" : "hidden-files";
    }

    // ls DISK[:PATH] or ls DISK PATH, du likewise; missing DISK-A DISK-B. The names and the
    // path as typed: the one-word form is split at its first ':' that a '/' follows, and the
    // two-word form takes the disk's name whole (for a name that holds ":/" itself).
    std::string diskName;
    std::optional<std::string> folder; // none: the disk's top
    bool folderAfterColon = false;     // the folder came from DISK:PATH
    std::string otherDisk;             // missing's DISK-B
    // ls, du --sort name|size: the lists' order of names, or the largest first.
    enum class Order
    {
        ByName,
        BySize
    };
    Order order = Order::ByName;
    // du --max-depth N: the folders at most N levels below the one named; none: every one.
    std::optional<std::int64_t> maxDepth;

    // export [--format text|csv|json] FILE
    std::string exportFile;
    // export, import --format csv|json: the exchange formats (CatalogueExchange); none: export
    // writes the text file, import tells the format by the file's name or content.
    enum class Exchange
    {
        None,
        Csv,
        Json
    };
    Exchange exchange = Exchange::None;

    // import [--format csv|json] FILE
    std::string importFile;

    // copy FROM TO: two locations, each a file or a server
    std::string copyFrom, copyTo;

    // check [--compact]
    bool compact = false;
};
