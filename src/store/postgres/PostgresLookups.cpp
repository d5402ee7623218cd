/*
 * Finds, scans and tests catalogue records by letting the server narrow the rows on folded keys
 * and then deciding on each candidate here, from the field's own text. A criterion becomes a
 * FieldTest, keyFilter turns that into an SQL condition with its parameters, and readRow fills a
 * row that the test accepts or passes over. Scans stream through one named cursor inside a
 * transaction, while find reads pages by id without a cursor. When the archive has no key columns
 * the condition is left out, and the same test runs over every row read.
 */
#include "PostgresLookups.h"

#include "CaseFold.h"
#include "PatternMatcher.h"
#include "PgConnection.h"
#include "PostgresKeys.h"
#include "PostgresOpening.h"
#include "PostgresTransactions.h"

#include <algorithm>
#include <unordered_map>

namespace {

// The rows a find reads at a time, and a cursor's batch.
constexpr int FindBatch = 256;
// Must equal the number in Fetch: forEachRow takes a batch shorter than this as the last one, so a
// smaller FETCH would end the visit early.
constexpr int FetchBatch = 4096;
constexpr const char* Fetch = "FETCH FORWARD 4096 FROM velmora_rows";

// Makes text literal inside a LIKE pattern, whose default escape is the backslash: 50%_a becomes
// 50\%\_a, so only the wildcards that keyFilter adds itself have effect.
std::string likeEscaped(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\\' || c == '%' || c == '_')
            out += '\\';
        out += c;
    }
    return out;
}

// What a lookup compares a field with: the same rule as the SQLite engine's.
struct FieldTest
{
    // A pattern the matcher reports as literal gives up its matcher and is compared as plain text,
    // which lets keyFilter use = on the key instead of LIKE. From then on an empty matcher means
    // that literal holds the text to compare.
    explicit FieldTest(const LookupCriterion& c)
    {
        if (c.match == MatchKind::Pattern) {
            matcher.emplace(c.value);
            if (matcher->isLiteral()) {
                literal = matcher->literalText();
                matcher.reset();
            }
        } else {
            literal = c.value;
        }
    }
    bool matches(std::string_view text) const
    {
        return matcher ? matcher->matches(text) : equalFolded(text, literal);
    }
    std::optional<PatternMatcher> matcher;
    std::string literal;
};

const std::string& fieldOf(const CatalogueRecord& r, LookupField field)
{
    switch (field) {
    case LookupField::Name:
        return r.Name;
    case LookupField::Disk:
        return r.Disk;
    case LookupField::Information:
        break;
    }
    return r.Information;
}

// The condition by which the server narrows a lookup down, on the field's key: "=" for an exact
// test (archive_name_key, archive_disk_key), LIKE for a pattern's literal start (a range of the
// same B-tree, which is COLLATE "C") and for its longest literal run (archive_name_trigrams).
// Rows without keys (another program's) pass, for the matcher to decide (archive_missing_keys).
// The keys' values go into params; the text holds only their numbers.
std::string keyFilter(const LookupCriterion& c, const FieldTest& test, bool keyed, PgParams& params)
{
    if (!keyed || c.field == LookupField::Information)
        return {};
    const std::string column = c.field == LookupField::Name ? "name_key" : "disk_key";
    // Names the parameter about to be added, so it has to be called before params.text. In find,
    // when the id bound has taken $1, the key becomes $2.
    const auto next = [&] { return "$" + std::to_string(params.count() + 1); };
    if (!test.matcher) {
        const std::string n = next();
        params.text(keyText(test.literal));
        return " AND (" + column + " = " + n + " OR " + column + " IS NULL)";
    }
    std::string conditions;
    const std::string prefix = keyText(test.matcher->literalPrefix());
    if (!prefix.empty()) {
        conditions += column + " LIKE " + next();
        params.text(likeEscaped(prefix) + "%");
    }
    // The run is folded already; one that held bytes that are not UTF-8 cannot be compared
    // with the keys, which hold U+FFFD for each of them.
    const std::string run = keyText(test.matcher->longestLiteralRun());
    if (!run.empty() && run.find("\xEF\xBF\xBD") == std::string::npos) {
        if (!conditions.empty())
            conditions += " AND ";
        conditions += column + " LIKE " + next();
        params.text("%" + likeEscaped(run) + "%");
    }
    // A pattern with neither a prefix nor a usable run gives no condition, and every row goes to
    // the matcher.
    if (conditions.empty())
        return {};
    // The outer brackets keep the OR inside this one condition; without them a row with a NULL key
    // would also get past the id bound in find.
    return " AND ((" + conditions + ") OR " + column + " IS NULL)";
}

// Columns are read by position, so their order must stay that of rowColumns.
void readRow(const PgResult& r, int i, PostgresRow& row)
{
    row.id = r.integer(i, 0);
    row.values.Name.assign(r.bytes(i, 1));
    row.values.Disk.assign(r.bytes(i, 2));
    row.values.Information.assign(r.bytes(i, 3));
    row.values.Path.assign(r.bytes(i, 4));
    row.facts = {r.optionalInteger(i, 5), r.optionalInteger(i, 6)};
}

} // namespace

bool equalFolded(std::string_view a, std::string_view b)
{
    // Each text has its own position, because characters that are equal once folded may take
    // different numbers of bytes.
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (CaseFold::foldCodePoint(CaseFold::decodeUtf8(a, i)) !=
            CaseFold::foldCodePoint(CaseFold::decodeUtf8(b, j)))
            return false;
    }
    // Both texts must be used up: one that is only the beginning of the other is not equal to it.
    return i == a.size() && j == b.size();
}

PostgresLookups::PostgresLookups(PgConnection& db, const PostgresOpening& opening,
                                 const PostgresTransactions& transactions)
    : m_db(db), m_opening(opening), m_transactions(transactions)
{
}

std::string PostgresLookups::rowColumns() const
{
    // The NULL columns keep size and modified at positions 5 and 6, so readRow serves both kinds
    // of archive.
    return m_opening.ours()
               ? "SELECT id, name, disk, information, path, size, modified FROM archive"
               : "SELECT id, name, disk, information, path, NULL::bigint, NULL::bigint "
                 "FROM archive";
}

bool PostgresLookups::ownSnapshot() const
{
    return m_transactions.depth() == 0 && !m_db.inTransaction();
}

// The cursor's name is fixed, so receive must not start another visit or scan on this connection
// while one runs. The row it is given is overwritten by the next one, so whatever it keeps has to
// be copied.
std::int64_t PostgresLookups::forEachRow(const std::string& sql, const PgParams& params,
                                         const RowReceiver& receive)
{
    const bool own = ownSnapshot();
    // A cursor of this kind lives only inside a transaction, so one is begun when none is open.
    if (own)
        m_db.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    try {
        m_db.exec(("DECLARE velmora_rows BINARY NO SCROLL CURSOR FOR " + sql).c_str(), params);
        std::int64_t visited = 0;
        PostgresRow row;
        for (;;) {
            const PgResult batch = m_db.exec(Fetch);
            for (int i = 0; i < batch.rows(); ++i) {
                readRow(batch, i, row);
                receive(row);
                ++visited;
            }
            // With 10000 rows the batches hold 4096, 4096 and 1808, and the third ends the loop;
            // with 8192 rows a third, empty batch does.
            if (batch.rows() < FetchBatch)
                break;
        }
        m_db.exec("CLOSE velmora_rows");
        if (own)
            m_db.exec("COMMIT");
        return visited;
    } catch (...) {
        // Rolling back the transaction begun here closes the cursor too. In a caller's transaction
        // only the cursor is closed, and the caller decides what becomes of the rest. An exception
        // from receive comes this way as well.
        m_db.execQuietly(own ? "ROLLBACK" : "CLOSE velmora_rows");
        throw;
    }
}

std::optional<PostgresRow> PostgresLookups::find(const LookupCriterion& criterion,
                                                 std::optional<std::int64_t> after)
{
    const FieldTest test(criterion);
    // Statement and parameters are built afresh for each page, because the id bound may first
    // appear on the second page and then shifts the key parameters' numbers.
    for (;;) {
        PgParams params;
        std::string sql = rowColumns() + " WHERE TRUE";
        if (after) {
            sql += " AND id > $1";
            params.integer(*after);
        }
        sql += keyFilter(criterion, test, m_opening.ours(), params);
        sql += " ORDER BY id LIMIT " + std::to_string(FindBatch);
        const PgResult rows = m_db.exec(sql.c_str(), params);
        PostgresRow row;
        for (int i = 0; i < rows.rows(); ++i) {
            readRow(rows, i, row);
            if (test.matches(fieldOf(row.values, criterion.field)))
                return row;
        }
        if (rows.rows() < FindBatch)
            return std::nullopt;
        // The whole page failed the test, so the next one starts behind its last id. Unlike an
        // OFFSET, this place does not shift when earlier records are deleted meanwhile.
        after = row.id;
    }
}

std::int64_t PostgresLookups::scan(const LookupCriterion& criterion, const RowReceiver& receive)
{
    const FieldTest test(criterion);
    PgParams params;
    const std::string sql = rowColumns() + " WHERE TRUE" +
                            keyFilter(criterion, test, m_opening.ours(), params) + " ORDER BY id";
    std::int64_t matched = 0;
    // The number forEachRow returns also includes rows that passed the key filter and failed the
    // test, so matches are counted here.
    forEachRow(sql, params, [&](const PostgresRow& row) {
        if (!test.matches(fieldOf(row.values, criterion.field)))
            return;
        receive(row);
        ++matched;
    });
    return matched;
}

std::optional<PostgresRow> PostgresLookups::first()
{
    const PgResult rows = m_db.exec((rowColumns() + " ORDER BY id LIMIT 1").c_str());
    if (rows.rows() == 0)
        return std::nullopt;
    PostgresRow row;
    readRow(rows, 0, row);
    return row;
}

std::optional<PostgresRow> PostgresLookups::byId(std::int64_t id, bool forUpdate)
{
    // Outside a transaction the row lock would end with the statement itself.
    const std::string sql = rowColumns() + " WHERE id = $1" + (forUpdate ? " FOR UPDATE" : "");
    const PgResult rows = m_db.exec(sql.c_str(), PgParams().integer(id));
    if (rows.rows() == 0)
        return std::nullopt;
    PostgresRow row;
    readRow(rows, 0, row);
    return row;
}

std::int64_t PostgresLookups::count()
{
    return m_db.exec("SELECT count(*) FROM archive").integer(0, 0);
}

bool PostgresLookups::isCatalogued(std::string_view name)
{
    return areCatalogued({name}).front();
}

std::vector<bool> PostgresLookups::areCatalogued(const std::vector<std::string_view>& names)
{
    std::vector<bool> out(names.size(), false);
    constexpr std::size_t Chunk = 1000;
    for (std::size_t from = 0; from < names.size(); from += Chunk) {
        const std::size_t to = std::min(names.size(), from + Chunk);
        // archive_name_key, and the rows without keys; a catalogue without keys is read whole.
        PgParams params;
        std::string sql = "SELECT name FROM archive";
        if (m_opening.ours()) {
            sql += " WHERE name_key IN (";
            for (std::size_t k = from; k < to; ++k) {
                // Numbering restarts in each chunk: for k = 1000 in the second chunk, k - from + 1
                // gives $1.
                sql += (k == from ? "$" : ", $") + std::to_string(k - from + 1);
                params.text(keyText(names[k]));
            }
            sql += ") OR name_key IS NULL";
        }
        const PgResult rows = m_db.exec(sql.c_str(), params);
        // Grouped by a key computed from the name, not by name_key, which is NULL in some of these
        // rows. Each name is then compared only with the candidates that share its key.
        std::unordered_map<std::string, std::vector<std::string>> byKey;
        for (int r = 0; r < rows.rows(); ++r)
            byKey[keyText(rows.bytes(r, 0))].push_back(rows.text(r, 0));
        for (std::size_t k = from; k < to; ++k) {
            const auto found = byKey.find(keyText(names[k]));
            if (found == byKey.end())
                continue;
            // Different names can share a key, since bytes that are not UTF-8 all become U+FFFD,
            // so equalFolded decides.
            for (const std::string& candidate : found->second)
                if (equalFolded(candidate, names[k]))
                    out[k] = true;
        }
    }
    return out;
}

// Nothing is folded here: unlike in isCatalogued, a record whose name differs only in case does
// not count.
bool PostgresLookups::isRecordedAt(std::string_view disk, std::string_view path,
                                   std::string_view name)
{
    // archive_place.
    const PgResult rows =
        m_db.exec("SELECT 1 FROM archive WHERE disk = $1 AND path = $2 AND name = $3 LIMIT 1",
                  PgParams().bytes(disk).bytes(path).bytes(name));
    return rows.rows() != 0;
}
