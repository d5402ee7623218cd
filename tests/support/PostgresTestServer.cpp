#include "PostgresTestServer.h"

#include <QDir>
#include <QProcess>
#include <QStringList>

#include <libpq-fe.h>

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>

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
        const std::string version = entry.path().filename().string();
        const int number = std::atoi(version.c_str());
        if (number > bestVersion && std::filesystem::exists(entry.path() / "bin" / "initdb") &&
            std::filesystem::exists(entry.path() / "bin" / "pg_ctl")) {
            bestVersion = number;
            best = (entry.path() / "bin").string();
        }
    }
    return best;
}

} // namespace

PostgresTestServer& PostgresTestServer::instance()
{
    static PostgresTestServer server;
    return server;
}

PostgresTestServer::PostgresTestServer()
{
    start();
}

bool PostgresTestServer::runTool(const std::string& tool, const std::vector<std::string>& args)
{
    QStringList arguments;
    QString program = QString::fromStdString(m_bin + "/" + tool);
    if (m_asNobody) {
        arguments << "--reuid=nobody"
                  << "--regid=nogroup"
                  << "--clear-groups" << program;
        program = "setpriv";
    }
    for (const std::string& a : args)
        arguments << QString::fromStdString(a);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(QString::fromStdString(m_dir));
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        m_why = program.toStdString() + " could not be started";
        return false;
    }
    process.waitForFinished(120000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_why = tool + " failed: " + process.readAll().toStdString();
        return false;
    }
    return true;
}

void PostgresTestServer::start()
{
    m_bin = serverBinDirectory();
    if (m_bin.empty()) {
        m_why = "no PostgreSQL server programs (initdb, pg_ctl) under /usr/lib/postgresql: "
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
    if (!runTool("initdb", {"-D", data, "-U", Superuser, "-A", "trust", "-E", "UTF8", "--locale=C",
                            "--no-sync"}))
        return;
    // No TCP port at all: the socket in the directory is the only way in. fsync off: the
    // server's data lives as long as the test program.
    const std::string options =
        "-c listen_addresses= -k " + m_dir + " -c fsync=off -c synchronous_commit=off";
    if (!runTool("pg_ctl", {"-D", data, "-l", m_dir + "/server.log", "-w", "-t", "60", "-o",
                            options, "start"}))
        return;
    m_running = true;
}

PostgresTestServer::~PostgresTestServer()
{
    if (m_running)
        runTool("pg_ctl", {"-D", m_dir + "/data", "-m", "immediate", "-w", "stop"});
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
