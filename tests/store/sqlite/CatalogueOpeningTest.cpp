// Opening a catalogue: files that are refused leave nothing beside them, a path that cannot be
// followed says why, indexes that disagree with the table are rebuilt, keys of another case
// folding are refolded, and a second store in one process leaves the first one's locks alone.
#include "CaseFold.h"
#include "CatalogueStore.h"
#include "OpenCatalogue.h"
#include "VelmoraError.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs SQL through a connection of its own, as another program would (fixtures only: no values).
void otherProgram(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << " in " << sql;
    sqlite3_free(error);
    sqlite3_close(db);
}

// The first column of the first row of a query, through a connection of its own.
std::string firstValue(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    std::string value = "(no row)";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        value = sqlite3_column_text(stmt, 0) != nullptr
                    ? reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))
                    : "(null)";
    else
        value = std::string("(error) ") + sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return value;
}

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

QStringList entriesOf(const QTemporaryDir& dir)
{
    return QDir(dir.path())
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

std::string errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const VelmoraError& error) {
        return error.description();
    }
    return "no error";
}

class CatalogueOpening : public ::testing::Test
{
protected:
    std::string path() const
    {
        return m_dir.filePath(QStringLiteral("VelmoraData.mdb")).toStdString();
    }
    // A catalogue the store made, closed: no journal beside it.
    void make(const std::vector<std::string>& names)
    {
        const auto store = openCatalogue(path());
        for (const std::string& name : names)
            store->AddRecord(name, "Disk", "comment", "/dir");
    }

    QTemporaryDir m_dir;
};

// ---- refused read-only openings ----

struct RefusedFile
{
    const char* what;
    const char* sql; // run on a shared catalogue the store made, by another program
    const char* problem;
};

class RefusedReadOnly : public CatalogueOpening, public ::testing::WithParamInterface<RefusedFile>
{
};

// Reading a shared catalogue makes its -wal and -shm; a refused one must not keep them.
TEST_P(RefusedReadOnly, LeavesNoJournalFilesBesideTheFile)
{
    make({"a.txt"});
    otherProgram(path(), GetParam().sql);
    ASSERT_EQ(bytesOf(path()).substr(18, 2), std::string("\x02\x02")) << "not shared";
    const std::string before = bytesOf(path());

    const std::string error = errorOf(
        [&] { const auto store = openCatalogue(path(), CatalogueStore::Access::ReadOnly); });

    EXPECT_NE(error.find(GetParam().problem), std::string::npos) << error;
    EXPECT_EQ(entriesOf(m_dir), QStringList{QStringLiteral("VelmoraData.mdb")});
    EXPECT_TRUE(bytesOf(path()) == before) << "the file changed";
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedReadOnly,
    ::testing::Values(RefusedFile{"newer_version", "PRAGMA user_version = 7", "newer version"},
                      RefusedFile{"Archive_a_view",
                                  "ALTER TABLE Archive RENAME TO Files;"
                                  "CREATE VIEW Archive AS SELECT * FROM Files;",
                                  "its Archive is a view"}),
    [](const auto& info) { return std::string(info.param.what); });

// ---- a path that leads round in a loop ----

class LoopOfLinks : public CatalogueOpening,
                    public ::testing::WithParamInterface<CatalogueStore::Access>
{
};

TEST_P(LoopOfLinks, IsReportedAsALoopAndNothingIsMade)
{
    const std::string other = m_dir.filePath(QStringLiteral("other.mdb")).toStdString();
    ASSERT_EQ(::symlink(other.c_str(), path().c_str()), 0);
    ASSERT_EQ(::symlink(path().c_str(), other.c_str()), 0);
    const QStringList before = entriesOf(m_dir);

    const std::string error =
        errorOf([&] { const auto store = openCatalogue(path(), GetParam()); });

    EXPECT_EQ(error, "The catalogue file " + path() +
                         " cannot be used: it is a symbolic link that leads round in a loop (" +
                         std::strerror(ELOOP) + ").");
    EXPECT_EQ(entriesOf(m_dir), before);
}

INSTANTIATE_TEST_SUITE_P(Accesses, LoopOfLinks,
                         ::testing::Values(CatalogueStore::Access::ReadWrite,
                                           CatalogueStore::Access::ReadOnly),
                         [](const auto& info) {
                             return std::string(info.param == CatalogueStore::Access::ReadOnly
                                                    ? "read_only"
                                                    : "read_write");
                         });

// ---- an index that disagrees with its table ----

// Damage that a program writing the file through SQLite's schema can leave: while the index's
// definition is made partial, leaving out the name hidden.txt, the SQL runs; the definition is
// then put back. The table stays sound, PRAGMA quick_check says "ok", and only integrity_check
// tells the index from the table.
void whileTheNameIndexLeavesOutHidden(const std::string& file, const std::string& sql)
{
    otherProgram(file, "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = 'CREATE INDEX "
                       "ArchiveNameKey ON Archive(NameKey) WHERE NameKey <> ''hidden.txt''' "
                       "WHERE name = 'ArchiveNameKey'");
    otherProgram(file, sql);
    otherProgram(file, "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = 'CREATE INDEX "
                       "ArchiveNameKey ON Archive(NameKey)' WHERE name = 'ArchiveNameKey'");
}

struct IndexDamage
{
    const char* what;
    std::vector<std::string> made; // the names the store recorded first
    std::string sql;               // then run while the index leaves hidden.txt out
    bool hiddenCatalogued;         // whether hidden.txt is in the table afterwards
};

struct IndexCase
{
    IndexDamage damage;
    CatalogueStore::IntegrityCheck check;
};

class DisagreeingIndex : public CatalogueOpening, public ::testing::WithParamInterface<IndexCase>
{
};

TEST_P(DisagreeingIndex, IsRebuiltOnceSayingSoAndEveryLookupAgreesWithTheTable)
{
    const IndexDamage& damage = GetParam().damage;
    make(damage.made);
    whileTheNameIndexLeavesOutHidden(path(), damage.sql);
    ASSERT_EQ(firstValue(path(), "PRAGMA quick_check"), "ok");
    ASSERT_NE(firstValue(path(), "PRAGMA integrity_check"), "ok");

    {
        const auto store =
            openCatalogue(path(), CatalogueStore::Access::ReadWrite, GetParam().check);
        store->awaitIntegrity();
        const std::string report = store->takeRepairReport();
        EXPECT_NE(report.find("damaged index (ArchiveNameKey)"), std::string::npos) << report;
        EXPECT_NE(report.find(path()), std::string::npos) << report;
        EXPECT_EQ(store->takeRepairReport(), "") << "said once";

        EXPECT_EQ(store->isCatalogued("HIDDEN.txt"), damage.hiddenCatalogued);
        EXPECT_EQ(store->isCatalogued("hidden.txt", CatalogueStore::Commit::Grouped),
                  damage.hiddenCatalogued);
        store->commitPending();
        store->FindFirst(LookupCriterion::exact(LookupField::Name, "hidden.TXT"));
        EXPECT_EQ(store->NoMatch(), !damage.hiddenCatalogued);
        std::vector<std::string> found;
        store->scanNames(LookupCriterion::pattern(LookupField::Name, "hid*"),
                         [&](std::int64_t, std::string_view name) { found.emplace_back(name); });
        EXPECT_EQ(found.size(), damage.hiddenCatalogued ? 1u : 0u);
    }
    EXPECT_EQ(firstValue(path(), "PRAGMA integrity_check"), "ok");

    // Rebuilt for good: the next opening has nothing to say.
    const auto again = openCatalogue(path(), CatalogueStore::Access::ReadWrite, GetParam().check);
    again->awaitIntegrity();
    EXPECT_EQ(again->takeRepairReport(), "");
}

const IndexDamage RowMissing{
    "a_row_missing_from_the_index",
    {"a.txt", "b.txt"},
    "INSERT INTO Archive (Name, Disk, Information, Path, NameKey, "
    "DiskKey) VALUES ('hidden.txt', 'Disk', '', '/', 'hidden.txt', 'disk')",
    true};
const IndexDamage EntryLeft{"an_entry_left_for_a_deleted_row",
                            {"a.txt", "hidden.txt", "b.txt"},
                            "DELETE FROM Archive WHERE Name = 'hidden.txt'",
                            false};

INSTANTIATE_TEST_SUITE_P(
    Damages, DisagreeingIndex,
    ::testing::Values(IndexCase{RowMissing, CatalogueStore::IntegrityCheck::AtOpening},
                      IndexCase{RowMissing, CatalogueStore::IntegrityCheck::InBackground},
                      IndexCase{EntryLeft, CatalogueStore::IntegrityCheck::AtOpening},
                      IndexCase{EntryLeft, CatalogueStore::IntegrityCheck::InBackground}),
    [](const auto& info) {
        return std::string(info.param.damage.what) +
               (info.param.check == CatalogueStore::IntegrityCheck::AtOpening ? "_at_opening"
                                                                              : "_in_background");
    });

// A recording that met the damaged index before the check's verdict: the names it looked up
// there are looked up again, in the rebuilt index, before its group is written.
TEST_F(CatalogueOpening, ARecordingsGroupIsLookedUpAgainInTheRebuiltIndex)
{
    make({"a.txt"});
    whileTheNameIndexLeavesOutHidden(path(), RowMissing.sql);
    const auto store = openCatalogue(path(), CatalogueStore::Access::ReadWrite,
                                     CatalogueStore::IntegrityCheck::InBackground);
    store->setGroupWindow(std::chrono::hours(1));
    // Before the verdict, the damaged index may answer: the name is then added once more.
    if (!store->isCatalogued("hidden.txt", CatalogueStore::Commit::Grouped))
        store->AddRecord("hidden.txt", "Disk 2", "", "/", CatalogueStore::Commit::Grouped);
    store->commitPending();
    EXPECT_EQ(firstValue(path(), "SELECT count(*) FROM Archive WHERE Name = 'hidden.txt'"), "1");
    EXPECT_NE(store->takeRepairReport(), "");
}

// ---- the keys' case folding ----

struct FoldingRecord
{
    const char* what;
    const char* sql; // how the catalogue records the folding of its keys
};

class OtherFolding : public CatalogueOpening, public ::testing::WithParamInterface<FoldingRecord>
{
protected:
    // A catalogue whose key of Ärger.txt is not what this program folds it to, as the keys of
    // a build with other Unicode tables would be for the characters whose folding they change.
    void makeWithKeyOfAnotherFolding()
    {
        make({"a.txt", "\xC3\x84rger.txt", "b.txt"});
        otherProgram(path(), "UPDATE Archive SET NameKey = 'other folding', DiskKey = 'other' "
                             "WHERE rowid = 2;" +
                                 std::string(GetParam().sql));
    }
    std::string keysOfRow2() const
    {
        return firstValue(path(), "SELECT NameKey || '|' || DiskKey FROM Archive WHERE rowid = 2");
    }
};

TEST_P(OtherFolding, AReadOnlyOpeningDoesNotTrustTheKeys)
{
    makeWithKeyOfAnotherFolding();
    const auto store = openCatalogue(path(), CatalogueStore::Access::ReadOnly);
    store->FindFirst(LookupCriterion::exact(LookupField::Name, "\xC3\xA4RGER.TXT"));
    ASSERT_FALSE(store->NoMatch());
    EXPECT_EQ(store->Name(), "\xC3\x84rger.txt");
    EXPECT_TRUE(store->isCatalogued("\xC3\xA4rger.txt"));
    std::vector<std::string> found;
    store->scanNames(LookupCriterion::pattern(LookupField::Name, "\xC3\xA4r*"),
                     [&](std::int64_t, std::string_view name) { found.emplace_back(name); });
    EXPECT_EQ(found, std::vector<std::string>{"\xC3\x84rger.txt"});
    const std::vector<DiskSummary> disks = store->diskSummaries();
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_EQ(disks[0].files, 3);
    EXPECT_EQ(keysOfRow2(), "other folding|other") << "a read-only opening writes nothing";
}

TEST_P(OtherFolding, AnOpeningToWriteRefoldsEveryKeyAndRecordsItsFolding)
{
    makeWithKeyOfAnotherFolding();
    {
        const auto store = openCatalogue(path());
        EXPECT_TRUE(store->isCatalogued("\xC3\xA4RGER.txt"));
    }
    EXPECT_EQ(keysOfRow2(), "\xC3\xA4rger.txt|disk");
    EXPECT_EQ(firstValue(path(), "SELECT Value FROM VelmoraSettings WHERE Name = 'KeyFolding'"),
              CaseFold::version());
    EXPECT_EQ(firstValue(path(), "PRAGMA integrity_check"), "ok");

    // This program's folding recorded: opening again changes nothing in the file.
    const std::string before = bytesOf(path());
    {
        const auto store = openCatalogue(path());
        EXPECT_TRUE(store->isCatalogued("\xC3\xA4rger.txt"));
    }
    EXPECT_TRUE(bytesOf(path()) == before) << "opening changed the file";
}

TEST_P(OtherFolding, TheCheckSaysTheKeysAreOfAnotherFoldingNotWrong)
{
    makeWithKeyOfAnotherFolding();
    const auto store = openCatalogue(path(), CatalogueStore::Access::ReadOnly);
    const CatalogueCheck check = store->checkCatalogue();
    EXPECT_TRUE(check.foldingDiffers());
    EXPECT_EQ(check.programFolding, CaseFold::version());
    EXPECT_TRUE(check.sound());
}

INSTANTIATE_TEST_SUITE_P(
    Records, OtherFolding,
    ::testing::Values(FoldingRecord{"another_folding_recorded",
                                    "UPDATE VelmoraSettings SET Value = 'simple-1 unicode-9.0' "
                                    "WHERE Name = 'KeyFolding'"},
                      FoldingRecord{"no_folding_recorded", "DROP TABLE VelmoraSettings"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(CaseFoldVersion, NamesTheRuleAndTheUnicodeTables)
{
    EXPECT_EQ(CaseFold::version().rfind("simple-1 unicode-", 0), 0u) << CaseFold::version();
    EXPECT_EQ(CaseFold::version(), CaseFold::version());
}

// ---- two stores on one file in one process ----

// Whether another process may take the catalogue file for itself: the sqlite3 tool, without
// waiting, turns it out of its shared (WAL) form, which needs every other connection gone.
std::string anotherProcessTakesTheFile(const std::string& file, bool* toolMissing)
{
    *toolMissing = ::access("/usr/bin/sqlite3", X_OK) != 0;
    if (*toolMissing)
        return {};
    const std::string command =
        "/usr/bin/sqlite3 -cmd '.timeout 0' '" + file + "' 'PRAGMA journal_mode=DELETE' 2>&1";
    std::FILE* tool = ::popen(command.c_str(), "r");
    if (tool == nullptr)
        return "(popen failed)";
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, tool) != nullptr)
        out += buffer;
    ::pclose(tool);
    return out;
}

class SecondStore : public CatalogueOpening,
                    public ::testing::WithParamInterface<CatalogueStore::Access>
{
};

// Opening a second store reads the file's header; were that done through a descriptor of its
// own, closing it would drop every lock this process holds on the file, the first store's
// included, and another program could then take the file from under it.
TEST_P(SecondStore, LeavesTheFirstStoresLockInForce)
{
    make({"a.txt"});
    const auto first = openCatalogue(path());
    bool toolMissing = false;
    std::string tookIt;
    first->inTransaction([&] {
        first->AddRecord("b.txt", "Disk", "", "/");
        const auto second = openCatalogue(path(), GetParam());
        EXPECT_EQ(second->recordCount(), 1) << "the first store's add is not committed yet";
        tookIt = anotherProcessTakesTheFile(path(), &toolMissing);
    });
    if (toolMissing)
        GTEST_SKIP() << "no sqlite3 tool at /usr/bin/sqlite3";
    EXPECT_NE(tookIt.find("database is locked"), std::string::npos) << tookIt;
    EXPECT_EQ(first->recordCount(), 2);
    EXPECT_EQ(bytesOf(path()).substr(18, 2), std::string("\x02\x02")) << "still shared";
    EXPECT_EQ(firstValue(path(), "SELECT count(*) FROM Archive"), "2");
}

INSTANTIATE_TEST_SUITE_P(Accesses, SecondStore,
                         ::testing::Values(CatalogueStore::Access::ReadWrite,
                                           CatalogueStore::Access::ReadOnly),
                         [](const auto& info) {
                             return std::string(info.param == CatalogueStore::Access::ReadOnly
                                                    ? "read_only"
                                                    : "read_write");
                         });

} // namespace
