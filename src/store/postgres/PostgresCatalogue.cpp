#include "PostgresCatalogue.h"

#include "CaseFold.h"
#include "PatternMatcher.h"
#include "PostgresKeys.h"
#include "PostgresSchema.h"

#include <algorithm>
#include <climits>
#include <unordered_map>
#include <utility>

namespace {

constexpr const char* EveryFileSetting = "RecordEveryFile";
constexpr const char* HiddenFilesSetting = "RecordHiddenFiles";
constexpr const char* KeyFoldingSetting = "KeyFolding";

// The rows a find reads at a time, and a cursor's batch.
constexpr int FindBatch = 256;
constexpr int FetchBatch = 4096;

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

bool equalFolded(std::string_view a, std::string_view b)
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

// What a lookup compares a field with: the same rule as the SQLite engine's.
struct FieldTest
{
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
// test, LIKE for a pattern's literal start (the B-tree's range) and its longest literal run (the
// trigram index). Rows without keys (another program's) pass, for the matcher to decide. The
// keys' values go into params; the text holds only their numbers.
std::string keyFilter(const LookupCriterion& c, const FieldTest& test, bool keyed, PgParams& params)
{
    if (!keyed || c.field == LookupField::Information)
        return {};
    const std::string column = c.field == LookupField::Name ? "name_key" : "disk_key";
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
    if (!run.empty() && run.find("\xEF\xBF\xBD") == std::string::npos &&
        test.matcher->longestLiteralRun().find("\xEF\xBF\xBD") == std::string::npos) {
        if (!conditions.empty())
            conditions += " AND ";
        conditions += column + " LIKE " + next();
        params.text("%" + likeEscaped(run) + "%");
    }
    if (conditions.empty())
        return {};
    return " AND ((" + conditions + ") OR " + column + " IS NULL)";
}

} // namespace

PostgresCatalogue::PostgresCatalogue(const std::string& location, Access access)
    : m_location(location), m_db(location, access)
{
    open();
}

PostgresCatalogue::~PostgresCatalogue()
{
    try {
        commitPending();
    } catch (...) {
        // Nothing can be reported from here; the server rolled the group's transaction back.
    }
}

// ---- opening ----

void PostgresCatalogue::vet(bool& archiveExists)
{
    archiveExists = false;
    bool hasVersion = false;
    m_hasSettings = m_hasDisks = m_hasChanges = false;
    const PgResult relations = m_db.exec(PostgresSchema::Relations);
    for (int i = 0; i < relations.rows(); ++i) {
        const std::string name = relations.text(i, 0);
        const std::string kind = relations.text(i, 1);
        if (name == "archive") {
            if (kind != "r" && kind != "p")
                throw VelmoraError(VelmoraError::NotACatalogue,
                                   "The catalogue " + filePath() +
                                       " is not a catalogue: its archive is not a table.");
            archiveExists = true;
        }
        hasVersion = hasVersion || name == "velmora_version";
        m_hasSettings = m_hasSettings || name == "velmora_settings";
        m_hasDisks = m_hasDisks || name == "velmora_disks";
        m_hasChanges = m_hasChanges || name == "velmora_changes";
    }
    if (hasVersion) {
        const std::int64_t version = m_db.exec(PostgresSchema::Version).integer(0, 0);
        if (version > SchemaVersion)
            throw VelmoraError(VelmoraError::NotACatalogue,
                               "The catalogue " + filePath() + " is of a newer version (" +
                                   std::to_string(version) + ") than this Velmora reads (" +
                                   std::to_string(SchemaVersion) + "); it was left as it was.");
    }
    m_ours = false;
    if (!archiveExists)
        return;
    const PgResult columns = m_db.exec(PostgresSchema::ArchiveColumns);
    std::unordered_map<std::string, std::string> types;
    for (int i = 0; i < columns.rows(); ++i)
        types[columns.text(i, 0)] = columns.text(i, 1);
    const auto is = [&](const char* column, const char* type) {
        const auto found = types.find(column);
        return found != types.end() && found->second == type;
    };
    if (!is("id", "bigint") || !is("name", "bytea") || !is("disk", "bytea") ||
        !is("information", "bytea") || !is("path", "bytea"))
        throw VelmoraError(VelmoraError::NotACatalogue,
                           "The catalogue " + filePath() +
                               " is not a catalogue: its table archive lacks the columns id, "
                               "name, disk, information and path of a catalogue.");
    m_ours = is("name_key", "text") && is("disk_key", "text") && is("size", "bigint") &&
             is("modified", "bigint") && hasVersion;
}

void PostgresCatalogue::open()
{
    bool archiveExists = false;
    vet(archiveExists);
    if (m_db.access() == Access::ReadOnly) {
        // Nothing is made for a reader: a database without a catalogue is refused.
        if (!archiveExists)
            throw VelmoraError(VelmoraError::NotACatalogue, "The catalogue " + filePath() +
                                                                " does not exist: its database "
                                                                "holds no table archive.");
        return;
    }
    if (!m_ours || !m_hasSettings || !m_hasDisks || !m_hasChanges ||
        m_db.exec(PostgresSchema::Version).integer(0, 0) < SchemaVersion)
        ensureSchema();
    // Keys made by another folding are made again.
    const PgResult folding = m_db.exec("SELECT value FROM velmora_settings WHERE name = $1",
                                       PgParams().text(KeyFoldingSetting));
    const std::string ours = CaseFold::version();
    if (folding.rows() == 0 || folding.text(0, 0) != ours) {
        writeTransaction([&] {
            if (folding.rows() != 0)
                m_db.exec("UPDATE archive SET name_key = NULL, disk_key = NULL");
            m_db.exec("INSERT INTO velmora_settings (name, value) VALUES ($1, $2) "
                      "ON CONFLICT (name) DO UPDATE SET value = excluded.value",
                      PgParams().text(KeyFoldingSetting).text(ours));
        });
    }
    fillMissingKeys();
}

void PostgresCatalogue::ensureSchema()
{
    m_db.exec("BEGIN");
    try {
        m_db.exec(PostgresSchema::TakeWritersLock);
        // Vetted again now that no other store can be making it.
        bool archiveExists = false;
        vet(archiveExists);
        for (const char* statement : PostgresSchema::Create)
            m_db.exec(statement);
        m_db.exec("SAVEPOINT trigrams");
        std::optional<VelmoraError> failure;
        for (const char* statement : PostgresSchema::Trigrams) {
            m_db.tryExec(statement, {}, failure);
            if (failure)
                break;
        }
        m_db.exec(failure ? "ROLLBACK TO SAVEPOINT trigrams" : "RELEASE SAVEPOINT trigrams");
        m_db.exec(PostgresSchema::SetVersion, PgParams().integer(SchemaVersion));
        m_db.exec(PostgresSchema::RaiseVersion, PgParams().integer(SchemaVersion));
        m_db.exec("COMMIT");
    } catch (...) {
        m_db.execQuietly("ROLLBACK");
        throw;
    }
    bool archiveExists = false;
    vet(archiveExists);
}

void PostgresCatalogue::fillMissingKeys()
{
    // Rows another program added (or renamed) without our keys get them; until then every
    // keyed lookup reads them through archive_missing_keys as well.
    if (m_db.access() != Access::ReadWrite || !m_ours || m_depth > 0)
        return;
    std::optional<std::int64_t> after;
    for (;;) {
        PgParams params;
        std::string sql = "SELECT id, name, disk FROM archive WHERE "
                          "(name_key IS NULL OR disk_key IS NULL)";
        if (after) {
            sql += " AND id > $1";
            params.integer(*after);
        }
        sql += " ORDER BY id LIMIT 1000";
        const PgResult rows = m_db.exec(sql.c_str(), params);
        if (rows.rows() == 0)
            return;
        writeTransaction([&] {
            for (int i = 0; i < rows.rows(); ++i)
                m_db.exec("UPDATE archive SET name_key = $1, disk_key = $2 WHERE id = $3 "
                          "AND coalesce(name, ''::bytea) = $4 AND coalesce(disk, ''::bytea) = $5",
                          PgParams()
                              .text(keyText(rows.bytes(i, 1)))
                              .text(keyText(rows.bytes(i, 2)))
                              .integer(rows.integer(i, 0))
                              .bytes(rows.bytes(i, 1))
                              .bytes(rows.bytes(i, 2)));
        });
        after = rows.integer(rows.rows() - 1, 0);
        if (rows.rows() < 1000)
            return;
    }
}

void PostgresCatalogue::setBusyTimeout(std::chrono::milliseconds timeout)
{
    m_db.setBusyTimeout(timeout);
}

// ---- transactions ----

void PostgresCatalogue::lockForWriting()
{
    // Writers take turns, as with SQLite's write lock: a group's names are looked up again
    // and its identities handed out while no other store of ours writes.
    m_db.exec(PostgresSchema::TakeWritersLock);
}

// The change counter: each statement that writes archive steps it, this store's own included;
// what this store's committed transactions stepped it by is counted apart.
std::int64_t PostgresCatalogue::othersWrites()
{
    // Only a store that writes groups asks; a role that may only read may not read the
    // sequence either.
    if (!m_hasChanges || m_db.access() == Access::ReadOnly)
        return 0;
    const PgResult r =
        m_db.exec("SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM velmora_changes");
    return r.integer(0, 0) - m_ownWrites;
}

namespace {

// The counter's value inside a write transaction of ours, before and after its statements.
std::int64_t counterNow(PgConnection& db, bool hasChanges)
{
    if (!hasChanges)
        return 0;
    return db.exec("SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM velmora_changes")
        .integer(0, 0);
}

} // namespace

void PostgresCatalogue::writeTransaction(const std::function<void()>& body)
{
    if (m_depth > 0) {
        body();
        return;
    }
    m_db.exec("BEGIN");
    try {
        lockForWriting();
        const std::int64_t before = counterNow(m_db, m_hasChanges);
        body();
        const std::int64_t after = counterNow(m_db, m_hasChanges);
        m_db.exec("COMMIT");
        m_ownWrites += after - before;
    } catch (...) {
        m_db.execQuietly("ROLLBACK");
        throw;
    }
}

void PostgresCatalogue::beginTransaction()
{
    commitPending();
    if (m_depth++ == 0) {
        try {
            m_db.exec("BEGIN");
            lockForWriting();
            m_counterAtBegin = counterNow(m_db, m_hasChanges);
        } catch (...) {
            m_depth = 0;
            m_db.execQuietly("ROLLBACK");
            throw;
        }
    }
}

void PostgresCatalogue::commitTransaction()
{
    if (--m_depth > 0)
        return;
    try {
        const std::int64_t after = counterNow(m_db, m_hasChanges);
        m_db.exec("COMMIT");
        m_ownWrites += after - m_counterAtBegin;
    } catch (...) {
        m_db.execQuietly("ROLLBACK");
        throw;
    }
}

void PostgresCatalogue::rollbackTransaction()
{
    if (--m_depth > 0)
        return;
    m_db.execQuietly("ROLLBACK");
    clearCurrent();
}

// ---- the cursor ----

void PostgresCatalogue::clearCurrent() noexcept
{
    m_currentId.reset();
    m_values.Name.clear();
    m_values.Disk.clear();
    m_values.Information.clear();
    m_values.Path.clear();
    m_facts = {};
}

void PostgresCatalogue::setCurrent(const Row& row)
{
    m_currentId = row.id;
    m_values = row.values;
    m_facts = row.facts;
    m_noMatch = false;
}

std::optional<FoundRecord> PostgresCatalogue::currentFound() const
{
    if (!m_currentId)
        return std::nullopt;
    return FoundRecord{*m_currentId, m_values};
}

std::string PostgresCatalogue::rowColumns() const
{
    return m_ours ? "SELECT id, name, disk, information, path, size, modified FROM archive"
                  : "SELECT id, name, disk, information, path, NULL::bigint, NULL::bigint "
                    "FROM archive";
}

namespace {

void readRow(const PgResult& r, int i, CatalogueRecord& values, FileFacts& facts, std::int64_t& id)
{
    id = r.integer(i, 0);
    values.Name.assign(r.bytes(i, 1));
    values.Disk.assign(r.bytes(i, 2));
    values.Information.assign(r.bytes(i, 3));
    values.Path.assign(r.bytes(i, 4));
    facts = {r.optionalInteger(i, 5), r.optionalInteger(i, 6)};
}

} // namespace

std::int64_t PostgresCatalogue::forEachRow(const std::string& sql, const PgParams& params,
                                           const RowReceiver& receive)
{
    // One snapshot for the whole read, however slowly the receiver takes the rows; a cursor
    // brings them in batches, so a million records are never all in memory.
    const bool own = m_depth == 0 && !m_db.inTransaction();
    if (own)
        m_db.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    try {
        m_db.exec(("DECLARE velmora_rows BINARY NO SCROLL CURSOR FOR " + sql).c_str(), params);
        std::int64_t visited = 0;
        Row row;
        for (;;) {
            const PgResult batch = m_db.exec("FETCH FORWARD 4096 FROM velmora_rows");
            for (int i = 0; i < batch.rows(); ++i) {
                readRow(batch, i, row.values, row.facts, row.id);
                receive(row);
                ++visited;
            }
            if (batch.rows() < FetchBatch)
                break;
        }
        m_db.exec("CLOSE velmora_rows");
        if (own)
            m_db.exec("COMMIT");
        return visited;
    } catch (...) {
        m_db.execQuietly(own ? "ROLLBACK" : "CLOSE velmora_rows");
        throw;
    }
}

void PostgresCatalogue::beginCommandRead()
{
    if (m_depth > 0)
        return;
    try {
        commitPending();
    } catch (const VelmoraError& error) {
        // The recording's group, kept out by another program's lock, stays in memory for its
        // next attempt; the lookup goes on without it rather than fail as well.
        if (!isBusy(error))
            throw;
    }
}

void PostgresCatalogue::beginWholeRead()
{
    beginCommandRead();
    clearCurrent();
    m_noMatch = true;
}

void PostgresCatalogue::find(const LookupCriterion& criterion, std::optional<std::int64_t> after)
{
    const FieldTest test(criterion);
    clearCurrent();
    m_noMatch = true;
    for (;;) {
        PgParams params;
        std::string sql = rowColumns() + " WHERE TRUE";
        if (after) {
            sql += " AND id > $1";
            params.integer(*after);
        }
        sql += keyFilter(criterion, test, m_ours, params);
        sql += " ORDER BY id LIMIT " + std::to_string(FindBatch);
        const PgResult rows = m_db.exec(sql.c_str(), params);
        Row row;
        for (int i = 0; i < rows.rows(); ++i) {
            readRow(rows, i, row.values, row.facts, row.id);
            if (test.matches(fieldOf(row.values, criterion.field))) {
                setCurrent(row);
                return;
            }
        }
        if (rows.rows() < FindBatch)
            return;
        after = row.id;
    }
}

void PostgresCatalogue::FindFirst(const LookupCriterion& criterion)
{
    beginCommandRead();
    find(criterion, std::nullopt);
}

void PostgresCatalogue::FindNext(const LookupCriterion& criterion)
{
    const std::optional<std::int64_t> after = m_currentId;
    beginCommandRead();
    find(criterion, after);
}

void PostgresCatalogue::Refresh()
{
    commitPending();
    fillMissingKeys();
    clearCurrent();
    const PgResult rows = m_db.exec((rowColumns() + " ORDER BY id LIMIT 1").c_str());
    m_noMatch = rows.rows() == 0;
    if (rows.rows() != 0) {
        Row row;
        readRow(rows, 0, row.values, row.facts, row.id);
        setCurrent(row);
    }
}

bool PostgresCatalogue::fetchById(std::int64_t id, Row& row, bool forUpdate)
{
    const std::string sql = rowColumns() + " WHERE id = $1" + (forUpdate ? " FOR UPDATE" : "");
    const PgResult rows = m_db.exec(sql.c_str(), PgParams().integer(id));
    if (rows.rows() == 0)
        return false;
    readRow(rows, 0, row.values, row.facts, row.id);
    return true;
}

void PostgresCatalogue::findEntry(std::int64_t id, const std::string& name)
{
    beginCommandRead();
    clearCurrent();
    Row row;
    m_noMatch = !fetchById(id, row, false) || row.values.Name != name;
    if (!m_noMatch)
        setCurrent(row);
}

std::int64_t PostgresCatalogue::scan(const LookupCriterion& criterion, const RowReceiver& receive)
{
    const FieldTest test(criterion);
    PgParams params;
    const std::string sql =
        rowColumns() + " WHERE TRUE" + keyFilter(criterion, test, m_ours, params) + " ORDER BY id";
    std::int64_t matched = 0;
    forEachRow(sql, params, [&](const Row& row) {
        if (!test.matches(fieldOf(row.values, criterion.field)))
            return;
        receive(row);
        ++matched;
    });
    return matched;
}

std::int64_t PostgresCatalogue::scanNames(const LookupCriterion& criterion,
                                          const NameReceiver& receive)
{
    beginWholeRead();
    return scan(criterion, [&](const Row& row) { receive(row.id, row.values.Name); });
}

std::int64_t PostgresCatalogue::scanRecords(const LookupCriterion& criterion,
                                            const RecordReceiver& receive)
{
    beginWholeRead();
    return scan(criterion, [&](const Row& row) { receive(row.id, row.values); });
}

std::int64_t PostgresCatalogue::scanFiles(const LookupCriterion& criterion,
                                          const FileReceiver& receive)
{
    beginWholeRead();
    return scan(criterion, [&](const Row& row) { receive(row.id, row.values, row.facts); });
}

bool PostgresCatalogue::nameCatalogued(const std::string& name)
{
    PgParams params;
    std::string sql = "SELECT name FROM archive";
    if (m_ours) {
        sql += " WHERE name_key = $1 OR name_key IS NULL";
        params.text(keyText(name));
    }
    const PgResult rows = m_db.exec(sql.c_str(), params);
    for (int i = 0; i < rows.rows(); ++i)
        if (equalFolded(rows.bytes(i, 0), name))
            return true;
    return false;
}

bool PostgresCatalogue::isCatalogued(const std::string& name, Commit commit)
{
    if (commit == Commit::Grouped && m_depth == 0) {
        if (m_pending.holdsKey(CaseFold::foldUtf8(name)))
            return true;
        if (!m_groupLookups) {
            // What others wrote from now on is what the group's writing must look for.
            m_groupLookups = true;
            if (!m_groupTimed) {
                m_groupStarted = std::chrono::steady_clock::now();
                m_groupTimed = true;
            }
            if (m_pending.empty())
                m_groupVersion = othersWrites();
        }
        return nameCatalogued(name);
    }
    beginCommandRead();
    return nameCatalogued(name);
}

bool PostgresCatalogue::recordedAt(std::string_view disk, std::string_view path,
                                   std::string_view name)
{
    // archive_place.
    const PgResult rows =
        m_db.exec("SELECT 1 FROM archive WHERE disk = $1 AND path = $2 AND name = $3 LIMIT 1",
                  PgParams().bytes(disk).bytes(path).bytes(name));
    return rows.rows() != 0;
}

bool PostgresCatalogue::isRecordedAt(const std::string& disk, const std::string& path,
                                     const std::string& name)
{
    beginCommandRead();
    return recordedAt(disk, path, name);
}

std::int64_t PostgresCatalogue::recordCount()
{
    beginCommandRead();
    return m_db.exec("SELECT count(*) FROM archive").integer(0, 0);
}

// ---- writes ----

bool PostgresCatalogue::insertRow(std::string_view name, std::string_view disk,
                                  std::string_view information, std::string_view path,
                                  const FileFacts& facts)
{
    const PgResult done =
        m_db.exec("INSERT INTO archive (name, disk, information, path, name_key, disk_key, size, "
                  "modified) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
                  PgParams()
                      .bytes(name)
                      .bytes(disk)
                      .bytes(information)
                      .bytes(path)
                      .text(keyText(name))
                      .text(keyText(disk))
                      .optionalInteger(facts.size)
                      .optionalInteger(facts.modified));
    // A trigger of another program's may have dropped the row quietly.
    return done.changed() != 0;
}

void PostgresCatalogue::deleteRow(std::int64_t id)
{
    m_db.exec("DELETE FROM archive WHERE id = $1", PgParams().integer(id));
}

void PostgresCatalogue::AddRecord(const std::string& name, const std::string& disk,
                                  const std::string& information, const std::string& path,
                                  Commit commit, const FileFacts& facts, Placement placement)
{
    if (commit == Commit::Grouped && m_depth == 0) {
        if (!m_groupTimed) {
            m_groupStarted = std::chrono::steady_clock::now();
            m_groupTimed = true;
        }
        const bool byPlace = placement == Placement::OncePerPlace;
        m_pending.add(name, CaseFold::foldUtf8(name), disk, CaseFold::foldUtf8(disk), information,
                      path, byPlace || m_groupLookups, byPlace, facts);
        clearCurrent();
        commitGroupIfDue();
        return;
    }
    commitPending();
    writeTransaction([&] { insertRow(name, disk, information, path, facts); });
    clearCurrent();
}

void PostgresCatalogue::Delete(Commit)
{
    if (!m_currentId)
        throw VelmoraError::standard(VelmoraError::NoCurrentRecord);
    const std::int64_t id = *m_currentId;
    commitPending();
    writeTransaction([&] { deleteRow(id); });
    clearCurrent();
}

bool PostgresCatalogue::holdsSame(const FoundRecord& found, Row* now)
{
    // Read again under a row lock inside the write transaction: nobody changes it between the
    // check and the write.
    Row row;
    if (!fetchById(found.id, row, true) || row.values != found.values)
        return false;
    if (now)
        *now = std::move(row);
    return true;
}

bool PostgresCatalogue::DeleteSame(const FoundRecord& found)
{
    commitPending();
    bool deleted = false;
    writeTransaction([&] {
        deleted = holdsSame(found, nullptr);
        if (deleted)
            deleteRow(found.id);
    });
    clearCurrent();
    return deleted;
}

bool PostgresCatalogue::ReplaceSame(const FoundRecord& found, const CatalogueRecord& replacement)
{
    commitPending();
    bool replaced = false;
    writeTransaction([&] {
        Row was;
        replaced = holdsSame(found, &was);
        if (!replaced)
            return;
        // A new comment leaves the file what it was: its facts stay with it. A record that now
        // names another file, or another place, knows none of that file's.
        const bool sameFile = replacement.Name == was.values.Name &&
                              replacement.Disk == was.values.Disk &&
                              replacement.Path == was.values.Path;
        deleteRow(found.id);
        insertRow(replacement.Name, replacement.Disk, replacement.Information, replacement.Path,
                  sameFile ? was.facts : FileFacts{});
    });
    clearCurrent();
    return replaced;
}

void PostgresCatalogue::DeleteAll()
{
    commitPending();
    clearCurrent();
    writeTransaction([&] {
        m_db.exec("DELETE FROM archive");
        // What was known of the disks goes with their records.
        if (m_hasDisks)
            m_db.exec("DELETE FROM velmora_disks");
    });
}

Compaction PostgresCatalogue::compact()
{
    // The server gives the room of deleted rows back itself (autovacuum), without keeping
    // other programs out; there is nothing for the store to rebuild.
    commitPending();
    clearCurrent();
    Compaction result;
    result.outcome = Compaction::Outcome::Compacted;
    result.disk = filePath();
    result.bytesAvailable = -1;
    return result;
}

std::int64_t PostgresCatalogue::scanDisk(const std::string& disk, const FileReceiver& receive)
{
    beginWholeRead();
    // The count before the reading's snapshot: a write of another program's after it makes the
    // adds by place look again.
    const std::int64_t version = othersWrites();
    const std::int64_t visited =
        forEachRow(rowColumns() + " WHERE disk = $1", PgParams().bytes(disk),
                   [&](const Row& row) { receive(row.id, row.values, row.facts); });
    m_placesStale = !m_pending.empty() && (m_placesStale || version != m_placesVersion);
    m_placesVersion = version;
    return visited;
}

std::int64_t PostgresCatalogue::updateFacts(const std::vector<FactUpdate>& updates)
{
    commitPending();
    std::int64_t updated = 0;
    writeTransaction([&] {
        updated = 0;
        for (const FactUpdate& update : updates) {
            if (!holdsSame(update.record, nullptr))
                continue;
            m_db.exec("UPDATE archive SET size = $1, modified = $2 WHERE id = $3",
                      PgParams()
                          .optionalInteger(update.facts.size)
                          .optionalInteger(update.facts.modified)
                          .integer(update.record.id));
            ++updated;
        }
    });
    clearCurrent();
    return updated;
}

std::int64_t PostgresCatalogue::moveRecords(const std::vector<RecordMove>& moves)
{
    commitPending();
    std::int64_t moved = 0;
    writeTransaction([&] {
        moved = 0;
        for (const RecordMove& move : moves) {
            // A record is never moved onto itself: that would delete it.
            if (move.from.id == move.arrived.id || !holdsSame(move.arrived, nullptr) ||
                !holdsSame(move.from, nullptr))
                continue;
            deleteRow(move.arrived.id);
            // The new path clears the facts (archive_stale): they are the file's still.
            m_db.exec("UPDATE archive SET path = $1 WHERE id = $2",
                      PgParams().bytes(move.arrived.values.Path).integer(move.from.id));
            m_db.exec("UPDATE archive SET size = $1, modified = $2 WHERE id = $3",
                      PgParams()
                          .optionalInteger(move.facts.size)
                          .optionalInteger(move.facts.modified)
                          .integer(move.from.id));
            ++moved;
        }
    });
    clearCurrent();
    return moved;
}

std::int64_t PostgresCatalogue::deleteRecords(const std::vector<FoundRecord>& records)
{
    commitPending();
    std::int64_t deleted = 0;
    writeTransaction([&] {
        deleted = 0;
        for (const FoundRecord& record : records) {
            if (!holdsSame(record, nullptr))
                continue;
            deleteRow(record.id);
            ++deleted;
        }
    });
    clearCurrent();
    return deleted;
}

// ---- the recording's groups ----

void PostgresCatalogue::commitGroupIfDue()
{
    if (m_groupTimed && m_depth == 0 &&
        std::chrono::steady_clock::now() - m_groupStarted >= m_groupWindow)
        commitPending();
}

void PostgresCatalogue::commitPending()
{
    m_groupTimed = false;
    m_groupLookups = false;
    if (!m_pending.empty() && m_depth == 0)
        writePending();
}

void PostgresCatalogue::discardPending() noexcept
{
    m_groupTimed = false;
    m_groupLookups = false;
    m_pending.clear();
}

void PostgresCatalogue::writePending()
{
    PendingGroup group = std::move(m_pending);
    m_pending.clear();
    GroupWrite write{std::vector<bool>(group.size(), false), {}, false};
    try {
        while (!writeGroupOnce(group, write)) {
        }
    } catch (const VelmoraError& error) {
        // Still kept out after the busy timeout: nothing was written, and the adds wait for
        // the next attempt rather than being lost.
        if (isBusy(error))
            m_pending = std::move(group);
        throw;
    }
    for (const auto& [index, why] : write.refusals)
        noteRefusedAdd(group, group.adds()[index], why);
}

std::vector<bool> PostgresCatalogue::catalogued(const PendingGroup& group, bool othersWrote,
                                                const std::vector<bool>& refused)
{
    const std::vector<PendingGroup::Add>& adds = group.adds();
    std::vector<bool> out(adds.size(), false);
    // Another program that wrote since the group's lookups began may have catalogued some of
    // its names meanwhile (a second machine recording the same files): those the recording
    // looked up are looked up again, a thousand at a time (archive_name_key, and the rows
    // without keys).
    std::vector<std::size_t> names;
    for (std::size_t i = 0; i < adds.size(); ++i) {
        if (refused[i])
            continue;
        const PendingGroup::Add& add = adds[i];
        if (add.byPlace) {
            // Adds by place were decided on the recording's reading of its disk (archive_place).
            const PendingGroup::Context& c = group.context(add.context);
            out[i] = m_placesStale && recordedAt(c.disk, c.path, add.name);
        } else if (othersWrote && add.lookedUp) {
            names.push_back(i);
        }
    }
    constexpr std::size_t Chunk = 1000;
    for (std::size_t from = 0; from < names.size(); from += Chunk) {
        const std::size_t to = std::min(names.size(), from + Chunk);
        PgParams params;
        std::string sql = "SELECT name FROM archive WHERE name_key IN (";
        for (std::size_t k = from; k < to; ++k) {
            sql += (k == from ? "$" : ", $") + std::to_string(k - from + 1);
            params.text(keyText(adds[names[k]].name));
        }
        sql += ") OR name_key IS NULL";
        const PgResult rows = m_db.exec(sql.c_str(), params);
        std::unordered_map<std::string, std::vector<std::string>> byKey;
        for (int r = 0; r < rows.rows(); ++r)
            byKey[keyText(rows.bytes(r, 0))].push_back(rows.text(r, 0));
        for (std::size_t k = from; k < to; ++k) {
            const std::string_view name = adds[names[k]].name;
            const auto found = byKey.find(keyText(name));
            if (found == byKey.end())
                continue;
            for (const std::string& candidate : found->second)
                if (equalFolded(candidate, name))
                    out[names[k]] = true;
        }
    }
    return out;
}

bool PostgresCatalogue::writeGroupOnce(const PendingGroup& group, GroupWrite& write)
{
    std::int64_t written = 0;
    std::int64_t catalogued = 0;
    m_db.exec("BEGIN");
    try {
        lockForWriting();
        const std::int64_t before = counterNow(m_db, m_hasChanges);
        const std::int64_t version = before - m_ownWrites;
        const bool othersWrote = version != m_groupVersion;
        m_placesStale = m_placesStale || version != m_placesVersion;
        const std::vector<bool> leftOut = this->catalogued(group, othersWrote, write.refused);
        const std::vector<PendingGroup::Add>& adds = group.adds();
        std::vector<std::size_t> rows;
        for (std::size_t i = 0; i < adds.size(); ++i) {
            if (write.refused[i])
                continue;
            if (leftOut[i])
                ++catalogued;
            else
                rows.push_back(i);
        }
        // Many rows to a statement, with their identities handed out here under the writers'
        // lock: one round trip per batch rather than per record. A row that the catalogue
        // refuses spoils its whole statement: the group is then written a row at a time,
        // which tells which row it was.
        const std::int64_t top =
            m_db.exec("SELECT coalesce(max(id), 0) FROM archive").integer(0, 0);
        const bool batches =
            !write.rowByRow && top <= INT64_MAX - std::int64_t(rows.size()) && top >= 0;
        if (batches) {
            constexpr std::size_t Batch = 500;
            std::int64_t next = top + 1;
            for (std::size_t from = 0; from < rows.size(); from += Batch) {
                const std::size_t to = std::min(rows.size(), from + Batch);
                PgParams params;
                std::string sql = "INSERT INTO archive (id, name, disk, information, path, "
                                  "name_key, disk_key, size, modified) VALUES ";
                for (std::size_t k = from; k < to; ++k) {
                    const PendingGroup::Add& add = adds[rows[k]];
                    const PendingGroup::Context& c = group.context(add.context);
                    const int n = params.count();
                    sql += k == from ? "(" : ", (";
                    for (int column = 1; column <= 9; ++column)
                        sql += (column == 1 ? "$" : ", $") + std::to_string(n + column);
                    sql += ")";
                    params.integer(next++)
                        .bytes(add.name)
                        .bytes(c.disk)
                        .bytes(c.information)
                        .bytes(c.path)
                        .text(keyText(add.name))
                        .text(keyText(c.disk))
                        .optionalInteger(add.facts.size)
                        .optionalInteger(add.facts.modified);
                }
                std::optional<VelmoraError> failure;
                const PgResult done = m_db.tryExec(sql.c_str(), params, failure);
                if (failure && failure->kind() == VelmoraError::Kind::RowRefused) {
                    m_db.execQuietly("ROLLBACK");
                    write.rowByRow = true;
                    return false;
                }
                if (failure)
                    throw *failure;
                written += done.changed();
            }
        } else {
            for (const std::size_t i : rows) {
                const PendingGroup::Add& add = adds[i];
                const PendingGroup::Context& c = group.context(add.context);
                try {
                    if (insertRow(add.name, c.disk, c.information, c.path, add.facts))
                        ++written;
                } catch (const VelmoraError& error) {
                    if (error.kind() != VelmoraError::Kind::RowRefused)
                        throw;
                    // The server has ended the transaction: the group is written again
                    // without that row.
                    write.refused[i] = true;
                    write.refusals.emplace_back(i, error);
                    m_db.execQuietly("ROLLBACK");
                    return false;
                }
            }
        }
        const std::int64_t after = counterNow(m_db, m_hasChanges);
        m_db.exec("COMMIT");
        m_ownWrites += after - before;
    } catch (...) {
        m_db.execQuietly("ROLLBACK");
        throw;
    }
    m_groupedAdds.written += written;
    m_groupedAdds.catalogued += catalogued;
    return true;
}

void PostgresCatalogue::noteRefusedAdd(const PendingGroup& group, const PendingGroup::Add& add,
                                       const VelmoraError& why)
{
    if (!m_firstRefusal) {
        const std::string& directory = group.context(add.context).path;
        m_firstRefusal = VelmoraError(why.number(),
                                      "The file " + std::string(add.name) + " in " + directory +
                                          " could not be recorded: " + why.description(),
                                      why.kind());
    }
    ++m_refusals;
}

std::optional<VelmoraError> PostgresCatalogue::takeRefusedAdds()
{
    if (!m_firstRefusal)
        return std::nullopt;
    VelmoraError refusal = *m_firstRefusal;
    if (m_refusals > 1)
        refusal = VelmoraError(refusal.number(),
                               refusal.description() + " " + std::to_string(m_refusals - 1) +
                                   (m_refusals == 2 ? " more file" : " more files") +
                                   " could not be recorded either.",
                               refusal.kind());
    m_firstRefusal.reset();
    m_refusals = 0;
    return refusal;
}

// ---- settings and a disk's facts ----

CatalogueSettings PostgresCatalogue::settings()
{
    beginCommandRead();
    CatalogueSettings settings;
    if (!m_hasSettings)
        return settings;
    const PgResult rows =
        m_db.exec("SELECT name, value FROM velmora_settings WHERE name IN ($1, $2)",
                  PgParams().text(EveryFileSetting).text(HiddenFilesSetting));
    for (int i = 0; i < rows.rows(); ++i) {
        const bool on = rows.bytes(i, 1) == "1";
        if (rows.bytes(i, 0) == EveryFileSetting)
            settings.everyFile = on;
        else
            settings.hiddenFiles = on;
    }
    return settings;
}

void PostgresCatalogue::setSettings(const CatalogueSettings& settings)
{
    commitPending();
    writeTransaction([&] {
        for (const auto& [name, on] : {std::pair{EveryFileSetting, settings.everyFile},
                                       std::pair{HiddenFilesSetting, settings.hiddenFiles}})
            m_db.exec("INSERT INTO velmora_settings (name, value) VALUES ($1, $2) "
                      "ON CONFLICT (name) DO UPDATE SET value = excluded.value",
                      PgParams().text(name).text(on ? "1" : "0"));
    });
}

void PostgresCatalogue::noteDiskRecorded(const DiskFacts& facts)
{
    commitPending();
    writeTransaction([&] {
        m_db.exec(
            "INSERT INTO velmora_disks (disk, first_recorded, last_recorded, capacity, "
            "free_bytes, label, file_system, uuid) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) "
            "ON CONFLICT (disk) DO UPDATE SET first_recorded = "
            "coalesce(velmora_disks.first_recorded, excluded.first_recorded), "
            "last_recorded = excluded.last_recorded, capacity = excluded.capacity, "
            "free_bytes = excluded.free_bytes, label = excluded.label, "
            "file_system = excluded.file_system, uuid = excluded.uuid",
            PgParams()
                .bytes(facts.disk)
                .optionalInteger(facts.firstRecorded ? facts.firstRecorded : facts.lastRecorded)
                .optionalInteger(facts.lastRecorded)
                .optionalInteger(facts.capacity)
                .optionalInteger(facts.freeBytes)
                .bytes(facts.label)
                .bytes(facts.fileSystem)
                .bytes(facts.uuid));
    });
}

std::vector<DiskFacts> PostgresCatalogue::diskFacts()
{
    beginCommandRead();
    std::vector<DiskFacts> out;
    if (!m_hasDisks)
        return out;
    const PgResult rows = m_db.exec("SELECT disk, first_recorded, last_recorded, capacity, "
                                    "free_bytes, label, file_system, uuid FROM velmora_disks");
    for (int i = 0; i < rows.rows(); ++i)
        out.push_back({rows.text(i, 0), rows.optionalInteger(i, 1), rows.optionalInteger(i, 2),
                       rows.optionalInteger(i, 3), rows.optionalInteger(i, 4), rows.text(i, 5),
                       rows.text(i, 6), rows.text(i, 7)});
    return out;
}
