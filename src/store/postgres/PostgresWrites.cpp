/*
 * Turns changes to catalogue records, settings and disk facts into SQL, run through
 * PostgresTransactions::write, which opens a transaction or joins the store's open one. Operations
 * on records found earlier first pass through holdsSame, which rereads the row, and skip what has
 * changed or gone. Additions take one of two paths: outside the store's transaction a row is
 * inserted at once, inside it the row waits in m_held until the batch is full or the connection
 * calls writeHeld. Both paths fill in the folded keys beside the fields, so that keyed lookups
 * find the new rows.
 */
#include "PostgresWrites.h"

#include "PgConnection.h"
#include "PostgresKeys.h"
#include "PostgresLookups.h"
#include "PostgresOpening.h"
#include "PostgresSchema.h"
#include "PostgresTransactions.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace {

// Rows to one statement: nine values each, well within a statement's 65,535.
constexpr std::size_t HeldBatch = 500;

} // namespace

PostgresWrites::PostgresWrites(PgConnection& db, const PostgresOpening& opening,
                               PostgresTransactions& transactions, PostgresLookups& lookups)
    : m_db(db), m_opening(opening), m_transactions(transactions), m_lookups(lookups)
{
    // The first callback sends the held rows, the second drops them unsent. Both capture this, so
    // the connection must not keep them longer than this object lives.
    m_db.setHeldWrites([this] { writeHeld(); }, [this] { m_held.clear(); });
}

PostgresWrites::~PostgresWrites()
{
    m_db.setHeldWrites({}, {});
}

// Needs an open write transaction: the identities are computed here from the largest one present,
// and the writers' lock is what stops another store from taking the same ones.
void PostgresWrites::writeHeld()
{
    if (m_held.empty())
        return;
    // Taken out first: a statement that fails has ended the transaction, and the rows with it.
    std::vector<HeldRow> rows = std::move(m_held);
    // A moved-from vector has no guaranteed content. Emptying it also means that the statements
    // below find nothing held, should the connection call back here before running them.
    m_held.clear();
    // An empty table gives 0, so its first row gets identity 1, as velmora_next_id would give it.
    const std::int64_t top = m_db.exec("SELECT coalesce(max(id), 0) FROM archive").integer(0, 0);
    // Subtracting from the maximum avoids overflow in the test itself. With 3 rows, a top of
    // INT64_MAX - 3 still passes, and the last row gets INT64_MAX.
    if (top < 0 || top > INT64_MAX - std::int64_t(rows.size())) {
        // Near the end of the identities: velmora_next_id looks for a free one, row by row.
        for (const HeldRow& row : rows)
            insertRow(row.name, row.disk, row.information, row.path, row.facts);
        return;
    }
    std::int64_t next = top + 1;
    // Since add sends the rows as soon as 500 are held, this normally makes one pass, with at most
    // 4,500 parameters.
    for (std::size_t from = 0; from < rows.size(); from += HeldBatch) {
        const std::size_t to = std::min(rows.size(), from + HeldBatch);
        PgParams params;
        std::string sql = "INSERT INTO archive (id, name, disk, information, path, name_key, "
                          "disk_key, size, modified) VALUES ";
        for (std::size_t k = from; k < to; ++k) {
            const HeldRow& row = rows[k];
            // Placeholders continue from the values already bound: the first row uses $1 to $9,
            // the second $10 to $18. The values must be bound in the order of the column list
            // above.
            const int n = params.count();
            sql += k == from ? "(" : ", (";
            for (int column = 1; column <= 9; ++column)
                sql += (column == 1 ? "$" : ", $") + std::to_string(n + column);
            sql += ")";
            params.integer(next++)
                .bytes(row.name)
                .bytes(row.disk)
                .bytes(row.information)
                .bytes(row.path)
                .text(keyText(row.name))
                .text(keyText(row.disk))
                .optionalInteger(row.facts.size)
                .optionalInteger(row.facts.modified);
        }
        m_db.exec(sql.c_str(), params);
    }
}

// Leaves out the id, so the column's default calls velmora_next_id. Absent facts are stored as
// NULL.
bool PostgresWrites::insertRow(std::string_view name, std::string_view disk,
                               std::string_view information, std::string_view path,
                               const FileFacts& facts)
{
    const PgResult done = m_db.exec("INSERT INTO archive (name, disk, information, path, "
                                    "name_key, disk_key, size, modified) "
                                    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
                                    PgParams()
                                        .bytes(name)
                                        .bytes(disk)
                                        .bytes(information)
                                        .bytes(path)
                                        .text(keyText(name))
                                        .text(keyText(disk))
                                        .optionalInteger(facts.size)
                                        .optionalInteger(facts.modified));
    return done.changed() != 0;
}

void PostgresWrites::deleteRow(std::int64_t id)
{
    m_db.exec("DELETE FROM archive WHERE id = $1", PgParams().integer(id));
}

// Call it inside a write transaction, or the row lock ends before the caller's write. Facts lie
// outside the compared values, so a record whose facts alone changed still counts as the same.
// When the answer is false, now is left untouched.
bool PostgresWrites::holdsSame(const FoundRecord& found, PostgresRow* now)
{
    // Compared byte for byte with what the lookup read then: a record another program added
    // under the identity of a deleted one differs in some field.
    std::optional<PostgresRow> row = m_lookups.byId(found.id, true);
    if (!row || row->values != found.values)
        return false;
    if (now)
        *now = std::move(*row);
    return true;
}

void PostgresWrites::add(std::string_view name, std::string_view disk, std::string_view information,
                         std::string_view path, const FileFacts& facts)
{
    if (m_transactions.depth() > 0) {
        // The views may not outlive this call, so the row keeps its own copies of the text.
        m_held.push_back(HeldRow{std::string(name), std::string(disk), std::string(information),
                                 std::string(path), facts});
        if (m_held.size() >= HeldBatch)
            writeHeld();
        return;
    }
    m_transactions.write([&] { insertRow(name, disk, information, path, facts); });
}

// Deletes by identity without comparing the content; an identity that is not there changes
// nothing.
void PostgresWrites::remove(std::int64_t id)
{
    m_transactions.write([&] { deleteRow(id); });
}

bool PostgresWrites::deleteSame(const FoundRecord& found)
{
    bool deleted = false;
    m_transactions.write([&] {
        deleted = holdsSame(found, nullptr);
        if (deleted)
            deleteRow(found.id);
    });
    return deleted;
}

bool PostgresWrites::replaceSame(const FoundRecord& found, const CatalogueRecord& replacement)
{
    bool replaced = false;
    m_transactions.write([&] {
        PostgresRow was;
        replaced = holdsSame(found, &was);
        if (!replaced)
            return;
        // A new comment leaves the file what it was: its facts stay with it. A record that now
        // names another file, or another place, knows none of that file's.
        const bool sameFile = replacement.Name == was.values.Name &&
                              replacement.Disk == was.values.Disk &&
                              replacement.Path == was.values.Path;
        // The replacement is a new row with a new identity. With identities 1 to 10, replacing 4
        // yields 11, while replacing 10 yields 10 again, because the old row is gone before the
        // largest is looked up.
        deleteRow(found.id);
        insertRow(replacement.Name, replacement.Disk, replacement.Information, replacement.Path,
                  sameFile ? was.facts : FileFacts{});
    });
    return replaced;
}

// The settings stay as they are.
void PostgresWrites::deleteAll()
{
    m_transactions.write([&] {
        m_db.exec("DELETE FROM archive");
        // What was known of the disks goes with their records.
        if (m_opening.hasDisks())
            m_db.exec("DELETE FROM velmora_disks");
    });
}

// Returns how many updates were applied. A record listed twice counts twice, since new facts do
// not make it differ from what was found. Facts missing from an update overwrite stored ones with
// NULL.
std::int64_t PostgresWrites::updateFacts(const std::vector<FactUpdate>& updates)
{
    std::int64_t updated = 0;
    m_transactions.write([&] {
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
    return updated;
}

// The older record keeps its identity, name, disk and information and takes over the arrived
// record's path. Moving record 7 at path A to arrived record 20 at path B deletes row 20 and
// leaves row 7 at B. Both are checked before either is touched, so a skipped move leaves both rows
// whole.
std::int64_t PostgresWrites::moveRecords(const std::vector<RecordMove>& moves)
{
    std::int64_t moved = 0;
    m_transactions.write([&] {
        moved = 0;
        for (const RecordMove& move : moves) {
            // A record is never moved onto itself: that would delete it.
            if (move.from.id == move.arrived.id || !holdsSame(move.arrived, nullptr) ||
                !holdsSame(move.from, nullptr))
                continue;
            deleteRow(move.arrived.id);
            // The new path clears the facts (archive_stale): they are the file's still, and
            // are set again by a statement of their own.
            m_db.exec("UPDATE archive SET path = $1 WHERE id = $2",
                      PgParams().bytes(move.arrived.values.Path).integer(move.from.id));
            // In one statement with the path, facts equal to the stored ones would look unchanged
            // to the trigger and be cleared. Here the path no longer changes, so they stay.
            m_db.exec("UPDATE archive SET size = $1, modified = $2 WHERE id = $3",
                      PgParams()
                          .optionalInteger(move.facts.size)
                          .optionalInteger(move.facts.modified)
                          .integer(move.from.id));
            ++moved;
        }
    });
    return moved;
}

// A record listed twice is deleted and counted once, as the second check no longer finds it.
std::int64_t PostgresWrites::deleteRecords(const std::vector<FoundRecord>& records)
{
    std::int64_t deleted = 0;
    m_transactions.write([&] {
        deleted = 0;
        for (const FoundRecord& record : records) {
            if (!holdsSame(record, nullptr))
                continue;
            deleteRow(record.id);
            ++deleted;
        }
    });
    return deleted;
}

void PostgresWrites::setSettings(const CatalogueSettings& settings)
{
    // One transaction covers both settings, so other connections see them change together.
    m_transactions.write([&] {
        for (const auto& [name, on] :
             {std::pair{PostgresSchema::EveryFileSetting, settings.everyFile},
              std::pair{PostgresSchema::HiddenFilesSetting, settings.hiddenFiles}})
            m_db.exec(PostgresSchema::WriteSetting, PgParams().text(name).text(on ? "1" : "0"));
    });
}

void PostgresWrites::noteDiskRecorded(const DiskFacts& facts)
{
    m_transactions.write([&] {
        // The first recording's time survives later ones: noted at 100 and again at 200, a disk
        // ends with first 100 and last 200. The other columns take the new values even where these
        // are NULL, so a capacity not known this time erases the earlier one.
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
