#include "NameIndex.h"
#include "CaseFold.h"
#include "CatalogueStore.h"
#include "OpenCatalogue.h"
#include "OtherWriter.h"
#include "PatternMatcher.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr std::int64_t Largest = std::numeric_limits<std::int64_t>::max();

struct Entry
{
    std::int64_t id;
    std::string name;
    bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Entry& e)
{
    out << e.id << ":\"";
    for (unsigned char c : e.name) {
        if (c >= 0x20 && c < 0x7F)
            out << char(c);
        else
            out << "\\x"
                << "0123456789ABCDEF"[c >> 4] << "0123456789ABCDEF"[c & 15];
    }
    return out << '"';
}

// One append: the folded form is the caller's when given (as the lookup key another program
// wrote), CaseFold's otherwise.
struct Add
{
    std::int64_t id;
    std::string name;
    std::optional<std::string> folded = std::nullopt;
};

struct IndexCase
{
    const char* label;
    std::vector<Add> adds;
    std::vector<std::int64_t> removes = {};
};

void PrintTo(const IndexCase& c, std::ostream* out)
{
    *out << c.label;
}

std::string repeated(std::string_view part, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += part;
    return out;
}

// Each case's names, in the index and as a plain list, must give the same visits for every
// pattern: the pattern's literal run found across entries of every form (folded only, ASCII
// case restored, kept as stored), at every offset width.
const IndexCase IndexCases[] = {
    {"ascii-case-only",
     {{1, "Holiday.JPG"},
      {2, "holiday.jpg"},
      {3, "README"},
      {4, "mIxEd_CaSe-123.TxT"},
      {5, "Z"},
      {6, "aBC"},
      // Upper-case letters on both sides of 64-byte boundaries of the buffer.
      {7, repeated("aB", 40) + "ABC"},
      {8, repeated("Q", 63) + "abcABC"},
      {9, "abc"}}},
    {"non-ascii-case-changes",
     {{1, "\xC3\x89"
          "COLE abc"}, // ÉCOLE: same length, not ASCII
      {2, "stra\xC3\x9F"
          "e ABC"}, // ß: unchanged by folding, ASCII case around it
      {3, "\xE1\xBA\x9E"
          "abc"}, // ẞ folds to ß, a byte shorter
      {4, "\xE2\x84\xAA"
          "elvin Abc"}, // the Kelvin sign folds to k, two bytes shorter
      {5, "\xC8\xBA"
          "bc"},                              // Ⱥ folds to ⱥ, a byte longer
      {6, "Ab \xCE\xA3\xCE\x9F\xCE\xA6 aBc"}, // ASCII and Greek capitals in one name
      {7, "plain abc"}}},
    {"invalid-utf8",
     {{1, "\xFF\xFE"
          "ABC"},
      {2, "caf\xE9 ABC"},
      {3, "AB\xC3"},
      {4, std::string("a\0B", 3)},
      {5, "\xED\xA0\x80"
          "abc"},
      {6, "\x80"}}},
    {"empty-names", {{1, ""}, {2, "ab"}, {3, ""}, {4, ""}, {5, "cD"}, {6, "abc"}, {7, ""}}},
    {"literal-across-two-entries", {{1, "xa"}, {2, "BC"}, {3, "ab"}, {4, "c"}, {5, "ABCabc"}}},
    {"removed-entries",
     {{1, "first abc"}, {2, "Second"}, {3, "third ABC"}, {4, "fourth"}, {5, "Last abc"}},
     {1, 3, 5, 9, 0, -4, 3}},
    {"non-consecutive-and-huge-rowids",
     {{1, "one"},
      {2, "Two abc"},
      {3, "three"},
      {10, "Ten"},
      {11, "eleven abc"},
      {1000000, "million"},
      {Largest - 1, "Next To Last abc"},
      {Largest, "LAST"}},
     {5, 11, 12, 999999, Largest, std::numeric_limits<std::int64_t>::min()}},
    {"negative-and-zero-rowids",
     {{-7, "Minus"}, {-6, "abc"}, {0, "zero abc"}, {1, "One"}},
     {-6, 0}},
    {"long-names",
     {{1, repeated("Long", 50) + " abc"},
      {2, ""},
      {3, repeated("x", 200)},
      {4, "a"},
      {5, repeated("\xC3\x89", 40) + "abc"}}},
};

const char* const Patterns[] = {"*",   "*abc*",   "*ABC*",  "*a*", "*bc*", "*b*c*", "?",
                                "*é*", "*ß*",     "*\xE9*", "abc", "*k*",  "*ⱥ*",   "*x*",
                                "*#*", "*[a-c]*", "LAST",   "*q*", "*ss*", "*lo*"};

class NameIndexCases : public ::testing::TestWithParam<std::tuple<IndexCase, unsigned>>
{
};

TEST_P(NameIndexCases, VisitsThePlainListsMatchesWithTheNamesAsStored)
{
    const auto& [c, offsetBits] = GetParam();
    NameIndex index(offsetBits);
    index.reset();
    std::vector<Entry> held;
    for (const Add& add : c.adds) {
        if (add.folded)
            index.append(add.id, add.name, *add.folded);
        else
            index.append(add.id, add.name);
        held.push_back({add.id, add.name});
    }
    for (std::int64_t id : c.removes) {
        index.remove(id);
        std::erase_if(held, [id](const Entry& e) { return e.id == id; });
    }
    ASSERT_TRUE(index.built());
    EXPECT_EQ(index.size(), std::int64_t(c.adds.size()));

    for (const char* pattern : Patterns) {
        SCOPED_TRACE(pattern);
        const PatternMatcher matcher(pattern);
        std::vector<Entry> expected;
        for (const Entry& e : held)
            if (matcher.matches(e.name))
                expected.push_back(e);
        std::vector<Entry> visited;
        const std::int64_t count =
            index.scan(&matcher, [&](std::int64_t id, std::string_view name) {
                visited.push_back({id, std::string(name)});
            });
        EXPECT_EQ(visited, expected);
        EXPECT_EQ(count, std::int64_t(visited.size()));
    }
    std::vector<Entry> all;
    index.scan(nullptr, [&](std::int64_t id, std::string_view name) {
        all.push_back({id, std::string(name)});
    });
    EXPECT_EQ(all, held);
}

INSTANTIATE_TEST_SUITE_P(Cases, NameIndexCases,
                         ::testing::Combine(::testing::ValuesIn(IndexCases),
                                            ::testing::Values(32u, 4u, 1u)),
                         [](const auto& info) {
                             std::string label = std::get<0>(info.param).label;
                             std::erase(label, '-');
                             return label + "_offsets" + std::to_string(std::get<1>(info.param));
                         });

// A large buffer is searched in parts on several threads: the matches are those of one pass
// over the whole, in store order, whichever entries the parts' bounds fall in.
TEST(NameIndexTest, AScanInPartsFindsWhatOnePassFinds)
{
    NameIndex whole, parted;
    parted.setScanPartBytes(97); // many parts, their bounds in every kind of place
    whole.reset();
    parted.reset();
    std::int64_t id = 1;
    for (int i = 0; i < 3000; ++i) {
        // Names of every length, "abc" at the start, the end, twice and across two names
        // ("...ab" then "c..."), letters in both cases and beyond ASCII.
        std::string name = std::string(std::size_t(i % 13), char('a' + i % 26));
        if (i % 7 == 0)
            name += "ABC";
        if (i % 11 == 0)
            name = "abc" + name + "Abc";
        if (i % 17 == 0)
            name += "\xC3\x89"
                    "ab";
        if (i % 19 == 0)
            name = "c" + name;
        id += (i % 101 == 0) ? 5 : 1; // gaps in the ids
        whole.append(id, name);
        parted.append(id, name);
    }
    for (const std::int64_t gone : {2, 50, 51, 777, 2999})
        for (NameIndex* index : {&whole, &parted})
            index->remove(gone);
    const auto scanned = [](const NameIndex& index, const std::string& pattern) {
        const PatternMatcher matcher(pattern);
        std::vector<Entry> out;
        index.scan(&matcher, [&](std::int64_t id, std::string_view name) {
            out.push_back({id, std::string(name)});
        });
        return out;
    };
    for (const char* pattern : {"*abc*", "*bc*", "*abc", "abc*",
                                "*\xC3\x89"
                                "ab*",
                                "*ca*", "*zzz*", "*a*c*"}) {
        SCOPED_TRACE(pattern);
        const std::vector<Entry> expected = scanned(whole, pattern);
        EXPECT_EQ(scanned(parted, pattern), expected);
    }
    EXPECT_FALSE(scanned(whole, "*abc*").empty());

    // A receiver that has enough ends the scan in parts at once, and it was given the first
    // matches in store order; the next scan finds them all again.
    struct Enough
    {
    };
    const PatternMatcher abc("*abc*");
    std::vector<Entry> first;
    EXPECT_THROW(parted.scan(&abc,
                             [&](std::int64_t id, std::string_view name) {
                                 if (first.size() == 5)
                                     throw Enough{};
                                 first.push_back({id, std::string(name)});
                             }),
                 Enough);
    const std::vector<Entry> all = scanned(whole, "*abc*");
    ASSERT_GE(all.size(), 5u);
    EXPECT_EQ(first, std::vector<Entry>(all.begin(), all.begin() + 5));
    EXPECT_EQ(scanned(parted, "*abc*"), all);
}

// A fill read in parts at once and joined holds what one fill in order holds: the same names
// as stored, identities, disks and comments, whatever the letter case and the parts' sizes.
TEST(NameIndexTest, PartsJoinedHoldWhatOneFillHolds)
{
    struct Row
    {
        std::int64_t id;
        std::string name, disk, comment;
    };
    std::vector<Row> rows;
    std::int64_t id = 10;
    for (int i = 0; i < 700; ++i) {
        std::string name = "File" + std::to_string(i) + (i % 3 == 0 ? "ABC" : "abc");
        if (i % 5 == 0)
            name += "\xC3\x89"; // kept as stored: folding changes more than ASCII case
        if (i % 9 == 0)
            name.clear();
        id += i % 50 == 0 ? 3 : 1;
        rows.push_back(
            {id, name, "Disk " + std::to_string(i / 100), i % 120 < 60 ? "holiday" : "work"});
    }
    for (const std::vector<std::size_t>& cuts :
         {std::vector<std::size_t>{1}, {7, 8, 9}, {63, 64, 65, 130}, {350}, {699}}) {
        SCOPED_TRACE(::testing::PrintToString(cuts));
        NameIndex whole;
        whole.reset();
        for (const Row& r : rows)
            whole.append(r.id, r.name, CaseFold::foldUtf8(r.name), r.disk, r.comment);
        NameIndex joined;
        joined.reset();
        std::size_t from = 0;
        std::vector<std::size_t> ends = cuts;
        ends.push_back(rows.size());
        for (const std::size_t to : ends) {
            NameIndex part;
            part.reset();
            for (std::size_t i = from; i < to; ++i)
                part.append(rows[i].id, rows[i].name, CaseFold::foldUtf8(rows[i].name),
                            rows[i].disk, rows[i].comment);
            joined.appendIndex(std::move(part));
            from = to;
        }
        ASSERT_TRUE(joined.built());
        ASSERT_TRUE(joined.valuesHeld());
        EXPECT_EQ(joined.size(), whole.size());
        for (NameIndex* index : {&whole, &joined})
            index->remove(rows[64].id);
        const auto all = [](const NameIndex& index, const char* pattern,
                            std::optional<NameIndex::Value> value) {
            const PatternMatcher matcher(pattern);
            std::vector<Entry> out;
            const auto take = [&](std::int64_t id, std::string_view name) {
                out.push_back({id, std::string(name)});
            };
            if (value)
                index.scanByValue(*value, &matcher, take);
            else
                index.scan(&matcher, take);
            return out;
        };
        for (const char* pattern : {"*", "*abc*", "*1?ABC*", "*\xC3\x89"})
            EXPECT_EQ(all(joined, pattern, std::nullopt), all(whole, pattern, std::nullopt))
                << pattern;
        EXPECT_EQ(all(joined, "Disk 3", NameIndex::Value::Disk),
                  all(whole, "Disk 3", NameIndex::Value::Disk));
        EXPECT_EQ(all(joined, "*ork", NameIndex::Value::Comment),
                  all(whole, "*ork", NameIndex::Value::Comment));
    }

    // A part that does not come after what is held in store order cannot be joined.
    NameIndex first, again;
    first.reset();
    again.reset();
    first.append(5, "five", "five", "D", "");
    again.append(5, "five", "five", "D", "");
    first.appendIndex(std::move(again));
    EXPECT_FALSE(first.built());
}

TEST(NameIndexTest, ARecordOutOfStoreOrderMakesItFillAfresh)
{
    // Once the largest rowid is taken SQLite picks one at random: appending that record after
    // the others would put it out of store order.
    for (const std::int64_t late : {std::int64_t(5), std::int64_t(10), std::int64_t(-1)}) {
        NameIndex index;
        index.reset();
        index.append(5, "five");
        index.append(10, "Ten");
        index.append(late, "late");
        EXPECT_FALSE(index.built()) << late;
        EXPECT_EQ(index.size(), 0) << late;
    }
}

TEST(NameIndexTest, GivesNamesBackAsStoredWhateverLookupKeyCameWithThem)
{
    // The key is what patterns are matched against; the name given back is the stored one
    // even where a key another program wrote is not its fold.
    NameIndex index;
    index.reset();
    const std::vector<Add> adds = {{1, "ABC", std::string("abc")},  {2, "Abc", std::string("xbc")},
                                   {3, "ABC", std::string("abcd")}, {4, "abc", std::string("")},
                                   {5, "", std::string("abc")},     {6, "aBC", std::string("ABC")}};
    std::vector<Entry> expected;
    for (const Add& add : adds) {
        index.append(add.id, add.name, *add.folded);
        expected.push_back({add.id, add.name});
    }
    std::vector<Entry> all;
    index.scan(nullptr, [&](std::int64_t id, std::string_view name) {
        all.push_back({id, std::string(name)});
    });
    EXPECT_EQ(all, expected);
}

TEST(NameIndexTest, HoldsMixedCaseNamesInAboutTheirFoldedSize)
{
    // Names as a catalogue has them: mostly mixed ASCII case, a few with other letters, in
    // consecutive rowids. What is held per record beyond the folded names stays a few bytes.
    NameIndex index;
    index.reset();
    std::size_t foldedBytes = 0;
    const int records = 20000;
    for (int i = 0; i < records; ++i) {
        const std::string name = (i % 50 == 0 ? "\xC3\x89t\xC3\xA9 " : "Holiday Photo ") +
                                 std::to_string(i) + (i % 2 ? ".JPG" : ".Txt");
        foldedBytes += CaseFold::foldUtf8(name).size();
        index.append(i + 1, name);
    }
    index.compact();
    EXPECT_LT(index.memoryBytes(), foldedBytes + std::size_t(records) * 10);
}

// The store fills the index afresh after another program wrote, whatever rowids it used; the
// names then visited are the table's, in rowid order, as stored.
class NameIndexStoreTest : public ::testing::Test
{
protected:
    std::string path() const
    {
        return dir.filePath(QStringLiteral("VelmoraData.mdb")).toStdString();
    }

    void otherProgram(const std::string& sql) { runAsAnotherProgram(path(), sql); }

    // The table read directly, in rowid order, through the pattern on column (of Name, Disk
    // and Information; NULL matches no pattern but "*"), giving each match's name.
    std::vector<Entry> inTable(const std::string& pattern, const char* column = "Name")
    {
        const PatternMatcher matcher(pattern);
        std::vector<Entry> out;
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        const std::string sql =
            std::string("SELECT rowid, Name, ") + column + " FROM Archive ORDER BY rowid";
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* text = static_cast<const char*>(sqlite3_column_blob(stmt, 1));
            std::string name(text ? text : "", std::size_t(sqlite3_column_bytes(stmt, 1)));
            const auto* value = static_cast<const char*>(sqlite3_column_blob(stmt, 2));
            const std::string tested(value ? value : "",
                                     std::size_t(sqlite3_column_bytes(stmt, 2)));
            const bool null = sqlite3_column_type(stmt, 2) == SQLITE_NULL;
            if (matcher.matchesEverything() || (!null && matcher.matches(tested)))
                out.push_back({sqlite3_column_int64(stmt, 0), std::move(name)});
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return out;
    }

    std::vector<Entry> scanned(const std::string& pattern, LookupField field = LookupField::Name)
    {
        std::vector<Entry> out;
        store->scanNames(LookupCriterion::pattern(field, pattern),
                         [&](std::int64_t id, std::string_view name) {
                             out.push_back({id, std::string(name)});
                         });
        return out;
    }

    void agree(const char* when)
    {
        for (const char* pattern : {"*", "*abc*", "*B*", "*é*"}) {
            SCOPED_TRACE(std::string(when) + ", pattern " + pattern);
            EXPECT_EQ(scanned(pattern), inTable(pattern));
        }
    }

    // Patterns on the disk and the comment, which the names held answer from their runs of
    // values, agree with the table read directly.
    void agreeOnValues(const char* when)
    {
        for (const char* pattern : {"*", "*o*", "Ph*", "*[0-9]", "?", "*é*"}) {
            SCOPED_TRACE(std::string(when) + ", pattern " + pattern);
            EXPECT_EQ(scanned(pattern, LookupField::Disk), inTable(pattern, "Disk"));
            EXPECT_EQ(scanned(pattern, LookupField::Information), inTable(pattern, "Information"));
        }
    }

    QTemporaryDir dir;
    std::unique_ptr<CatalogueStore> store = openCatalogue(path());
};

TEST_F(NameIndexStoreTest, FillsAfreshAfterAnotherProgramWroteAnyRowids)
{
    for (const char* name : {"One.TXT", "two abc",
                             "Th\xC3\x89"
                             "abc",
                             "", "FOUR", "five"})
        store->AddRecord(name, "D", "", "/");
    agree("at first");
    // Rowids in the gaps, far beyond, and the largest there is; names without lookup keys;
    // deletes that leave gaps; a rename.
    otherProgram("INSERT INTO Archive (rowid, Name, Disk, Information, Path) VALUES "
                 "(100, 'Hundred ABC', 'O', '', '/'), "
                 "(9223372036854775807, 'Largest abc', 'O', '', '/'), "
                 "(4611686018427387904, 'Half \xC3\x89', 'O', '', '/');"
                 "DELETE FROM Archive WHERE rowid IN (2, 4);"
                 "UPDATE Archive SET Name = 'renamed ABC' WHERE rowid = 5;");
    agree("after another program wrote");
    // With the largest rowid taken, SQLite gives this one any free rowid, below the others.
    store->AddRecord("Random Row abc", "D", "", "/");
    agree("after an add at a random rowid");
    store->FindFirst(LookupCriterion::exact(LookupField::Name, "hundred abc"));
    store->Delete();
    agree("after a delete");
}

TEST_F(NameIndexStoreTest, PatternsOnTheDiskAndTheCommentAgreeWithTheTableThroughEveryWrite)
{
    struct Add
    {
        const char *name, *disk, *information;
    };
    // Runs of one disk and comment, as recordings make them, and values that come back.
    for (const Add& a : std::vector<Add>{{"a", "Photos 1", "holiday"},
                                         {"b", "Photos 1", "holiday"},
                                         {"c", "Photos 1", ""},
                                         {"d", "Music", "Café"},
                                         {"e", "Photos 1", "holiday"},
                                         {"f", "x", "x"}})
        store->AddRecord(a.name, a.disk, a.information, "/");
    agreeOnValues("at first");
    store->AddRecord("g", "Music", "Café", "/");
    agreeOnValues("after an add to the names held");
    store->FindFirst(LookupCriterion::exact(LookupField::Name, "b"));
    store->Delete();
    agreeOnValues("after a delete");
    store->FindFirst(LookupCriterion::exact(LookupField::Name, "a"));
    const std::optional<FoundRecord> found = store->currentFound();
    ASSERT_TRUE(found);
    ASSERT_TRUE(store->ReplaceSame(*found, {"a", "Photos 2", "edited", "/"}));
    agreeOnValues("after an edit");
    // Another program's rows without a comment (NULL), which no pattern but "*" matches.
    otherProgram("INSERT INTO Archive (Name, Disk) VALUES ('n1', 'Photos 1'), ('n2', 'Photos 1');"
                 "UPDATE Archive SET Information = 'holidays' WHERE Name = 'c';");
    agreeOnValues("after another program wrote");
    store->DeleteAll();
    agreeOnValues("after Delete All");
    store->AddRecord("h", "Photos 3", "new", "/");
    agreeOnValues("after an add to an emptied catalogue");
}

} // namespace
