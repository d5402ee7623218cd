/*
 * Decides whether a database can serve as a catalogue, and brings one opened for writing up to the
 * current schema. open checks the encoding, lets vet read which relations and columns exist, and
 * stops there for a reader. For a writer, ensureSchema creates what is missing under the writers'
 * lock and vets again; keys of another folding are then cleared, and fillMissingKeys computes them
 * anew in batches. The accessors report the flags that vet sets, so they mean something only once
 * open has run.
 */
#include "PostgresOpening.h"

#include "CaseFold.h"
#include "PgConnection.h"
#include "PostgresKeys.h"
#include "PostgresSchema.h"
#include "PostgresTransactions.h"

#include <optional>
#include <string>
#include <unordered_map>

// The flags are cleared first because ensureSchema calls this again on the same object. A database
// without an archive is not refused here but reported through archiveExists, since a writer may
// still create one.
void PostgresOpening::vet(bool& archiveExists)
{
    archiveExists = false;
    m_hasVersion = m_hasSettings = m_hasDisks = m_hasChanges = false;
    const std::string& shown = m_db.shownLocation();
    const PgResult relations = m_db.exec(PostgresSchema::Relations);
    for (int i = 0; i < relations.rows(); ++i) {
        const std::string name = relations.text(i, 0);
        const std::string kind = relations.text(i, 1);
        if (name == "archive") {
            // In PostgreSQL's system tables r stands for an ordinary table and p for a partitioned
            // one, so a view called archive is refused.
            if (kind != "r" && kind != "p")
                throw VelmoraError(VelmoraError::NotACatalogue,
                                   "The catalogue " + shown +
                                       " is not a catalogue: its archive is not a table.");
            archiveExists = true;
        }
        m_hasVersion = m_hasVersion || name == "velmora_version";
        m_hasSettings = m_hasSettings || name == "velmora_settings";
        m_hasDisks = m_hasDisks || name == "velmora_disks";
        m_hasChanges = m_hasChanges || name == "velmora_changes";
    }
    if (m_hasVersion) {
        const std::int64_t version = m_db.exec(PostgresSchema::Version).integer(0, 0);
        // An older version passes, for open to raise through ensureSchema.
        if (version > SchemaVersion)
            throw VelmoraError(VelmoraError::NotACatalogue,
                               "The catalogue " + shown + " is of a newer version (" +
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
    // A column counts only with exactly this type: an archive whose name is text instead of bytea
    // is refused below.
    const auto is = [&](const char* column, const char* type) {
        const auto found = types.find(column);
        return found != types.end() && found->second == type;
    };
    if (!is("id", "bigint") || !is("name", "bytea") || !is("disk", "bytea") ||
        !is("information", "bytea") || !is("path", "bytea"))
        throw VelmoraError(VelmoraError::NotACatalogue,
                           "The catalogue " + shown +
                               " is not a catalogue: its table archive lacks the columns id, "
                               "name, disk, information and path of a catalogue.");
    // Key and fact columns alone do not make the archive the store's own; velmora_version must
    // exist too, and open relies on that before it queries the version.
    m_ours = is("name_key", "text") && is("disk_key", "text") && is("size", "bigint") &&
             is("modified", "bigint") && m_hasVersion;
}

void PostgresOpening::open(PostgresTransactions& transactions)
{
    // A database of another encoding could not hold every name's key (LATIN1 has no room for
    // most of Unicode): it is refused before anything is made in it.
    const PgResult encoding = m_db.exec(PostgresSchema::Encoding);
    if (encoding.rows() != 0 && encoding.text(0, 0) != "UTF8")
        throw VelmoraError(VelmoraError::NotACatalogue,
                           "The catalogue " + m_db.shownLocation() +
                               " cannot be kept in its "
                               "database, whose encoding is " +
                               encoding.text(0, 0) +
                               ": a catalogue needs a database in UTF8 (createdb -E UTF8).");
    bool archiveExists = false;
    vet(archiveExists);
    if (m_db.access() == CatalogueStore::Access::ReadOnly) {
        // Nothing is made for a reader: a database without a catalogue is refused.
        if (!archiveExists)
            throw VelmoraError(VelmoraError::NotACatalogue,
                               "The catalogue " + m_db.shownLocation() +
                                   " does not exist: its database holds no table archive.");
        return;
    }
    // The version is queried last, and only when m_ours is true, which implies that
    // velmora_version exists. On an empty database the earlier tests already lead to ensureSchema.
    if (!m_ours || !m_hasSettings || !m_hasDisks || !m_hasChanges ||
        m_db.exec(PostgresSchema::Version).integer(0, 0) < SchemaVersion)
        ensureSchema();
    // Keys made by another folding are made again.
    const PgResult folding =
        m_db.exec(PostgresSchema::ReadSetting, PgParams().text(PostgresSchema::KeyFoldingSetting));
    const std::string ours = CaseFold::version();
    // With no folding recorded, only the setting is written and existing keys stay. With a
    // different one, the keys become NULL in the same transaction as the new setting, so neither
    // change takes effect without the other. Until they are filled in again, lookups still reach
    // those rows through their NULL keys.
    if (folding.rows() == 0 || folding.text(0, 0) != ours) {
        transactions.write([&] {
            if (folding.rows() != 0)
                m_db.exec("UPDATE archive SET name_key = NULL, disk_key = NULL");
            m_db.exec(PostgresSchema::WriteSetting,
                      PgParams().text(PostgresSchema::KeyFoldingSetting).text(ours));
        });
    }
    // Runs at each opening for writing, so a filling that was interrupted is carried on at the
    // next one.
    fillMissingKeys(transactions);
}

void PostgresOpening::ensureSchema()
{
    m_db.exec("BEGIN");
    try {
        m_db.exec(PostgresSchema::TakeWritersLock);
        // Vetted again now that no other store can be making it.
        bool archiveExists = false;
        vet(archiveExists);
        for (const char* statement : PostgresSchema::Create)
            m_db.exec(statement);
        // A failed statement blocks the rest of a PostgreSQL transaction until it is rolled back
        // to a savepoint. With this one, a failure among the trigram statements undoes just those,
        // and the schema is still committed without them.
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
        // A refusal by the second vet also ends here, before any statement of Create has run.
        m_db.execQuietly("ROLLBACK");
        throw;
    }
    // The flags still describe the database as it was before the statements ran. Without this
    // reading m_ours would stay false after a first opening, and lookups would go on without keys.
    bool archiveExists = false;
    vet(archiveExists);
}

// Does nothing for a reader, for an archive without key columns, or inside an open transaction;
// otherwise each batch is written in a transaction of its own.
void PostgresOpening::fillMissingKeys(PostgresTransactions& transactions)
{
    if (m_db.access() != CatalogueStore::Access::ReadWrite || !m_ours || transactions.depth() > 0)
        return;
    std::optional<std::int64_t> after;
    for (;;) {
        // archive_missing_keys.
        PgParams params;
        std::string sql = "SELECT id, name, disk FROM archive WHERE "
                          "(name_key IS NULL OR disk_key IS NULL)";
        if (after) {
            sql += " AND id > $1";
            params.integer(*after);
        }
        // 2500 rows without keys are handled as 1000, 1000 and 500, and the short batch ends the
        // loop.
        sql += " ORDER BY id LIMIT 1000";
        const PgResult rows = m_db.exec(sql.c_str(), params);
        if (rows.rows() == 0)
            return;
        // The rows were read before this transaction began, so each UPDATE repeats the name and
        // disk its keys were computed from. coalesce lets a NULL field compare as empty; a plain =
        // against NULL never holds and would leave such a row without keys.
        transactions.write([&] {
            // Only while the row still holds what was read: a rename meanwhile keeps its own.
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
        // Moves on even where an UPDATE matched nothing, so a row changed meanwhile cannot hold up
        // the loop; if it still lacks keys, a later call can fill them.
        after = rows.integer(rows.rows() - 1, 0);
        if (rows.rows() < 1000)
            return;
    }
}
