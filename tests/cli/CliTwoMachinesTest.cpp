// Two machines on one catalogue on a PostgreSQL server across a network: the server in one
// network namespace, listening on its veth address and asking for a password, and two
// velmora-cli programs in another, each with its own connections and its own way to the
// password (a password file, PGPASSWORD). While one machine records the other searches, and
// then both record at once trees that share names: every record is there once, the rule that a
// name is catalogued once holds across both machines, each machine's next command sees the
// other's records, both machines list the same, and the password shows nowhere.
#include "CliTestEnv.h"
#include "PostgresTestServer.h"

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The namespaces' own addresses: they meet nothing outside the two namespaces, so that runs at
// once (each with namespaces of its own) may all use them.
constexpr const char* ServerAddress = "10.213.0.1";
constexpr const char* ClientAddress = "10.213.0.2";
constexpr const char* Subnet = "10.213.0.0/30";
constexpr const char* Role = "ann";
constexpr const char* Database = "velmora";

// Runs ip with these arguments; false with why set (its own words) when it fails.
bool ip(const std::vector<std::string>& args, std::string* why)
{
    QStringList arguments;
    for (const std::string& a : args)
        arguments << QString::fromStdString(a);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("ip", arguments);
    if (!process.waitForStarted(10000)) {
        *why = "ip cannot be run";
        return false;
    }
    process.waitForFinished(60000);
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    *why = "ip " + arguments.join(' ').toStdString() + ": " +
           process.readAll().trimmed().toStdString();
    return false;
}

// Two network namespaces joined by a veth pair on a /30: the server's machine and the clients'.
// Their names carry the test program's pid, so that runs at once do not meet. Everything made
// is taken down again when the pair goes, whatever the test did in between.
class NamespacePair
{
public:
    NamespacePair()
    {
        const std::string tag = std::to_string(::getpid());
        m_server = "velmora-srv-" + tag;
        m_clients = "velmora-cli-" + tag;
        if (!ip({"netns", "add", m_server}, &m_why))
            return;
        m_made.push_back(m_server);
        if (!ip({"netns", "add", m_clients}, &m_why))
            return;
        m_made.push_back(m_clients);
        // Made inside the namespaces, so that neither end is ever seen outside them.
        if (!ip({"-n", m_server, "link", "add", "veth0", "type", "veth", "peer", "name", "veth1",
                 "netns", m_clients},
                &m_why))
            return;
        m_link = true;
        m_ready =
            ip({"-n", m_server, "addr", "add", std::string(ServerAddress) + "/30", "dev", "veth0"},
               &m_why) &&
            ip({"-n", m_clients, "addr", "add", std::string(ClientAddress) + "/30", "dev", "veth1"},
               &m_why) &&
            ip({"-n", m_server, "link", "set", "veth0", "up"}, &m_why) &&
            ip({"-n", m_clients, "link", "set", "veth1", "up"}, &m_why) &&
            ip({"-n", m_server, "link", "set", "lo", "up"}, &m_why) &&
            ip({"-n", m_clients, "link", "set", "lo", "up"}, &m_why);
    }

    ~NamespacePair()
    {
        std::string ignored;
        if (m_link)
            ip({"-n", m_server, "link", "del", "veth0"}, &ignored);
        for (auto it = m_made.rbegin(); it != m_made.rend(); ++it)
            ip({"netns", "del", *it}, &ignored);
    }

    NamespacePair(const NamespacePair&) = delete;
    NamespacePair& operator=(const NamespacePair&) = delete;

    bool ready() const { return m_ready; }
    const std::string& why() const { return m_why; }
    const std::string& server() const { return m_server; }
    const std::string& clients() const { return m_clients; }

private:
    std::string m_server;
    std::string m_clients;
    std::vector<std::string> m_made;
    bool m_link = false;
    bool m_ready = false;
    std::string m_why;
};

// A password of this run's own making: a few random bytes in hex.
std::string randomPassword()
{
    std::ifstream random("/dev/urandom", std::ios::binary);
    std::string password;
    for (int i = 0; i < 12; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", unsigned(static_cast<unsigned char>(random.get())));
        password += hex;
    }
    return password;
}

// One machine: velmora-cli run in the clients' namespace with this machine's environment. Every
// output is kept, for the check that the password shows in none.
class Machine
{
public:
    Machine(const CliTestEnv& env, std::string netns, std::string catalogue,
            std::vector<std::string> environment)
        : m_env(env), m_netns(std::move(netns)), m_catalogue(std::move(catalogue)),
          m_environment(std::move(environment))
    {
    }

    CliTestEnv::Output run(std::vector<std::string> args, const std::string& catalogue = {}) const
    {
        args.insert(args.begin(), {"--catalogue", catalogue.empty() ? m_catalogue : catalogue});
        CliTestEnv::Output output =
            m_env.run(args, {"ip", "netns", "exec", m_netns}, {}, m_environment);
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_said += output.out + output.err;
        return output;
    }

    std::string said() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_said;
    }

private:
    const CliTestEnv& m_env;
    std::string m_netns;
    std::string m_catalogue;
    std::vector<std::string> m_environment;
    mutable std::mutex m_mutex;
    mutable std::string m_said;
};

// The names of a tab-separated search's lines, and their disks; a name listed twice is a fault.
std::map<std::string, std::string> namesAndDisks(const std::string& tsv)
{
    std::map<std::string, std::string> disks;
    std::size_t at = 0;
    while (at < tsv.size()) {
        const std::size_t end = tsv.find('\n', at);
        const std::string line = tsv.substr(at, end - at);
        at = end == std::string::npos ? tsv.size() : end + 1;
        const std::size_t tab = line.find('\t');
        const std::string name = line.substr(0, tab);
        const std::string disk = line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
        EXPECT_TRUE(disks.emplace(name, disk).second) << name << " is listed twice";
    }
    return disks;
}

// Searches every name on machine until done is set, and once more after it. Each search sees
// the catalogue as it stood when it began, so each lists a name at most once, only names the
// catalogue may hold by then, and every name the search before it listed (nothing is deleted);
// the last one, begun after the recording ended, is the machine's next command after it.
std::map<std::string, std::string> searchUntil(const Machine& machine,
                                               const std::atomic<bool>& done,
                                               const std::set<std::string>& mayHold)
{
    std::map<std::string, std::string> before;
    for (;;) {
        const bool last = done.load();
        const CliTestEnv::Output r = machine.run({"search", "--format", "tsv", "*"});
        EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << r.err;
        EXPECT_EQ(r.err, "");
        const std::map<std::string, std::string> now = namesAndDisks(r.out);
        for (const auto& [name, disk] : now)
            EXPECT_EQ(mayHold.count(name), 1u) << name << " was never recorded";
        for (const auto& [name, disk] : before)
            EXPECT_EQ(now.count(name), 1u) << name << " was listed and is gone";
        before = now;
        if (last)
            return before;
    }
}

struct Summary
{
    int seen = -1;
    int recorded = -1;
    int already = -1;
};

Summary summary(const std::string& out)
{
    static const std::regex line("^(\\d+) files seen: (\\d+) recorded, (\\d+) already catalogued, "
                                 "0 skipped for a single quote, 0 errors\n$");
    std::smatch m;
    if (!std::regex_match(out, m, line))
        return {};
    return {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3])};
}

// Makes a tree of files named prefix_NNN.txt for NNN below count, a few to a directory.
std::set<std::string> makeFiles(const CliTestEnv& env, const std::string& tree,
                                const std::string& prefix, int count)
{
    std::set<std::string> names;
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%s_%03d.txt", prefix.c_str(), i);
        names.insert(name);
        paths.push_back(tree + "/" + prefix + "/d" + std::to_string(i % 7) + "/" + name);
    }
    env.make(paths);
    return names;
}

std::set<std::string> joined(const std::set<std::string>& a, const std::set<std::string>& b)
{
    std::set<std::string> all = a;
    all.insert(b.begin(), b.end());
    return all;
}

TEST(CliTwoMachines, RecordAndSearchFromTwoMachinesOnOneServerAcrossNetworkNamespaces)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "network namespaces need root";
    CliTestEnv env;
    NamespacePair net;
    if (!net.ready())
        GTEST_SKIP() << "network namespaces cannot be made here: " << net.why();
    PostgresTestServer server({{"ip", "netns", "exec", net.server()}, ServerAddress, Subnet});
    if (!server.available())
        GTEST_SKIP() << "PostgreSQL cannot be started in a network namespace here: "
                     << server.unavailableReason();

    // The machines' role owns the database (and so may add pg_trgm to it); its password
    // reaches the server only as a SCRAM verifier.
    const std::string password = randomPassword();
    ASSERT_EQ(server.run("postgres", std::string("CREATE ROLE ") + Role), "");
    ASSERT_EQ(server.setPassword(Role, password), "");
    ASSERT_EQ(server.run("postgres", std::string("CREATE DATABASE ") + Database + " OWNER " + Role),
              "");

    // Machine A has the password in its password file, machine B in PGPASSWORD.
    const std::string passFile = env.path("pgpass");
    {
        std::ofstream out(passFile);
        out << ServerAddress << ":5432:" << Database << ":" << Role << ":" << password << "\n";
    }
    ASSERT_EQ(::chmod(passFile.c_str(), 0600), 0);
    const std::string catalogue =
        std::string("postgresql://") + Role + "@" + ServerAddress + ":5432/" + Database;
    const Machine a(env, net.clients(), catalogue, {"PGPASSFILE=" + passFile, "PGPASSWORD="});
    const Machine b(env, net.clients(), catalogue,
                    {"PGPASSFILE=" + env.path("no-pgpass"), "PGPASSWORD=" + password});

    // The first use makes the schema; the other machine reads it at once, empty.
    env.make({"empty/"});
    const CliTestEnv::Output first =
        a.run({"record", env.path("empty"), "--disk", "none", "--comment", "c"});
    ASSERT_EQ(first.status, 0) << first.err;
    const CliTestEnv::Output emptySearch = b.run({"search", "*"});
    EXPECT_EQ(emptySearch.status, 1) << emptySearch.err;
    EXPECT_EQ(emptySearch.out, "");

    const std::set<std::string> shared = makeFiles(env, "treeA", "shared", 100);
    makeFiles(env, "treeB", "shared", 100);
    const std::set<std::string> onlyA = makeFiles(env, "treeA", "a", 150);
    const std::set<std::string> onlyB = makeFiles(env, "treeB", "b", 150);
    const std::set<std::string> both = makeFiles(env, "treeC", "both", 100);
    makeFiles(env, "treeD", "both", 100);
    const std::set<std::string> onlyC = makeFiles(env, "treeC", "c", 150);
    const std::set<std::string> onlyD = makeFiles(env, "treeD", "d", 150);

    // A records while B searches: B's search after the recording is A's whole tree, on A.
    std::atomic<bool> done{false};
    CliTestEnv::Output recordA;
    std::thread recorderA([&] {
        recordA = a.run({"record", env.path("treeA"), "--disk", "A", "--comment", "first"});
        done = true;
    });
    const std::set<std::string> treeA = joined(shared, onlyA);
    const std::map<std::string, std::string> seenByB = searchUntil(b, done, treeA);
    recorderA.join();
    EXPECT_EQ(recordA.status, 0) << recordA.err;
    EXPECT_EQ(recordA.out, "250 files seen: 250 recorded, 0 already catalogued, 0 skipped for a "
                           "single quote, 0 errors\n");
    EXPECT_EQ(seenByB.size(), treeA.size());
    for (const std::string& name : treeA)
        EXPECT_EQ(seenByB.count(name) ? seenByB.at(name) : "", "A") << name;

    // B records while A searches: the names A holds already are not recorded again on B.
    done = false;
    CliTestEnv::Output recordB;
    std::thread recorderB([&] {
        recordB = b.run({"record", env.path("treeB"), "--disk", "B", "--comment", "second"});
        done = true;
    });
    const std::set<std::string> afterB = joined(treeA, onlyB);
    const std::map<std::string, std::string> seenByA = searchUntil(a, done, afterB);
    recorderB.join();
    EXPECT_EQ(recordB.status, 0) << recordB.err;
    EXPECT_EQ(recordB.out, "250 files seen: 150 recorded, 100 already catalogued, 0 skipped for a "
                           "single quote, 0 errors\n");
    EXPECT_EQ(seenByA.size(), afterB.size());
    for (const std::string& name : onlyB)
        EXPECT_EQ(seenByA.count(name) ? seenByA.at(name) : "", "B") << name;
    for (const std::string& name : shared)
        EXPECT_EQ(seenByA.count(name) ? seenByA.at(name) : "", "A") << name;

    // Both record at once trees that share names: each shared name is recorded by one of the
    // two, and the two summaries together count each name once.
    CliTestEnv::Output recordC, recordD;
    std::thread recorderC([&] {
        recordC = a.run({"record", env.path("treeC"), "--disk", "C", "--comment", "c"});
    });
    std::thread recorderD([&] {
        recordD = b.run({"record", env.path("treeD"), "--disk", "D", "--comment", "d"});
    });
    recorderC.join();
    recorderD.join();
    EXPECT_EQ(recordC.status, 0) << recordC.err;
    EXPECT_EQ(recordD.status, 0) << recordD.err;
    const Summary c = summary(recordC.out);
    const Summary d = summary(recordD.out);
    EXPECT_EQ(c.seen, 250) << recordC.out;
    EXPECT_EQ(d.seen, 250) << recordD.out;
    EXPECT_EQ(c.recorded + d.recorded, 400) << recordC.out << recordD.out;
    EXPECT_EQ(c.already + d.already, 100) << recordC.out << recordD.out;

    // From both sides: the same lists, and every name once, on the disk that recorded it.
    const CliTestEnv::Output searchA = a.run({"search", "--format", "tsv", "*"});
    const CliTestEnv::Output searchB = b.run({"search", "--format", "tsv", "*"});
    ASSERT_EQ(searchA.status, 0) << searchA.err;
    EXPECT_EQ(searchA.out, searchB.out);
    const std::map<std::string, std::string> all = namesAndDisks(searchA.out);
    const std::set<std::string> everything = joined(joined(afterB, both), joined(onlyC, onlyD));
    EXPECT_EQ(all.size(), everything.size());
    std::map<std::string, int> perDisk;
    for (const auto& [name, disk] : all) {
        EXPECT_EQ(everything.count(name), 1u) << name;
        ++perDisk[disk];
    }
    for (const std::string& name : onlyC)
        EXPECT_EQ(all.count(name) ? all.at(name) : "", "C") << name;
    for (const std::string& name : onlyD)
        EXPECT_EQ(all.count(name) ? all.at(name) : "", "D") << name;
    for (const std::string& name : both) {
        const std::string disk = all.count(name) ? all.at(name) : "";
        EXPECT_TRUE(disk == "C" || disk == "D") << name << " on " << disk;
    }
    EXPECT_EQ(perDisk["C"], c.recorded);
    EXPECT_EQ(perDisk["D"], d.recorded);

    for (const std::vector<std::string>& command : {std::vector<std::string>{"disks"},
                                                    {"disks", "--format", "tsv"},
                                                    {"search", "*"},
                                                    {"search", "--by", "disk", "[CD]"}}) {
        const CliTestEnv::Output fromA = a.run(command);
        const CliTestEnv::Output fromB = b.run(command);
        EXPECT_EQ(fromA.status, 0) << command.front() << fromA.err;
        EXPECT_EQ(fromA.out, fromB.out) << command.front();
        EXPECT_EQ(fromA.err, fromB.err) << command.front();
    }
    // Each disk once, in the order first recorded: C and D began at once.
    const CliTestEnv::Output disks = b.run({"disks"});
    const std::string lineC = "C: " + std::to_string(c.recorded) + " files, c\n";
    const std::string lineD = "D: " + std::to_string(d.recorded) + " files, d\n";
    const std::string firstTwo = "A: 250 files, first\nB: 150 files, second\n";
    EXPECT_TRUE(disks.out == firstTwo + lineC + lineD || disks.out == firstTwo + lineD + lineC)
        << disks.out;

    // A password written into the location is not shown back in the message of a location that
    // cannot be opened.
    const CliTestEnv::Output wrong =
        b.run({"disks"}, std::string("postgresql://") + Role + ":" + password + "@" +
                             ServerAddress + ":5432/nowhere");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find(std::string(Role) + ":***@"), std::string::npos) << wrong.err;

    // Nowhere a password: not in anything either machine said, nor in the server's log.
    EXPECT_EQ(a.said().find(password), std::string::npos);
    EXPECT_EQ(b.said().find(password), std::string::npos);
    EXPECT_EQ(server.log().find(password), std::string::npos);
}

} // namespace
