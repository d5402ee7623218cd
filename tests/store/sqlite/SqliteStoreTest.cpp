// The SQLite engine's own matters beside the contract suite: another program writing the
// file, file vetting, the journal, the file's bytes.

#include "CatalogueStore.h"
#include "OpenCatalogue.h"
#include "OtherWriter.h"
#include "StoreFixture.h"
#include "StoreProbe.h"
#include "VelmoraError.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

class StoreTest : public StoreFixture
{
protected:
    std::unique_ptr<CatalogueStore> openStore(const std::string& location,
                                              CatalogueStore::Access access) override
    {
        return openCatalogue(location, access);
    }

    // Runs SQL through a separate connection, as another program would.
    void otherProgram(const std::string& sql) { runAsAnotherProgram(path(), sql); }

    std::string fileBytes() const
    {
        std::ifstream in(path(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(StoreTest, MissingFileIsCreatedWithItsTable)
{
    CatalogueStore& store = open();
    EXPECT_EQ(store.recordCount(), 0);
    store.FindFirst(nameLike("*"));
    EXPECT_TRUE(store.NoMatch());
    close();
    otherProgram("SELECT Name, Disk, Information, Path FROM Archive");
}

TEST_F(StoreTest, ARecordingsJournalIsCopiedBackBesideItAndClosingLeavesNoJournal)
{
    open();
    m_store->setGroupWindow(std::chrono::milliseconds(1));
    sqliteEngine(*m_store).setCheckpointPages(16);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(path().c_str(), &st), 0);
    const off_t emptySize = st.st_size;

    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path().c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    auto countSeen = [&] {
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(reader, "SELECT count(*) FROM Archive", -1, &stmt, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        const int n = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
        return n;
    };
    const int files = 6000;
    int lastSeen = 0;
    for (int i = 0; i < files; ++i) {
        // Names that land all over the name index, as a disk's files do.
        const std::string name = std::to_string((i * 7919) % files) + "-file.txt";
        ASSERT_FALSE(m_store->isCatalogued(name, CatalogueStore::Commit::Grouped));
        m_store->AddRecord(name, "Disk", "comment", "/dir/" + std::to_string(i / 50),
                           CatalogueStore::Commit::Grouped);
        if (i % 500 == 0) {
            const int seen = countSeen();
            EXPECT_GE(seen, lastSeen);
            EXPECT_LE(seen, i + 1); // this add included, once its group was due
            lastSeen = seen;
        }
    }
    m_store->endRecording();
    EXPECT_EQ(countSeen(), files);
    sqlite3_close(reader);

    // The copying ran beside the adds: the file itself grows while the store is still open.
    bool grew = false;
    for (int wait = 0; wait < 500 && !grew; ++wait) {
        ASSERT_EQ(::stat(path().c_str(), &st), 0);
        grew = st.st_size > emptySize + 100 * 1024;
        if (!grew)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(grew) << st.st_size;

    close();
    for (const char* suffix : {"-wal", "-shm"})
        EXPECT_NE(::access((path() + suffix).c_str(), F_OK), 0) << suffix;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*), count(DISTINCT NameKey) FROM Archive", -1,
                                 &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), files);
    EXPECT_EQ(sqlite3_column_int(stmt, 1), files);
    sqlite3_finalize(stmt);
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "ok");
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

struct BadFile
{
    const char* what;
    std::function<std::string(const std::string& goodCatalogue)> bytes;
};

class NotACatalogueTest : public StoreTest, public ::testing::WithParamInterface<BadFile>
{
};

TEST_P(NotACatalogueTest, IsRefusedNamingTheFileAndLeftByteIdentical)
{
    // A real catalogue, made first, for the damaged variants.
    open();
    for (int i = 0; i < 300; ++i)
        m_store->AddRecord("file" + std::to_string(i) + std::string(200, 'x'), "D", "c", "/p");
    close();
    const std::string good = fileBytes();
    std::remove((path() + "-wal").c_str());
    std::remove((path() + "-shm").c_str());
    {
        std::ofstream out(path(), std::ios::binary | std::ios::trunc);
        const std::string bad = GetParam().bytes(good);
        out.write(bad.data(), std::streamsize(bad.size()));
    }
    const std::string before = fileBytes();
    try {
        const auto store = openCatalogue(path());
        FAIL() << GetParam().what << " was accepted";
    } catch (const VelmoraError& e) {
        EXPECT_EQ(e.number(), VelmoraError::NotACatalogue);
        EXPECT_NE(e.description().find(path()), std::string::npos) << e.description();
    }
    EXPECT_EQ(fileBytes(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, NotACatalogueTest,
    ::testing::Values(BadFile{"random bytes",
                              [](const std::string&) {
                                  std::string s(8192, '\0');
                                  unsigned x = 12345;
                                  for (char& c : s)
                                      c = char((x = x * 1103515245u + 12345u) >> 16);
                                  return s;
                              }},
                      BadFile{"a text file",
                              [](const std::string&) {
                                  return std::string("Filename      Disk\r\nnot a database\r\n");
                              }},
                      BadFile{"an Access file",
                              [](const std::string&) {
                                  std::string s(4096, '\0');
                                  s.replace(4, 15, "Standard Jet DB");
                                  return s;
                              }},
                      BadFile{
                          "a truncated catalogue",
                          [](const std::string& good) { return good.substr(0, good.size() / 3); }},
                      BadFile{"a damaged page",
                              [](const std::string& good) {
                                  std::string s = good;
                                  for (std::size_t i = 4096 * 3;
                                       i < 4096 * 3 + 2000 && i < s.size(); ++i)
                                      s[i] = char(0xA5);
                                  return s;
                              }}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST_F(StoreTest, ZeroLengthFileIsANewEmptyCatalogue)
{
    {
        std::ofstream out(path(), std::ios::binary);
    }
    open();
    add({{"a", "D", "", "/"}});
    close();
    open();
    EXPECT_EQ(m_store->recordCount(), 1);
}

TEST_F(StoreTest, AFailedWriteIsReportedWithTheErrorOfThatWrite)
{
    otherProgram("CREATE TABLE Archive (Name TEXT NOT NULL DEFAULT '' CHECK (length(Name) < 10), "
                 "Disk TEXT NOT NULL DEFAULT '', Information TEXT NOT NULL DEFAULT '', "
                 "Path TEXT NOT NULL DEFAULT '')");
    open();
    try {
        m_store->AddRecord("a name far too long", "D", "", "/");
        ADD_FAILURE() << "the write was not refused";
    } catch (const VelmoraError& error) {
        EXPECT_NE(error.description().find("CHECK constraint failed"), std::string::npos)
            << error.description();
    }
    // A grouped add refused is left out of its group, and the recording takes the refusal.
    m_store->AddRecord("a name far too long", "D", "", "/", CatalogueStore::Commit::Grouped);
    m_store->commitPending();
    const std::optional<VelmoraError> refused = m_store->takeRefusedAdds();
    ASSERT_TRUE(refused.has_value()) << "the write was not refused";
    EXPECT_NE(refused->description().find("CHECK constraint failed"), std::string::npos)
        << refused->description();
    m_store->AddRecord("short", "D", "", "/");
    EXPECT_EQ(m_store->recordCount(), 1);
}

// Delete All gives the emptied pages back to the disk: the file (and its journal) shrink to
// about what a new catalogue takes.
TEST_F(StoreTest, DeleteAllGivesTheSpaceBackToTheDisk)
{
    open();
    m_store->inTransaction([&] {
        for (int i = 0; i < 20000; ++i)
            m_store->AddRecord("file number " + std::to_string(i) + ".dat", "Disk",
                               std::string(40, 'c'), "/some/directory/" + std::to_string(i % 97));
    });
    const auto sizeOf = [](const std::string& file) {
        struct stat st
        {
        };
        return ::stat(file.c_str(), &st) == 0 ? std::int64_t(st.st_size) : std::int64_t(0);
    };
    const std::int64_t full = sizeOf(path()) + sizeOf(path() + "-wal");
    ASSERT_GT(full, 2'000'000);
    m_store->DeleteAll();
    const std::int64_t emptied = sizeOf(path()) + sizeOf(path() + "-wal");
    EXPECT_LT(emptied, 100'000) << "from " << full;
    close();
    open();
    EXPECT_EQ(m_store->recordCount(), 0);
    m_store->AddRecord("after", "D", "", "/");
    EXPECT_EQ(m_store->recordCount(), 1);
}

} // namespace

// A scan that reads the table of a catalogue larger than SQLite's page cache in store order
// (every row, or the rows of one key) passes its pages through a small cache, not through the
// whole cache that it could never keep (each page of memory that filling it takes costs a
// fault); the cache has its size again afterwards, so the reads that come back to the same
// pages keep them. Told by SQLite's own count of the
// memory it holds at most, in a catalogue of about 40 MB.
TEST_F(StoreTest, AScanInStoreOrderOfALargeCatalogueKeepsTheCacheSmallAndGivesItsSizeBack)
{
    CatalogueStore& store = open();
    const std::string comment(1000, 'c');
    constexpr int Records = 40000;
    store.inTransaction([&] {
        for (int i = 0; i < Records; ++i)
            store.AddRecord("file" + std::to_string(i) + (i % 100 == 0 ? "abc" : "") + ".txt",
                            i % 2 == 0 ? "Even" : "Odd", comment + std::to_string(i), "/dir");
    });
    close();
    for (const CatalogueStore::Access access :
         {CatalogueStore::Access::ReadOnly, CatalogueStore::Access::ReadWrite}) {
        const std::unique_ptr<CatalogueStore> reader = openCatalogue(path(), access);
        const auto peakBytesOf = [](const std::function<void()>& read) {
            sqlite3_int64 now = 0, peak = 0;
            sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &now, &peak, 1);
            read();
            sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &now, &peak, 0);
            return peak;
        };
        std::int64_t found = 0;
        const sqlite3_int64 scanning = peakBytesOf([&] {
            found =
                reader->scanFiles(LookupCriterion::pattern(LookupField::Name, "*abc*"),
                                  [](std::int64_t, const CatalogueRecord&, const FileFacts&) {});
        });
        EXPECT_EQ(found, Records / 100);
        EXPECT_LT(scanning, 12ll << 20);
        const sqlite3_int64 oneKey = peakBytesOf([&] {
            found =
                reader->scanFiles(LookupCriterion::exact(LookupField::Disk, "Even"),
                                  [](std::int64_t, const CatalogueRecord&, const FileFacts&) {});
        });
        EXPECT_EQ(found, Records / 2);
        EXPECT_LT(oneKey, 12ll << 20);
        // Every record again, each read by its rowid after the name key index gave them all: the
        // cache keeps what such reads bring in.
        const sqlite3_int64 probing = peakBytesOf([&] {
            found =
                reader->scanFiles(LookupCriterion::pattern(LookupField::Name, "file*"),
                                  [](std::int64_t, const CatalogueRecord&, const FileFacts&) {});
        });
        EXPECT_EQ(found, Records);
        EXPECT_GT(probing, 24ll << 20);
    }
}
