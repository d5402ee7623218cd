/*
 * Turns the arguments into one ProgramArguments value, leaving the printing to the caller. A first
 * pass over the whole line looks for a help or version request; a second reads the options from
 * left to right and returns at the first mistake. The result's outcome tells the caller how to
 * treat text, which stays empty for a normal run.
 */
#include "ProgramArguments.h"

#include "CatalogueLocation.h"
#include "VelmoraVersion.h"

namespace {

const char* const Usage = "Usage: velmora [--catalogue LOCATION]\n";

// Builds a fresh result, so a catalogue read before the mistake is not carried along: "--catalogue
// a --bad" returns an Error with no catalogue.
ProgramArguments mistake(const std::string& what)
{
    ProgramArguments parsed;
    parsed.outcome = ProgramArguments::Outcome::Error;
    parsed.text = "velmora: " + what + "\n" + Usage + "Try 'velmora --help' for more.\n";
    return parsed;
}

} // namespace

std::string ProgramArguments::helpText()
{
    return std::string(Usage) +
           "\n"
           "Velmora, the desktop disk catalogue: record your disks, find your files.\n"
           "\n"
           "  --catalogue LOCATION  the catalogue: a file (default: VelmoraData.mdb in the\n"
           "                        directory where Velmora is started), or a PostgreSQL\n"
           "                        server, as a URI (postgresql://host/velmora) or a libpq\n"
           "                        connection string (\"host=db dbname=velmora\"), for one\n"
           "                        catalogue that several computers share. The password\n"
           "                        belongs in ~/.pgpass or PGPASSWORD.\n"
           "  -h, --help            show this help\n"
           "  -V, --version         show the version\n"
           "\n"
           "See velmora(1) and the user's guide (Help, F1).\n";
}

ProgramArguments ProgramArguments::parse(const std::vector<std::string>& args)
{
    ProgramArguments parsed;
    // --help and --version win over everything else on the line, mistakes included, as with
    // velmora-cli; so they are answered before Qt (and a display) is needed.
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            parsed.outcome = Outcome::Help;
            parsed.text = helpText();
            return parsed;
        }
        if (arg == "--version" || arg == "-V") {
            parsed.outcome = Outcome::Version;
            parsed.text = std::string("velmora ") + VELMORA_VERSION + "\n";
            return parsed;
        }
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::optional<std::string> value;
        if (arg == "--catalogue") {
            if (i + 1 >= args.size())
                return mistake("option '--catalogue' needs a location");
            // Stepping i over the location keeps the loop from reading it as an argument of its
            // own. A leading dash does not matter here: "--catalogue -x" gives "-x".
            value = args[++i];
        } else if (arg.rfind("--catalogue=", 0) == 0) {
            // Cuts only the 12 characters of the prefix, so a connection string keeps its own
            // equals signs: "--catalogue=host=db" gives "host=db".
            value = arg.substr(std::string("--catalogue=").size());
        } else if (!arg.empty() && arg[0] == '-') {
            return mistake("unknown option '" + displayedLocation(arg) + "'");
        } else {
            return mistake("unexpected argument '" + displayedLocation(arg) +
                           "' (a catalogue is given as --catalogue LOCATION)");
        }
        // Both spellings meet here with value set, since the other branches have returned.
        if (value->empty())
            return mistake("option '--catalogue' needs a location: a file, or a PostgreSQL URI "
                           "or connection string");
        if (parsed.catalogue)
            return mistake("option '--catalogue' is given twice");
        parsed.catalogue = *value;
    }
    return parsed;
}
