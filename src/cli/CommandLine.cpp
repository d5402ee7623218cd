/*
 * Turns the words of a command line into a CliCommand and builds the usage, help and version texts
 * that go with it. Two constant tables drive the reading: one says which options exist and which
 * commands take them, the other how many arguments each command wants. parse first splits the
 * words into options and positional words, then takes the first positional word as the command,
 * then checks and applies the options, and last hands out the remaining arguments. A mistake is
 * not printed here: the first one found is kept and returned as an Error outcome with its text. A
 * request for help or the version outranks a mistake. The functions keep no state between calls.
 */
#include "CommandLine.h"

#include "FactsText.h"
#include "OutputText.h"
#include "VelmoraVersion.h"

#include <array>
#include <optional>

namespace {

using Verb = CliCommand::Verb;

// Gives each command its own bit, so that a set of commands fits in one unsigned and membership is
// a single &. The shift is defined only while the enumerator's value is below the width of
// unsigned (32 on the usual platforms), which limits how far Verb can grow.
constexpr unsigned bit(Verb verb)
{
    return 1u << unsigned(verb);
}
// All bits are set, not just those of the commands known today, so an option marked with it also
// goes with a command that is added later.
constexpr unsigned EveryVerb = ~0u;

// Names an option independently of its spelling. A new option needs an enumerator here, a row in
// Options so that it is recognised, and a case in parse's second switch so that it has an effect.
enum class Option
{
    Catalogue,
    Help,
    Version,
    Disk,
    Comment,
    Update,
    DryRun,
    Prune,
    Quiet,
    By,
    Format,
    Wait,
    Compact,
    Long,
    On,
    LargerThan,
    SmallerThan,
    NewerThan,
    OlderThan,
    Sort,
    MaxDepth
};

// One row says how an option is spelled, whether it takes a value and where it is allowed. parse
// relies on these rows alone for those checks, so its switch only has to deal with the value
// itself.
struct OptionSpec
{
    Option option;
    const char* name; // without the leading "--"
    char shortName;   // 0: none
    // Decides whether parse consumes the following word. When true, a missing value is a mistake;
    // when false, a value joined with '=' is one.
    bool takesValue;
    unsigned verbs; // the commands it goes with
};

// The commands answered by CliProgram::browse, grouped because they take --format alike. The
// options that only some of them take (--sort, --long, --max-depth) name their commands one by one
// in the table.
constexpr unsigned Browsing =
    bit(Verb::Ls) | bit(Verb::Du) | bit(Verb::Copies) | bit(Verb::Missing);

// The array's size must equal the number of rows. Too many rows do not compile, but too few do:
// the entries left over would be zeroed, with a null name that longOption would then compare with
// a std::string. Copy is taken out of --catalogue's set because its two locations come as
// arguments, and help leaves the option's text out for copy for the same reason.
constexpr std::array<OptionSpec, 21> Options{{
    {Option::Catalogue, "catalogue", 0, true, EveryVerb & ~bit(Verb::Copy)},
    {Option::Help, "help", 'h', false, EveryVerb},
    {Option::Version, "version", 'V', false, EveryVerb},
    {Option::Disk, "disk", 0, true, bit(Verb::Record)},
    {Option::Comment, "comment", 0, true, bit(Verb::Record)},
    {Option::Update, "update", 0, false, bit(Verb::Record)},
    {Option::DryRun, "dry-run", 0, false, bit(Verb::Record)},
    {Option::Prune, "prune", 0, false, bit(Verb::Record)},
    {Option::Quiet, "quiet", 'q', false, bit(Verb::Record)},
    {Option::By, "by", 0, true, bit(Verb::Search)},
    {Option::Format, "format", 0, true,
     bit(Verb::Search) | bit(Verb::Disks) | bit(Verb::Settings) | Browsing | bit(Verb::Export) |
         bit(Verb::Import)},
    {Option::Wait, "wait", 0, true, bit(Verb::Record)},
    {Option::Compact, "compact", 0, false, bit(Verb::Check)},
    {Option::Long, "long", 'l', false, bit(Verb::Search) | bit(Verb::Disks) | bit(Verb::Missing)},
    {Option::On, "on", 0, true, bit(Verb::Search)},
    {Option::LargerThan, "larger-than", 0, true, bit(Verb::Search)},
    {Option::SmallerThan, "smaller-than", 0, true, bit(Verb::Search)},
    {Option::NewerThan, "newer-than", 0, true, bit(Verb::Search)},
    {Option::OlderThan, "older-than", 0, true, bit(Verb::Search)},
    {Option::Sort, "sort", 0, true, bit(Verb::Ls) | bit(Verb::Du)},
    {Option::MaxDepth, "max-depth", 0, true, bit(Verb::Du)},
}};

// Describes a command's name and its positional arguments. parse compares the count of words after
// the name with the two limits before it reads any of them, so the code that follows may index up
// to the lower limit without checking again.
struct VerbName
{
    Verb verb;
    const char* name;
    // positional arguments after the command's name: at least, and at most
    std::size_t arguments;
    // Also the index of the first word too many, once the command's name has been removed. For
    // disks the limit is 0, so in "disks foo" positional[0], foo, is the word named in the
    // message.
    std::size_t mostArguments;
    // Completes the message "NAME needs ...", as in "missing needs DISK-A DISK-B". It is empty for
    // commands with a lower limit of 0, which can never have too few arguments.
    const char* argumentName;
};

// Verb::None has no row, as it stands for no command at all. As with Options, the size must match
// the number of rows, or verbNamed would compare a name with a null pointer. ls and du accept one
// or two words because the disk and the folder may be joined or separate.
constexpr std::array<VerbName, 13> Verbs{{
    {Verb::Record, "record", 1, 1, "DIRECTORY"},
    {Verb::Search, "search", 1, 1, "PATTERN"},
    {Verb::Disks, "disks", 0, 0, ""},
    {Verb::Export, "export", 1, 1, "FILE"},
    {Verb::Check, "check", 0, 0, ""},
    {Verb::Settings, "settings", 0, 0, ""},
    {Verb::Set, "set", 2, 2, "NAME on|off"},
    {Verb::Ls, "ls", 1, 2, "DISK[:PATH]"},
    {Verb::Du, "du", 1, 2, "DISK[:PATH]"},
    {Verb::Copies, "copies", 0, 0, ""},
    {Verb::Missing, "missing", 2, 2, "DISK-A DISK-B"},
    {Verb::Copy, "copy", 2, 2, "FROM TO"},
    {Verb::Import, "import", 1, 1, "FILE"},
}};

// Matches the whole name with letter case counting, so neither "Search" nor "sea" is a command.
// Returns null for an unknown name; otherwise the pointer refers into the constant table and stays
// valid for the whole run.
const VerbName* verbNamed(const std::string& name)
{
    for (const VerbName& v : Verbs)
        if (name == v.name)
            return &v;
    return nullptr;
}

// The way back from a Verb to its row, for messages that need the command's name.
const VerbName& verbEntry(Verb verb)
{
    for (const VerbName& v : Verbs)
        if (v.verb == verb)
            return v;
    // Reached only for a verb without a row, such as None, and then gives the row of record. A
    // caller therefore has to rule out None first, as parse does when it builds its closing hint.
    return Verbs[0];
}

// Takes the name without its dashes and without any "=value". Only the full name matches:
// abbreviations such as "--cat" are unknown options.
const OptionSpec* longOption(const std::string& name)
{
    for (const OptionSpec& o : Options)
        if (name == o.name)
            return &o;
    return nullptr;
}

const OptionSpec* shortOption(char c)
{
    // Rows without a short form hold 0, and the test keeps a NUL character from matching the first
    // of them.
    for (const OptionSpec& o : Options)
        if (o.shortName != 0 && c == o.shortName)
            return &o;
    return nullptr;
}

// A typed word inside a message, on one line.
std::string quoted(const std::string& word)
{
    return "'" + OutputText::line(word) + "'";
}

// An option as found by the first pass over the words, kept until the command is known. The
// command may come after its options, as in "--catalogue x.mdb disks", so whether an option goes
// with it cannot be judged while the words are still being read.
struct GivenOption
{
    // Points into the Options table and is never null here: parse skips a word it does not
    // recognise before building one of these.
    const OptionSpec* spec;
    std::string spelled; // as typed, for messages
    std::string value;
};

// Shown by help when no command is given, and after a mistake made before any command is
// recognised. The texts are written by hand, not built from the tables, so a change to an option
// has to be made in three places: here, in the command's own case in usage, and in its case in
// help.
const char* const ProgramUsage =
    "Usage: velmora-cli [--catalogue LOCATION] COMMAND [OPTIONS] [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  record DIRECTORY --disk NAME --comment TEXT [--update] [--dry-run] [--prune]\n"
    "                 [--quiet] [--wait SECONDS]\n"
    "                 record DIRECTORY's tree as a disk\n"
    "  search [--by name|disk|comment|path] [--on DISK-PATTERN] [--larger-than SIZE]\n"
    "         [--smaller-than SIZE] [--newer-than DATE] [--older-than DATE]\n"
    "         [--format text|tsv|json] [--long] PATTERN\n"
    "                 list the records whose field matches PATTERN\n"
    "  disks [--format text|tsv|json] [--long]\n"
    "                 list each disk with its comment and number of files\n"
    "  export [--format text|csv|json] FILE\n"
    "                 append the catalogue to FILE as a text file (- for stdout), or\n"
    "                 write every field and fact of it as CSV or JSON\n"
    "  import [--format csv|json] FILE\n"
    "                 add the records of a CSV or JSON export to the catalogue\n"
    "  copy FROM TO   copy a whole catalogue into an empty one (files or servers)\n"
    "  check [--compact]\n"
    "                 check the catalogue file and its lookup keys\n"
    "  settings [--format text|tsv|json]\n"
    "                 list the catalogue's settings\n"
    "  set every-file|hidden-files on|off\n"
    "                 change one of the catalogue's settings\n"
    "  ls DISK[:PATH] [--sort name|size] [--format text|tsv|json]\n"
    "                 list a folder's subfolders and files with their sizes\n"
    "  du DISK[:PATH] [--sort name|size] [--max-depth N] [--format text|tsv|json]\n"
    "                 list each folder below with its files and their total size\n"
    "  copies [--format text|tsv|json]\n"
    "                 list the files that two or more disks hold\n"
    "  missing DISK-A DISK-B [--format text|tsv|json] [--long]\n"
    "                 list the files of DISK-A that DISK-B lacks\n";

// Kept apart from HelpOptions so that help can leave it out for copy, which does not accept
// --catalogue.
const char* const CatalogueOption =
    "  --catalogue LOCATION  the catalogue: a file (default: VelmoraData.mdb in the\n"
    "                        current directory), or a PostgreSQL server as a URI\n"
    "                        (postgresql://host/velmora) or a libpq connection\n"
    "                        string (\"host=db dbname=velmora\")\n";

const char* const HelpOptions = "  -h, --help            show this help\n"
                                "  -V, --version         show the version\n";

// What a catalogue's location may be, for copy, which takes two of them as its arguments.
const char* const LocationText =
    "FROM and TO are each a catalogue file, or a PostgreSQL server as a URI\n"
    "(postgresql://user@host/velmora) or a libpq connection string\n"
    "(\"host=db dbname=velmora\"); a file whose name begins with a word and '=' is\n"
    "given with its directory (./name=x.mdb). A password belongs in ~/.pgpass or\n"
    "PGPASSWORD, not in the location; one written there is never shown.\n";

// Closes the help of every command. The numbers must agree with the values of
// CliProgram::ExitStatus, which are given explicitly there because scripts depend on them.
const char* const ExitStatusText =
    "Exit status: 0 found or done, 1 a search matched nothing (copies: no copies;\n"
    "missing: nothing lacking), 2 an error.\n";

// How ls and du are given a disk and a folder.
const char* const DiskAndPathText =
    "DISK is a disk's name as disks shows it, letter case aside. PATH is a folder's\n"
    "path as the records give it (/media/usb/photos), or its path on the disk,\n"
    "without the mount point (/photos or photos, for a disk recorded from\n"
    "/media/usb); / is the disk's top.\n"
    "DISK:PATH is split at its first ':' that a '/' follows: give DISK and PATH as\n"
    "two words for a disk whose name holds \":/\", or a PATH without a '/' before it.\n";

// set NAME on|off, by the names the settings have everywhere.
template <typename Fail>
void parseSetting(const std::string& name, const std::string& value, CliCommand& command,
                  const Fail& fail)
{
    using Setting = CliCommand::Setting;
    // The names come from CliCommand::settingName, so what is typed here is what that function
    // gives. The list in the error message below is plain text, however, and has to be extended by
    // hand when a setting is added.
    if (name == CliCommand::settingName(Setting::EveryFile)) {
        command.setting = Setting::EveryFile;
    } else if (name == CliCommand::settingName(Setting::HiddenFiles)) {
        command.setting = Setting::HiddenFiles;
    } else {
        // Returns at once, so that with both words wrong the complaint is about the name and no
        // setting is chosen.
        fail("unknown setting " + quoted(name) + ": the settings are every-file and hidden-files");
        return;
    }
    // Only the lower-case words count: "ON" or "1" is a mistake. By this point the setting has
    // been chosen, but a command with a mistake is never given the outcome Run.
    if (value == "on" || value == "off")
        command.settingOn = value == "on";
    else
        fail(name + " takes on or off, not " + quoted(value));
}

// ls and du: DISK[:PATH], split at the first ':' that a '/' follows, so that a disk's name
// may hold a ':' ("12:30", "Disk 1: films"); or DISK PATH, the disk's name whole, for a name
// that holds ":/" itself and for a path that does not begin with '/'.
void parseFolder(const std::vector<std::string>& positional, CliCommand& command)
{
    // parse has already checked that there are one or two words. With two, nothing is searched for
    // a colon, so a disk named "a:/b" can be given as it is, and folderAfterColon is left
    // untouched.
    if (positional.size() == 2) {
        command.diskName = positional[0];
        command.folder = positional[1];
        return;
    }
    const std::string& word = positional[0];
    // Searches for the two characters together, so a colon without a slash after it stays part of
    // the name. "12:30:/films" is split at index 5 into disk "12:30" and folder "/films", while
    // "Disk 1: films" holds no ":/" and is a disk name as a whole.
    const std::size_t colon = word.find(":/");
    if (colon == std::string::npos) {
        command.diskName = word;
        return;
    }
    command.diskName = word.substr(0, colon);
    // Skips the colon but keeps the slash, so a folder taken from a joined word always begins with
    // '/'. "usb:/" gives the folder "/", the disk's top.
    command.folder = word.substr(colon + 1);
    // Records that the folder came out of a joined word and not from a word of its own, a
    // difference that diskName and folder alone no longer show.
    command.folderAfterColon = true;
}

} // namespace

// The short synopsis, used in two places: help puts it at the top, and parse prints it after a
// mistake. Each text ends with a line break, which both callers count on when they append to it.
std::string CommandLine::usage(Verb verb)
{
    // There is no default case, so a compiler that warns about unhandled enumerators points out a
    // new command that has no text here.
    switch (verb) {
    case Verb::None:
        return ProgramUsage;
    case Verb::Record:
        return "Usage: velmora-cli record DIRECTORY --disk NAME --comment TEXT [--update] "
               "[--dry-run]\n"
               "       [--prune] [--quiet] [--wait SECONDS]\n";
    case Verb::Search:
        return "Usage: velmora-cli search [--by name|disk|comment|path] [--on DISK-PATTERN]\n"
               "       [--larger-than SIZE] [--smaller-than SIZE] [--newer-than DATE]\n"
               "       [--older-than DATE] [--format text|tsv|json] [--long] PATTERN\n";
    case Verb::Disks:
        return "Usage: velmora-cli disks [--format text|tsv|json] [--long]\n";
    case Verb::Export:
        return "Usage: velmora-cli export [--format text|csv|json] FILE\n";
    case Verb::Import:
        return "Usage: velmora-cli import [--format csv|json] FILE\n";
    case Verb::Copy:
        return "Usage: velmora-cli copy FROM TO\n";
    case Verb::Check:
        return "Usage: velmora-cli check [--compact]\n";
    case Verb::Settings:
        return "Usage: velmora-cli settings [--format text|tsv|json]\n";
    case Verb::Set:
        return "Usage: velmora-cli set every-file|hidden-files on|off\n";
    case Verb::Ls:
        return "Usage: velmora-cli ls DISK[:PATH] [--sort name|size] [--format text|tsv|json]\n"
               "       velmora-cli ls DISK PATH [--sort name|size] [--format text|tsv|json]\n";
    case Verb::Du:
        return "Usage: velmora-cli du DISK[:PATH] [--sort name|size] [--max-depth N]\n"
               "       [--format text|tsv|json]\n"
               "       velmora-cli du DISK PATH [OPTIONS]\n";
    case Verb::Copies:
        return "Usage: velmora-cli copies [--format text|tsv|json]\n";
    case Verb::Missing:
        return "Usage: velmora-cli missing DISK-A DISK-B [--format text|tsv|json] [--long]\n";
    }
    // Reached only by a value outside the cases above; it also gives the function a result on
    // every path.
    return ProgramUsage;
}

// Builds the text in a fixed order: synopsis, a blank line, the command's own description, the
// common options, the exit status. Every case has to end its text with an empty line, or "Options
// of every command" would stick to the paragraph before it.
std::string CommandLine::help(Verb verb)
{
    std::string text = usage(verb) + "\n";
    switch (verb) {
    case Verb::None:
        text += "Records disks into the Velmora catalogue, searches and browses it from a shell,\n"
                "beside a running Velmora window program. See velmora-cli(1).\n\n";
        break;
    case Verb::Record:
        text +=
            "Records every file of DIRECTORY's tree as Velmora's Check Disk does: a file whose\n"
            "name is catalogued already, on any disk, is not recorded again; a file whose\n"
            "name holds a single quote is noted in velmora-log.log in the current directory.\n"
            "The catalogue is created when it is missing.\n\n"
            "  --disk NAME     the disk's name or number\n"
            "  --comment TEXT  the comment on the disk\n"
            "  --update        record a disk the catalogue holds already (its new files;\n"
            "                  where the catalogue records every file, also its changed,\n"
            "                  moved and gone files, told as \"N new, N changed, N moved,\n"
            "                  N gone\")\n"
            "  --dry-run       where the catalogue records every file: list what recording\n"
            "                  would change, and write nothing\n"
            "  --prune         where the catalogue records every file: remove the records\n"
            "                  of files that are gone (without it they stay)\n"
            "  -q, --quiet     no progress line (shown only while stderr is a terminal)\n"
            "  --wait SECONDS  wait at most SECONDS for a catalogue that another program\n"
            "                  holds, then stop, keeping what was recorded (default: wait\n"
            "                  for as long as it is held)\n\n";
        break;
    case Verb::Search:
        text += "Lists, in store order, the records whose field matches PATTERN without regard to\n"
                "letter case: * any run of characters, ? one character, # one digit, [abc] [a-z]\n"
                "[!abc] one of (or none of) those characters. The other options narrow the list;\n"
                "a file whose size or time is not known passes no size or date filter.\n\n"
                "  --by name|disk|comment|path  the field (default: name); path: the directory\n"
                "  --on DISK-PATTERN       only the records of disks that DISK-PATTERN matches\n"
                "  --larger-than SIZE      only files of more than SIZE bytes; SIZE may end in\n"
                "                          k, M or G for 1024, 1024^2 or 1024^3 bytes (500k, 2G)\n"
                "  --smaller-than SIZE     only files of less than SIZE bytes\n"
                "  --newer-than DATE       only files modified after DATE: YYYY-MM-DD (its first\n"
                "                          second) or YYYY-MM-DDTHH:MM[:SS], in UTC unless an\n"
                "                          offset such as +02:00 follows (a Z may end it)\n"
                "  --older-than DATE       only files modified before DATE\n"
                "  --format text|tsv|json  text: DISK: PATH/NAME; tsv: name, disk, comment, path,\n"
                "                          size and modification time tab-separated; json: one\n"
                "                          object a line (default: text)\n"
                "  -l, --long              text: each file's size in bytes and modification time\n"
                "                          (UTC) before it, - where not known\n\n";
        break;
    case Verb::Disks:
        text += "Lists each disk of the catalogue once, with the comment of its first record and\n"
                "its number of files, in the order the disks were first recorded. tsv and json,\n"
                "and text with --long, add the total size of its files whose size is known, its\n"
                "first and last recording (UTC), and the volume's capacity, free space, label,\n"
                "file system and UUID where they are known.\n\n"
                "  --format text|tsv|json  (default: text)\n"
                "  -l, --long              text: each disk's details on lines of their own\n\n";
        break;
    case Verb::Settings:
        text += "Lists the catalogue's settings, kept in the catalogue itself, so that Velmora,\n"
                "velmora-cli and a second copy of either record alike:\n"
                "every-file    record every file of every disk (off: a name once per catalogue)\n"
                "hidden-files  record names beginning with \".\" too\n\n"
                "  --format text|tsv|json  (default: text)\n\n";
        break;
    case Verb::Set:
        text +=
            "Turns a setting of the catalogue on or off (both are off in a new catalogue);\n"
            "the catalogue is created when it is missing. A setting counts from the next\n"
            "recording on.\n\n"
            "every-file    on: every file of every disk is recorded; a file counts as\n"
            "              recorded already only when its own disk holds a record at the\n"
            "              same path with the same name, byte for byte; names with a\n"
            "              single quote are recorded too; recording a known disk again\n"
            "              brings its records in line with it (new, changed, moved and\n"
            "              gone files). Off: a file whose name is catalogued, on any disk\n"
            "              in any letter case, is not recorded again.\n"
            "hidden-files  on: names beginning with \".\" are recorded too, files and folders.\n\n";
        break;
    case Verb::Ls:
        text += "Lists a folder of a disk as the catalogue holds it: first its subfolders, each\n"
                "with the number of files below it and their total size, as du counts them,\n"
                "then its own files, each with its size, modification time (UTC) and comment.\n"
                "DISK alone lists the disk's top, the folder that holds all its files.\n\n";
        // The shared paragraph ends with a single line break, so the text appended next begins
        // with another one to make the blank line.
        text += DiskAndPathText;
        text += "\n"
                "  --sort name|size        name: in the order of the names, letter case aside\n"
                "                          (default); size: the largest first\n"
                "  --format text|tsv|json  text: SIZE  FILES  NAME/ for a folder, SIZE  TIME\n"
                "                          NAME  (COMMENT) for a file; tsv: kind (folder or\n"
                "                          file), name, disk, comment, path, size, time, files,\n"
                "                          files of unknown size; json: one object a line\n"
                "                          (default: text)\n\n"
                "A folder's size counts the files whose size is known: text marks it with a +\n"
                "where some are not known, and shows - where none is.\n\n";
        break;
    case Verb::Du:
        text += "Lists each folder below the folder (the disk's top, for DISK alone), each\n"
                "after the folders below it, with the number of files below it and their total\n"
                "size, as du counts them; the folder itself comes last, with the total.\n\n";
        text += DiskAndPathText;
        text += "\n"
                "  --sort name|size        name: the folders in the order of their names,\n"
                "                          letter case aside (default); size: the largest\n"
                "                          first, the folder itself still last\n"
                "  --max-depth N           only the folders at most N levels below the folder\n"
                "                          (0: its total alone)\n"
                "  --format text|tsv|json  text: SIZE  FILES  PATH; tsv: size, files, files of\n"
                "                          unknown size, path; json: one object a line\n"
                "                          (default: text)\n\n"
                "A size counts the files whose size is known: text marks it with a + where\n"
                "some are not known, and shows - where none is.\n\n";
        break;
    case Verb::Copies:
        text += "Lists the files that two or more disks hold: the records of one name (byte for\n"
                "byte) and one size, on disks whose names differ other than in letter case.\n"
                "Each is listed once, in the order of the names, with its size, the number of\n"
                "disks and every copy's disk and path (copies on one disk too). A record whose\n"
                "size is not known (another program's, an older Velmora's) is no copy of any.\n\n"
                "  --format text|tsv|json  text: NAME: SIZE on N disks, then DISK: PATH/NAME\n"
                "                          for each copy; tsv: a line per copy, name, disk,\n"
                "                          path, size, time; json: one object per file, with\n"
                "                          its copies (default: text)\n\n";
        break;
    case Verb::Missing:
        text += "Lists the files of DISK-A that DISK-B lacks, to check a backup: a file is on\n"
                "DISK-B when DISK-B holds a file of its name (byte for byte), in any folder,\n"
                "of its size; where either size is not known, the name alone decides. Listed\n"
                "by folder, then by name. Each disk is named as for ls (letter case aside).\n\n"
                "  --format text|tsv|json  text: DISK: PATH/NAME; tsv: name, disk, path, size,\n"
                "                          time; json: one object a line (default: text)\n"
                "  -l, --long              text: each file's size and modification time (UTC)\n"
                "                          before it, - where not known\n\n";
        break;
    case Verb::Export:
        text += "Appends a header line and one zoned line per record, in store order, to FILE, as\n"
                "Velmora's Write Database to Text File does. A FILE of - writes them to standard\n"
                "output instead (a file named - is ./-).\n"
                "With --format csv or json, writes every record's name, disk, comment, path,\n"
                "size and modification time (UTC), in store order, for import to read back;\n"
                "FILE is replaced whole (written beside it, then renamed over it).\n"
                "csv: RFC 4180, a header row name,disk,comment,path,size,modified, then a row\n"
                "per record ended by CR LF; a field with a comma, a quote or a line break is\n"
                "quoted; the catalogue's bytes as they are; an unknown fact is empty.\n"
                "json: one object a line, as search --format json writes; an unknown fact is\n"
                "null; a text that is not valid UTF-8 also has its bytes in hexadecimal under\n"
                "FIELD_hex (name_hex), which import reads instead.\n\n"
                "  --format text|csv|json  (default: text)\n\n";
        break;
    case Verb::Import:
        text += "Adds the records of FILE, a CSV or JSON export of velmora-cli export, to the\n"
                "catalogue, in the file's order and with their sizes and times, after the\n"
                "records it holds: into an empty catalogue, an export comes back as it was.\n"
                "Every record is added, whatever the catalogue holds already. The whole file\n"
                "is read and checked first: a mistake in it is named with its line, and then\n"
                "nothing is added. The records are added in one transaction. The catalogue is\n"
                "created when it is missing.\n\n"
                "  --format csv|json  the file's format (default: told by its name, .csv or\n"
                "                     .json, or else by its first line)\n\n";
        break;
    case Verb::Copy:
        text += "Copies the whole catalogue FROM into the catalogue TO: every record in store\n"
                "order, with its size and time, the disks' facts and the catalogue's settings.\n"
                "TO must hold no record: a catalogue that holds any is refused and left as it\n"
                "was. A missing TO file is created. The records are written in one\n"
                "transaction, so a copy that fails leaves TO empty.\n\n";
        text += LocationText;
        // LocationText ends with one line break; this second one makes the empty line that has to
        // stand before the common options.
        text += "\n";
        break;
    case Verb::Check:
        text += "Checks the catalogue file's integrity and Velmora's own lookup keys, and tells\n"
                "what is wrong in words. Changes nothing, unless --compact is given.\n\n"
                "  --compact  then rebuild the file without its free space, which gives that\n"
                "             space back to the disk (as Delete All does when the disk has\n"
                "             room for it); refused when the disk has too little room\n\n";
        break;
    }
    text += "Options of every command:\n";
    if (verb != Verb::Copy)
        text += CatalogueOption;
    return text + HelpOptions + "\n" + ExitStatusText;
}

std::string CommandLine::versionText()
{
    // The first part is made a std::string because two plain character pointers cannot be joined
    // with +.
    return std::string("velmora-cli ") + VELMORA_VERSION + "\n";
}

// Never stops at the first mistake: it reads on, since a later --help still has to be noticed. The
// fields of the command may therefore be partly filled when the outcome is Error, and they are
// meant to be used only with the outcome Run.
CommandLine::Parsed CommandLine::parse(const std::vector<std::string>& args)
{
    Parsed parsed;
    CliCommand& command = parsed.command;
    std::optional<std::string> mistake; // the first one
    // Keeps the first mistake and ignores later ones, so the order of the passes decides which is
    // reported. In "serch --foo" the unknown option is reported, not the unknown command, because
    // options are looked up while the words are being split.
    const auto fail = [&mistake](std::string what) {
        if (!mistake)
            mistake = std::move(what);
    };
    std::optional<Option> asked; // --help or --version, whichever came first
    std::vector<GivenOption> given;
    std::vector<std::string> positional;

    // Set by a bare "--", after which every word is positional even if it begins with a dash.
    // "search -- -draft*" searches for the pattern "-draft*".
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is too short to be an option and counts as an argument, which is how "export
        // -" names standard output. The length test also covers an empty word and guarantees that
        // arg[1] exists below.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const OptionSpec* spec = nullptr;
        std::string spelled = arg;
        // An optional, because "--on=" gives a value that is empty while "--on" gives none: the
        // first is kept as an empty value, the second takes the next word.
        std::optional<std::string> inlineValue;
        if (arg[1] == '-') {
            // Splits at the first '=' only, so a value may hold more of them: "--catalogue=host=db
            // dbname=velmora" gives the value "host=db dbname=velmora". Without any '=', the
            // position is npos and substr returns the whole word.
            const std::size_t equals = arg.find('=');
            spelled = arg.substr(0, equals);
            spec = longOption(spelled.substr(2));
            if (equals != std::string::npos)
                inlineValue = arg.substr(equals + 1);
        } else if (arg.size() == 2) {
            // A short option stands alone in its word. Combined letters such as "-ql", or a value
            // attached to a letter, leave spec null and are reported as unknown.
            spec = shortOption(arg[1]);
        }
        if (spec == nullptr) {
            // Names spelled, not the whole word, so the message leaves out anything that followed
            // '='. The word after an unknown option is not skipped, as nothing tells whether it
            // was meant as a value; it is read as a word of its own.
            fail("unknown option " + quoted(spelled));
            continue;
        }
        // Noted before the value is checked and whatever else is wrong, so "--help=x" still shows
        // help. The first request wins: "-V -h" shows the version.
        if ((spec->option == Option::Help || spec->option == Option::Version) && !asked)
            asked = spec->option;
        GivenOption option{spec, spelled, {}};
        if (spec->takesValue) {
            if (inlineValue) {
                option.value = *inlineValue;
            } else if (i + 1 < args.size()) {
                // Takes the next word whatever it looks like and moves the loop past it. In
                // "--comment --update" the comment is "--update" and no update is asked for;
                // likewise "--" in this place is a value and does not end the options.
                option.value = args[++i];
            } else {
                fail("option " + quoted(spelled) + " needs a value");
                continue;
            }
        } else if (inlineValue) {
            fail("option " + quoted(spelled) + " takes no value");
            continue;
        }
        // Only options that are known and correctly supplied with or without a value get this far,
        // so the second pass does not repeat those checks.
        given.push_back(std::move(option));
    }

    // Stays null when the command is absent or unknown. The code below tests it before use and
    // still walks through the options in that case, though by then a mistake is already held.
    const VerbName* verb = nullptr;
    if (positional.empty()) {
        fail("no command given");
    } else if ((verb = verbNamed(positional.front())) == nullptr) {
        fail("unknown command " + quoted(positional.front()));
    } else {
        command.verb = verb->verb;
        // Removes the command's name, so that positional[0] is its first argument and the counts
        // in Verbs apply directly.
        positional.erase(positional.begin());
    }

    for (const GivenOption& option : given) {
        // Tests the option's set of commands against this command's bit: "--prune" with search
        // gives 0 and is refused. Without a known command there is nothing to test against.
        if (verb != nullptr && (option.spec->verbs & bit(verb->verb)) == 0) {
            fail("option " + quoted(option.spelled) + " does not go with " + verb->name);
            continue;
        }
        const std::string& value = option.value;
        switch (option.spec->option) {
        case Option::Help:
        case Option::Version:
            // Nothing to store: the request was noted in asked during the first pass and is
            // answered at the end.
            break;
        case Option::Catalogue:
            if (value.empty())
                fail("option '--catalogue' needs a location: a file, or a PostgreSQL URI or "
                     "connection string");
            command.catalogue = value;
            break;
        case Option::Disk:
            command.disk = value;
            break;
        case Option::Comment:
            command.comment = value;
            break;
        case Option::Update:
            command.update = true;
            break;
        case Option::DryRun:
            command.dryRun = true;
            break;
        case Option::Prune:
            command.prune = true;
            break;
        case Option::Quiet:
            command.quiet = true;
            break;
        case Option::Compact:
            command.compact = true;
            break;
        case Option::By:
            // Cleared first so that the last --by counts: after "--by path --by name" the search
            // is by name. A path is not a LookupField, so it has a flag of its own, and by keeps
            // its previous value when the flag is set.
            command.byPath = false;
            if (value == "name")
                command.by = LookupField::Name;
            else if (value == "disk")
                command.by = LookupField::Disk;
            else if (value == "comment")
                command.by = LookupField::Information;
            else if (value == "path")
                command.byPath = true;
            else
                fail("option '--by' takes name, disk, comment or path, not " + quoted(value));
            break;
        case Option::Long:
            command.longFormat = true;
            break;
        case Option::On:
            if (value.empty())
                fail("option '--on' needs a disk pattern");
            command.onDisk = value;
            break;
        case Option::LargerThan:
        case Option::SmallerThan: {
            // Both size options share the parsing and the message, and differ only in the field
            // that receives the result. An unreadable size is stored as an empty optional, which
            // alone would look like no filter; the recorded mistake is what keeps such a command
            // from running.
            const std::optional<std::int64_t> size = FactsText::parseSize(value);
            if (!size)
                fail("option " + quoted(option.spelled) +
                     " takes a size in bytes, or in KiB, MiB or GiB with k, M or G after it "
                     "(such as 500k or 2G), not " +
                     quoted(value));
            (option.spec->option == Option::LargerThan ? command.largerThan : command.smallerThan) =
                size;
            break;
        }
        case Option::NewerThan:
        case Option::OlderThan: {
            // Handled like the sizes: an unreadable date leaves the field empty, and the mistake
            // makes the outcome Error.
            const std::optional<std::int64_t> time = FactsText::parseTime(value);
            if (!time)
                fail("option " + quoted(option.spelled) +
                     " takes a date, YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS] in UTC (Z or an "
                     "offset such as +02:00 may end it), not " +
                     quoted(value));
            (option.spec->option == Option::NewerThan ? command.newerThan : command.olderThan) =
                time;
            break;
        }
        case Option::Wait: {
            // Whole seconds, as sleep and timeout take them; a year at most, so that the
            // number stays far from any overflow.
            constexpr std::size_t MostDigits = 8;
            // The empty value needs its own test, since a search for a wrong character finds none
            // in it and std::stol would throw. Signs and spaces, which std::stol would accept, are
            // refused by the character test.
            const bool digits = !value.empty() && value.size() <= MostDigits &&
                                value.find_first_not_of("0123456789") == std::string::npos;
            // The digits are checked first, so std::stol is called only on text it can convert: at
            // most 99999999, which fits a 32-bit long. The limit is 366 * 24 * 3600 = 31622400, so
            // "31622400" is accepted and "31622401", although it has eight digits too, is refused.
            if (!digits || std::stol(value) > 366L * 24 * 3600)
                fail("option '--wait' takes a number of seconds (0 to 31622400), not " +
                     quoted(value));
            else
                command.wait = std::chrono::seconds(std::stol(value));
            break;
        }
        case Option::Sort:
            if (value == "name")
                command.order = CliCommand::Order::ByName;
            else if (value == "size")
                command.order = CliCommand::Order::BySize;
            else
                fail("option '--sort' takes name or size, not " + quoted(value));
            break;
        case Option::MaxDepth: {
            constexpr std::size_t MostDigits = 9;
            // The length alone bounds the number here: nine digits reach at most 999999999, well
            // inside the range of std::stoll, so no separate limit is tested. "0" is valid and
            // asks for the folder's total alone; "-1" fails on its sign.
            if (value.empty() || value.size() > MostDigits ||
                value.find_first_not_of("0123456789") != std::string::npos)
                fail("option '--max-depth' takes a number of levels (0 for the folder's total "
                     "alone), not " +
                     quoted(value));
            else
                command.maxDepth = std::stoll(value);
            break;
        }
        case Option::Format: {
            // export and import speak the exchange formats; the listing commands, tsv.
            const bool exchange =
                verb != nullptr && (verb->verb == Verb::Export || verb->verb == Verb::Import);
            // The same word goes to different fields: "export --format json" sets exchange, while
            // "disks --format json" sets format. text is refused for import, csv for the listing
            // commands and tsv for export and import. The last three branches only choose which
            // list of formats the message offers.
            if (exchange && value == "csv")
                command.exchange = CliCommand::Exchange::Csv;
            else if (exchange && value == "json")
                command.exchange = CliCommand::Exchange::Json;
            else if (value == "text" && (verb == nullptr || verb->verb != Verb::Import))
                command.format = CliCommand::Format::Text;
            else if (value == "tsv" && !exchange)
                command.format = CliCommand::Format::Tsv;
            else if (value == "json" && !exchange)
                command.format = CliCommand::Format::Json;
            else if (verb != nullptr && verb->verb == Verb::Export)
                fail("option '--format' takes text, csv or json, not " + quoted(value));
            else if (verb != nullptr && verb->verb == Verb::Import)
                fail("option '--format' takes csv or json, not " + quoted(value));
            else
                fail("option '--format' takes text, tsv or json, not " + quoted(value));
            break;
        }
        }
    }

    // The arguments can be judged only against a known command. The count is checked before any
    // branch that reads positional, so those branches may index without a test of their own.
    if (verb != nullptr) {
        if (positional.size() < verb->arguments)
            fail(std::string(verb->name) + " needs " + verb->argumentName);
        else if (positional.size() > verb->mostArguments)
            fail("unexpected argument " + quoted(positional[verb->mostArguments]));
        else if (verb->verb == Verb::Ls || verb->verb == Verb::Du)
            parseFolder(positional, command);
        else if (verb->verb == Verb::Missing) {
            // The order matters: the first disk is the one whose files are listed, the second the
            // one searched for them.
            command.diskName = positional[0];
            command.otherDisk = positional[1];
        } else if (verb->verb == Verb::Copy) {
            command.copyFrom = positional[0];
            command.copyTo = positional[1];
            // The count check is satisfied by an empty word, such as an unset shell variable in
            // quotes, so emptiness is tested separately.
            if (command.copyFrom.empty() || command.copyTo.empty())
                fail("copy needs two locations, FROM and TO, neither empty");
        } else if (verb->arguments == 1) {
            // Reached by record, search, export and import. ls and du also need at least one
            // argument, but they have to be taken by the earlier branch because they may bring a
            // second one.
            const std::string& argument = positional.front();
            switch (verb->verb) {
            case Verb::Record:
                command.directory = argument;
                break;
            case Verb::Search:
                command.pattern = argument;
                break;
            case Verb::Export:
                command.exportFile = argument;
                break;
            case Verb::Import:
                command.importFile = argument;
                break;
            default:
                break;
            }
        } else if (verb->verb == Verb::Set) {
            // Both words are present, as set requires exactly two. The lambda is passed on so that
            // a mistake in the setting follows the same rule of keeping the first one.
            parseSetting(positional[0], positional[1], command, fail);
        }
        // --disk and --comment are options in form but required by record. They are checked after
        // the arguments, so a bare "record" is told that it needs DIRECTORY, and the missing
        // options show up only once that is given.
        if (verb->verb == Verb::Record && !command.disk)
            fail("record needs --disk NAME");
        if (verb->verb == Verb::Record && !command.comment)
            fail("record needs --comment TEXT");
    }

    // Tested before the mistake, so "record --help" shows help although the directory and both
    // required options are missing. The help is that of the command if one was recognised,
    // otherwise that of the program.
    if (asked == Option::Help) {
        parsed.outcome = Parsed::Outcome::Help;
        parsed.text = help(command.verb);
    } else if (asked == Option::Version) {
        parsed.outcome = Parsed::Outcome::Version;
        parsed.text = versionText();
    } else if (mistake) {
        parsed.outcome = Parsed::Outcome::Error;
        // Puts together the mistake, the synopsis and a hint. A mistake in ls ends with "Try
        // 'velmora-cli ls --help' for more."; without a recognised command the name is left out,
        // which also keeps verbEntry from being asked for None.
        parsed.text =
            "velmora-cli: " + *mistake + "\n" + usage(command.verb) + "Try 'velmora-cli " +
            (command.verb == Verb::None ? std::string()
                                        : std::string(verbEntry(command.verb).name) + " ") +
            "--help' for more.\n";
    } else {
        // Given only when no mistake was recorded in any pass and neither help nor the version was
        // asked for.
        parsed.outcome = Parsed::Outcome::Run;
    }
    return parsed;
}
