#pragma once

#include <optional>
#include <string>
#include <vector>

// The window program's command line, read before any window opens: which catalogue to open
// (--catalogue LOCATION), or a request for the help or the version. Qt has taken its own
// options (-platform, -style ...) out of the arguments by then. Opens nothing, prints nothing.
struct ProgramArguments
{
    enum class Outcome
    {
        Run,     // start the program
        Help,    // print text on stdout, exit 0
        Version, // print text on stdout, exit 0
        Error    // print text on stderr, exit 2
    };
    Outcome outcome = Outcome::Run;
    // --catalogue LOCATION, as typed (a file's bytes, or a server's URI or connection string);
    // none: VelmoraData.mdb in the start-up directory.
    std::optional<std::string> catalogue;
    std::string text;

    // args: the arguments after the program's name.
    static ProgramArguments parse(const std::vector<std::string>& args);
    static std::string helpText();
};
