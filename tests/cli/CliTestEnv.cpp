/*
 * Runs a command-line program as a child process inside a throwaway directory and gives tests
 * independent ways to build its input and inspect what it leaves behind. The constructor makes the
 * directory, the file helpers fill it through paths below m_dir, run() forks and collects both
 * output streams and the exit status, and the destructor deletes the tree. The static helpers need
 * no instance: they take a catalogue, directory or file path and open it afresh on each call.
 * Setup failures are mostly thrown as std::runtime_error, while a failing child is reported
 * through Output::status.
 */
#include "CliTestEnv.h"

#include "CatalogueStore.h"
#include "OpenCatalogue.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Bounds each wait for output, not the whole run: the count starts again whenever poll() returns.
constexpr int TimeLimitMs = 60000;

// For "a/b/c.txt" this makes "a/b". A path with no slash, or with its only slash at the front, has
// no parent to make.
void makeParents(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
        std::filesystem::create_directories(std::filesystem::path(path.substr(0, slash)));
}

} // namespace

CliTestEnv::CliTestEnv()
{
    // mkdtemp() writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/velmora-cli-test-XXXXXX";
    if (!::mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    m_dir = pattern;
}

CliTestEnv::~CliTestEnv()
{
    // The error_code overloads keep filesystem errors from throwing out of the destructor. The
    // walk visits a directory before its contents, so each one gets its rights back before the
    // next increment tries to enter it.
    std::error_code ignored;
    // Back to writable, for the tests that took rights away.
    for (auto it = std::filesystem::recursive_directory_iterator(
             m_dir, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            ::chmod(it->path().c_str(), 0755);
    ::chmod(m_dir.c_str(), 0755);
    std::filesystem::remove_all(m_dir, ignored);
}

void CliTestEnv::make(const std::vector<std::string>& relativePaths) const
{
    for (const std::string& relative : relativePaths) {
        const std::string full = path(relative);
        if (!relative.empty() && relative.back() == '/') {
            std::filesystem::create_directories(std::filesystem::path(full));
            continue;
        }
        makeParents(full);
        // O_TRUNC empties a file that already exists, so making the same path twice still ends
        // with an empty file.
        const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            throw std::runtime_error("cannot make " + full + ": " + std::strerror(errno));
        ::close(fd);
    }
}

void CliTestEnv::setModified(const std::vector<std::string>& relativePaths,
                             std::int64_t seconds) const
{
    for (const std::string& relative : relativePaths) {
        // The first entry is the access time and the second the modification time; both get the
        // same value. AT_SYMLINK_NOFOLLOW stamps a link itself rather than its target.
        const timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
        if (::utimensat(AT_FDCWD, path(relative).c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
            throw std::runtime_error("cannot set the time of " + path(relative) + ": " +
                                     std::strerror(errno));
    }
}

CliTestEnv::Output CliTestEnv::run(const std::vector<std::string>& args,
                                   const std::vector<std::string>& prefix,
                                   const std::function<void(const std::string&)>& onStderr,
                                   const std::vector<std::string>& environment) const
{
    // The prefix comes first because it is the program executed, and it starts the CLI from its
    // own arguments. argv points into these strings, so command must not change once argv is
    // filled.
    std::vector<std::string> command = prefix;
    command.push_back(VELMORA_CLI);
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : command)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Made before the fork: the child of a program with threads may only exec.
    std::vector<std::string> variables = environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // The name keeps its "=", so an override "PATH=x" replaces the inherited "PATH=..." but
        // leaves "PATHS=..." alone.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        if (std::none_of(environment.begin(), environment.end(),
                         [&name](const std::string& v) { return v.rfind(name, 0) == 0; }))
            variables.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);

    // Close-on-exec matters when several threads call run() at once: another child that kept a
    // write end open would hold back end of file here. The dup2() copies in the child do not
    // inherit the flag.
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        // The child reports its own failures as exit codes: 126 when it cannot enter the
        // directory, 127 when the exec fails.
        if (::chdir(m_dir.c_str()) != 0)
            ::_exit(126);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    Output result;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    // Counts the pipes not yet at end of file. Both are read in one loop, since draining one first
    // could leave the child blocked on the other once it was full.
    int open = 2;
    bool timedOut = false;
    while (open > 0) {
        const int ready = ::poll(fds, 2, TimeLimitMs);
        if (ready == 0) {
            timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts too: a closed pipe may report it alone, and only the read() returning
            // 0 retires the pipe.
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0)
                continue;
            char buffer[65536];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, std::size_t(n));
                // The callback runs on the calling thread between reads, so no output is collected
                // until it returns.
                if (i == 1 && onStderr)
                    onStderr(result.err);
            } else {
                ::close(fds[i].fd);
                // poll() skips entries with a negative descriptor and clears their revents.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // Descriptors are still open here only when the time limit ended the loop early.
    for (const pollfd& p : fds)
        if (p.fd >= 0)
            ::close(p.fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // An exit code of 2 gives 2; death by a signal or a timeout gives -1.
    result.status = !timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool CliTestEnv::canRunAsNobody(std::string* why)
{
    if (::access("/usr/bin/setpriv", X_OK) != 0) {
        *why = "setpriv is not installed";
        return false;
    }
    if (::geteuid() != 0) {
        *why = "needs root to run the program as another user";
        return false;
    }
    return true;
}

CliTestEnv::Output CliTestEnv::runAsNobody(const std::vector<std::string>& args) const
{
    // The test directory and the program must be reachable for nobody.
    ::chmod(m_dir.c_str(), 0777);
    // Clearing the supplementary groups keeps root's group rights from carrying over to the child.
    return run(args, {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
}

std::vector<CliTestEnv::Record> CliTestEnv::records(const std::string& catalogue)
{
    sqlite3* db = nullptr;
    std::vector<Record> rows;
    if (sqlite3_open_v2(catalogue.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails, and it must still be
        // closed.
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + catalogue);
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT Name, Disk, Information, Path FROM Archive ORDER BY rowid",
                           -1, &stmt, nullptr) != SQLITE_OK) {
        // The message belongs to the connection, so it is copied before the close.
        const std::string message = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error(message);
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        Record r;
        for (int c = 0; c < 4; ++c) {
            // The text is fetched before its byte count, so the count refers to the UTF-8 form. A
            // NULL column becomes an empty string.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            r[std::size_t(c)] = text ? std::string(text, std::size_t(sqlite3_column_bytes(stmt, c)))
                                     : std::string();
        }
        rows.push_back(std::move(r));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

void CliTestEnv::execute(const std::string& catalogue, const std::string& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(catalogue.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error(sql + ": " + message);
}

void CliTestEnv::insertWithoutKeys(const std::string& catalogue, const Record& record)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(catalogue.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(
        db, "INSERT INTO Archive (Name, Disk, Information, Path) VALUES (?1, ?2, ?3, ?4)", -1,
        &stmt, nullptr);
    // SQLite numbers parameters from 1, so record[0] goes to ?1. If preparing failed, both the
    // binding and the step are skipped and rc carries the error to the check at the end.
    for (int i = 0; rc == SQLITE_OK && i < 4; ++i)
        sqlite3_bind_text(stmt, i + 1, record[std::size_t(i)].c_str(), -1, SQLITE_TRANSIENT);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(stmt);
    const std::string message = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    // A finished INSERT returns SQLITE_DONE, not SQLITE_OK.
    if (rc != SQLITE_DONE)
        throw std::runtime_error("insert: " + message);
}

bool CliTestEnv::anyFacts(const std::string& catalogue)
{
    bool found = false;
    openCatalogue(catalogue, CatalogueStore::Access::ReadOnly)
        ->scanFiles(LookupCriterion::pattern(LookupField::Name, "*"),
                    [&found](std::int64_t, const CatalogueRecord&, const FileFacts& facts) {
                        // Once true, found stays true whatever later records hold.
                        found = found || facts.known();
                    });
    return found;
}

std::vector<std::string> CliTestEnv::entries(const std::string& directory)
{
    // A directory that cannot be opened gives an empty list, just as an empty one does.
    std::vector<std::string> names;
    if (DIR* d = ::opendir(directory.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.emplace_back(e->d_name);
        ::closedir(d);
    }
    // readdir() promises no order, so sorting makes the result comparable with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string CliTestEnv::bytes(const std::string& file)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
