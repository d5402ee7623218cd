#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The processes the benchmarks measure or compare with: a child run to its end with its peak
// memory, the sqlite3 tool timing one script's statements itself, and this process's own
// resident size. It judges nothing: the figures go to PairedRuns and its report.
namespace bench {

struct ChildRun
{
    double seconds = 0;     // from the start to the end of the child, on the steady clock
    long peakKilobytes = 0; // the child's peak resident size (its own, from wait4)
    std::string output;     // its standard output, when asked for
};

// Runs a program (looked up on PATH) to its end, feeding it `input` on its standard input and
// collecting its standard output when keepOutput (otherwise it goes to /dev/null); its
// standard error is the benchmark's. A start that fails, a signal or an exit code other than
// 0 throws std::runtime_error with the output collected so far.
ChildRun runChild(const std::vector<std::string>& args, bool keepOutput,
                  const std::string& input = {});

// Runs the sqlite3 tool on the catalogue file with a script on its standard input, and returns
// the sum of the "Run Time: real" figures that `.timer on` prints for the statements after it:
// the statements' own time (millisecond resolution), without the tool's start-up, its opening
// of the file or its closing. The script says `.timer on` itself, after any set-up whose time
// is not wanted; what the statements print goes wherever the script's `.output` sends it.
double sqliteToolSeconds(const std::string& catalogue, const std::string& script, bool readOnly);

// A `.parameter set` line binding @name to a text value, for a script of the tool: the
// statement then takes the value as a bound parameter, as ours does. The value may not hold a
// double quote or a backslash (the tool's own argument quoting); single quotes are doubled.
std::string sqliteParameter(const std::string& name, const std::string& value);

// This process's resident size now, in KiB, from /proc/self/statm.
long residentKiB();

// The path of this program, for running a part of it as a child of its own.
std::string selfPath();

} // namespace bench
