// The SQLite engine's side of the file facts: a catalogue of an older Velmora, or of another
// program with only the four text fields, gains the facts' columns, their index, trigger and
// tables when it is opened to write, and is read as it is, left byte for byte, when opened to
// read only; the trigger that another program's SQL fires when it renames or moves a record in
// place; a refusal inside one of the update's transactions; and a table whose columns another
// program made to compare without regard to letter case, where SQLite's equality is looser
// than a place's.
#include "CaseFold.h"
#include "CatalogueStore.h"
#include "OpenCatalogue.h"
#include "VelmoraError.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <unistd.h>
#include <utility>
#include <variant>
#include <vector>

namespace {

using Access = CatalogueStore::Access;
using Commit = CatalogueStore::Commit;
using Placement = CatalogueStore::Placement;

// A value as another program reads it: its text, or none where it is NULL.
using Value = std::optional<std::string>;
using Row = std::vector<Value>;
// A value another program binds.
using Bound = std::variant<std::string, std::int64_t>;

const Value Null = std::nullopt;

// Another program's connection to the catalogue, closed when it goes.
class Sql
{
public:
    explicit Sql(const std::string& file, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
    {
        EXPECT_EQ(sqlite3_open_v2(file.c_str(), &m_db, flags, nullptr), SQLITE_OK) << file;
    }
    ~Sql() { sqlite3_close(m_db); }
    Sql(const Sql&) = delete;
    Sql& operator=(const Sql&) = delete;

    // Statements that hold no values: a schema, a pragma.
    void script(const std::string& sql)
    {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "") << "\n"
            << sql;
        sqlite3_free(error);
    }

    // One statement with its values bound in order; the rows it gives.
    std::vector<Row> query(const std::string& sql, const std::vector<Bound>& values = {})
    {
        std::vector<Row> rows;
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK)
            << sqlite3_errmsg(m_db) << "\n"
            << sql;
        for (std::size_t i = 0; i < values.size(); ++i) {
            const int at = int(i) + 1;
            if (const auto* text = std::get_if<std::string>(&values[i]))
                sqlite3_bind_text(stmt, at, text->data(), int(text->size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_int64(stmt, at, std::get<std::int64_t>(values[i]));
        }
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            Row& row = rows.emplace_back();
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                row.push_back(
                    sqlite3_column_type(stmt, c) == SQLITE_NULL
                        ? Null
                        : Value(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c))));
        }
        EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(m_db) << "\n" << sql;
        sqlite3_finalize(stmt);
        return rows;
    }
    void run(const std::string& sql, const std::vector<Bound>& values = {}) { query(sql, values); }

    void add(const CatalogueRecord& r)
    {
        run("INSERT INTO Archive (Name, Disk, Information, Path) VALUES (?1, ?2, ?3, ?4)",
            {r.Name, r.Disk, r.Information, r.Path});
    }

private:
    sqlite3* m_db = nullptr;
};

// The whole file, read with a descriptor of the test's own (only while no store has it open).
std::string bytesOf(const std::string& file)
{
    std::string bytes;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "(missing)";
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, std::size_t(n));
    ::close(fd);
    return bytes;
}

// Every record with its facts, in store order, as the store's scan gives them.
std::vector<std::pair<CatalogueRecord, FileFacts>> files(CatalogueStore& store)
{
    std::vector<std::pair<CatalogueRecord, FileFacts>> out;
    store.scanFiles(LookupCriterion::pattern(LookupField::Name, "*"),
                    [&](std::int64_t, const CatalogueRecord& r, const FileFacts& facts) {
                        out.emplace_back(r, facts);
                    });
    return out;
}

class FileFactsSchema : public ::testing::Test
{
protected:
    std::string path() const
    {
        return m_dir.filePath(QStringLiteral("VelmoraData.mdb")).toStdString();
    }
    QStringList entries() const
    {
        return QDir(m_dir.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    }

    QTemporaryDir m_dir;
};

// ---- older catalogues ----

const std::vector<CatalogueRecord> OldRecords = {{"Old.TXT", "Tape 1", "from before", "/old"},
                                                 {"it's.txt", "Tape 1", "", "/"},
                                                 {"Élan.txt", "Tape 2", "c", "/x"}};

struct OlderCatalogue
{
    const char* what;
    const char* schema;
    bool keys; // its rows carry the lookup keys, and it records their folding
};

const OlderCatalogue OlderCatalogues[] = {
    {"four_text_fields", "CREATE TABLE Archive (Name TEXT, Disk TEXT, Information TEXT, Path TEXT)",
     false},
    // As the version before the facts wrote it: the key columns, their indexes and trigger, the
    // folding recorded in VelmoraSettings, and catalogue version 1, in WAL.
    {"previous_version",
     "PRAGMA journal_mode=WAL;"
     "CREATE TABLE Archive (Name TEXT NOT NULL DEFAULT '', Disk TEXT NOT NULL DEFAULT '', "
     "Information TEXT NOT NULL DEFAULT '', Path TEXT NOT NULL DEFAULT '', NameKey TEXT, "
     "DiskKey TEXT);"
     "CREATE INDEX ArchiveNameKey ON Archive(NameKey);"
     "CREATE INDEX ArchiveDiskKey ON Archive(DiskKey);"
     "CREATE TRIGGER ArchiveKeysStale AFTER UPDATE OF Name, Disk ON Archive BEGIN UPDATE "
     "Archive SET NameKey = NULL, DiskKey = NULL WHERE rowid = NEW.rowid; END;"
     "CREATE TABLE VelmoraSettings (Name TEXT PRIMARY KEY NOT NULL, Value TEXT);"
     "PRAGMA user_version = 1",
     true},
};

void PrintTo(const OlderCatalogue& catalogue, std::ostream* out)
{
    *out << catalogue.what;
}

class OlderCatalogueTest : public FileFactsSchema,
                           public ::testing::WithParamInterface<OlderCatalogue>
{
protected:
    // The older catalogue, closed: no journal beside it.
    void make()
    {
        Sql sql(path());
        sql.script(GetParam().schema);
        for (const CatalogueRecord& r : OldRecords) {
            if (GetParam().keys)
                sql.run("INSERT INTO Archive (Name, Disk, Information, Path, NameKey, DiskKey) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                        {r.Name, r.Disk, r.Information, r.Path, CaseFold::foldUtf8(r.Name),
                         CaseFold::foldUtf8(r.Disk)});
            else
                sql.add(r);
        }
        if (GetParam().keys)
            sql.run("INSERT INTO VelmoraSettings (Name, Value) VALUES (?1, ?2)",
                    {std::string("KeyFolding"), CaseFold::version()});
    }

    // The old records as the store reads them: every fact unknown.
    static std::vector<std::pair<CatalogueRecord, FileFacts>> oldFiles()
    {
        std::vector<std::pair<CatalogueRecord, FileFacts>> out;
        for (const CatalogueRecord& r : OldRecords)
            out.emplace_back(r, FileFacts{});
        return out;
    }

    // What the store asks of any catalogue, and reads alike in both.
    static void readsTheOldRecords(CatalogueStore& store)
    {
        EXPECT_EQ(files(store), oldFiles());
        const std::vector<FoundFile> tape = store.diskFiles("Tape 1");
        ASSERT_EQ(tape.size(), 2u);
        EXPECT_EQ(tape[0].record.values, OldRecords[0]);
        EXPECT_EQ(tape[1].record.values, OldRecords[1]);
        EXPECT_EQ(tape[0].facts, FileFacts{});
        EXPECT_TRUE(store.isRecordedAt("Tape 1", "/old", "Old.TXT"));
        EXPECT_FALSE(store.isRecordedAt("Tape 1", "/old", "old.txt"));
        store.FindFirst(LookupCriterion::exact(LookupField::Name, "élan.TXT"));
        EXPECT_FALSE(store.NoMatch());
        EXPECT_EQ(store.settings(), CatalogueSettings{});
        EXPECT_EQ(store.diskFacts(), std::vector<DiskFacts>{});
    }
};

TEST_P(OlderCatalogueTest, OpenedToWriteItGainsTheFactsAndKeepsEveryRecord)
{
    make();
    readsTheOldRecords(*openCatalogue(path()));

    {
        Sql sql(path(), SQLITE_OPEN_READONLY);
        std::vector<Row> columns = sql.query("SELECT name FROM pragma_table_info('Archive')");
        EXPECT_EQ(columns, (std::vector<Row>{{"Name"},
                                             {"Disk"},
                                             {"Information"},
                                             {"Path"},
                                             {"NameKey"},
                                             {"DiskKey"},
                                             {"Size"},
                                             {"Modified"}}));
        EXPECT_EQ(sql.query("SELECT type, name FROM sqlite_schema WHERE name NOT LIKE 'sqlite%' "
                            "ORDER BY type, name"),
                  (std::vector<Row>{{"index", "ArchiveDiskKey"},
                                    {"index", "ArchiveNameKey"},
                                    {"index", "ArchivePlace"},
                                    {"table", "Archive"},
                                    {"table", "VelmoraDisks"},
                                    {"table", "VelmoraSettings"},
                                    {"trigger", "ArchiveFactsStale"},
                                    {"trigger", "ArchiveKeysStale"}}));
        EXPECT_EQ(sql.query("PRAGMA user_version"), (std::vector<Row>{{"1"}}));
        EXPECT_EQ(sql.query("SELECT rowid, Name, Size, Modified FROM Archive ORDER BY rowid"),
                  (std::vector<Row>{{"1", "Old.TXT", Null, Null},
                                    {"2", "it's.txt", Null, Null},
                                    {"3", "Élan.txt", Null, Null}}));
        EXPECT_EQ(sql.query("PRAGMA integrity_check"), (std::vector<Row>{{"ok"}}));
    }

    // And it is recorded into as a catalogue of ours.
    {
        const auto store = openCatalogue(path());
        store->setGroupWindow(std::chrono::hours(1));
        store->AddRecord("new.txt", "Tape 1", "", "/", Commit::Now, {9, 90});
        const std::vector<FoundFile> tape = store->diskFiles("Tape 1");
        ASSERT_EQ(tape.size(), 3u);
        EXPECT_EQ(store->updateFacts({{tape[0].record, {1, 10}}}), 1);
        store->AddRecord("g.txt", "Tape 1", "", "/", Commit::Grouped, {7, 70},
                         Placement::OncePerPlace);
        store->commitPending();
        store->setSettings({true, false});
        store->noteDiskRecorded({"Tape 1", 100, 100, std::nullopt, std::nullopt, "", "", ""});
    }
    {
        Sql sql(path(), SQLITE_OPEN_READONLY);
        EXPECT_EQ(sql.query("SELECT Name, Size, Modified FROM Archive ORDER BY rowid"),
                  (std::vector<Row>{{"Old.TXT", "1", "10"},
                                    {"it's.txt", Null, Null},
                                    {"Élan.txt", Null, Null},
                                    {"new.txt", "9", "90"},
                                    {"g.txt", "7", "70"}}));
        EXPECT_EQ(sql.query("PRAGMA integrity_check"), (std::vector<Row>{{"ok"}}));
    }
    const auto store = openCatalogue(path(), Access::ReadOnly);
    EXPECT_EQ(store->settings(), (CatalogueSettings{true, false}));
    EXPECT_EQ(store->diskFacts().size(), 1u);
}

TEST_P(OlderCatalogueTest, OpenedToReadOnlyItIsReadAsItIsAndLeftByteForByte)
{
    make();
    const std::string before = bytesOf(path());
    const QStringList beside = entries();
    {
        const auto store = openCatalogue(path(), Access::ReadOnly);
        readsTheOldRecords(*store);
        // Nothing is written, and asking to write says so rather than writing half.
        EXPECT_THROW(store->setSettings({true, true}), VelmoraError);
        EXPECT_THROW(store->noteDiskRecorded({"Tape 1", 1, 1, 1, 1, "", "", ""}), VelmoraError);
        const std::vector<FoundFile> tape = store->diskFiles("Tape 1");
        ASSERT_FALSE(tape.empty());
        EXPECT_THROW(store->updateFacts({{tape[0].record, {1, 1}}}), VelmoraError);
        readsTheOldRecords(*store);
    }
    EXPECT_EQ(bytesOf(path()), before);
    EXPECT_EQ(entries(), beside);
}

INSTANTIATE_TEST_SUITE_P(Catalogues, OlderCatalogueTest, ::testing::ValuesIn(OlderCatalogues),
                         [](const auto& info) { return std::string(info.param.what); });

// ---- another program's SQL under the store's feet ----

struct OtherUpdate
{
    const char* what;
    const char* sql; // ?1 the value, ?2 the rowid
    Bound value;
    Row factsAfter; // Size and Modified of the updated row
};

const OtherUpdate OtherUpdates[] = {
    {"a new name",
     "UPDATE Archive SET Name = ?1 WHERE rowid = ?2",
     std::string("new.txt"),
     {Null, Null}},
    {"the name in other letters",
     "UPDATE Archive SET Name = ?1 WHERE rowid = ?2",
     std::string("A.TXT"),
     {Null, Null}},
    {"a new disk",
     "UPDATE Archive SET Disk = ?1 WHERE rowid = ?2",
     std::string("Disk 2"),
     {Null, Null}},
    {"a new path",
     "UPDATE Archive SET Path = ?1 WHERE rowid = ?2",
     std::string("/moved"),
     {Null, Null}},
    {"a new name and comment",
     "UPDATE Archive SET Name = ?1, Information = ?1 WHERE rowid = ?2",
     std::string("x.txt"),
     {Null, Null}},
    {"a new comment",
     "UPDATE Archive SET Information = ?1 WHERE rowid = ?2",
     std::string("theirs"),
     {"5", "50"}},
    {"a new size of its own",
     "UPDATE Archive SET Size = ?1 WHERE rowid = ?2",
     std::int64_t(6),
     {"6", "50"}},
};

void PrintTo(const OtherUpdate& update, std::ostream* out)
{
    *out << update.what;
}

class AnotherProgramsUpdate : public FileFactsSchema,
                              public ::testing::WithParamInterface<OtherUpdate>
{
};

TEST_P(AnotherProgramsUpdate, ClearsTheFactsOfARecordItRenamesOrMovesInPlaceAndOnlyThose)
{
    const auto store = openCatalogue(path());
    store->AddRecord("a.txt", "Disk", "c", "/p", Commit::Now, {5, 50});
    store->AddRecord("b.txt", "Disk", "c", "/p", Commit::Now, {6, 60});
    Sql(path()).run(GetParam().sql, {GetParam().value, std::int64_t(1)});

    Sql sql(path(), SQLITE_OPEN_READONLY);
    const std::vector<Row> rows =
        sql.query("SELECT Name, Size, Modified FROM Archive ORDER BY rowid");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ((Row{rows[0][1], rows[0][2]}), GetParam().factsAfter);
    EXPECT_EQ(rows[1], (Row{"b.txt", "6", "60"}));
    // The store, still open, reads the record so, and finds it by what it is called now.
    const auto fact = [](const Value& v) {
        return v ? std::optional<std::int64_t>(std::stoll(*v)) : std::nullopt;
    };
    const auto now = files(*store);
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0].second,
              (FileFacts{fact(GetParam().factsAfter[0]), fact(GetParam().factsAfter[1])}));
    EXPECT_EQ(now[1].second, (FileFacts{6, 60}));
    store->FindFirst(LookupCriterion::exact(LookupField::Name, *rows[0][0]));
    EXPECT_FALSE(store->NoMatch());
    EXPECT_EQ(store->Name(), *rows[0][0]);
}

INSTANTIATE_TEST_SUITE_P(Updates, AnotherProgramsUpdate, ::testing::ValuesIn(OtherUpdates),
                         [](const auto& info) {
                             std::string name;
                             for (const char* c = info.param.what; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// A fact the catalogue refuses (here a trigger of another program's) takes back the whole
// write: the parts before it too.
TEST_F(FileFactsSchema, AFactTheCatalogueRefusesTakesBackTheWholeUpdate)
{
    const auto store = openCatalogue(path());
    store->AddRecord("a.txt", "D", "kept", "/old", Commit::Now, {1, 1});
    store->AddRecord("a.txt", "D", "recording", "/new", Commit::Now, {2, 2});
    store->AddRecord("b.txt", "D", "c", "/b", Commit::Now, {3, 3});
    const std::vector<FoundFile> found = store->diskFiles("D");
    ASSERT_EQ(found.size(), 3u);
    const auto before = files(*store);
    Sql(path()).script("CREATE TRIGGER RefuseSize BEFORE UPDATE OF Size ON Archive "
                       "WHEN NEW.Size = 666 BEGIN SELECT RAISE(ABORT, 'refused'); END");

    const auto refused = [](const std::function<void()>& write) {
        try {
            write();
            ADD_FAILURE() << "the refused fact was not reported";
        } catch (const VelmoraError& error) {
            EXPECT_EQ(error.description(), "refused");
        }
    };
    refused([&] { store->updateFacts({{found[2].record, {4, 4}}, {found[0].record, {666, 5}}}); });
    EXPECT_EQ(files(*store), before);
    // A move writes the facts last: its delete and its new path go back with them.
    refused([&] { store->moveRecords({{found[0].record, found[1].record, {666, 6}}}); });
    EXPECT_EQ(files(*store), before);

    Sql(path()).script("DROP TRIGGER RefuseSize");
    EXPECT_EQ(store->updateFacts({{found[2].record, {4, 4}}}), 1);
    EXPECT_EQ(store->moveRecords({{found[0].record, found[1].record, {7, 7}}}), 1);
    EXPECT_EQ(files(*store),
              (std::vector<std::pair<CatalogueRecord, FileFacts>>{
                  {{"a.txt", "D", "kept", "/new"}, {7, 7}}, {{"b.txt", "D", "c", "/b"}, {4, 4}}}));
}

// Another program may have made the table's columns compare without regard to letter case:
// SQLite then finds "A.TXT" for "a.txt", but a place is its very bytes.
TEST_F(FileFactsSchema, APlaceIsItsBytesWhereTheColumnsCompareWithoutLetterCase)
{
    {
        Sql sql(path());
        sql.script("CREATE TABLE Archive (Name TEXT COLLATE NOCASE, Disk TEXT COLLATE NOCASE, "
                   "Information TEXT, Path TEXT COLLATE NOCASE)");
        sql.add({"A.txt", "Disk", "", "/dir"});
    }
    const auto store = openCatalogue(path());
    store->setGroupWindow(std::chrono::hours(1));
    const struct
    {
        std::string disk, path, name;
        bool recorded;
    } places[] = {
        {"Disk", "/dir", "A.txt", true},
        {"Disk", "/dir", "a.txt", false},
        {"disk", "/dir", "A.txt", false},
        {"Disk", "/DIR", "A.txt", false},
    };
    for (const auto& p : places)
        EXPECT_EQ(store->isRecordedAt(p.disk, p.path, p.name), p.recorded)
            << p.disk << " " << p.path << " " << p.name;
    EXPECT_EQ(store->diskFiles("disk").size(), 0u);
    EXPECT_EQ(store->diskFiles("DISK").size(), 0u);
    ASSERT_EQ(store->diskFiles("Disk").size(), 1u);

    // A second copy records a case twin of one add's place and the very place of another.
    store->AddRecord("a.txt", "Disk", "mine", "/dir", Commit::Grouped, {1, 1},
                     Placement::OncePerPlace);
    store->AddRecord("b.txt", "Disk", "mine", "/dir", Commit::Grouped, {2, 2},
                     Placement::OncePerPlace);
    {
        Sql sql(path());
        sql.add({"A.TXT", "Disk", "theirs", "/dir"});
        sql.add({"b.txt", "Disk", "theirs", "/dir"});
    }
    store->commitPending();
    EXPECT_EQ(store->groupedAdds().written, 1);
    EXPECT_EQ(store->groupedAdds().catalogued, 1);
    EXPECT_EQ(Sql(path(), SQLITE_OPEN_READONLY)
                  .query("SELECT Name, Information FROM Archive ORDER BY rowid"),
              (std::vector<Row>{
                  {"A.txt", ""}, {"A.TXT", "theirs"}, {"b.txt", "theirs"}, {"a.txt", "mine"}}));
}

} // namespace
