#pragma once

#include "CliCommand.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class CatalogueStore;

// velmora-cli: carries out one command line over the catalogue, with the window program's
// store, walk, patterns and export, and prints results on stdout and messages on stderr. It
// knows nothing of windows: it needs Qt Core at most (QCoreApplication, for the walk's timer).
//
// Exit status as grep's: 0 when something was found or done, 1 when a search matched nothing
// (copies found no copies, missing found nothing lacking), 2 on an error, named on stderr.
// Reading commands (search, disks, export, check, settings, ls, du, copies, missing) open the
// catalogue read-only and leave it as it was; record, set and import open it to write, creating
// it when missing, as the window program does; copy reads one catalogue and writes another.
// The catalogue is a location: a file, or a server (isServerLocation); what only a file has
// (its directory, its inode, its size) is asked of a file alone, and a location is shown in
// messages without its password (displayedLocation).
class CliProgram
{
public:
    enum class ExitStatus
    {
        Done = 0,
        NothingFound = 1,
        Error = 2
    };

    CliProgram(std::FILE* out, std::FILE* err) : m_out(out), m_err(err) {}

    // args: the arguments after the program's name, as bytes.
    ExitStatus run(const std::vector<std::string>& args);

private:
    ExitStatus carryOut(const CliCommand& command);
    ExitStatus record(const CliCommand& command);
    ExitStatus search(const CliCommand& command);
    ExitStatus disks(const CliCommand& command);
    ExitStatus exportTo(const CliCommand& command);
    // export --format csv|json: every field and fact, for import.
    ExitStatus exportExchange(const CliCommand& command, CatalogueStore& store);
    ExitStatus importFrom(const CliCommand& command);
    ExitStatus copy(const CliCommand& command);
    ExitStatus check(const CliCommand& command);
    ExitStatus checkFile(const CliCommand& command);
    ExitStatus compact(const CliCommand& command);
    ExitStatus listSettings(const CliCommand& command);
    ExitStatus changeSetting(const CliCommand& command);
    // ls, du, copies and missing (BrowseCommands).
    ExitStatus browse(const CliCommand& command);

    std::string cataloguePath(const CliCommand& command) const;
    // A line "velmora-cli: TEXT" on stderr; Error, for the caller to return.
    ExitStatus fail(const std::string& text);
    // A line "velmora-cli: TEXT" on stderr, for what the user is to know of, not a failure.
    void note(const std::string& text);
    // Opens the catalogue read-only, for a reading command, and tells what noteOpening tells.
    std::unique_ptr<CatalogueStore> openReading(const CliCommand& command);
    // Tells on stderr what the opening put right in the store's file, if anything, and where
    // the file lies when it is on a network share (once in the run): one line each.
    void noteOpening(CatalogueStore& store);
    void print(const std::string& text);
    // Whether everything printed on stdout reached it; if not, says so on stderr.
    bool outputWritten();

    std::FILE* m_out;
    std::FILE* m_err;
};
