// The PostgreSQL engine's own matters, on a server of the tests' own: the opening picks it for a
// database's location, the schema carries its version and a newer one is refused untouched, a
// role that may only read runs every reading command, a password never shows, and the indexes
// answer the lookups' conditions.
#include "CatalogueStore.h"
#include "OpenCatalogue.h"
#include "PostgresCatalogue.h"
#include "PostgresOtherProgram.h"
#include "PostgresTestServer.h"
#include "SqliteCatalogue.h"
#include "VelmoraError.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Access = CatalogueStore::Access;

class PostgresEngine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PostgresTestServer& server = PostgresTestServer::instance();
        if (!server.available())
            GTEST_SKIP() << "PostgreSQL cannot be tested here: " << server.unavailableReason();
        m_location = server.createDatabase();
        ASSERT_FALSE(m_location.empty());
        m_dbname = m_location.substr(m_location.rfind("dbname=") + 7);
    }

    // Runs statements as the superuser; fails the test when the server refuses them.
    void run(const std::string& sql)
    {
        const std::string error = PostgresTestServer::instance().run(m_dbname, sql);
        ASSERT_EQ(error, "") << sql;
    }

    std::string contents() const { return PostgresOtherProgram::contents(m_location); }

    std::string m_location;
    std::string m_dbname;
};

TEST_F(PostgresEngine, TheOpeningPicksTheEngineByTheLocation)
{
    const auto database = openCatalogue(m_location);
    EXPECT_NE(dynamic_cast<PostgresCatalogue*>(database.get()), nullptr);
    QTemporaryDir dir;
    const auto file = openCatalogue(dir.filePath("VelmoraData.mdb").toStdString());
    EXPECT_NE(dynamic_cast<SqliteCatalogue*>(file.get()), nullptr);
    // A URI names the same database.
    const auto uri =
        openCatalogue("postgresql:///" + m_dbname +
                      "?host=" + m_location.substr(5, m_location.find(' ') - 5) + "&user=velmora");
    EXPECT_NE(dynamic_cast<PostgresCatalogue*>(uri.get()), nullptr);
}

TEST_F(PostgresEngine, TheSchemaIsMadeOnFirstUseWithItsVersion)
{
    {
        const auto store = openCatalogue(m_location);
        store->AddRecord("a.txt", "D", "", "/");
    }
    PGconn* conn = PQconnectdb(m_location.c_str());
    PGresult* r = PQexec(conn, "SELECT version FROM velmora_version");
    ASSERT_EQ(PQntuples(r), 1);
    EXPECT_EQ(std::string(PQgetvalue(r, 0, 0)), std::to_string(PostgresCatalogue::SchemaVersion));
    PQclear(r);
    r = PQexec(conn, "SELECT indexname FROM pg_indexes WHERE tablename = 'archive' ORDER BY 1");
    std::vector<std::string> indexes;
    for (int i = 0; i < PQntuples(r); ++i)
        indexes.emplace_back(PQgetvalue(r, i, 0));
    PQclear(r);
    PQfinish(conn);
    for (const char* index : {"archive_name_key", "archive_disk_key", "archive_name_trigrams",
                              "archive_place", "archive_missing_keys"})
        EXPECT_NE(std::find(indexes.begin(), indexes.end(), index), indexes.end()) << index;
}

TEST_F(PostgresEngine, ANewerCatalogueIsRefusedAndLeftAsItWas)
{
    {
        const auto store = openCatalogue(m_location);
        store->AddRecord("a.txt", "D", "", "/");
    }
    run("UPDATE velmora_version SET version = " +
        std::to_string(PostgresCatalogue::SchemaVersion + 1));
    const std::string before = contents();
    for (const Access access : {Access::ReadWrite, Access::ReadOnly}) {
        try {
            const auto store = openCatalogue(m_location, access);
            ADD_FAILURE() << "a newer catalogue was opened";
        } catch (const VelmoraError& error) {
            EXPECT_EQ(error.number(), VelmoraError::NotACatalogue);
            EXPECT_NE(error.description().find("newer version"), std::string::npos)
                << error.description();
        }
    }
    EXPECT_EQ(contents(), before);
}

// The keys are text in the database's encoding: one that cannot hold every name is refused,
// saying what the database needs, and nothing is made in it.
TEST_F(PostgresEngine, ADatabaseNotInUtf8IsRefusedSayingWhatItNeeds)
{
    const std::string latin1 = m_dbname + "_latin1";
    PostgresTestServer& server = PostgresTestServer::instance();
    ASSERT_EQ(server.run("postgres", "CREATE DATABASE " + latin1 +
                                         " ENCODING 'LATIN1' TEMPLATE template0 LC_COLLATE 'C' "
                                         "LC_CTYPE 'C'"),
              "");
    const std::string location = server.location(latin1);
    const std::string before = PostgresOtherProgram::contents(location);
    for (const Access access : {Access::ReadWrite, Access::ReadOnly}) {
        try {
            const auto store = openCatalogue(location, access);
            ADD_FAILURE() << "a LATIN1 database was opened";
        } catch (const VelmoraError& error) {
            EXPECT_EQ(error.number(), VelmoraError::NotACatalogue);
            EXPECT_NE(error.description().find("LATIN1"), std::string::npos) << error.description();
            EXPECT_NE(error.description().find("UTF8"), std::string::npos);
        }
    }
    EXPECT_EQ(PostgresOtherProgram::contents(location), before);
}

TEST_F(PostgresEngine, ARoleThatMayOnlyReadRunsEveryReadingCommand)
{
    {
        const auto store = openCatalogue(m_location);
        store->AddRecord("a.txt", "Photos", "first", "/p", CatalogueStore::Commit::Now, {5, 50});
        store->AddRecord("b.jpg", "Photos", "", "/p/q");
        store->setSettings({true, false});
        store->noteDiskRecorded({"Photos", 1, 2, 3, 4, "L", "vfat", "u"});
    }
    // Roles are the cluster's: named after the database, so tests do not meet.
    const std::string reader = m_dbname + "_reader";
    run("CREATE ROLE " + reader + " LOGIN");
    run("GRANT CONNECT ON DATABASE " + m_dbname + " TO " + reader);
    run("GRANT USAGE ON SCHEMA public TO " + reader);
    run("GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + reader);
    const std::string before = contents();

    const auto store =
        openCatalogue(PostgresTestServer::instance().location(m_dbname, reader), Access::ReadOnly);
    store->FindFirst(LookupCriterion::exact(LookupField::Name, "A.TXT"));
    EXPECT_FALSE(store->NoMatch());
    std::int64_t seen = 0;
    store->scanNames(LookupCriterion::pattern(LookupField::Name, "*.*"),
                     [&](std::int64_t, std::string_view) { ++seen; });
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(store->scanFiles(LookupCriterion::pattern(LookupField::Disk, "photos"),
                               [](std::int64_t, const CatalogueRecord&, const FileFacts&) {}),
              2);
    EXPECT_TRUE(store->isCatalogued("b.JPG"));
    EXPECT_TRUE(store->isRecordedAt("Photos", "/p", "a.txt"));
    EXPECT_EQ(store->recordCount(), 2);
    EXPECT_EQ(store->diskFiles("Photos").size(), 2u);
    EXPECT_EQ(store->settings(), (CatalogueSettings{true, false}));
    EXPECT_EQ(store->diskFacts().size(), 1u);
    EXPECT_EQ(store->diskSummaries().size(), 1u);
    ASSERT_EQ(store->diskOverviews().size(), 1u);
    EXPECT_EQ(store->diskOverviews()[0].knownBytes, 5);
    EXPECT_EQ(store->folderSummaries("Photos").size(), 2u);
    EXPECT_EQ(store->scanFolder("Photos", "/p",
                                [](std::int64_t, const CatalogueRecord&, const FileFacts&) {}),
              1);
    EXPECT_EQ(store->scanPlaces(std::nullopt, [](std::int64_t, std::string_view, std::string_view,
                                                 std::string_view, const FileFacts&) {}),
              2);
    EXPECT_TRUE(store->fileById(1).has_value());
    const CatalogueCheck check = store->checkCatalogue();
    EXPECT_EQ(check.records, 2);
    EXPECT_TRUE(check.sound());
    store->Refresh();
    EXPECT_EQ(store->Name(), "a.txt");
    // A write is refused as one the catalogue does not allow, and changes nothing.
    try {
        store->AddRecord("c.txt", "Photos", "", "/");
        ADD_FAILURE() << "a read-only store wrote";
    } catch (const VelmoraError& error) {
        EXPECT_EQ(error.kind(), VelmoraError::Kind::ReadOnly) << error.description();
    }
    EXPECT_EQ(contents(), before);
}

TEST_F(PostgresEngine, APasswordNeverShowsInTheLocationOrInAMessage)
{
    // Trust authentication: the server asks for no password, and the one given is not used.
    const std::string withPassword = m_location + " password=s3cret";
    {
        const auto store = openCatalogue(withPassword);
        EXPECT_EQ(store->filePath().find("s3cret"), std::string::npos) << store->filePath();
        EXPECT_NE(store->filePath().find("password=***"), std::string::npos);
        // Opened again (the Disks window's reader does) with the location as it was given.
        EXPECT_EQ(store->location(), withPassword);
    }
    for (const std::string& unreachable :
         {std::string("host=/nonexistent dbname=velmora password=s3cret"),
          std::string("postgresql://ann:s3cret@/velmora?host=/nonexistent")}) {
        try {
            const auto store = openCatalogue(unreachable);
            ADD_FAILURE() << "opened " << unreachable;
        } catch (const VelmoraError& error) {
            EXPECT_EQ(error.description().find("s3cret"), std::string::npos) << error.description();
            EXPECT_NE(error.description().find("***"), std::string::npos) << error.description();
        }
    }
}

// The location goes to libpq whole: what it says of TLS (sslmode) and the rest is libpq's to
// read, and libpq's refusal is what the user hears, naming the location.
TEST_F(PostgresEngine, TheLocationGoesToLibpqAsItIs)
{
    const std::vector<std::string> locations = {
        m_location + " sslmode=sometimes", "postgresql:///x?host=/nonexistent&sslmode=sometimes"};
    for (const std::string& location : locations) {
        try {
            const auto store = openCatalogue(location);
            ADD_FAILURE() << "opened " << location;
        } catch (const VelmoraError& error) {
            EXPECT_NE(error.description().find("sslmode"), std::string::npos)
                << error.description();
            EXPECT_NE(error.description().find(location), std::string::npos) << error.description();
        }
    }
}

// The check reads the keys as the store wrote them, whatever bytes the names hold, and counts
// the rows another program added without keys until a store that writes fills them in.
TEST_F(PostgresEngine, TheCheckAgreesWithTheKeysTheStoreWrote)
{
    {
        const auto store = openCatalogue(m_location);
        for (const char* name : {"a\\b.txt", "C:\\X", "caf\xE9.txt", "100%_\\x", "\\\\"})
            store->AddRecord(name, "Disk \\ \xFF", "", "/");
    }
    PostgresOtherProgram other(m_location);
    other.add({"theirs.txt", "D", "", "/"}, OtherProgram::Keys::None);
    {
        const auto reader = openCatalogue(m_location, Access::ReadOnly);
        const CatalogueCheck check = reader->checkCatalogue();
        EXPECT_EQ(check.records, 6);
        EXPECT_EQ(check.missingKeys, 1);
        EXPECT_EQ(check.wrongNameKeys, 0);
        EXPECT_EQ(check.wrongDiskKeys, 0);
        EXPECT_EQ(check.keyFolding, check.programFolding);
        EXPECT_TRUE(check.sound());
        // The row without keys is found all the same.
        reader->FindFirst(LookupCriterion::exact(LookupField::Name, "THEIRS.txt"));
        EXPECT_FALSE(reader->NoMatch());
    }
    const auto writer = openCatalogue(m_location);
    EXPECT_EQ(writer->checkCatalogue().missingKeys, 0);
}

// A group is written many rows to a statement; a row that the catalogue refuses (another
// program's trigger) is found and left out alone, and the recording hears of it.
TEST_F(PostgresEngine, ARowRefusedInAGroupIsLeftOutAndTheRestIsWritten)
{
    const auto store = openCatalogue(m_location);
    store->setGroupWindow(std::chrono::hours(1));
    run("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "RAISE EXCEPTION 'no bad files'; END $$");
    run("CREATE TRIGGER refuse BEFORE INSERT ON archive FOR EACH ROW WHEN "
        "(convert_from(NEW.name, 'UTF8') LIKE 'bad%') EXECUTE FUNCTION refuse()");
    std::vector<std::string> expected;
    for (int i = 0; i < 1200; ++i) {
        const std::string name = (i == 700 || i == 3 ? "bad" : "ok") + std::to_string(i);
        ASSERT_FALSE(store->isCatalogued(name, CatalogueStore::Commit::Grouped));
        store->AddRecord(name, "D", "", "/dir", CatalogueStore::Commit::Grouped);
        if (name.rfind("ok", 0) == 0)
            expected.push_back(name);
    }
    store->commitPending();
    EXPECT_EQ(store->groupedAdds().written, 1198);
    const std::optional<VelmoraError> refused = store->takeRefusedAdds();
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->description().find("bad3 in /dir"), std::string::npos)
        << refused->description();
    EXPECT_NE(refused->description().find("no bad files"), std::string::npos);
    EXPECT_NE(refused->description().find("1 more file"), std::string::npos);
    std::vector<std::string> names;
    std::int64_t previous = 0;
    for (const StoredRecord& s : PostgresOtherProgram(m_location).records()) {
        names.push_back(s.record.Name);
        EXPECT_GT(s.id, previous) << "store order is the order of adding";
        previous = s.id;
    }
    EXPECT_EQ(names, expected);
}

// Every statement that writes archive steps the change counter once: a transaction's adds that
// went a row to a statement would step it once for each (a copy of a million records, a million
// round trips). They go many to a statement, and still every statement of the transaction sees
// them, in store order; a transaction that fails leaves none of them.
TEST_F(PostgresEngine, AddsInATransactionGoManyToAStatementAndAreSeenAtOnce)
{
    const auto changes = [this] {
        PGconn* conn = PQconnectdb(m_location.c_str());
        PGresult* r = PQexec(
            conn, "SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM velmora_changes");
        const long long value = PQntuples(r) == 1 ? std::atoll(PQgetvalue(r, 0, 0)) : -1;
        PQclear(r);
        PQfinish(conn);
        return value;
    };
    const auto store = openCatalogue(m_location);
    store->AddRecord("first.txt", "D", "", "/");
    const long long before = changes();
    std::int64_t seenInside = -1;
    std::optional<std::string> foundInside; // its path
    store->inTransaction([&] {
        for (int i = 0; i < 1200; ++i) {
            store->AddRecord("n" + std::to_string(i), "D", "", "/dir",
                             i % 2 ? CatalogueStore::Commit::Grouped : CatalogueStore::Commit::Now);
            if (i == 9)
                seenInside = store->recordCount();
        }
        store->FindFirst(LookupCriterion::exact(LookupField::Name, "N1199"));
        if (!store->NoMatch())
            foundInside = store->Path();
    });
    EXPECT_EQ(seenInside, 11);
    ASSERT_TRUE(foundInside);
    EXPECT_EQ(*foundInside, "/dir");
    EXPECT_LE(changes() - before, 6) << "a statement per row";
    std::vector<std::string> names;
    std::int64_t previous = 0;
    for (const StoredRecord& s : PostgresOtherProgram(m_location).records()) {
        names.push_back(s.record.Name);
        EXPECT_EQ(s.id, previous + 1) << "store order is the order of adding";
        previous = s.id;
    }
    ASSERT_EQ(names.size(), 1201u);
    EXPECT_EQ(names[1], "n0");
    EXPECT_EQ(names[1200], "n1199");

    // The records as they were (the change counter, a sequence, steps whatever becomes of the
    // transaction).
    const auto records = [this] {
        std::vector<std::string> all;
        for (const StoredRecord& s : PostgresOtherProgram(m_location).records())
            all.push_back(std::to_string(s.id) + " " + s.record.Name);
        return all;
    };
    const std::vector<std::string> kept = records();
    EXPECT_THROW(store->inTransaction([&] {
        for (int i = 0; i < 700; ++i)
            store->AddRecord("gone" + std::to_string(i), "D", "", "/");
        throw VelmoraError(1, "given up");
    }),
                 VelmoraError);
    EXPECT_EQ(records(), kept);
    store->AddRecord("after.txt", "D", "", "/");
    EXPECT_EQ(store->recordCount(), 1202);
}

// A lookup's rows come through a cursor, which the planner plans for its first rows unless told
// that it is read to its end: a pattern's few matches would then be looked for by walking the
// primary key through the whole table. The store's own scan of "*abc*" takes them from the
// trigram index. (The server counts the index's scans once the store's connection has ended.)
TEST_F(PostgresEngine, APatternsLookupThroughTheCursorUsesTheTrigramIndex)
{
    {
        const auto store = openCatalogue(m_location); // the schema
    }
    run("INSERT INTO archive (id, name, disk, information, path, name_key, disk_key) "
        "SELECT g, convert_to(n, 'UTF8'), '\\x44'::bytea, ''::bytea, '\\x2f'::bytea, n, 'd' "
        "FROM (SELECT g, CASE WHEN g % 100 = 0 THEN 'x abc ' || g ELSE 'file ' || g END AS n "
        "FROM generate_series(1, 100000) AS g) AS rows");
    run("ANALYZE archive");
    std::int64_t matched = 0;
    {
        const auto store = openCatalogue(m_location);
        matched = store->scanNames(LookupCriterion::pattern(LookupField::Name, "*abc*"),
                                   [](std::int64_t, std::string_view) {});
    }
    EXPECT_EQ(matched, 1000);
    const auto trigramScans = [this] {
        PGconn* conn = PQconnectdb(m_location.c_str());
        PGresult* r = PQexec(conn, "SELECT idx_scan FROM pg_stat_user_indexes "
                                   "WHERE indexrelname = 'archive_name_trigrams'");
        const long long scans = PQntuples(r) == 1 ? std::atoll(PQgetvalue(r, 0, 0)) : -1;
        PQclear(r);
        PQfinish(conn);
        return scans;
    };
    long long scans = 0;
    for (int attempt = 0; attempt < 100 && scans <= 0; ++attempt) {
        scans = trigramScans();
        if (scans <= 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_GT(scans, 0) << "the cursor walked the table instead";
}

// The conditions the lookups send, as the planner sees them without the table scan: each is
// answered by the index made for it.
TEST_F(PostgresEngine, TheKeyIndexesAnswerExactPrefixAndSubstringLookups)
{
    {
        const auto store = openCatalogue(m_location);
        for (int i = 0; i < 200; ++i)
            store->AddRecord("file" + std::to_string(i) + ".jpg", "D", "", "/",
                             CatalogueStore::Commit::Grouped);
        store->commitPending();
    }
    PGconn* conn = PQconnectdb(m_location.c_str());
    PQclear(PQexec(conn, "SET enable_seqscan = off"));
    PQclear(PQexec(conn, "ANALYZE archive"));
    const struct
    {
        const char* condition;
        const char* index;
    } cases[] = {
        {"(name_key = 'file7.jpg' OR name_key IS NULL)", "archive_name_key"},
        {"((name_key LIKE 'file1%') OR name_key IS NULL)", "archive_name_key"},
        {"((name_key LIKE '%ile1%') OR name_key IS NULL)", "archive_name_trigrams"},
        {"(disk_key = 'd' OR disk_key IS NULL)", "archive_disk_key"},
    };
    for (const auto& c : cases) {
        const std::string sql =
            std::string("EXPLAIN SELECT id FROM archive WHERE TRUE AND ") + c.condition;
        PGresult* r = PQexec(conn, sql.c_str());
        std::string plan;
        for (int i = 0; i < PQntuples(r); ++i)
            plan += std::string(PQgetvalue(r, i, 0)) + "\n";
        PQclear(r);
        EXPECT_NE(plan.find(c.index), std::string::npos) << c.condition << "\n" << plan;
        EXPECT_EQ(plan.find("Seq Scan"), std::string::npos) << c.condition << "\n" << plan;
    }
    PQfinish(conn);
}

} // namespace
