#pragma once

#include "CliCommand.h"

#include <string>
#include <vector>

// Reads velmora-cli's arguments into a CliCommand, and holds the usage and help texts. It opens
// nothing and prints nothing: what to print, and where, is in the answer.
//
// Options may stand before or after the command and its arguments, as --name VALUE or
// --name=VALUE; "--" ends the options, so that a pattern may begin with "-". --help and
// --version win over everything else on the line, mistakes included.
class CommandLine
{
public:
    struct Parsed
    {
        enum class Outcome
        {
            Run,     // carry out command
            Help,    // print text on stdout, exit 0
            Version, // print text on stdout, exit 0
            Error    // print text (the mistake, then the usage) on stderr, exit 2
        };
        Outcome outcome = Outcome::Error;
        CliCommand command;
        std::string text;
    };

    // args: the arguments after the program's name.
    static Parsed parse(const std::vector<std::string>& args);

    // The usage of one command, or of the program when verb is None.
    static std::string usage(CliCommand::Verb verb);
    // The help of one command, or of the program: its usage and what it does.
    static std::string help(CliCommand::Verb verb);
    static std::string versionText();
};
