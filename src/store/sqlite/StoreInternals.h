#pragma once

// What the files of the catalogue store share: reading a column, the test that a lookup applies
// to a field, and the plan by which a lookup reads the table. Private to the store: only its own
// .cpp files include this header, and nothing here is part of the store's interface.

#include "AsciiRunSearch.h"
#include "CaseFold.h"
#include "LookupCriterion.h"
#include "PatternMatcher.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// SQLite's page cache, in kilobytes: for reading and single writes, and while a recording's
// groups are written. A group's adds land all over the name index; once that index outgrows
// the cache, every group reads most of it back from the file, so a recording keeps more of it.
inline constexpr int CacheKilobytes = 32768;
inline constexpr int RecordingCacheKilobytes = 131072;

inline std::string cacheSizePragma(int kilobytes)
{
    return "PRAGMA cache_size=-" + std::to_string(kilobytes);
}

inline std::string columnText(sqlite3_stmt* stmt, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    if (text == nullptr)
        return {};
    return std::string(text, std::size_t(sqlite3_column_bytes(stmt, column)));
}

// An integer column that may be NULL (a fact not known).
inline std::optional<std::int64_t> columnOptional(sqlite3_stmt* stmt, int column)
{
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_int64(stmt, column);
}

// Binds a fact, NULL when it is not known.
inline void bindOptional(sqlite3_stmt* stmt, int parameter, const std::optional<std::int64_t>& v)
{
    if (v)
        sqlite3_bind_int64(stmt, parameter, *v);
    else
        sqlite3_bind_null(stmt, parameter);
}

inline std::string_view columnView(sqlite3_stmt* stmt, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    if (text == nullptr)
        return {};
    return std::string_view(text, std::size_t(sqlite3_column_bytes(stmt, column)));
}

// Compares two texts without regard to case, without building folded copies.
inline bool equalFolded(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (CaseFold::foldCodePoint(CaseFold::decodeUtf8(a, i)) !=
            CaseFold::foldCodePoint(CaseFold::decodeUtf8(b, j)))
            return false;
    }
    return i == a.size() && j == b.size();
}

// An upper bound for every text that starts with prefix: the prefix followed by a byte that
// no UTF-8 text holds. SQLite compares text as bytes, so [prefix, bound) is exactly the range.
inline std::string prefixBound(const std::string& prefix)
{
    return prefix + "\xF5";
}

// A name from the schema in SQL text, as an identifier: names cannot be bound as parameters.
inline std::string quotedName(const std::string& name)
{
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c;
        if (c == '"')
            quoted += c;
    }
    return quoted + '"';
}

// The disk that holds the file at path, named by the directory it is mounted on
// (CatalogueFile.cpp).
std::string mountPointOf(const std::string& path);
// The bytes free for this user on the disk that holds the file at path; -1 when unknown.
std::int64_t freeBytesFor(const std::string& path);

// Counts the rows of Archive and the entries of each of its indexes, and gives the indexes
// whose count differs: each lacks rows or holds rows that are gone. SQLITE_ROW when counted,
// or the failure that stopped it (CatalogueFile.cpp).
int indexesNotMatchingTable(sqlite3* db, std::vector<std::string>* indexes);

// The names under which VelmoraSettings keeps the catalogue's recording choices
// (CatalogueSettings), each "1" or "0".
inline constexpr const char* EveryFileSetting = "RecordEveryFile";
inline constexpr const char* HiddenFilesSetting = "RecordHiddenFiles";

// The folding the catalogue's lookup keys were made with, as the catalogue records it (in our
// table VelmoraSettings); empty when it records none (CatalogueSchema.cpp).
std::string recordedKeyFolding(sqlite3* db);

// The catalogue's version, PRAGMA user_version: 0 when the file has none or it cannot be read.
inline int readUserVersion(sqlite3* db)
{
    sqlite3_stmt* stmt = nullptr;
    int userVersion = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        userVersion = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    return userVersion;
}

// Resets a statement on every way out of a scan, an exception from a receiver included, so
// that no read transaction stays open behind it.
class StatementReset
{
public:
    explicit StatementReset(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    ~StatementReset() { sqlite3_reset(m_stmt); }
    StatementReset(const StatementReset&) = delete;
    StatementReset& operator=(const StatementReset&) = delete;

private:
    sqlite3_stmt* m_stmt;
};

// A statement prepared for one use (SqliteConnection::prepareOnce), finalized on every way out.
struct FinalizeStatement
{
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using OneUseStatement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// Runs the statements of one query in one read snapshot, so that the counts and the rows they
// name agree even while another program writes; ended on every way out. Inside a transaction
// already open the query reads that transaction's view.
class QuerySnapshot
{
public:
    explicit QuerySnapshot(sqlite3* db) : m_db(db)
    {
        if (sqlite3_get_autocommit(m_db) != 0 &&
            sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK)
            m_began = true;
    }
    ~QuerySnapshot()
    {
        // A read transaction writes nothing: ending it cannot lose anything.
        if (m_began && sqlite3_get_autocommit(m_db) == 0 &&
            sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    QuerySnapshot(const QuerySnapshot&) = delete;
    QuerySnapshot& operator=(const QuerySnapshot&) = delete;

private:
    sqlite3* m_db;
    bool m_began = false;
};

// What a lookup compares a field with.
struct FieldTest
{
    // A test of a folded key (NameKey): whether it holds this folded text, byte for byte.
    struct Holding
    {
        std::string folded;
    };
    explicit FieldTest(Holding h) : held(std::move(h.folded)) {}

    explicit FieldTest(const LookupCriterion& c)
    {
        if (c.match == MatchKind::Pattern) {
            matcher.emplace(c.value);
            if (matcher->isLiteral()) {
                literal = matcher->literalText();
                matcher.reset();
            } else {
                const std::string& run = matcher->longestLiteralRun();
                if (std::all_of(run.begin(), run.end(),
                                [](char b) { return static_cast<unsigned char>(b) < 0x80; }))
                    asciiRun = run;
            }
        } else {
            literal = c.value;
        }
    }
    bool matches(std::string_view text) const
    {
        if (!held.empty())
            return text.find(held) != std::string_view::npos;
        if (matcher) {
            // Most values of a scan cannot hold the pattern's literal run: they are told apart
            // without trying the pattern on them.
            if (!asciiRun.empty() &&
                AsciiRunSearch::find(text, asciiRun) == AsciiRunSearch::Found::Absent)
                return false;
            return matcher->matches(text);
        }
        return equalFolded(text, literal);
    }
    bool everything() const { return matcher && matcher->matchesEverything(); }

    std::optional<PatternMatcher> matcher;
    std::string literal; // for an exact test (or a pattern without wildcards)
    // The pattern's longest literal run, folded, where it is ASCII (and not empty): every
    // match holds it (AsciiRunSearch).
    std::string asciiRun;
    // Holding: the folded text a key must hold.
    std::string held;
};

// The type tag under which a scan hands its FieldTest to velmora_matches.
inline constexpr const char* FieldTestPointerType = "velmora-field-test";

// velmora_matches(test, text): whether text passes the FieldTest bound as a pointer. Only a
// statement of the store can bind one; from anywhere else the pointer reads as null and
// nothing matches.
inline void matchesFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    const auto* test =
        static_cast<const FieldTest*>(sqlite3_value_pointer(argv[0], FieldTestPointerType));
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    if (test == nullptr || text == nullptr) {
        sqlite3_result_int(context, 0);
        return;
    }
    const std::string_view view(text, std::size_t(sqlite3_value_bytes(argv[1])));
    sqlite3_result_int(context, test->matches(view) ? 1 : 0);
}

// How a lookup reads the table. Exact and pattern lookups must not read the whole table when a
// key index can answer them; FindFirst and FindNext, scanNames and isCatalogued make that choice
// here, by planLookup (isCatalogued, always exact, by keyIndexAnswers alone).
struct LookupPlan
{
    enum class Kind
    {
        Exact,       // a probe of the field's key index: every match has the folded key
        PrefixRange, // the range [key, keyEnd) of the field's key index, its matches in it
        WholeTable   // every row in store order, the test applied to each
    };
    Kind kind = Kind::WholeTable;
    std::string key;    // Exact: the folded value; PrefixRange: the folded literal prefix
    std::string keyEnd; // PrefixRange: prefixBound(key), the end of the range (excluded)
};

// Whether a key index can answer a lookup on field: Name and Disk have one (Information has
// none), and it answers only while every row has its keys (keysComplete), since a row that
// another program added without them would be missed.
inline bool keyIndexAnswers(LookupField field, bool keysComplete)
{
    return field != LookupField::Information && keysComplete;
}

// Where a key index answers: exact, or a pattern without wildcards, is a probe; a pattern with a
// literal prefix reads that range, which holds every match because folding keeps a prefix a
// prefix. Anything else, and every lookup that no key index answers, reads the whole table.
inline LookupPlan planLookup(const LookupCriterion& criterion, const FieldTest& test,
                             bool keysComplete)
{
    if (!keyIndexAnswers(criterion.field, keysComplete))
        return {};
    if (!test.matcher)
        return {LookupPlan::Kind::Exact, CaseFold::foldUtf8(test.literal), {}};
    if (test.matcher->literalPrefix().empty())
        return {};
    std::string low = CaseFold::foldUtf8(test.matcher->literalPrefix());
    std::string high = prefixBound(low);
    return {LookupPlan::Kind::PrefixRange, std::move(low), std::move(high)};
}
