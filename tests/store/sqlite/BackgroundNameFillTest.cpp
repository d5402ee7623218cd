// The names read into memory in the background (prepareNameSearchInBackground): the first
// search that needs them takes them only while they are the catalogue as it stands, and
// otherwise reads afresh; a store closed during the read leaves the file as it found it.
#include "CatalogueStore.h"
#include "OpenCatalogue.h"
#include "OtherWriter.h"
#include "SqliteCatalogue.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct FillCase
{
    const char* what;
    // Done after the fill has finished, before the first search.
    std::function<void(CatalogueStore& store, const std::string& path)> meanwhile;
    std::vector<std::string> found; // "*.jpg" then
    bool taken;                     // whether the search took the fill's names
};

void PrintTo(const FillCase& c, std::ostream* out)
{
    *out << c.what;
}

class BackgroundNameFillTest : public ::testing::TestWithParam<FillCase>
{
protected:
    std::string path() const
    {
        return m_dir.filePath(QStringLiteral("VelmoraData.mdb")).toStdString();
    }
    void makeCatalogue()
    {
        const std::unique_ptr<CatalogueStore> store = openCatalogue(path());
        for (const char* name : {"a.jpg", "B.JPG", "notes.txt", "c.jpg"})
            store->AddRecord(name, "Photos", "", "/");
    }
    static void awaitFill(SqliteCatalogue& engine)
    {
        const auto start = std::chrono::steady_clock::now();
        while (engine.nameFillHeld() && !engine.nameFillFinished() &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(engine.nameFillFinished());
    }
    static std::vector<std::string> jpegs(CatalogueStore& store)
    {
        std::vector<std::string> names;
        store.scanNames(LookupCriterion::pattern(LookupField::Name, "*.jpg"),
                        [&](std::int64_t, std::string_view name) { names.emplace_back(name); });
        return names;
    }

    QTemporaryDir m_dir;
    std::int64_t m_partRecords = 1; // every record a part of its own: the parts joined
};

} // namespace

TEST_P(BackgroundNameFillTest, TheFirstSearchTakesTheNamesOnlyWhileNobodyHasWritten)
{
    const FillCase& c = GetParam();
    makeCatalogue();
    for (const CatalogueStore::Access access :
         {CatalogueStore::Access::ReadWrite, CatalogueStore::Access::ReadOnly}) {
        if (access == CatalogueStore::Access::ReadOnly && std::string(c.what) == "own_add")
            continue; // a read-only store writes nothing of its own
        SCOPED_TRACE(access == CatalogueStore::Access::ReadOnly ? "read-only" : "read-write");
        const std::unique_ptr<CatalogueStore> store = openCatalogue(path(), access);
        SqliteCatalogue& engine = dynamic_cast<SqliteCatalogue&>(*store);
        engine.setNameFillPartRecords(m_partRecords);
        store->prepareNameSearchInBackground();
        ASSERT_TRUE(engine.nameFillHeld());
        awaitFill(engine);
        c.meanwhile(*store, path());
        EXPECT_EQ(jpegs(*store), c.found);
        EXPECT_EQ(engine.nameFillsTaken(), c.taken ? 1 : 0);
        EXPECT_FALSE(engine.nameFillHeld());
        // The names held from then on are kept in step as ever.
        EXPECT_EQ(jpegs(*store), c.found);
        if (access == CatalogueStore::Access::ReadWrite) {
            // Put the catalogue back as it was for the read-only round.
            store->DeleteAll();
            for (const char* name : {"a.jpg", "B.JPG", "notes.txt", "c.jpg"})
                store->AddRecord(name, "Photos", "", "/");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writes, BackgroundNameFillTest,
    ::testing::Values(
        FillCase{"nobody",
                 [](CatalogueStore&, const std::string&) {},
                 {"a.jpg", "B.JPG", "c.jpg"},
                 true},
        FillCase{"a_search_by_exact_name_meanwhile",
                 [](CatalogueStore& store, const std::string&) {
                     store.FindFirst(LookupCriterion::exact(LookupField::Name, "notes.txt"));
                     EXPECT_FALSE(store.NoMatch());
                 },
                 {"a.jpg", "B.JPG", "c.jpg"},
                 true},
        FillCase{"another_programs_add",
                 [](CatalogueStore&, const std::string& path) {
                     insertAsAnotherProgram(path, {"late.jpg", "Photos", "", "/"});
                 },
                 {"a.jpg", "B.JPG", "c.jpg", "late.jpg"},
                 false},
        FillCase{"another_programs_delete",
                 [](CatalogueStore&, const std::string& path) {
                     runAsAnotherProgram(path, "DELETE FROM Archive WHERE Name = 'a.jpg'");
                 },
                 {"B.JPG", "c.jpg"},
                 false},
        FillCase{"another_programs_rename",
                 [](CatalogueStore&, const std::string& path) {
                     runAsAnotherProgram(path, "UPDATE Archive SET Name = 'd.jpg' WHERE Name = "
                                               "'notes.txt'");
                 },
                 {"a.jpg", "B.JPG", "d.jpg", "c.jpg"},
                 false},
        FillCase{"own_add",
                 [](CatalogueStore& store, const std::string&) {
                     store.AddRecord("mine.jpg", "Photos", "", "/");
                 },
                 {"a.jpg", "B.JPG", "c.jpg", "mine.jpg"},
                 false}),
    [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.what); });

// A catalogue read in parts at once holds what one read holds, its disks and comments too,
// rowids far apart and gaps included.
TEST_F(BackgroundNameFillTest, NamesReadInPartsAreTheNamesOfOneRead)
{
    makeCatalogue();
    runAsAnotherProgram(path(), "INSERT INTO Archive (rowid, Name, Disk, Information, Path) VALUES "
                                "(1000, 'far.JPG', 'Music', 'x', '/'), "
                                "(1001, 'next.jpg', 'Music', 'x', '/');"
                                "DELETE FROM Archive WHERE Name = 'B.JPG';");
    const std::unique_ptr<CatalogueStore> alone = openCatalogue(path());
    const std::vector<std::string> expected = jpegs(*alone);
    for (const std::int64_t partRecords : {1, 2, 3, 250, 100000}) {
        SCOPED_TRACE(partRecords);
        const std::unique_ptr<CatalogueStore> store = openCatalogue(path());
        SqliteCatalogue& engine = dynamic_cast<SqliteCatalogue&>(*store);
        engine.setNameFillPartRecords(partRecords);
        store->prepareNameSearchInBackground();
        awaitFill(engine);
        EXPECT_EQ(jpegs(*store), expected);
        EXPECT_EQ(engine.nameFillsTaken(), 1);
        std::vector<std::string> music;
        store->scanNames(LookupCriterion::pattern(LookupField::Disk, "*us*"),
                         [&](std::int64_t, std::string_view name) { music.emplace_back(name); });
        EXPECT_EQ(music, (std::vector<std::string>{"far.JPG", "next.jpg"}));
    }
}

// A catalogue whose names the first search reads in a moment gets no read beside the store.
TEST_F(BackgroundNameFillTest, ASmallCatalogueIsLeftToTheFirstSearch)
{
    makeCatalogue();
    const std::unique_ptr<CatalogueStore> store = openCatalogue(path());
    SqliteCatalogue& engine = dynamic_cast<SqliteCatalogue&>(*store);
    store->prepareNameSearchInBackground();
    EXPECT_FALSE(engine.nameFillHeld());
    EXPECT_EQ(jpegs(*store), (std::vector<std::string>{"a.jpg", "B.JPG", "c.jpg"}));
}

// Closing the store while its names are read, as closing the window at once does: the read
// stops, and the catalogue's journal files go with the store's own connection, as ever.
TEST_F(BackgroundNameFillTest, AStoreClosedDuringTheReadLeavesNoJournalBehind)
{
    makeCatalogue();
    for (int round = 0; round < 20; ++round) {
        const std::unique_ptr<CatalogueStore> store = openCatalogue(path());
        dynamic_cast<SqliteCatalogue&>(*store).setNameFillPartRecords(round % 3 + 1);
        store->prepareNameSearchInBackground();
    }
    EXPECT_FALSE(std::filesystem::exists(path() + "-wal"));
    EXPECT_FALSE(std::filesystem::exists(path() + "-shm"));
    const std::unique_ptr<CatalogueStore> store = openCatalogue(path());
    EXPECT_EQ(store->recordCount(), 4);
}
