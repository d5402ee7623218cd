#pragma once

#include "BackgroundIntegrityCheck.h"
#include "CatalogueFileSystem.h"
#include "CatalogueStore.h"
#include "IntegrityResult.h"
#include "VelmoraError.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SqliteConnection;

// Opening the catalogue file and vetting it: what is checked before SQLite may touch the file
// (its type, its first bytes, the rights on its directory and journals), how the connection is
// set up (shared, WAL; on a network share a rollback journal, CatalogueFileSystem), the
// integrity check at the opening, or the verdict of the one in the background
// (BackgroundIntegrityCheck, which runs it), and the journal files that reading leaves.
// It decides whether the file may be used, and when closing may copy the journal into it; the
// schema is CatalogueSchema's, what is read and written the lookups' and the writes'.
class CatalogueFile
{
public:
    using IntegrityCheck = CatalogueStore::IntegrityCheck;

    CatalogueFile(SqliteConnection& connection, IntegrityCheck check)
        : m_connection(connection), m_integrityCheck(check)
    {
    }
    CatalogueFile(const CatalogueFile&) = delete;
    CatalogueFile& operator=(const CatalogueFile&) = delete;

    // Refuses what is no ordinary SQLite file, opens the connection and checks the file's
    // integrity: at once, or started in the background where the file is shared. The indexes
    // that a check at once found not to agree with the table go into indexesToRebuild.
    void open(std::vector<std::string>& indexesToRebuild);
    // Once the schema is vetted: the engine's function and the connection's pragmas, and for a
    // store that writes, the shared (WAL) form, which waits for awaitIntegrity where it is
    // not that form already. On a network share a store that writes uses a rollback journal
    // with full syncs instead, and turns a file in the shared form into it, which it can only
    // do while nobody else has the file open: otherwise the file is refused, unchanged.
    void setUp(int checkpointPages, const std::function<void()>& awaitIntegrity);
    // The schema is one this program may use: the file is accepted once its integrity is too.
    void markSchemaVetted() noexcept;

    // Whether a check is running, or has run, in the background.
    bool checksInBackground() const noexcept { return m_check != nullptr; }
    bool integrityChecked() const noexcept;
    // Joins the background check and takes its verdict, once: true when it was taken now and
    // found the file sound (the indexes it found disagreeing then go into indexesToRebuild).
    // Rebuilds nothing, and throws nothing: throwIfRefused tells a refusal.
    bool takeVerdict(std::vector<std::string>& indexesToRebuild);
    // Throws the refusal of a damaged file that the background check's verdict told of, if any.
    void throwIfRefused() const;
    // Stops a check still running and closes its connection, before the store's own closes.
    void stopCheck() noexcept;

    // What the user is to hear of once about where the file lies (on a network share, where
    // only one computer may use it at a time): the text the first time it is taken for this
    // file in this program run, by this store or any other; empty after that, and for a file
    // on a local disk.
    std::string takeLocationNotice();

    // After a read-only store has closed, or any store that refused its file: removes the -shm
    // and the empty -wal that its opening left, as the last connection to close a shared
    // catalogue does, when nobody else has it open. A -wal that holds commits is left, with its
    // -shm gone: the next writer needs it.
    void removeJournalsLeftByReading() noexcept;

private:
    // Starts the integrity check in the background; false when it cannot be (then nothing has
    // started and the caller checks at once).
    bool startBackgroundCheck();
    // Throws the refusal of the file that a check's result tells of, if any.
    void refuseUnlessSound(const IntegrityResult& result) const;
    // Accepts the file once it is known to be one this program may use: its schema vetted and
    // its integrity, where checked, found sound. Until then closing it must not copy its
    // journal into it (a refused file stays byte for byte as it was).
    void acceptIfSound() noexcept;
    // A read-only store on a shared (WAL) catalogue whose -shm cannot be made (a read-only
    // medium or directory) reopens the file to read it as it stands.
    void readAsItStandsWhereUnshareable();
    // setUp's journal on a network share: a rollback journal (DELETE), the file turned out of
    // the shared form where it is in it, when nobody else has it open.
    void useRollbackJournal(const std::function<void()>& awaitIntegrity);

    SqliteConnection& m_connection;
    IntegrityCheck m_integrityCheck;
    // Set while the check runs in the background, and kept with its verdict once it has given it.
    std::unique_ptr<BackgroundIntegrityCheck> m_check;
    bool m_schemaVetted = false;
    // The file system that holds the file, asked once at the opening.
    CatalogueFileSystem::Found m_fileSystem;
};
