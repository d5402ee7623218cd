#pragma once

#include "CatalogueStore.h"

class PgConnection;
class PostgresTransactions;

// Opening and vetting a PostgreSQL catalogue: what the database holds of ours is read first,
// and a catalogue of a newer version, or an archive that is not a catalogue's, is refused
// before anything in it is changed. A store that may write then makes what is missing (the
// schema on first use, the rest beside a table another program made with the four fields),
// refolds the keys of another folding and fills in the keys another program left out. A
// read-only store makes nothing. It tells the rest of the engine what the catalogue has.
class PostgresOpening
{
public:
    static constexpr int SchemaVersion = 1;

    explicit PostgresOpening(PgConnection& db) : m_db(db) {}

    void open(PostgresTransactions& transactions);
    // Rows another program added (or renamed) without our keys get them; until then every
    // keyed lookup reads them through archive_missing_keys as well.
    void fillMissingKeys(PostgresTransactions& transactions);

    // Whether archive has the store's own columns (keys and facts): a table another program
    // made with the four fields alone has not, until a store that may write adds them.
    bool ours() const noexcept { return m_ours; }
    bool hasSettings() const noexcept { return m_hasSettings; }
    bool hasDisks() const noexcept { return m_hasDisks; }
    bool hasChanges() const noexcept { return m_hasChanges; }

private:
    // Reads what the database holds; throws the refusal of what is not a catalogue of ours.
    void vet(bool& archiveExists);
    void ensureSchema();

    PgConnection& m_db;
    bool m_ours = false;
    bool m_hasVersion = false;
    bool m_hasSettings = false;
    bool m_hasDisks = false;
    bool m_hasChanges = false;
};
