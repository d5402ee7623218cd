/* The recording's floor: a tree walked with fts and catalogued straight through SQLite, doing
 * the work a recording cannot avoid and nothing more.
 *
 *   reference_record ROOT CATALOGUE [--lookups-only]
 *
 * The catalogue has the store's own schema (the four fields, the folded-name and folded-disk
 * key columns with their indexes, the trigger, the catalogue version) and the store's pragmas
 * for a catalogue it writes (WAL, synchronous=NORMAL, temp_store=MEMORY, the same cache size
 * and the same wal_autocheckpoint). Per file: one lookup of its folded name that the name-key
 * index answers alone, and, when the name is not catalogued yet, one insert; everything in one
 * transaction. With --lookups-only it looks up and never inserts (a second recording of the
 * same tree, where every name is known already), in one read transaction.
 *
 * Like the recording's walk it reads directories without an lstat per file (FTS_NOSTAT: a
 * file's kind comes from the directory entry), stays on one file system, leaves out hidden
 * entries and does not look up names holding a single quote.
 *
 * The key is folded in ASCII only (A-Z to a-z), where the store folds every letter by Unicode
 * case folding: the floor's work is the same (one fold, one probe, one insert per name), though
 * a name that differs from another only in a letter beyond ASCII gets a key of its own here.
 * The generated tree's names are what they are; such pairs are rare in it, so the counts of
 * inserts may differ slightly from ours.
 *
 * Prints what it did and how long the walk and its writes took, from the transaction's start to
 * its commit. */

#include <fts.h>
#include <sqlite3.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static void die(sqlite3* db, const char* what)
{
    fprintf(stderr, "reference_record: %s: %s\n", what, db ? sqlite3_errmsg(db) : "");
    exit(1);
}

static void exec(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, NULL, NULL, NULL) != SQLITE_OK)
        die(db, sql);
}

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* The folded key of a name, ASCII letters only (see above). */
static void foldAscii(const char* text, size_t length, char* out)
{
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        out[i] = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
    }
}

int main(int argc, char** argv)
{
    if (argc < 3 || (argc == 4 && strcmp(argv[3], "--lookups-only") != 0) || argc > 4) {
        fprintf(stderr, "usage: reference_record ROOT CATALOGUE [--lookups-only]\n");
        return 2;
    }
    const int lookupsOnly = argc == 4;
    sqlite3* db = NULL;
    if (sqlite3_open_v2(argv[2], &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        NULL) != SQLITE_OK)
        die(db, argv[2]);
    /* The store's pragmas for a catalogue it writes. */
    exec(db, "PRAGMA journal_mode=WAL");
    exec(db, "PRAGMA synchronous=NORMAL");
    exec(db, "PRAGMA temp_store=MEMORY");
    exec(db, "PRAGMA cache_size=-131072"); /* the page cache of our recording */
    exec(db, "PRAGMA wal_autocheckpoint=32768");
    /* The store's schema. */
    exec(db, "CREATE TABLE IF NOT EXISTS Archive ("
             "Name TEXT NOT NULL DEFAULT '', Disk TEXT NOT NULL DEFAULT '', "
             "Information TEXT NOT NULL DEFAULT '', Path TEXT NOT NULL DEFAULT '', "
             "NameKey TEXT, DiskKey TEXT)");
    exec(db, "CREATE INDEX IF NOT EXISTS ArchiveNameKey ON Archive(NameKey)");
    exec(db, "CREATE INDEX IF NOT EXISTS ArchiveDiskKey ON Archive(DiskKey)");
    exec(db,
         "CREATE TRIGGER IF NOT EXISTS ArchiveKeysStale AFTER UPDATE OF Name, Disk ON Archive "
         "BEGIN UPDATE Archive SET NameKey = NULL, DiskKey = NULL WHERE rowid = NEW.rowid; END");
    exec(db, "PRAGMA user_version=1");

    sqlite3_stmt* lookup = NULL;
    sqlite3_stmt* insert = NULL;
    /* ArchiveNameKey answers the lookup alone: the row itself is never read. */
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM Archive WHERE NameKey = ?1 LIMIT 1", -1, &lookup,
                           NULL) != SQLITE_OK ||
        sqlite3_prepare_v2(db,
                           "INSERT INTO Archive (Name, Disk, Information, Path, NameKey, DiskKey) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                           -1, &insert, NULL) != SQLITE_OK)
        die(db, "prepare");

    static const char disk[] = "Bench disk";
    char diskKey[sizeof disk];
    foldAscii(disk, sizeof disk, diskKey);
    char key[4096];

    const double started = now();
    exec(db, lookupsOnly ? "BEGIN" : "BEGIN IMMEDIATE");
    char* roots[] = {argv[1], NULL};
    FTS* fts = fts_open(roots, FTS_PHYSICAL | FTS_XDEV | FTS_NOCHDIR | FTS_NOSTAT, NULL);
    if (fts == NULL) {
        perror("reference_record: fts_open");
        return 1;
    }
    long long files = 0, looked = 0, inserted = 0;
    FTSENT* e;
    while ((e = fts_read(fts)) != NULL) {
        const int hidden = e->fts_level > 0 && e->fts_name[0] == '.';
        if (e->fts_info == FTS_D) {
            if (hidden)
                fts_set(fts, e, FTS_SKIP);
            continue;
        }
        if (e->fts_info == FTS_DP || e->fts_info == FTS_DNR || e->fts_info == FTS_ERR ||
            e->fts_info == FTS_DC || e->fts_level == 0 || hidden)
            continue;
        ++files;
        if (strchr(e->fts_name, '\'') != NULL || e->fts_namelen >= sizeof key)
            continue;
        ++looked;
        foldAscii(e->fts_name, e->fts_namelen, key);
        sqlite3_bind_text(lookup, 1, key, (int)e->fts_namelen, SQLITE_STATIC);
        const int rc = sqlite3_step(lookup);
        sqlite3_reset(lookup);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            die(db, "lookup");
        if (rc == SQLITE_ROW || lookupsOnly)
            continue;
        /* The directory that holds the file: its path without the separator, "/" for a root. */
        int dirLength = (int)(e->fts_pathlen - e->fts_namelen - 1);
        if (dirLength <= 0)
            dirLength = 1;
        sqlite3_bind_text(insert, 1, e->fts_name, (int)e->fts_namelen, SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, disk, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, "Generated tree", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, e->fts_path, dirLength, SQLITE_STATIC);
        sqlite3_bind_text(insert, 5, key, (int)e->fts_namelen, SQLITE_STATIC);
        sqlite3_bind_text(insert, 6, diskKey, -1, SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE)
            die(db, "insert");
        sqlite3_reset(insert);
        ++inserted;
    }
    fts_close(fts);
    exec(db, "COMMIT");
    const double elapsed = now() - started;
    sqlite3_finalize(lookup);
    sqlite3_finalize(insert);
    sqlite3_close(db);
    printf("files %lld looked-up %lld inserted %lld seconds %.3f\n", files, looked, inserted,
           elapsed);
    return 0;
}
