// The command line: every command's --help and --version, and bad input of every kind, in one
// table. Each case runs in a directory holding a file a.txt and an empty directory tree/ and no
// catalogue, and must leave that directory exactly as it was: bad input loses nothing and
// creates nothing, and the reading commands never create a catalogue.
#include "CliTestEnv.h"
#include "RecordingRefusals.h"
#include "VelmoraVersion.h"

#include <gtest/gtest.h>

namespace {

// Runs a table of command lines through the program and compares exit status, both output streams
// and the directory's entries with what each row expects. cases() gathers the rows: its own first,
// then those of badFilterAndSettingCases(), then those of browsingCases(), with loops producing
// rows that differ in one word. The parameterised test takes one row at a time and gives it a
// CliTestEnv of its own, so rows share no state and may run in any order. Expected texts are
// looked for as substrings, whereas an empty expectation demands an empty stream.
struct Case
{
    // A label for people, printed on failure and worked into the test's name. It may repeat, as
    // "bad size" does, because the name also carries the row's index.
    const char* what;
    // The words handed to env.run(). An empty string in the list is an argument that is present
    // but empty, which is a different mistake from leaving it out.
    std::vector<std::string> args;
    // In this table 2 goes with a refusal on stderr and 0 with help or version text on stdout.
    int status;
    std::string outHas; // "" : stdout must be empty
    std::string errHas; // "" : stderr must be empty
};

// GoogleTest uses this to describe a row in its messages; without it, it would fall back on
// dumping the struct's bytes.
std::ostream& operator<<(std::ostream& out, const Case& c)
{
    return out << c.what;
}

class CliOptions : public ::testing::TestWithParam<Case>
{
};

TEST_P(CliOptions, AnswersAndLeavesTheDirectoryAsItWas)
{
    const Case& c = GetParam();
    CliTestEnv env;
    // Rows rely on both names: "tree" is a directory that can be recorded, so those rows fail for
    // their other mistake, and "a.txt" is the directory argument that turns out to be a file.
    env.make({"a.txt", "tree/"});
    // Taken after make() and before the run, so the comparison at the end sees just what the
    // program did.
    const std::vector<std::string> before = CliTestEnv::entries(env.dir());

    const CliTestEnv::Output r = env.run(c.args);

    // Both streams go into the failure text, since the program's own message usually explains an
    // unexpected status.
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    // The empty expectation needs a branch of its own: find("") succeeds at position 0 in every
    // string, so the substring test would accept any output.
    if (c.outHas.empty()) {
        EXPECT_EQ(r.out, "");
    } else {
        EXPECT_NE(r.out.find(c.outHas), std::string::npos) << r.out;
    }
    if (c.errHas.empty()) {
        EXPECT_EQ(r.err, "");
    } else {
        EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
    }
    // Every message is a line of its own, named after the program.
    if (!r.err.empty()) {
        // rfind with start position 0 can match at the very beginning only, which makes it a
        // prefix test. It looks at the start of stderr as a whole, so the "Usage:" lines that
        // follow some messages need no prefix.
        EXPECT_EQ(r.err.rfind("velmora-cli: ", 0), 0u) << r.err;
    }
    EXPECT_EQ(CliTestEnv::entries(env.dir()), before);
}

// The line break belongs to the expected text: it makes the substring test fail if anything
// follows the version number on its line. The std::string on the left is what makes the plus signs
// concatenate.
const std::string Version = std::string("velmora-cli ") + VELMORA_VERSION + "\n";

// ls, du, copies and missing: their help, their arguments and options, and a catalogue that
// is not there, which none of them creates.
std::vector<Case> browsingCases()
{
    // Ends in "not " so that a row can append the refused value in quotes; for the empty value the
    // message then ends in "not ''".
    const std::string depth =
        "option '--max-depth' takes a number of levels (0 for the folder's total alone), not ";
    std::vector<Case> cases = {
        {"ls without a disk", {"ls"}, 2, "", "velmora-cli: ls needs DISK[:PATH]\n"},
        {"du without a disk", {"du", "--sort", "size"}, 2, "", "du needs DISK[:PATH]"},
        {"ls with three words", {"ls", "D", "/x", "y"}, 2, "", "unexpected argument 'y'"},
        {"missing with one disk", {"missing", "A"}, 2, "", "missing needs DISK-A DISK-B"},
        {"missing with three disks", {"missing", "A", "B", "C"}, 2, "", "unexpected argument 'C'"},
        {"copies with a disk", {"copies", "A"}, 2, "", "unexpected argument 'A'"},
        {"an unknown order",
         {"ls", "--sort", "date", "D"},
         2,
         "",
         "option '--sort' takes name or size, not 'date'"},
        {"an order of ls and du alone",
         {"copies", "--sort=size"},
         2,
         "",
         "option '--sort' does not go with copies"},
        {"a depth of du alone",
         {"ls", "--max-depth", "1", "D"},
         2,
         "",
         "option '--max-depth' does not go with ls"},
        {"long of missing, not ls",
         {"ls", "--long", "D"},
         2,
         "",
         "option '--long' does not go with ls"},
        {"a format of every browsing command",
         {"du", "--format", "xml", "D"},
         2,
         "",
         "option '--format' takes text, tsv or json, not 'xml'"},
    };
    // The last value has ten digits and would still fit a 32-bit int, whose maximum is 2147483647,
    // so it is refused for being out of range rather than for overflowing. "-1" has to be taken as
    // the option's value, not as another option.
    for (const char* bad : {"-1", "x", "", "1.5", "1000000000"})
        cases.push_back(
            {"bad depth", {"du", "--max-depth", bad, "D"}, 2, "", depth + "'" + bad + "'"});
    // These command lines are complete and well formed, which leaves the absent catalogue as the
    // one reason to refuse them. The vector type is spelt out because a range-for cannot deduce a
    // type from nested braces.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"ls", "D"}, {"du", "D:/x"}, {"copies"}, {"missing", "A", "B"}})
        cases.push_back({"without a catalogue", args, 2, "", "VelmoraData.mdb does not exist"});
    // Three of these commands need arguments, and none are given here: status 0 shows that --help
    // and --version are answered before arguments are checked and before a catalogue is looked
    // for.
    for (const char* command : {"ls", "du", "copies", "missing"}) {
        cases.push_back({"help of a command",
                         {command, "--help"},
                         0,
                         std::string("Usage: velmora-cli ") + command,
                         ""});
        cases.push_back({"version from a command", {command, "--version"}, 0, Version, ""});
    }
    return cases;
}

// Search's size and date filters and the settings, given what they cannot take: refused before
// anything is opened, so no catalogue is made either.
std::vector<Case> badFilterAndSettingCases()
{
    // The message from after the option's name onwards, so the same text serves --larger-than and
    // --smaller-than.
    const std::string size = "takes a size in bytes, or in KiB, MiB or GiB with k, M or G after "
                             "it (such as 500k or 2G), not ";
    const std::string date = "takes a date, YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS] in UTC (Z or an "
                             "offset such as +02:00 may end it), not ";
    std::vector<Case> cases;
    // The last two values overflow a signed 64-bit size by one: 9223372036854775808 is 2^63 as
    // written, while 8589934592G is 2^33 times 2^30, where the digits fit and only the
    // multiplication goes over. " 1" and "1 k" show that blanks are refused, not trimmed.
    for (const char* bad : {"abc", "1.5k", "1T", "-1", "", "k", "1kk", " 1", "1 k",
                            "9223372036854775808", "8589934592G"})
        cases.push_back({"bad size",
                         {"search", "--larger-than", bad, "*"},
                         2,
                         "",
                         "option '--larger-than' " + size + "'" + bad + "'"});
    // Uses the "=" form with a blank inside the value, which must come back whole in the message.
    cases.push_back({"bad size of --smaller-than",
                     {"search", "--smaller-than=2 G", "*"},
                     2,
                     "",
                     "option '--smaller-than' " + size + "'2 G'"});
    // The calendar is checked, not just the shape: 2026 is no leap year, so 02-29 is refused, as
    // is 04-31. Hour 24, minute 60 and second 60 are out of range, a zone needs a time before it
    // ("2026-05-01Z" is refused), and an offset needs its full form, below 24 hours.
    for (const char* bad :
         {"yesterday", "2026-13-01", "2026-00-10", "2026-02-29", "2026-04-31", "2026-05-00",
          "2026-5-1", "26-05-01", "2026-05-01T24:00", "2026-05-01T12:60", "2026-05-01T12",
          "2026-05-01T12:00:60", "2026-05-01Z", "2026-05-01T12:00Zulu", "2026-05-01T12:00+2",
          "2026-05-01T12:00+24:00", "2026-05-01T12:00:00.5Z", "2026-05-01T", ""})
        cases.push_back({"bad date",
                         {"search", "--newer-than", bad, "*"},
                         2,
                         "",
                         "option '--newer-than' " + date + "'" + bad + "'"});
    cases.push_back({"bad date of --older-than",
                     {"search", "--older-than", "May 1", "*"},
                     2,
                     "",
                     "option '--older-than' " + date + "'May 1'"});
    // The option does have a value here, an empty one, so the message differs from the "needs a
    // value" of an option that ends the command line.
    cases.push_back({"empty disk pattern",
                     {"search", "--on", "", "*"},
                     2,
                     "",
                     "option '--on' needs a disk pattern"});
    // The values are well formed, so it is the command that gets refused. The message names the
    // option without its value, hence the cut at the equals sign: "--on=x" gives "--on".
    for (const char* option : {"--on=x", "--larger-than=1", "--newer-than=2026-01-01"})
        cases.push_back({"a filter of search alone",
                         {"disks", option},
                         2,
                         "",
                         std::string("option '") +
                             std::string(option).substr(0, std::string(option).find('=')) +
                             "' does not go with disks"});
    cases.push_back({"long of search and disks alone",
                     {"settings", "--long"},
                     2,
                     "",
                     "option '--long' does not go with settings"});
    cases.push_back({"format of set",
                     {"set", "every-file", "on", "--format=json"},
                     2,
                     "",
                     "option '--format' does not go with set"});
    // The expected text runs across the line break, so the usage of set must follow the message
    // directly.
    cases.push_back({"unknown setting",
                     {"set", "colour", "on"},
                     2,
                     "",
                     "velmora-cli: unknown setting 'colour': the settings are every-file and "
                     "hidden-files\nUsage: velmora-cli set"});
    // Setting names are matched exactly, unlike disk names, which are matched without regard to
    // letter case.
    cases.push_back({"a setting's name in another letter case",
                     {"set", "Every-File", "on"},
                     2,
                     "",
                     "unknown setting 'Every-File'"});
    for (const char* bad : {"yes", "ON", "1", "true", ""})
        cases.push_back(
            {"bad value of a setting",
             {"set", "hidden-files", bad},
             2,
             "",
             std::string("velmora-cli: hidden-files takes on or off, not '") + bad + "'\n"});
    cases.push_back({"set without a value", {"set", "every-file"}, 2, "", "set needs NAME on|off"});
    cases.push_back({"set without anything", {"set"}, 2, "", "set needs NAME on|off"});
    cases.push_back({"set with one too many",
                     {"set", "every-file", "on", "off"},
                     2,
                     "",
                     "unexpected argument 'off'"});
    // The word is a valid setting name, yet settings accepts no argument at all.
    cases.push_back({"settings takes no argument",
                     {"settings", "every-file"},
                     2,
                     "",
                     "unexpected argument 'every-file'"});
    return cases;
}

// The order of the rows sets their index and so the test names: a row inserted in the middle
// renames the tests after it, which matters to anyone filtering by name.
std::vector<Case> cases()
{
    // In the row with a control character, the octal escape \033 ends after three digits, so the
    // word is fr, ESC, ob; the message must show the ESC as the four characters \x1B.
    std::vector<Case> all = {
        {"no command", {}, 2, "", "no command given\nUsage: velmora-cli"},
        {"unknown command", {"frobnicate"}, 2, "", "unknown command 'frobnicate'\nUsage:"},
        {"unknown option",
         {"search", "--bogus", "x"},
         2,
         "",
         "unknown option '--bogus'\nUsage: velmora-cli search"},
        {"unknown short option", {"search", "-x", "x"}, 2, "", "unknown option '-x'"},
        {"option of another command",
         {"disks", "--update"},
         2,
         "",
         "option '--update' does not go with disks"},
        {"option without its value",
         {"record", "tree", "--comment", "c", "--disk"},
         2,
         "",
         "option '--disk' needs a value"},
        {"flag given a value",
         {"record", "tree", "--disk", "D", "--comment", "c", "--update=yes"},
         2,
         "",
         "option '--update' takes no value"},
        {"bad field",
         {"search", "--by", "size", "x"},
         2,
         "",
         "option '--by' takes name, disk, comment or path, not 'size'"},
        {"bad format",
         {"search", "--format=xml", "x"},
         2,
         "",
         "option '--format' takes text, tsv or json, not 'xml'"},
        {"wait that is not a number of seconds",
         {"record", "tree", "--disk", "D", "--comment", "c", "--wait", "soon"},
         2,
         "",
         "option '--wait' takes a number of seconds (0 to 31622400), not 'soon'"},
        {"wait of another command",
         {"search", "--wait", "5", "x"},
         2,
         "",
         "option '--wait' does not go with search"},
        {"missing pattern", {"search"}, 2, "", "search needs PATTERN"},
        {"extra argument", {"search", "a", "b"}, 2, "", "unexpected argument 'b'"},
        {"missing directory argument",
         {"record", "--disk", "D", "--comment", "c"},
         2,
         "",
         "record needs DIRECTORY"},
        {"missing --disk", {"record", "tree", "--comment", "c"}, 2, "", "record needs --disk NAME"},
        {"missing --comment",
         {"record", "tree", "--disk", "D"},
         2,
         "",
         "record needs --comment TEXT"},
        {"empty --catalogue",
         {"check", "--catalogue="},
         2,
         "",
         "option '--catalogue' needs a location"},
        {"a control character in a mistake", {"fr\033ob"}, 2, "", "unknown command 'fr\\x1Bob'"},
        {"empty pattern", {"search", ""}, 2, "", "velmora-cli: Please enter a search string\n"},
        {"empty disk name",
         {"record", "tree", "--disk", "", "--comment", "c"},
         2,
         "",
         std::string("velmora-cli: ") + RecordingRefusals::NoDiskName + "\n"},
        {"empty comment",
         {"record", "tree", "--disk", "D", "--comment="},
         2,
         "",
         std::string("velmora-cli: ") + RecordingRefusals::NoComment + "\n"},
        {"empty disk name and comment: the disk name first",
         {"record", "tree", "--disk=", "--comment="},
         2,
         "",
         std::string("velmora-cli: ") + RecordingRefusals::NoDiskName + "\n"},
        {"directory that does not exist",
         {"record", "nowhere", "--disk", "D", "--comment", "c"},
         2,
         "",
         "velmora-cli: nowhere: No such file or directory\n"},
        {"directory that is a file",
         {"record", "a.txt", "--disk", "D", "--comment", "c"},
         2,
         "",
         "velmora-cli: a.txt: not a directory\n"},
        {"search without a catalogue", {"search", "*"}, 2, "", "VelmoraData.mdb does not exist"},
        {"disks without a catalogue", {"disks"}, 2, "", "VelmoraData.mdb does not exist"},
        {"export without a catalogue",
         {"export", "out.txt"},
         2,
         "",
         "VelmoraData.mdb does not exist"},
        {"check without a catalogue", {"check"}, 2, "", "VelmoraData.mdb does not exist"},
        {"settings without a catalogue", {"settings"}, 2, "", "VelmoraData.mdb does not exist"},
        {"another missing catalogue",
         {"--catalogue", "elsewhere.mdb", "check"},
         2,
         "",
         "The catalogue file elsewhere.mdb does not exist."},
        {"help", {"--help"}, 0, "Usage: velmora-cli [--catalogue LOCATION] COMMAND", ""},
        {"short help", {"-h"}, 0, "Usage: velmora-cli [--catalogue LOCATION] COMMAND", ""},
        {"help wins over a mistake",
         {"search", "--bogus", "--help"},
         0,
         "Usage: velmora-cli search",
         ""},
        {"version", {"--version"}, 0, Version, ""},
        {"short version", {"-V"}, 0, Version, ""},
    };
    for (const Case& bad : badFilterAndSettingCases())
        all.push_back(bad);
    // Together with the four commands in browsingCases() these make eleven; a new command needs an
    // entry in one of the two lists to have its help and version tested.
    for (const char* command :
         {"record", "search", "disks", "export", "check", "settings", "set"}) {
        all.push_back({"help of a command",
                       {command, "--help"},
                       0,
                       std::string("Usage: velmora-cli ") + command,
                       ""});
        all.push_back({"version from a command", {command, "--version"}, 0, Version, ""});
    }
    for (const Case& browsing : browsingCases())
        all.push_back(browsing);
    return all;
}

// ValuesIn copies the rows, so the temporary vector returned by cases() may go away afterwards.
INSTANTIATE_TEST_SUITE_P(Cases, CliOptions, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // The index comes first and keeps names unique, which GoogleTest
                             // requires: row 0, "no command", becomes "0_no_command".
                             std::string name = std::to_string(info.index) + "_" + info.param.what;
                             // GoogleTest names may hold only letters, digits and underscores. The
                             // cast matters because std::isalnum is undefined for a negative char.
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

} // namespace
