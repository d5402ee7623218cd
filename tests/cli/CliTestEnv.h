#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A fresh temporary directory per test, the built velmora-cli run in it as a process of its
// own, and the catalogue read back through a SQLite connection of the test's own: the shape
// of a command-line tool's suite. Paths are bytes, so names that are not UTF-8 can be made.
class CliTestEnv
{
public:
    struct Output
    {
        int status = -1; // exit status; -1 when the program did not exit by itself
        std::string out;
        std::string err;
    };
    using Record = std::array<std::string, 4>; // Name, Disk, Information, Path

    CliTestEnv();
    ~CliTestEnv();
    CliTestEnv(const CliTestEnv&) = delete;
    CliTestEnv& operator=(const CliTestEnv&) = delete;

    // The temporary directory, which is the program's current directory.
    const std::string& dir() const { return m_dir; }
    std::string path(const std::string& relative) const { return m_dir + "/" + relative; }
    std::string catalogue() const { return path("VelmoraData.mdb"); }

    // Makes empty files (and the directories above them); a name ending in "/" is a directory.
    void make(const std::vector<std::string>& relativePaths) const;
    // Sets files' modification time, in whole seconds since 1970-01-01 00:00 UTC.
    void setModified(const std::vector<std::string>& relativePaths, std::int64_t seconds) const;

    // Runs velmora-cli with these arguments in dir(), with `prefix` (such as setpriv and its
    // options) before it, and stdin empty. onStderr, when given, sees stderr as it has come so
    // far each time more comes, so that a test can act on what the program says while it runs.
    // environment holds NAME=VALUE entries that replace or add to the program's environment
    // (the test program's own), for what one run alone must see, such as a password.
    Output run(const std::vector<std::string>& args, const std::vector<std::string>& prefix = {},
               const std::function<void(const std::string& errSoFar)>& onStderr = {},
               const std::vector<std::string>& environment = {}) const;
    // Runs velmora-cli as the user nobody (setpriv); skipped() tells when that is not possible.
    Output runAsNobody(const std::vector<std::string>& args) const;
    static bool canRunAsNobody(std::string* why);

    // Every record of a catalogue, in store order.
    static std::vector<Record> records(const std::string& catalogue);
    // Runs SQL on a catalogue through a connection of its own (fixtures only: no values).
    static void execute(const std::string& catalogue, const std::string& sql);
    // Adds a record as another program would: the four fields only, no lookup keys.
    static void insertWithoutKeys(const std::string& catalogue, const Record& record);
    // Whether any record of the catalogue has a size or a time.
    static bool anyFacts(const std::string& catalogue);

    // The names in a directory, sorted, and a whole file's bytes.
    static std::vector<std::string> entries(const std::string& directory);
    static std::string bytes(const std::string& file);

private:
    std::string m_dir;
};
