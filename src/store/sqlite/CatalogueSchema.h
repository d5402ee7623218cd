#pragma once

#include "CatalogueStore.h"

#include <cstdint>
#include <string>
#include <vector>

class SqliteConnection;
class StatementTable;

// The catalogue's schema: the table Archive, our lookup keys with their indexes and trigger and
// the folding they were made with; making it and vetting it, filling in the keys that rows of
// other programs lack, and rebuilding an index found not to agree with the table. It knows
// whether the keys can answer a lookup (keysComplete); how a lookup reads the table, and when
// the store is idle enough to rebuild, it leaves to the lookups and the store. Its writes go
// through the store's own transaction (transactions), so that nothing else is written in
// between.
class CatalogueSchema
{
public:
    // The highest catalogue version (PRAGMA user_version) this program reads and writes.
    static constexpr int Version = 1;

    CatalogueSchema(SqliteConnection& connection, StatementTable& statements,
                    CatalogueStore& transactions)
        : m_connection(connection), m_statements(statements), m_transactions(transactions)
    {
    }
    CatalogueSchema(const CatalogueSchema&) = delete;
    CatalogueSchema& operator=(const CatalogueSchema&) = delete;

    // Refuses a catalogue of a newer version, or whose Archive is not an ordinary table with
    // rowids; for a read-only store, notes whether our key columns are there.
    void vet();
    // Whether the schema is complete as ensure makes it: nothing in it would change.
    bool complete();
    // Adds what is missing of the schema (a table another program made may have only the four
    // text fields), and this version's number.
    void ensure();

    // Fills in the keys that rows of other programs lack, and refolds every key of another
    // folding, where the catalogue may be written; a catalogue held by another program meanwhile
    // is left as it is (lookups read the table until then).
    void fillMissingKeys();
    // At the start of a read snapshot, after another program wrote: whether it added rows
    // without keys, which cannot be filled in inside a read.
    void noteKeylessRows();

    // Whether the key indexes can answer a lookup: every row has its keys, folded by this
    // program's folding, and no index waits to be rebuilt. Inline: asked once per lookup.
    bool keysComplete() const noexcept { return !m_keysIncomplete; }
    void markKeysIncomplete() noexcept { m_keysIncomplete = true; }
    // Whether the table has our key columns (a read-only catalogue of another program may not).
    bool hasKeyColumns() const noexcept { return m_hasKeyColumns; }
    // Whether the table has the facts' columns (a read-only catalogue of another program may
    // not), and our tables beside it.
    bool hasFactColumns() const noexcept { return m_hasFactColumns; }
    // The keys were folded with other Unicode tables (or unknown ones): not to be trusted.
    bool foldingDiffers() const noexcept { return m_foldingDiffers; }

    // The indexes found not to agree with the table, still to be rebuilt (the file's check
    // fills this in).
    std::vector<std::string>& indexesToRebuild() noexcept { return m_indexesToRebuild; }
    // Rebuilds them, where the connection is idle; true when it rebuilt them (then the user
    // hears of it through takeRepairReport). A failure (another program's lock, a full disk)
    // leaves them for the next try.
    bool rebuildDisagreeingIndexes();
    std::string takeRepairReport();

private:
    struct KeylessRow
    {
        std::int64_t id;
        std::string name, disk;
    };
    // The lookup keys were folded with other Unicode tables than this program's: refolds every
    // key, where the catalogue may be written; lookups read the table until then.
    void refoldKeysIfFoldingChanged();
    void fillKeys(const std::vector<KeylessRow>& rows);
    bool keylessRowExists();

    SqliteConnection& m_connection;
    StatementTable& m_statements;
    CatalogueStore& m_transactions;
    bool m_keysIncomplete = false; // rows without keys remain: lookups read the whole table
    bool m_hasKeyColumns = true;   // false in a read-only catalogue that another program made
    bool m_hasFactColumns = true;  // likewise
    bool m_foldingDiffers = false;
    std::vector<std::string> m_indexesToRebuild;
    std::string m_repairReport; // what the user is to hear of the rebuilt indexes
};
