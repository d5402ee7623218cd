/*
 * Checks that scanNames, which hands matching records to a receiver in a single call, gives the
 * same ids and names in the same order as stepping through FindFirst and FindNext. The fixture
 * opens a catalogue in a temporary directory, and its two helpers turn either way of reading into
 * a list of Match values that a test compares whole. The tests do this over many patterns and
 * fields, after a receiver that throws, and after changes made by the store, by a transaction that
 * fails and by a second SQLite connection.
 */
#include "CatalogueStore.h"
#include "OpenCatalogue.h"
#include "StoreProbe.h"
#include "VelmoraError.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Match
{
    std::int64_t id;
    std::string name;
    bool operator==(const Match&) const = default;
};

// googletest finds this operator by argument lookup and uses it to print a differing list as
// id:name pairs rather than raw bytes.
std::ostream& operator<<(std::ostream& out, const Match& m)
{
    return out << m.id << ":" << m.name;
}

// The one-pass scan must visit exactly what FindFirst / FindNext visit, in the same order.
class ScanNamesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store = openCatalogue(dir.filePath(QStringLiteral("VelmoraData.mdb")).toStdString());
    }

    // The reference result: it steps with the same criterion until NoMatch turns true. It moves
    // the store's current record, so a test that depends on that record must look it up again
    // afterwards.
    std::vector<Match> byLookups(const LookupCriterion& c)
    {
        std::vector<Match> out;
        store->FindFirst(c);
        while (!store->NoMatch()) {
            // The id is dereferenced unchecked, which holds only because NoMatch was false just
            // before: a match implies a current record.
            out.push_back({*currentId(*store), store->Name()});
            store->FindNext(c);
        }
        return out;
    }

    std::vector<Match> byScan(const LookupCriterion& c)
    {
        std::vector<Match> out;
        const std::int64_t n = store->scanNames(c, [&](std::int64_t id, std::string_view name) {
            // The name is copied out of the view, so the Match stays valid after the receiver
            // returns.
            out.push_back({id, std::string(name)});
        });
        // The returned count must equal the number of receiver calls. EXPECT is needed here, as an
        // ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(n, std::int64_t(out.size()));
        return out;
    }

    // Declared before the store because members are destroyed in reverse order: the store is gone
    // before the directory that holds its file is removed.
    QTemporaryDir dir;
    std::unique_ptr<CatalogueStore> store;
};

TEST_F(ScanNamesTest, VisitsWhatTheLookupsVisitOnEveryPath)
{
    // These nine records get ids 1 to 9 in a fresh catalogue, and the last check of this test
    // relies on a1b being the eighth. Insert new ones after it, or change the id expected there.
    store->AddRecord("a.txt", "D1", "first", "/a");
    store->AddRecord("", "", "", "/empty");
    store->AddRecord("A.TXT", "d1", "First", "/b");
    store->AddRecord("Élan.txt", "Ünicode", "café", "/c");
    store->AddRecord("it's.txt", "D'2", "Tom's", "/d");
    store->AddRecord("abc7", "D2", "", "/e");
    store->AddRecord("xabc7", "D2", "x", "/f");
    store->AddRecord("a1b", "D3", "#1", "/g");
    store->AddRecord("a#b", "D3", "[x", "/h");
    // The remainders mix prefixes, extensions, disks and comments. For example, i = 7 gives
    // abc7.Txt on Disk 0 with a note, and i = 15 gives zz15.Txt on Disk 1 with an empty comment.
    for (int i = 0; i < 300; ++i)
        store->AddRecord((i % 3 ? "abc" : "zz") + std::to_string(i) + (i % 2 ? ".Txt" : ".doc"),
                         "Disk " + std::to_string(i % 7), i % 5 ? "note" : "", "/many");

    const std::vector<LookupCriterion> criteria = {
        LookupCriterion::pattern(LookupField::Name, "*"),     // everything, the empty name too
        LookupCriterion::pattern(LookupField::Name, "A.txt"), // no wildcard: key probe
        LookupCriterion::exact(LookupField::Name, "a.txt"),
        LookupCriterion::exact(LookupField::Name, "élan.TXT"),
        LookupCriterion::pattern(LookupField::Name, "abc*7"), // literal prefix: index range
        LookupCriterion::pattern(LookupField::Name, "éL*"),
        LookupCriterion::pattern(LookupField::Name, "*abc*7"), // streamed, tested in the engine
        LookupCriterion::pattern(LookupField::Name, "[a]bc*"),
        LookupCriterion::pattern(LookupField::Name, "*'*"),
        LookupCriterion::pattern(LookupField::Name, "a#b"), // digit wildcard: a1b only
        LookupCriterion::pattern(LookupField::Name, "x[y"),
        LookupCriterion::pattern(LookupField::Name, "*.txt"),
        LookupCriterion::pattern(LookupField::Disk, "d1"),
        LookupCriterion::pattern(LookupField::Disk, "D'2"),
        LookupCriterion::pattern(LookupField::Disk, "Disk *"),
        LookupCriterion::pattern(LookupField::Disk, "*3"),
        LookupCriterion::pattern(LookupField::Disk, "*"),
        LookupCriterion::exact(LookupField::Disk, "ünicode"),
        LookupCriterion::pattern(LookupField::Information, "first"),
        LookupCriterion::pattern(LookupField::Information, "*"),
        LookupCriterion::pattern(LookupField::Information, ""), // the empty comment only
        LookupCriterion::pattern(LookupField::Information, "Tom'?"),
        LookupCriterion::pattern(LookupField::Information, "CAFÉ"),
        LookupCriterion::pattern(LookupField::Information, "[[]x"),
        LookupCriterion::pattern(LookupField::Name, "nothing*"),
    };
    for (const LookupCriterion& c : criteria) {
        // Both readings run in a loop, so a failure message needs the pattern to tell which
        // criterion differed.
        SCOPED_TRACE(c.value);
        const std::vector<Match> expected = byLookups(c);
        EXPECT_EQ(byScan(c), expected);
    }
    // Agreement alone would also hold if both ways missed the same records, so two results are
    // fixed outright. The first criterion is the bare star: 9 records by hand plus 300 from the
    // loop make 309.
    EXPECT_EQ(byScan(criteria[0]).size(), 309u);
    EXPECT_EQ(byScan(LookupCriterion::pattern(LookupField::Name, "a#b")),
              (std::vector<Match>{{8, "a1b"}}));
}

TEST_F(ScanNamesTest, LeavesNoCurrentRecordAndTheStoreUsableAfterAFailingReceiver)
{
    for (int i = 0; i < 50; ++i)
        store->AddRecord("f" + std::to_string(i), "D", "", "/");
    // Gives the store a current record first, so that finding none after the scan shows that the
    // scan cleared it.
    store->FindFirst(LookupCriterion::exact(LookupField::Name, "f3"));
    ASSERT_TRUE(hasCurrent(*store));
    store->scanNames(LookupCriterion::pattern(LookupField::Name, "f*"),
                     [](std::int64_t, std::string_view) {});
    EXPECT_FALSE(hasCurrent(*store));
    EXPECT_TRUE(store->NoMatch());
    EXPECT_EQ(store->Name(), "");

    // Each pattern must match at least one of f0 to f49, or the receiver would not be called and
    // nothing would be thrown. They differ in shape: everything, a literal prefix, a leading
    // wildcard and no wildcard.
    for (const char* pattern : {"*", "f1*", "*1*", "f10"}) {
        int seen = 0;
        EXPECT_THROW(store->scanNames(LookupCriterion::pattern(LookupField::Name, pattern),
                                      [&](std::int64_t, std::string_view) {
                                          if (++seen == 1)
                                              throw std::runtime_error("receiver failed");
                                      }),
                     std::runtime_error)
            << pattern;
    }
    // No statement was left open: writes, lookups and a new scan all work.
    store->AddRecord("f50", "D", "", "/");
    store->FindFirst(LookupCriterion::exact(LookupField::Name, "f50"));
    EXPECT_FALSE(store->NoMatch());
    // The 50 names from the loop plus f50.
    EXPECT_EQ(byScan(LookupCriterion::pattern(LookupField::Name, "*")).size(), 51u);
    // The first store is destroyed before the file is opened again, so the count below comes from
    // what reached the file.
    store.reset();
    const auto reopened =
        openCatalogue(dir.filePath(QStringLiteral("VelmoraData.mdb")).toStdString());
    EXPECT_EQ(reopened->recordCount(), 51);
}

// Patterns on Name that no key index answers are matched against the names held in memory.
// Whatever happened to the catalogue since (this program's adds and deletes, a transaction
// rolled back, another program's adds, renames and deletes), they must visit exactly what the
// lookups on the table visit.
TEST_F(ScanNamesTest, NamesHeldInMemoryStayThoseOfTheFile)
{
    // Mixes letter cases, accents in UTF-8, a lone E9 byte that is not valid UTF-8, an empty name,
    // a line break and names holding wildcard characters. The byte order mark stands in a literal
    // of its own because a hex escape takes in all hex digits that follow, and the a, b and c of
    // the name are such digits.
    const std::vector<std::string> names = {"Holiday.JPG",
                                            "holiday.jpg",
                                            "abc",
                                            "xabcx",
                                            "ABC.txt",
                                            "caf\xC3\xA9 ABC",
                                            "caf\xE9 abc",
                                            "",
                                            "ab",
                                            "bc",
                                            "\xEF\xBB\xBF"
                                            "abc",
                                            "[abc]",
                                            "a*c",
                                            "a\nabc",
                                            "ÉCOLE abc"};
    for (const std::string& n : names)
        store->AddRecord(n, "D", "", "/");
    const std::vector<std::string> patterns = {"*abc*",     "*",   "*ABC",  "*é*",    "*a?c*",
                                               "*[a-c]bc*", "*#*", "*.jpg", "*\xE9*", "*É*",
                                               "?",         "*c",  "*\n*"};
    // Called after each change below. It compares the two readings with each other and not with a
    // fixed list, so the steps can alter the catalogue freely.
    const auto agree = [&](const char* when) {
        for (const std::string& p : patterns) {
            SCOPED_TRACE(std::string(when) + ", pattern " + p);
            const auto c = LookupCriterion::pattern(LookupField::Name, p);
            EXPECT_EQ(byScan(c), byLookups(c));
        }
    };
    // Writes through a connection of its own, so the store is not told of the change by any call.
    // A failing ASSERT leaves only this lambda, and the test goes on.
    const auto otherProgram = [&](const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(
                      dir.filePath(QStringLiteral("VelmoraData.mdb")).toStdString().c_str(), &db),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    };

    agree("at first");
    store->AddRecord("new abc", "D", "", "/");
    store->FindFirst(LookupCriterion::exact(LookupField::Name, "xabcx"));
    store->Delete();
    agree("after an add and a delete");
    // Both changes are undone when the exception leaves inTransaction. Names in memory that kept
    // them would lack abc and still hold gone abc, and the scan would then differ from the table.
    EXPECT_THROW(store->inTransaction([&] {
        store->FindFirst(LookupCriterion::exact(LookupField::Name, "abc"));
        store->Delete();
        store->AddRecord("gone abc", "D", "", "/");
        throw VelmoraError(61, "Disk full");
    }),
                 VelmoraError);
    agree("after a transaction rolled back");
    // One row is added and one deleted, so the number of records is the same as before. Comparing
    // counts would not reveal that the names held in memory are out of date.
    otherProgram(
        "INSERT INTO Archive (Name, Disk, Information, Path) VALUES ('theirs ABC', 'O', '', '/');"
        "UPDATE Archive SET Name = 'renamed' WHERE Name = 'ABC.txt';"
        "DELETE FROM Archive WHERE Name = 'ab';");
    agree("after another program wrote");
    // The hour is far longer than the test runs, so the grouped add is still waiting when the
    // patterns are compared.
    store->setGroupWindow(std::chrono::hours(1));
    store->AddRecord("grouped abc", "D", "", "/", CatalogueStore::Commit::Grouped);
    agree("with a group waiting");
    store->DeleteAll();
    agree("after Delete All");
}

} // namespace
