/*
 * Spawns a child with its standard input and output on pipes, writes the whole input, drains the
 * output, then reaps the child for its exit status, time and peak memory. The sqlite3 timing rests
 * on this: it runs the tool with a script as input and adds up the timing lines found in the
 * collected output. The remaining functions quote a value for such a script and read this
 * process's own entries under /proc.
 */
#include "BenchProcess.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

namespace {

// A pipe's buffer holds at least this much on Linux: an input this small is written whole
// before the child reads any of it, so writing it cannot wait on the child.
constexpr std::size_t PipeBuffer = 65536;

} // namespace

ChildRun runChild(const std::vector<std::string>& args, bool keepOutput, const std::string& input)
{
    // Checked before any pipe is opened, so this throw leaves nothing to close.
    if (input.size() >= PipeBuffer)
        throw std::runtime_error("runChild: an input of " + std::to_string(input.size()) +
                                 " bytes is too long for one pipe buffer");
    // The pointers borrow the strings in args, which outlive the spawn. args must hold at least
    // the program's name.
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int out[2];
    int in[2];
    // O_CLOEXEC keeps the original pipe ends out of the child, while the dup2 copies made below
    // survive exec. A child holding in[1] itself would never see the end of its input.
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    if (::pipe2(in, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    if (keepOutput)
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

    ChildRun run;
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The parent's copies of the child's ends must go now: the read loop below ends once no writer
    // of out[1] is left.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(in[0]);
    // posix_spawnp returns the error number itself, hence strerror(rc) and not errno.
    if (rc != 0) {
        ::close(out[0]);
        ::close(in[1]);
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
    }
    if (!input.empty() && ::write(in[1], input.data(), input.size()) != ssize_t(input.size()))
        std::fprintf(stderr, "runChild: the input to %s was cut short\n", args[0].c_str());
    ::close(in[1]);
    char buffer[4096];
    ssize_t got;
    // Drained before the wait: a child blocked on a full output pipe would never exit.
    while ((got = ::read(out[0], buffer, sizeof buffer)) > 0)
        run.output.append(buffer, std::size_t(got));
    ::close(out[0]);
    int status = 0;
    struct rusage usage
    {
    };
    // wait4 reports this child alone, where RUSAGE_CHILDREN would give the largest peak of all
    // children reaped so far.
    if (::wait4(pid, &status, 0, &usage) < 0)
        throw std::runtime_error("wait4 failed");
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    run.peakKilobytes = usage.ru_maxrss;
    // The message shows the raw wait status, so exit code 1 appears as 256.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(args[0] + " failed (status " + std::to_string(status) + "):\n" +
                                 run.output);
    return run;
}

double sqliteToolSeconds(const std::string& catalogue, const std::string& script, bool readOnly)
{
    // With -bail the tool stops at the first error with a non-zero exit code, which runChild turns
    // into an exception.
    std::vector<std::string> args = {"sqlite3", "-batch", "-bail"};
    if (readOnly)
        args.push_back("-readonly");
    args.push_back(catalogue);
    const ChildRun run = runChild(args, true, script);
    double total = 0;
    int timed = 0;
    std::istringstream lines(run.output);
    std::string line;
    const std::string mark = "Run Time: real ";
    while (std::getline(lines, line)) {
        const std::size_t at = line.find(mark);
        if (at == std::string::npos)
            continue;
        // strtod stops at the first character outside the number: "Run Time: real 0.012 user ..."
        // adds 0.012.
        total += std::strtod(line.c_str() + at + mark.size(), nullptr);
        ++timed;
    }
    // Without this, a script lacking `.timer on` would pass for one that took 0 seconds.
    if (timed == 0)
        throw std::runtime_error("the sqlite3 tool printed no timing for:\n" + script +
                                 "\nit printed:\n" + run.output);
    return total;
}

std::string sqliteParameter(const std::string& name, const std::string& value)
{
    // A newline is refused too, since it would end the tool's command line early.
    if (value.find_first_of("\"\\\n") != std::string::npos)
        throw std::runtime_error("sqliteParameter: cannot pass " + value + " to the tool");
    std::string literal = "'";
    for (const char c : value) {
        literal += c;
        if (c == '\'')
            literal += '\'';
    }
    literal += "'";
    // The double quotes are for the tool, the single ones make an SQL text: name d and value
    // O'Brien give .parameter set @d "'O''Brien'".
    return ".parameter set @" + name + " \"" + literal + "\"\n";
}

long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    if (!(statm >> size >> resident))
        return -1;
    // statm counts pages: with pages of 4096 bytes, 2500 resident pages are 10000 KiB.
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

std::string selfPath()
{
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

} // namespace bench
