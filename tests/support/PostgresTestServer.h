#pragma once

// A PostgreSQL server of the tests' own: initdb (Debian's postgresql package) makes its data in a
// fresh temporary directory, and the server runs as a child of the test program on a Unix socket
// there, listening on no network port, as an unprivileged user (nobody, through setpriv, when the
// tests run as root: initdb refuses root). One server serves a whole test program; each test gets
// a database of its own. The server is stopped and its directory removed when the program ends,
// and it is killed with the program should the program be killed (setpriv --pdeathsig): a test
// run cut short leaves no server behind.

#include <memory>
#include <string>
#include <vector>

class QProcess;

class PostgresTestServer
{
public:
    // The test program's server, started at the first call; check available() before use.
    static PostgresTestServer& instance();

    ~PostgresTestServer();
    PostgresTestServer(const PostgresTestServer&) = delete;
    PostgresTestServer& operator=(const PostgresTestServer&) = delete;

    bool available() const noexcept { return m_running; }
    // Why the server could not be started, for a test to skip with.
    const std::string& unavailableReason() const noexcept { return m_why; }

    // A new empty database; gives its keyword/value location, dbname last.
    std::string createDatabase();
    // The location of database dbname as user (the superuser when empty).
    std::string location(const std::string& dbname, const std::string& user = {}) const;
    // Runs statements as the superuser on database dbname; returns the server's error, empty
    // when they ran.
    std::string run(const std::string& dbname, const std::string& sql) const;

private:
    PostgresTestServer();
    void start();
    // The command line that runs a server program as the server's user, killed with us.
    std::vector<std::string> asServerUser(const std::string& tool,
                                          const std::vector<std::string>& args) const;
    // Runs a server program to its end; false with m_why set when it fails.
    bool runTool(const std::string& tool, const std::vector<std::string>& args);
    bool waitUntilReady();
    void stop();

    std::string m_bin;
    std::string m_dir;
    bool m_asNobody = false;
    bool m_running = false;
    std::string m_why;
    int m_databases = 0;
    std::unique_ptr<QProcess> m_server;
};
