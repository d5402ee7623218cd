#pragma once

// A PostgreSQL server of the tests' own: initdb (Debian's postgresql package) makes its data in a
// fresh temporary directory, and the server runs as a child of the test program on a Unix socket
// there, listening on no network port, as an unprivileged user (nobody, through setpriv, when the
// tests run as root: initdb refuses root). One server serves a whole test program; each test gets
// a database of its own. The server is stopped and its directory removed when the program ends,
// and it is killed with the program should the program be killed (setpriv --pdeathsig): a test
// run cut short leaves no server behind.
//
// A test of several machines makes a server of its own that also listens on a network address,
// run through a launcher (such as `ip netns exec NAME`, to put it in a network namespace), where
// the clients of a subnet must give a password (SCRAM); the socket stays for the test's own
// connections as the superuser.

#include <memory>
#include <string>
#include <vector>

class QProcess;

class PostgresTestServer
{
public:
    struct Network
    {
        // The server program runs through this command line (empty: as it is).
        std::vector<std::string> launcher;
        // The TCP address the server listens on, port 5432 (empty: no TCP port at all).
        std::string listenAddress;
        // The subnet (CIDR) whose clients may connect over TCP with a password.
        std::string clients;
    };

    // The test program's server, started at the first call; check available() before use.
    static PostgresTestServer& instance();
    // A server of the caller's own, started here; check available() before use.
    explicit PostgresTestServer(Network network);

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
    // Lets role log in with password. Only a SCRAM verifier made here reaches the server, so
    // the password itself is in no statement and no log line of the server's. Gives the
    // server's error, empty when it was done.
    std::string setPassword(const std::string& role, const std::string& password) const;
    // What the server has written to its log so far.
    std::string log() const;

private:
    void start();
    // The command line that runs a server program as the server's user, killed with us.
    std::vector<std::string> asServerUser(const std::string& tool,
                                          const std::vector<std::string>& args) const;
    // Runs a server program to its end; false with m_why set when it fails.
    bool runTool(const std::string& tool, const std::vector<std::string>& args);
    bool waitUntilReady();
    void stop();

    Network m_network;
    std::string m_bin;
    std::string m_dir;
    bool m_asNobody = false;
    bool m_running = false;
    std::string m_why;
    int m_databases = 0;
    std::unique_ptr<QProcess> m_server;
};
