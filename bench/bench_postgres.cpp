// The catalogue on a PostgreSQL server of this machine, beside the server's own psql tool doing
// the same work, in paired runs on a server that this program starts for itself.
//
//   bench_postgres [RECORDS [DIRECTORY]] [--pairs N] [--files N] [--tree DIRECTORY]
//
// RECORDS: default 1,000,000 ("200k" and "10M" are understood); a DIRECTORY keeps the generated
// SQLite catalogue there for the next run of the same size. Each figure is the median of N
// (default 5) paired runs, ours and the reference taking turns, after one warm-up pair for the
// searches. The server (initdb and postgres of Debian's postgresql package, on a Unix socket in
// a temporary directory, no TCP port, run as nobody when this program runs as root) is started
// here with its defaults and stopped at the end; where it cannot be, the program says why and
// exits with 0, as there is nothing to measure.
//
// Moving a catalogue: `velmora-cli copy` of the generated SQLite catalogue into an empty
// database, as a whole process, beside a whole psql process loading the same rows into the
// same schema (made by the store beforehand, indexes and triggers included) with \copy, that is
// COPY FROM STDIN, from a file of them written beforehand. The first database ours copied into
// is the catalogue of the searches below; it is analysed once, as autovacuum would soon do.
//
// Searches: the main window, offscreen, its catalogue the server's database, from pressing
// Search until the result list holds every entry, is laid out and has been painted once (as
// bench_search waits for it), for "*abc*" and one exact name on File name. psql runs the
// statement that the store runs for each, prepared with the value as its parameter, inside one
// process of its own with \timing: its figure is the statement's own time (its second
// execution), without the tool's start-up and connection. Each search's entries are checked
// against the statement's row count.
//
// Recording: velmora-cli record of the same generated tree (bench_record's TreeGenerator,
// --files, default 200,000, kept at --tree, default /tmp/velmora-bench-tree-FILES) into an
// empty database and into an empty SQLite catalogue, whole processes; both must hold as many
// records afterwards.

#include "BenchProcess.h"
#include "CatalogueGenerator.h"
#include "CatalogueStore.h"
#include "ListShown.h"
#include "LookupCriterion.h"
#include "MessageService.h"
#include "OffscreenQt.h"
#include "OpenCatalogue.h"
#include "PairedRuns.h"
#include "PostgresKeys.h"
#include "ResultListModel.h"
#include "TreeGenerator.h"
#include "frmMain.h"
#include "frmSearch.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QScrollBar>
#include <QStringList>

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Steady = std::chrono::steady_clock;

double secondsSince(Steady::time_point start)
{
    return std::chrono::duration<double>(Steady::now() - start).count();
}

// ---- the server ----

// Debian keeps the server's programs under /usr/lib/postgresql/VERSION/bin, off PATH; the
// newest version there wins.
std::string serverBinDirectory()
{
    std::string best;
    int bestVersion = -1;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", error)) {
        const int number = std::atoi(entry.path().filename().c_str());
        if (number > bestVersion && fs::exists(entry.path() / "bin" / "initdb") &&
            fs::exists(entry.path() / "bin" / "postgres")) {
            bestVersion = number;
            best = (entry.path() / "bin").string();
        }
    }
    return best;
}

// A server of the benchmark's own, as the tests start theirs, but with the server's default
// settings (fsync and synchronous commits on): the figures are those of a server as installed.
class BenchServer
{
public:
    static constexpr const char* Superuser = "velmora";

    BenchServer() { start(); }
    ~BenchServer()
    {
        stop();
        if (!m_dir.empty()) {
            std::error_code error;
            fs::remove_all(m_dir, error);
        }
    }
    BenchServer(const BenchServer&) = delete;
    BenchServer& operator=(const BenchServer&) = delete;

    bool available() const { return m_running; }
    const std::string& why() const { return m_why; }
    const std::string& version() const { return m_version; }

    std::string location(const std::string& dbname) const
    {
        return "host=" + m_dir + " user=" + Superuser + " dbname=" + dbname;
    }

    // Runs statements on database dbname; throws with the server's error.
    void run(const std::string& dbname, const std::string& sql) const
    {
        PGconn* conn = PQconnectdb(location(dbname).c_str());
        // "does not exist, skipping" and the like: nothing the figures need.
        PQsetNoticeProcessor(
            conn, [](void*, const char*) {}, nullptr);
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
        if (!error.empty())
            throw std::runtime_error(sql + ": " + error);
    }

    // A new empty database of the benchmark's naming; gives its location.
    std::string createDatabase(const std::string& name)
    {
        run("postgres", "DROP DATABASE IF EXISTS " + name);
        run("postgres", "CREATE DATABASE " + name);
        return location(name);
    }
    void dropDatabase(const std::string& name)
    {
        run("postgres", "DROP DATABASE IF EXISTS " + name);
    }

    void stop()
    {
        if (!m_server || m_server->state() == QProcess::NotRunning)
            return;
        // A fast shutdown: nothing of the benchmark's data needs keeping, but the server ends
        // cleanly.
        ::kill(pid_t(m_server->processId()), SIGINT);
        if (!m_server->waitForFinished(60000)) {
            m_server->kill();
            m_server->waitForFinished(10000);
        }
    }

private:
    std::vector<std::string> asServerUser(const std::string& tool,
                                          const std::vector<std::string>& args) const
    {
        std::vector<std::string> command = {"setpriv", "--pdeathsig", "KILL"};
        if (m_asNobody)
            command.insert(command.end(), {"--reuid=nobody", "--regid=nogroup", "--clear-groups"});
        command.push_back(m_bin + "/" + tool);
        command.insert(command.end(), args.begin(), args.end());
        return command;
    }

    void startProcess(QProcess& process, const std::vector<std::string>& command) const
    {
        QStringList arguments;
        for (std::size_t i = 1; i < command.size(); ++i)
            arguments << QString::fromStdString(command[i]);
        process.setWorkingDirectory(QString::fromStdString(m_dir));
        process.start(QString::fromStdString(command.front()), arguments);
    }

    void start()
    {
        m_bin = serverBinDirectory();
        if (m_bin.empty()) {
            m_why = "no PostgreSQL server programs (initdb, postgres) under /usr/lib/postgresql: "
                    "scripts/setup installs Debian's postgresql";
            return;
        }
        char pattern[] = "/tmp/velmora-pgbench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            m_why = "no temporary directory for the server";
            return;
        }
        m_dir = pattern;
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (nobody == nullptr || ::chown(m_dir.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
                m_why = "running as root, and the user nobody cannot own the server's directory";
                return;
            }
            m_asNobody = true;
        }
        const std::string data = m_dir + "/data";
        {
            QProcess initdb;
            initdb.setProcessChannelMode(QProcess::MergedChannels);
            startProcess(initdb, asServerUser("initdb", {"-D", data, "-U", Superuser, "-A", "trust",
                                                         "-E", "UTF8", "--locale=C"}));
            if (!initdb.waitForStarted(10000)) {
                m_why = "setpriv could not be started to run initdb";
                return;
            }
            initdb.waitForFinished(300000);
            if (initdb.exitStatus() != QProcess::NormalExit || initdb.exitCode() != 0) {
                m_why = "initdb failed: " + initdb.readAll().toStdString();
                return;
            }
        }
        m_server = std::make_unique<QProcess>();
        const QString log = QString::fromStdString(m_dir + "/server.log");
        m_server->setStandardOutputFile(log);
        m_server->setStandardErrorFile(log, QIODevice::Append);
        startProcess(*m_server, asServerUser("postgres",
                                             {"-D", data, "-k", m_dir, "-c", "listen_addresses="}));
        if (!m_server->waitForStarted(10000)) {
            m_why = "setpriv could not be started to run postgres";
            return;
        }
        const std::string probe = location("postgres");
        for (int attempt = 0; attempt < 600 && !m_running; ++attempt) {
            if (PQping(probe.c_str()) == PQPING_OK)
                m_running = true;
            else if (m_server->state() == QProcess::NotRunning)
                break;
            else
                m_server->waitForFinished(100);
        }
        if (!m_running) {
            std::ifstream in(m_dir + "/server.log");
            m_why =
                "the server did not start: " + std::string(std::istreambuf_iterator<char>(in), {});
            stop();
            return;
        }
        PGconn* conn = PQconnectdb(probe.c_str());
        if (PQstatus(conn) == CONNECTION_OK)
            m_version = std::to_string(PQserverVersion(conn));
        PQfinish(conn);
    }

    std::string m_bin;
    std::string m_dir;
    bool m_asNobody = false;
    bool m_running = false;
    std::string m_why;
    std::string m_version;
    std::unique_ptr<QProcess> m_server;
};

// How many rows a statement with one text parameter gives, read directly.
std::int64_t countRows(const std::string& location, const std::string& sql,
                       const std::optional<std::string>& parameter)
{
    PGconn* conn = PQconnectdb(location.c_str());
    std::int64_t n = -1;
    if (PQstatus(conn) == CONNECTION_OK) {
        const std::string counted = "SELECT count(*) FROM (" + sql + ") AS rows";
        const char* values[1] = {parameter ? parameter->c_str() : nullptr};
        PGresult* r = PQexecParams(conn, counted.c_str(), parameter ? 1 : 0, nullptr, values,
                                   nullptr, nullptr, 0);
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
            n = std::atoll(PQgetvalue(r, 0, 0));
        else
            std::fprintf(stderr, "%s\n", PQresultErrorMessage(r));
        PQclear(r);
    }
    PQfinish(conn);
    return n;
}

// A text value of psql's, quoted as an SQL literal: its single quotes doubled. (psql's
// variables do no better; the value reaches the statement as the parameter of EXECUTE.)
std::string sqlLiteral(const std::string& value)
{
    std::string out = "'";
    for (const char c : value) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

// Runs psql on a database with a script on its standard input, and returns the sum of the
// "Time: X ms" figures that \timing prints for the statements after it.
double psqlTimedSeconds(const std::string& location, const std::string& script)
{
    const bench::ChildRun run = bench::runChild(
        {"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", location}, true, script);
    double total = 0;
    int found = 0;
    std::istringstream lines(run.output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("Time: ", 0) == 0) {
            total += std::atof(line.c_str() + 6) / 1e3;
            ++found;
        }
    }
    if (found == 0)
        throw std::runtime_error("psql printed no timing: " + run.output);
    return total;
}

// ---- the window ----

class SilentMessages : public MessageService
{
public:
    int shown = 0;

protected:
    int present(const QString& text, int, const QString&) override
    {
        ++shown;
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
        return MessageAnswer::Ok;
    }
};

class SilentInput : public InputService
{
public:
    QString ask(const QString&, const QString&, const QString& defaultText) override
    {
        return defaultText;
    }
};

using bench::DeferredLayout;
using bench::PaintWatch;
using bench::processEventsFor;
using bench::waitUntilShown;

struct SearchCase
{
    std::string label;
    QString pattern;
    std::string sql; // the store's statement, its value as $1
    std::string parameter;
    bench::Target target;
};

struct SearchFigures
{
    bench::PairedRuns runs;
    std::int64_t entries = 0;
    std::int64_t expected = 0;
};

SearchFigures measureSearch(frmMain& main, const std::string& location, const SearchCase& c,
                            int pairs)
{
    SearchFigures f;
    QAction* menuSearch = main.findChild<QAction*>(QStringLiteral("mnuSearch"));
    QListView& list = *main.List1;
    PaintWatch watch;
    list.viewport()->installEventFilter(&watch);
    auto ours = [&] {
        menuSearch->trigger();
        frmSearch& search = main.windows().search();
        search.setChoice(QStringLiteral("File name"));
        search.Text1->setText(c.pattern);
        (list.*(&DeferredLayout::executeDelayedItemsLayout))();
        processEventsFor(0.02);
        watch.painted = false;
        const auto start = Steady::now();
        main.runLastSearch();
        waitUntilShown(list, watch);
        return secondsSince(start);
    };
    // Executed once before \timing, so that the server holds the pages and psql's session has
    // the statement, as ours has after its warm-up run; the rows go to /dev/null.
    const std::string execute = "EXECUTE velmora_search(" + sqlLiteral(c.parameter) + ");\n";
    const std::string script = "\\o /dev/null\nPREPARE velmora_search(text) AS " + c.sql + ";\n" +
                               execute + "\\timing on\n" + execute;
    auto tool = [&] { return psqlTimedSeconds(location, script); };
    f.runs = bench::runPaired(pairs, ours, tool, 1);
    f.entries = main.resultList().count();
    f.expected = countRows(location, c.sql, c.parameter);
    list.viewport()->removeEventFilter(&watch);
    return f;
}

// A name of a record that holds no wildcard, so that typed as it is it is looked up as it is.
std::string exactName(std::int64_t records)
{
    const CatalogueGenerator generator;
    for (std::int64_t i = records / 2; i < records; ++i) {
        const std::string n = generator.name(i);
        if (n.find_first_of("*?#[\"\\") == std::string::npos &&
            std::all_of(n.begin(), n.end(), [](char ch) { return (unsigned char)ch < 0x80; }))
            return n;
    }
    return generator.name(0);
}

// ---- the copy's reference ----

void appendCopyText(std::string& out, std::string_view text)
{
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

void appendCopyBytes(std::string& out, std::string_view bytes)
{
    static const char* hex = "0123456789abcdef";
    out += "\\\\x"; // bytea's hex form, its backslash escaped for COPY's text format
    for (const char c : bytes) {
        out += hex[(unsigned char)c >> 4];
        out += hex[(unsigned char)c & 15];
    }
}

void appendCopyInteger(std::string& out, const std::optional<std::int64_t>& value)
{
    out += value ? std::to_string(*value) : "\\N";
}

// The catalogue's rows as COPY's text format for archive's columns, as the store writes them:
// identities in store order, the fields as bytes, their keys and the facts.
std::int64_t writeCopyFile(const std::string& catalogue, const std::string& file)
{
    const auto store = openCatalogue(catalogue);
    std::ofstream out(file, std::ios::binary);
    std::string line;
    std::int64_t id = 0;
    store->scanFiles(
        LookupCriterion::pattern(LookupField::Name, "*"),
        [&](std::int64_t, const CatalogueRecord& r, const FileFacts& facts) {
            line.clear();
            line += std::to_string(++id);
            for (const std::string* field : {&r.Name, &r.Disk, &r.Information, &r.Path}) {
                line += '\t';
                appendCopyBytes(line, *field);
            }
            line += '\t';
            appendCopyText(line, keyText(r.Name));
            line += '\t';
            appendCopyText(line, keyText(r.Disk));
            line += '\t';
            appendCopyInteger(line, facts.size);
            line += '\t';
            appendCopyInteger(line, facts.modified);
            line += '\n';
            out << line;
        });
    if (!out.flush())
        throw std::runtime_error("cannot write " + file);
    return id;
}

std::int64_t recordCountAt(const std::string& location)
{
    return openCatalogue(location)->recordCount();
}

int usage(bool asked)
{
    std::fprintf(asked ? stdout : stderr,
                 "usage: bench_postgres [RECORDS [DIRECTORY]] [--pairs N] [--files N] "
                 "[--tree DIRECTORY]\n"
                 "RECORDS: default 1000000; 200k and 10M are understood.\n");
    return asked ? 0 : 2;
}

int run(int argc, char** argv)
{
    std::int64_t records = 1000000;
    std::int64_t files = 200000;
    int pairs = 5;
    std::string directory;
    std::string tree;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--pairs" && i + 1 < argc && std::atoi(argv[i + 1]) > 0)
            pairs = std::atoi(argv[++i]);
        else if (arg == "--files" && i + 1 < argc && bench::parseCount(argv[i + 1]))
            files = *bench::parseCount(argv[++i]);
        else if (arg == "--tree" && i + 1 < argc)
            tree = argv[++i];
        else if (positional == 0 && bench::parseCount(arg) && *bench::parseCount(arg) > 0) {
            records = *bench::parseCount(arg);
            ++positional;
        } else if (positional == 1 && !arg.empty() && arg[0] != '-') {
            directory = arg;
            ++positional;
        } else
            return usage(arg == "--help");
    }
    bench::prepareOffscreen();
    bench::quietOffscreenMessages();
    QApplication app(argc, argv);
    bench::printMachineLoad("bench_postgres");

    BenchServer server;
    if (!server.available()) {
        std::printf("bench_postgres: skipped, no PostgreSQL server could be started: %s\n",
                    server.why().c_str());
        return 0;
    }
    std::printf("bench_postgres: %lld records, %lld files recorded, %d paired runs each, "
                "PostgreSQL %s on a Unix socket\n",
                static_cast<long long>(records), static_cast<long long>(files), pairs,
                server.version().c_str());

    char scratchPattern[] = "/tmp/velmora-pgbench-work-XXXXXX";
    if (::mkdtemp(scratchPattern) == nullptr)
        throw std::runtime_error("no scratch directory");
    const std::string scratch = scratchPattern;
    struct Cleanup
    {
        std::string dir;
        ~Cleanup()
        {
            std::error_code error;
            fs::remove_all(dir, error);
        }
    } cleanup{scratch};
    if (directory.empty())
        directory = scratch;
    fs::create_directories(directory);
    const std::string catalogue = (fs::path(directory) / CatalogueStore::FileName).string();
    if (fs::exists(catalogue) && recordCountAt(catalogue) != records) {
        std::fprintf(stderr, "%s holds another number of records; give another DIRECTORY\n",
                     catalogue.c_str());
        return 2;
    }
    if (!fs::exists(catalogue)) {
        const auto start = Steady::now();
        CatalogueGenerator().writeCatalogue(catalogue, records);
        std::printf("  catalogue generated in %.1f s\n", secondsSince(start));
    }
    if (tree.empty())
        tree = "/tmp/velmora-bench-tree-" + std::to_string(files);
    {
        const std::string marker = tree + ".complete";
        std::ifstream in(marker);
        std::string line;
        const std::string expected = "files " + std::to_string(files) + " seed 1";
        if (!(in && std::getline(in, line) && line.rfind(expected, 0) == 0 &&
              fs::is_directory(tree))) {
            fs::remove_all(tree);
            const auto start = Steady::now();
            const TreeGenerator::Summary s = TreeGenerator().generate(tree, files);
            std::ofstream(marker) << expected << ": " << s.directories << " directories, "
                                  << s.quoted << " names with a single quote\n";
            std::printf("  tree generated in %.1f s\n", secondsSince(start));
        }
    }
    bench::runChild({"find", tree, "-xdev", "-type", "f"}, false); // the tree's inodes in memory

    bench::Report report("psql / SQLite");
    bool consistent = true;

    // ---- copy ----
    const std::string copyFile = scratch + "/archive.copy";
    const std::int64_t copyRows = writeCopyFile(catalogue, copyFile);
    const std::string searchDb = "velmora_bench_search";
    const std::string searchLocation = server.createDatabase(searchDb);
    bench::PairedRuns copyRuns;
    for (int i = 0; i < pairs; ++i) {
        // The first copy of ours is kept: the searches' catalogue.
        const std::string oursDb = i == 0 ? searchDb : "velmora_bench_copy";
        const std::string oursLocation = i == 0 ? searchLocation : server.createDatabase(oursDb);
        const double ours =
            bench::runChild({VELMORA_CLI, "copy", catalogue, oursLocation}, false).seconds;
        const std::int64_t oursCount = recordCountAt(oursLocation);
        if (i != 0)
            server.dropDatabase(oursDb);

        const std::string referenceDb = "velmora_bench_reference";
        const std::string referenceLocation = server.createDatabase(referenceDb);
        (void)openCatalogue(referenceLocation); // the store's schema, indexes and triggers
        const double reference =
            bench::runChild({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", referenceLocation,
                             "-c",
                             "\\copy archive (id, name, disk, information, path, name_key, "
                             "disk_key, size, modified) FROM '" +
                                 copyFile + "'"},
                            false)
                .seconds;
        const std::int64_t referenceCount = recordCountAt(referenceLocation);
        server.dropDatabase(referenceDb);
        if (oursCount != records || referenceCount != copyRows || copyRows != records) {
            std::fprintf(stderr, "  copy: ours holds %lld, psql's %lld of %lld records\n",
                         static_cast<long long>(oursCount), static_cast<long long>(referenceCount),
                         static_cast<long long>(records));
            consistent = false;
        }
        copyRuns.add(ours, reference);
    }
    report.add("velmora-cli copy SQLite to PostgreSQL", "s", 1, copyRuns, bench::Target::below(30),
               "whole processes; reference: psql \\copy (COPY FROM STDIN) of the same rows into "
               "the same schema");
    server.run(searchDb, "VACUUM ANALYZE archive");

    // ---- searches ----
    {
        MainWindowSeams seams;
        auto messages = std::make_shared<SilentMessages>();
        seams.messages = messages;
        seams.input = std::make_shared<SilentInput>();
        seams.yield = [] { QApplication::processEvents(); };
        seams.endProgram = [](int) {};
        seams.startDirectory = scratch;
        seams.catalogue = searchLocation;
        std::unique_ptr<frmMain> main = frmMain::create(seams);
        if (!main)
            throw std::runtime_error("the window could not open the server's catalogue");
        main->show();
        processEventsFor(0.5);
        // The store's statements for these searches (PostgresLookups: a find's rows through a
        // cursor), each beside the index that answers it.
        const std::string columns =
            "SELECT id, name, disk, information, path, size, modified FROM archive";
        const std::string name = exactName(records);
        const std::vector<SearchCase> cases = {
            {"window \"*abc*\" press to list", QStringLiteral("*abc*"),
             columns + " WHERE TRUE AND ((name_key LIKE $1) OR name_key IS NULL) ORDER BY id",
             "%abc%", bench::Target::below(50)}, // archive_name_trigrams
            {"window exact \"" + name + "\"", QString::fromStdString(name),
             columns + " WHERE TRUE AND (name_key = $1 OR name_key IS NULL) ORDER BY id",
             keyText(name), bench::Target::below(5)}, // archive_name_key
        };
        for (const SearchCase& c : cases) {
            const SearchFigures f = measureSearch(*main, searchLocation, c, pairs);
            std::string note = "reference: psql \\timing of the store's statement";
            if (f.expected <= 0 || f.entries != f.expected) {
                note +=
                    "; LISTED " + std::to_string(f.entries) + " OF " + std::to_string(f.expected);
                consistent = false;
            } else {
                note += "; entries: " + std::to_string(f.entries);
            }
            report.add(c.label, "ms", 1e3, f.runs, c.target, note);
        }
        if (messages->shown > 0) {
            std::printf("(%d messages were shown)\n", messages->shown);
            consistent = false;
        }
    }
    server.dropDatabase(searchDb);

    // ---- recording ----
    bench::PairedRuns recordRuns;
    const std::vector<std::string> recordArgs = {
        "record", tree, "--disk", "Bench disk", "--comment", "Generated tree", "--quiet"};
    auto record = [&](const std::string& location) {
        std::vector<std::string> args = {VELMORA_CLI, "--catalogue", location};
        args.insert(args.end(), recordArgs.begin(), recordArgs.end());
        return bench::runChild(args, false).seconds;
    };
    const std::string sqliteCatalogue = scratch + "/recorded.mdb";
    for (int i = 0; i < pairs; ++i) {
        const std::string db = "velmora_bench_record";
        const std::string location = server.createDatabase(db);
        const double ours = record(location);
        const std::int64_t oursCount = recordCountAt(location);
        server.dropDatabase(db);
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(sqliteCatalogue + suffix);
        const double reference = record(sqliteCatalogue);
        const std::int64_t referenceCount = recordCountAt(sqliteCatalogue);
        if (oursCount != referenceCount || oursCount <= 0) {
            std::fprintf(stderr, "  record: PostgreSQL holds %lld, SQLite %lld records\n",
                         static_cast<long long>(oursCount), static_cast<long long>(referenceCount));
            consistent = false;
        }
        recordRuns.add(ours, reference);
    }
    report.add("velmora-cli record into PostgreSQL", "s", 1, recordRuns, bench::Target::ratio(2),
               "whole processes, " + std::to_string(files) +
                   " files; reference: the same recording into SQLite");

    report.print();
    bench::printMachineLoad("bench_postgres", "at end");
    server.stop();
    return consistent ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_postgres: %s\n", e.what());
    }
    return 1;
}
