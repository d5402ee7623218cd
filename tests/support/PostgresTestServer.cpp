#include "PostgresTestServer.h"

#include <QProcess>
#include <QStringList>

#include <libpq-fe.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <pwd.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr const char* Superuser = "velmora";

// Debian keeps the server's programs under /usr/lib/postgresql/VERSION/bin, off PATH; the
// newest version there wins.
std::string serverBinDirectory()
{
    std::string best;
    int bestVersion = -1;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
        const int number = std::atoi(entry.path().filename().c_str());
        if (number > bestVersion && std::filesystem::exists(entry.path() / "bin" / "initdb") &&
            std::filesystem::exists(entry.path() / "bin" / "postgres")) {
            bestVersion = number;
            best = (entry.path() / "bin").string();
        }
    }
    return best;
}

void startProcess(QProcess& process, const std::vector<std::string>& command,
                  const std::string& directory)
{
    QStringList arguments;
    for (std::size_t i = 1; i < command.size(); ++i)
        arguments << QString::fromStdString(command[i]);
    process.setWorkingDirectory(QString::fromStdString(directory));
    process.start(QString::fromStdString(command.front()), arguments);
}

} // namespace

PostgresTestServer& PostgresTestServer::instance()
{
    static PostgresTestServer server(Network{});
    return server;
}

PostgresTestServer::PostgresTestServer(Network network) : m_network(std::move(network))
{
    start();
}

std::vector<std::string>
PostgresTestServer::asServerUser(const std::string& tool,
                                 const std::vector<std::string>& args) const
{
    // A launcher such as `ip netns exec` execs what follows in its own process, so that setpriv
    // stays the test program's child and its death signal still ties the server to us.
    std::vector<std::string> command = m_network.launcher;
    command.insert(command.end(), {"setpriv", "--pdeathsig", "KILL"});
    if (m_asNobody)
        command.insert(command.end(), {"--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    command.push_back(m_bin + "/" + tool);
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

bool PostgresTestServer::runTool(const std::string& tool, const std::vector<std::string>& args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    startProcess(process, asServerUser(tool, args), m_dir);
    if (!process.waitForStarted(10000)) {
        m_why = "setpriv could not be started to run " + tool;
        return false;
    }
    process.waitForFinished(120000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_why = tool + " failed: " + process.readAll().toStdString();
        return false;
    }
    return true;
}

bool PostgresTestServer::waitUntilReady()
{
    // The server says it is ready by answering on its socket. Its TCP socket is open by then,
    // or it would have ended: the socket's path reaches it from any network namespace.
    const std::string probe = location("postgres");
    for (int attempt = 0; attempt < 600; ++attempt) {
        if (PQping(probe.c_str()) == PQPING_OK)
            return true;
        if (m_server->state() == QProcess::NotRunning)
            break;
        m_server->waitForFinished(100);
    }
    std::ifstream log(m_dir + "/server.log");
    m_why = "the server did not start: " +
            std::string(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
    return false;
}

void PostgresTestServer::start()
{
    m_bin = serverBinDirectory();
    if (m_bin.empty()) {
        m_why = "no PostgreSQL server programs (initdb, postgres) under /usr/lib/postgresql: "
                "scripts/setup installs Debian's postgresql";
        return;
    }
    char pattern[] = "/tmp/velmora-pg-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        m_why = "no temporary directory for the server";
        return;
    }
    m_dir = pattern;
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr || ::chown(m_dir.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
            m_why = "the tests run as root and the user nobody cannot own the server's directory";
            return;
        }
        m_asNobody = true;
    }
    const std::string data = m_dir + "/data";
    // The socket trusts whoever can reach the directory (the test program). initdb's own host
    // lines are for the loopback addresses, where the server never listens; the clients' subnet
    // is asked for a password.
    if (!runTool("initdb", {"-D", data, "-U", Superuser, "-A", "trust", "-E", "UTF8", "--locale=C",
                            "--no-sync"}))
        return;
    if (!m_network.clients.empty()) {
        std::ofstream hba(data + "/pg_hba.conf", std::ios::app);
        hba << "host all all " << m_network.clients << " scram-sha-256\n";
        if (!hba.flush()) {
            m_why = "the server's pg_hba.conf cannot be written";
            return;
        }
    }
    // Without a listen address, no TCP port at all: the socket in the directory is the only
    // way in. fsync off: the server's data lives as long as the test program.
    m_server = std::make_unique<QProcess>();
    m_server->setStandardOutputFile(QString::fromStdString(m_dir + "/server.log"));
    m_server->setStandardErrorFile(QString::fromStdString(m_dir + "/server.log"),
                                   QIODevice::Append);
    startProcess(*m_server,
                 asServerUser("postgres", {"-D", data, "-k", m_dir, "-c",
                                           "listen_addresses=" + m_network.listenAddress, "-c",
                                           "fsync=off", "-c", "synchronous_commit=off"}),
                 m_dir);
    if (!m_server->waitForStarted(10000)) {
        m_why = "setpriv could not be started to run postgres";
        return;
    }
    m_running = waitUntilReady();
    if (!m_running)
        stop();
}

void PostgresTestServer::stop()
{
    if (!m_server || m_server->state() == QProcess::NotRunning)
        return;
    // Immediate shutdown: nothing of the tests' data needs keeping.
    ::kill(pid_t(m_server->processId()), SIGQUIT);
    if (!m_server->waitForFinished(30000)) {
        m_server->kill();
        m_server->waitForFinished(10000);
    }
}

PostgresTestServer::~PostgresTestServer()
{
    stop();
    m_server.reset();
    if (!m_dir.empty()) {
        std::error_code error;
        std::filesystem::remove_all(m_dir, error);
    }
}

std::string PostgresTestServer::location(const std::string& dbname, const std::string& user) const
{
    return "host=" + m_dir + " user=" + (user.empty() ? std::string(Superuser) : user) +
           " dbname=" + dbname;
}

std::string PostgresTestServer::run(const std::string& dbname, const std::string& sql) const
{
    PGconn* conn = PQconnectdb(location(dbname).c_str());
    std::string error;
    if (PQstatus(conn) != CONNECTION_OK) {
        error = PQerrorMessage(conn);
    } else {
        PGresult* result = PQexec(conn, sql.c_str());
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            error = PQresultErrorMessage(result);
        PQclear(result);
    }
    PQfinish(conn);
    return error;
}

std::string PostgresTestServer::setPassword(const std::string& role,
                                            const std::string& password) const
{
    PGconn* conn = PQconnectdb(location("postgres").c_str());
    std::string error;
    if (PQstatus(conn) != CONNECTION_OK) {
        error = PQerrorMessage(conn);
    } else {
        // ALTER ROLE takes no parameters: the role and the verifier go in quoted by libpq.
        char* verifier = PQencryptPasswordConn(conn, password.c_str(), role.c_str(), nullptr);
        char* name = verifier ? PQescapeIdentifier(conn, role.c_str(), role.size()) : nullptr;
        char* literal = name ? PQescapeLiteral(conn, verifier, std::strlen(verifier)) : nullptr;
        if (literal == nullptr) {
            error = PQerrorMessage(conn);
        } else {
            PGresult* result = PQexec(
                conn, ("ALTER ROLE " + std::string(name) + " LOGIN PASSWORD " + literal).c_str());
            if (PQresultStatus(result) != PGRES_COMMAND_OK)
                error = PQresultErrorMessage(result);
            PQclear(result);
        }
        PQfreemem(literal);
        PQfreemem(name);
        PQfreemem(verifier);
    }
    PQfinish(conn);
    return error;
}

std::string PostgresTestServer::log() const
{
    std::ifstream in(m_dir + "/server.log");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string PostgresTestServer::createDatabase()
{
    // Names of the tests' own making: nothing a user typed.
    const std::string name =
        "velmora_test_" + std::to_string(::getpid()) + "_" + std::to_string(++m_databases);
    const std::string error = run("postgres", "CREATE DATABASE " + name);
    if (!error.empty())
        return {};
    return location(name);
}
