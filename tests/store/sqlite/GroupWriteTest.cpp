// Writing the recording's groups: a row that the catalogue refuses (by SQLite's triggers and
// constraints) is left out and the rest of its group is written, the refusal kept for the
// recording to report. A lock that keeps a group out, and the counts, are the contract suite's.
#include "CatalogueStore.h"
#include "OpenCatalogue.h"
#include "StoreProbe.h"
#include "VelmoraError.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

// Another program's connection to the catalogue.
class OtherProgram
{
public:
    explicit OtherProgram(const std::string& path)
    {
        // The default open mode creates a missing file, so this connection can come before the
        // store's and make the table first. A failure here is recorded but does not stop the test.
        EXPECT_EQ(sqlite3_open(path.c_str(), &m_db), SQLITE_OK);
    }
    ~OtherProgram() { sqlite3_close(m_db); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    // Takes a whole script, as sqlite3_exec runs each statement in turn. The message is allocated
    // by SQLite and stays null on success, which sqlite3_free accepts.
    void run(const std::string& sql)
    {
        char* error = nullptr;
        const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << "\n" << sql;
        sqlite3_free(error);
    }

    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(m_db, "SELECT Name FROM Archive ORDER BY rowid", -1, &stmt, nullptr);
        // A failed prepare leaves stmt null, so the result is then an empty list.
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
            out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        return out;
    }

private:
    sqlite3* m_db = nullptr;
};

class GroupWrite : public ::testing::Test
{
protected:
    std::string path() const
    {
        return m_dir.filePath(QStringLiteral("VelmoraData.mdb")).toStdString();
    }
    // Has to run before record(), which uses m_store without checking it. The reference lasts as
    // long as the fixture holds this store.
    CatalogueStore& open()
    {
        m_store = openCatalogue(path());
        m_store->setGroupWindow(std::chrono::hours(1)); // written only when the test says so
        return *m_store;
    }
    // The recording's way: a lookup in the group's snapshot, then the add.
    void record(const std::string& name, const std::string& directory = "/dir")
    {
        // A fatal assertion leaves only this helper: the add is skipped, but the test that called
        // it goes on.
        ASSERT_FALSE(m_store->isCatalogued(name, CatalogueStore::Commit::Grouped)) << name;
        m_store->AddRecord(name, "Disk", "comment", directory, CatalogueStore::Commit::Grouped);
    }

    // Declared before the store, so it is destroyed after it: the store closes its catalogue while
    // the directory still exists.
    QTemporaryDir m_dir;
    std::unique_ptr<CatalogueStore> m_store;
};

struct Refusal
{
    const char* what;
    // Run by another program on the catalogue before the group is written.
    const char* sql;
    // In the order the rows are added, and never empty: the test looks for the first one by name
    // in the message. Two at most, as the wording checked for the others is "1 more file".
    std::vector<std::string> refusedNames;
    const char* reason;         // part of the engine's words for it
    bool beforeOpening = false; // the other program makes the table, before the store opens it
};

class RefusedRows : public GroupWrite, public ::testing::WithParamInterface<Refusal>
{
};

TEST_P(RefusedRows, AreLeftOutReportedOnceAndTheRestOfTheGroupIsWritten)
{
    const Refusal& c = GetParam();
    OtherProgram other(path());
    if (c.beforeOpening)
        other.run(c.sql);
    open();
    // A trigger needs the Archive table to exist, and in a new catalogue the store makes it on
    // opening. A CHECK constraint is part of the table itself, so that case has to run before the
    // store opens.
    if (!c.beforeOpening)
        other.run(c.sql);
    // Good rows stand before, between and after the refused ones. A refusal that undoes the
    // transaction would also lose first.txt, unless the store writes it again.
    for (const char* name : {"first.txt", "bad.txt", "middle.txt", "worse.txt", "last.txt"})
        record(name);
    m_store->commitPending();

    std::vector<std::string> kept;
    for (const char* name : {"first.txt", "bad.txt", "middle.txt", "worse.txt", "last.txt"})
        if (std::find(c.refusedNames.begin(), c.refusedNames.end(), name) == c.refusedNames.end())
            kept.emplace_back(name);
    // Compares in rowid order, so the rows must also keep the order of their adds. With bad.txt
    // and worse.txt refused, that is first, middle, last, and the written count is 3.
    EXPECT_EQ(other.names(), kept);
    EXPECT_EQ(m_store->groupedAdds().written, std::int64_t(kept.size()));
    EXPECT_FALSE(hasPending(*m_store));

    const std::optional<VelmoraError> refused = m_store->takeRefusedAdds();
    ASSERT_TRUE(refused.has_value());
    const std::string& text = refused->description();
    EXPECT_NE(text.find("The file " + c.refusedNames.front() + " in /dir could not be recorded"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    // Only the first refused file is named; those after it are just counted.
    if (c.refusedNames.size() > 1) {
        EXPECT_NE(text.find("1 more file could not be recorded either"), std::string::npos) << text;
    }
    EXPECT_FALSE(m_store->takeRefusedAdds().has_value()) << "reported once";
    // The lookups see what was written, and nothing of what was refused.
    for (const std::string& name : kept)
        EXPECT_TRUE(m_store->isCatalogued(name)) << name;
    for (const std::string& name : c.refusedNames)
        EXPECT_FALSE(m_store->isCatalogued(name)) << name;
}

// The kinds differ in what SQLite undoes. ABORT takes back the failing statement, FAIL stops it
// but keeps what it had already changed, and ROLLBACK ends the whole transaction, the group's
// earlier rows included. A failed CHECK acts as ABORT by default.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RefusedRows,
    ::testing::Values(
        Refusal{"a trigger that aborts the statement",
                "CREATE TRIGGER Refuse BEFORE INSERT ON Archive WHEN NEW.Name = 'bad.txt' "
                "BEGIN SELECT RAISE(ABORT, 'the other program refuses it'); END",
                {"bad.txt"},
                "the other program refuses it"},
        Refusal{"a trigger that rolls the whole transaction back",
                "CREATE TRIGGER Refuse BEFORE INSERT ON Archive WHEN NEW.Name = 'bad.txt' "
                "BEGIN SELECT RAISE(ROLLBACK, 'rolled back by the other program'); END",
                {"bad.txt"},
                "rolled back by the other program"},
        Refusal{"a trigger that fails the statement",
                "CREATE TRIGGER Refuse BEFORE INSERT ON Archive WHEN NEW.Name = 'bad.txt' "
                "BEGIN SELECT RAISE(FAIL, 'failed by the other program'); END",
                {"bad.txt"},
                "failed by the other program"},
        Refusal{"a check constraint of the table the other program made",
                "CREATE TABLE Archive (Name TEXT NOT NULL DEFAULT '' CHECK (Name <> 'bad.txt'), "
                "Disk TEXT NOT NULL DEFAULT '', Information TEXT NOT NULL DEFAULT '', "
                "Path TEXT NOT NULL DEFAULT '')",
                {"bad.txt"},
                "CHECK constraint failed",
                true},
        Refusal{"two rows refused by one trigger",
                "CREATE TRIGGER Refuse BEFORE INSERT ON Archive "
                "WHEN NEW.Name IN ('bad.txt', 'worse.txt') "
                "BEGIN SELECT RAISE(ROLLBACK, 'not these'); END",
                {"bad.txt", "worse.txt"},
                "not these"}),
    [](const ::testing::TestParamInfo<Refusal>& info) {
        // GoogleTest allows only letters, digits and underscores here, so "a trigger that aborts
        // the statement" becomes "a_trigger_that_aborts_the_statement".
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// RAISE(IGNORE) skips the row without an error, so the insert looks successful. Counting
// successful statements would give 2 here; the count has to be 1, and there is no refusal to
// report.
TEST_F(GroupWrite, ARowATriggerDropsQuietlyIsNotCountedAsWritten)
{
    open();
    OtherProgram other(path());
    other.run("CREATE TRIGGER Quietly BEFORE INSERT ON Archive WHEN NEW.Name = 'dropped.txt' "
              "BEGIN SELECT RAISE(IGNORE); END");
    record("kept.txt");
    record("dropped.txt");
    m_store->commitPending();
    EXPECT_EQ(other.names(), std::vector<std::string>{"kept.txt"});
    EXPECT_EQ(m_store->groupedAdds().written, 1);
    EXPECT_FALSE(m_store->takeRefusedAdds().has_value());
}

} // namespace
