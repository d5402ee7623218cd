#pragma once

// The statements that make and vet a PostgreSQL catalogue, each kept once. Version 1:
//
//   archive           the records: id (store order), the four fields as bytea, their folded
//                     keys (text COLLATE "C") and the file's facts
//   velmora_version   the catalogue's version, one row
//   velmora_settings  the catalogue's choices and the folding its keys were made with
//   velmora_disks     what is known of each disk besides its records
//   velmora_changes   a sequence that every statement writing archive steps: how a store
//                     learns that another program wrote since it looked
namespace PostgresSchema {

// Identifies the catalogue's writers' lock among the database's advisory locks: "Velmora" in
// ASCII, 0x56656c6d6f7261. A literal, since the function below takes it in its body too.
#define VELMORA_WRITERS_LOCK "24318364364010081"
inline constexpr const char* TakeWritersLock =
    "SELECT pg_advisory_xact_lock(" VELMORA_WRITERS_LOCK ")";

// The database's encoding: the keys are text, and every folded name must fit in it.
inline constexpr const char* Encoding = "SELECT pg_encoding_to_char(encoding)::text "
                                        "FROM pg_database WHERE datname = current_database()";

// The relations of ours that the current schema holds, with their kinds.
inline constexpr const char* Relations =
    "SELECT c.relname::text, c.relkind::text FROM pg_class c "
    "WHERE c.relnamespace = current_schema()::regnamespace AND c.relname IN "
    "('archive', 'velmora_version', 'velmora_settings', 'velmora_disks', 'velmora_changes')";
inline constexpr const char* ArchiveColumns =
    "SELECT a.attname::text, format_type(a.atttypid, a.atttypmod) FROM pg_attribute a "
    "WHERE a.attrelid = to_regclass('archive') AND a.attnum > 0 AND NOT a.attisdropped";
// The change counter as it stands: 0 until the first write steps it.
inline constexpr const char* ChangeCounter =
    "SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM velmora_changes";

// The catalogue's settings, each a name and a value.
inline constexpr const char* EveryFileSetting = "RecordEveryFile";
inline constexpr const char* HiddenFilesSetting = "RecordHiddenFiles";
inline constexpr const char* KeyFoldingSetting = "KeyFolding";
inline constexpr const char* ReadSetting = "SELECT value FROM velmora_settings WHERE name = $1";
inline constexpr const char* WriteSetting =
    "INSERT INTO velmora_settings (name, value) VALUES ($1, $2) "
    "ON CONFLICT (name) DO UPDATE SET value = excluded.value";

inline constexpr const char* Version =
    "SELECT coalesce(max(version), 0)::bigint FROM velmora_version";

// Made in one transaction under the writers' lock, each only where it is missing, so that a
// table another program made with the four fields gains the rest and keeps its rows.
inline constexpr const char* Create[] = {
    "CREATE TABLE IF NOT EXISTS velmora_version (version integer NOT NULL)",
    "CREATE TABLE IF NOT EXISTS archive (id bigint PRIMARY KEY, name bytea, disk bytea, "
    "information bytea, path bytea)",
    "ALTER TABLE archive ADD COLUMN IF NOT EXISTS name_key text COLLATE \"C\", "
    "ADD COLUMN IF NOT EXISTS disk_key text COLLATE \"C\", ADD COLUMN IF NOT EXISTS size bigint, "
    "ADD COLUMN IF NOT EXISTS modified bigint",
    // The next identity, as SQLite hands rowids out: one past the largest (a probe of the
    // primary key's end), so that store order is the order of adding. Only where the largest
    // there is has been taken does it look for a free one below. It takes the writers' lock
    // (held already by a store's own write), so that another program adding rows through this
    // default takes turns with the stores and no two get the same identity.
    "CREATE OR REPLACE FUNCTION velmora_next_id() RETURNS bigint LANGUAGE plpgsql AS $$ "
    "DECLARE top bigint; BEGIN PERFORM pg_advisory_xact_lock(" VELMORA_WRITERS_LOCK "); "
    "SELECT max(id) INTO top FROM archive; "
    "IF top IS NULL THEN RETURN 1; END IF; "
    "IF top < 9223372036854775807 THEN RETURN top + 1; END IF; "
    "SELECT a.id + 1 INTO top FROM archive a WHERE a.id < 9223372036854775807 AND NOT EXISTS "
    "(SELECT 1 FROM archive b WHERE b.id = a.id + 1) ORDER BY a.id DESC LIMIT 1; "
    "RETURN top; END $$",
    "ALTER TABLE archive ALTER COLUMN id SET DEFAULT velmora_next_id()",
    // Another program that renames a record without knowing the keys leaves them stale: they
    // are cleared, to be filled in again (a lookup reads rows without keys by their fields).
    // A record that now names another file or place knows nothing of that file's facts.
    "CREATE OR REPLACE FUNCTION velmora_stale() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
    "IF NEW.name IS DISTINCT FROM OLD.name AND NEW.name_key IS NOT DISTINCT FROM OLD.name_key "
    "THEN NEW.name_key := NULL; END IF; "
    "IF NEW.disk IS DISTINCT FROM OLD.disk AND NEW.disk_key IS NOT DISTINCT FROM OLD.disk_key "
    "THEN NEW.disk_key := NULL; END IF; "
    "IF (NEW.name IS DISTINCT FROM OLD.name OR NEW.disk IS DISTINCT FROM OLD.disk OR "
    "NEW.path IS DISTINCT FROM OLD.path) AND NEW.size IS NOT DISTINCT FROM OLD.size AND "
    "NEW.modified IS NOT DISTINCT FROM OLD.modified THEN NEW.size := NULL; "
    "NEW.modified := NULL; END IF; RETURN NEW; END $$",
    "CREATE OR REPLACE TRIGGER archive_stale BEFORE UPDATE ON archive FOR EACH ROW "
    "EXECUTE FUNCTION velmora_stale()",
    "CREATE SEQUENCE IF NOT EXISTS velmora_changes",
    // SECURITY DEFINER: a role that may write archive need not be given the sequence.
    "CREATE OR REPLACE FUNCTION velmora_changed() RETURNS trigger LANGUAGE plpgsql "
    "SECURITY DEFINER SET search_path FROM CURRENT AS $$ BEGIN "
    "PERFORM nextval('velmora_changes'); RETURN NULL; END $$",
    "CREATE OR REPLACE TRIGGER archive_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE "
    "ON archive FOR EACH STATEMENT EXECUTE FUNCTION velmora_changed()",
    // Exact lookups and literal starts: B-trees on the keys ("C": LIKE 'abc%' is a range).
    "CREATE INDEX IF NOT EXISTS archive_name_key ON archive (name_key)",
    "CREATE INDEX IF NOT EXISTS archive_disk_key ON archive (disk_key)",
    // The rows another program added without keys, which every keyed lookup reads as well.
    "CREATE INDEX IF NOT EXISTS archive_missing_keys ON archive (id) "
    "WHERE name_key IS NULL OR disk_key IS NULL",
    // A disk's records, its folders and the place of a file, byte for byte.
    "CREATE INDEX IF NOT EXISTS archive_place ON archive (disk, path, name)",
    "CREATE TABLE IF NOT EXISTS velmora_settings (name text PRIMARY KEY, value text)",
    "CREATE TABLE IF NOT EXISTS velmora_disks (disk bytea PRIMARY KEY, first_recorded bigint, "
    "last_recorded bigint, capacity bigint, free_bytes bigint, label bytea, file_system bytea, "
    "uuid bytea)",
};
inline constexpr const char* SetVersion =
    "INSERT INTO velmora_version (version) SELECT $1::integer "
    "WHERE NOT EXISTS (SELECT 1 FROM velmora_version)";
inline constexpr const char* RaiseVersion =
    "UPDATE velmora_version SET version = $1::integer WHERE version < $1::integer";

// Substring patterns: a trigram index on the folded name. pg_trgm is a trusted extension (a
// database's owner may create it); where it cannot be had, these patterns read the table.
inline constexpr const char* Trigrams[] = {
    "CREATE EXTENSION IF NOT EXISTS pg_trgm",
    "CREATE INDEX IF NOT EXISTS archive_name_trigrams ON archive USING gin "
    "(name_key gin_trgm_ops)",
};

} // namespace PostgresSchema
