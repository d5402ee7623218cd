/* The recording's floor: a tree walked with fts and catalogued straight through SQLite, doing
 * the work a recording cannot avoid and nothing more.
 *
 *   reference_record ROOT CATALOGUE [--lookups-only | --every-file]
 *
 * The catalogue has the store's own schema (the four fields, the folded-name and folded-disk
 * key columns, the file's size and time; the name-key, disk-key and place indexes; both
 * triggers; the settings and disks tables; the catalogue version) and the store's pragmas for
 * a catalogue it writes (WAL, synchronous=NORMAL, temp_store=MEMORY, the same cache size and
 * the same wal_autocheckpoint). Everything is done in one transaction.
 *
 * Per file, in every mode: one statx for its size and modification time, as the recording's
 * walk makes. Then:
 *   (default)       one lookup of its folded name that the name-key index answers alone and,
 *                   when the name is not catalogued yet, one insert;
 *   --lookups-only  the lookup alone, never an insert (a second recording of the same tree,
 *                   where every name is known already), in one read transaction;
 *   --every-file    no lookup: every file is inserted, names with a single quote too (a
 *                   catalogue that records every file, recording a disk it does not hold yet;
 *                   the disk's records are read once first, as such a recording reads them).
 *
 * Like the recording's walk it reads directories without an lstat per entry (FTS_NOSTAT: a
 * file's kind comes from the directory entry), stays on one file system and leaves out hidden
 * entries; in the first two modes it does not look up names holding a single quote. fts changes
 * into each directory it reads (no FTS_NOCHDIR), so that a file's statx resolves its name alone
 * within its directory, as the walk's statx does against its directory's descriptor, rather
 * than its whole path. Where fts did stat an entry itself (a file system that gives no type in
 * its entries), that stat is the file's one stat.
 *
 * The key is folded in ASCII only (A-Z to a-z), where the store folds every letter by Unicode
 * case folding: the floor's work is the same (one fold, one probe, one insert per name), though
 * a name that differs from another only in a letter beyond ASCII gets a key of its own here.
 * The generated tree's names differ in letter case only in ASCII letters, so the counts agree
 * on it.
 *
 * Prints what it did and how long the walk and its writes took, from the transaction's start to
 * its commit. */

#define _GNU_SOURCE /* statx */

#include <fcntl.h>
#include <fts.h>
#include <sqlite3.h>
#include <sys/stat.h>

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

/* What a file's one stat told: its size and modification time, or nothing where it is gone. */
struct Facts
{
    int known;
    long long size;
    long long modified;
};

/* The facts of the entry fts just gave. fts has changed into its directory, so fts_accpath is
 * its name there; a file that fts stat'ed itself (its type was not in the directory entry)
 * already has them. */
static struct Facts factsOf(const FTSENT* e)
{
    struct Facts facts = {0, 0, 0};
    if (e->fts_info != FTS_NSOK) {
        if (e->fts_info != FTS_NS && e->fts_statp != NULL) {
            facts.known = 1;
            facts.size = (long long)e->fts_statp->st_size;
            facts.modified = (long long)e->fts_statp->st_mtim.tv_sec;
        }
        return facts;
    }
    struct statx sx;
    if (statx(AT_FDCWD, e->fts_accpath, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
              STATX_SIZE | STATX_MTIME, &sx) == 0) {
        facts.known = 1;
        facts.size = (long long)sx.stx_size;
        facts.modified = (long long)sx.stx_mtime.tv_sec;
    }
    return facts;
}

enum Mode
{
    NewNames,    /* the lookup, and an insert for a name not catalogued yet */
    LookupsOnly, /* the lookup alone */
    EveryFile    /* an insert for every file */
};

int main(int argc, char** argv)
{
    enum Mode mode = NewNames;
    if (argc == 4 && strcmp(argv[3], "--lookups-only") == 0)
        mode = LookupsOnly;
    else if (argc == 4 && strcmp(argv[3], "--every-file") == 0)
        mode = EveryFile;
    else if (argc != 3) {
        fprintf(stderr, "usage: reference_record ROOT CATALOGUE [--lookups-only | --every-file]\n");
        return 2;
    }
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
             "NameKey TEXT, DiskKey TEXT, Size INTEGER, Modified INTEGER)");
    exec(db, "CREATE INDEX IF NOT EXISTS ArchiveNameKey ON Archive(NameKey)");
    exec(db, "CREATE INDEX IF NOT EXISTS ArchiveDiskKey ON Archive(DiskKey)");
    exec(db,
         "CREATE TRIGGER IF NOT EXISTS ArchiveKeysStale AFTER UPDATE OF Name, Disk ON Archive "
         "BEGIN UPDATE Archive SET NameKey = NULL, DiskKey = NULL WHERE rowid = NEW.rowid; END");
    exec(db, "CREATE INDEX IF NOT EXISTS ArchivePlace ON Archive(Disk, Path, Name, Size, "
             "Modified)");
    exec(db, "CREATE TRIGGER IF NOT EXISTS ArchiveFactsStale AFTER UPDATE OF Name, Disk, Path ON "
             "Archive BEGIN UPDATE Archive SET Size = NULL, Modified = NULL "
             "WHERE rowid = NEW.rowid; END");
    exec(db, "CREATE TABLE IF NOT EXISTS VelmoraSettings (Name TEXT PRIMARY KEY NOT NULL, "
             "Value TEXT)");
    exec(db, "CREATE TABLE IF NOT EXISTS VelmoraDisks (Disk TEXT PRIMARY KEY NOT NULL, "
             "FirstRecorded INTEGER, LastRecorded INTEGER, Capacity INTEGER, FreeBytes INTEGER, "
             "Label TEXT, FileSystem TEXT, Uuid TEXT)");
    exec(db, "PRAGMA user_version=1");

    static const char disk[] = "Bench disk";
    sqlite3_stmt* lookup = NULL;
    sqlite3_stmt* insert = NULL;
    sqlite3_stmt* diskFiles = NULL;
    sqlite3_stmt* noteDisk = NULL;
    sqlite3_stmt* setting = NULL;
    /* ArchiveNameKey answers the lookup alone: the row itself is never read. */
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM Archive WHERE NameKey = ?1 LIMIT 1", -1, &lookup,
                           NULL) != SQLITE_OK ||
        sqlite3_prepare_v2(db,
                           "INSERT INTO Archive (Name, Disk, Information, Path, NameKey, DiskKey, "
                           "Size, Modified) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                           -1, &insert, NULL) != SQLITE_OK ||
        /* ArchivePlace: the disk's records, which a recording of every file compares with. */
        sqlite3_prepare_v2(db,
                           "SELECT rowid, Path, Name, Size, Modified FROM Archive WHERE Disk = ?1",
                           -1, &diskFiles, NULL) != SQLITE_OK ||
        sqlite3_prepare_v2(db,
                           "INSERT INTO VelmoraDisks (Disk, FirstRecorded, LastRecorded) "
                           "VALUES (?1, ?2, ?2) ON CONFLICT(Disk) DO UPDATE SET "
                           "LastRecorded = excluded.LastRecorded",
                           -1, &noteDisk, NULL) != SQLITE_OK ||
        sqlite3_prepare_v2(db,
                           "INSERT INTO VelmoraSettings (Name, Value) VALUES (?1, ?2) "
                           "ON CONFLICT(Name) DO UPDATE SET Value = excluded.Value",
                           -1, &setting, NULL) != SQLITE_OK)
        die(db, "prepare");
    if (mode == EveryFile) {
        /* The catalogue says what it is, as ours does once the choice is made. */
        sqlite3_bind_text(setting, 1, "RecordEveryFile", -1, SQLITE_STATIC);
        sqlite3_bind_text(setting, 2, "1", -1, SQLITE_STATIC);
        if (sqlite3_step(setting) != SQLITE_DONE)
            die(db, "setting");
    }

    char diskKey[sizeof disk];
    foldAscii(disk, sizeof disk, diskKey);
    char key[4096];

    const double started = now();
    exec(db, mode == LookupsOnly ? "BEGIN" : "BEGIN IMMEDIATE");
    long long known = 0;
    if (mode == EveryFile) {
        sqlite3_bind_text(diskFiles, 1, disk, -1, SQLITE_STATIC);
        int rc;
        while ((rc = sqlite3_step(diskFiles)) == SQLITE_ROW)
            ++known;
        if (rc != SQLITE_DONE)
            die(db, "disk's records");
        sqlite3_reset(diskFiles);
    }
    char* roots[] = {argv[1], NULL};
    FTS* fts = fts_open(roots, FTS_PHYSICAL | FTS_XDEV | FTS_NOSTAT, NULL);
    if (fts == NULL) {
        perror("reference_record: fts_open");
        return 1;
    }
    long long files = 0, stated = 0, looked = 0, inserted = 0;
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
        /* Every file's facts, whether it is recorded or not, as the walk's listing reads them. */
        const struct Facts facts = factsOf(e);
        stated += facts.known;
        if (e->fts_namelen >= sizeof key)
            continue;
        foldAscii(e->fts_name, e->fts_namelen, key);
        if (mode != EveryFile) {
            if (strchr(e->fts_name, '\'') != NULL)
                continue;
            ++looked;
            sqlite3_bind_text(lookup, 1, key, (int)e->fts_namelen, SQLITE_STATIC);
            const int rc = sqlite3_step(lookup);
            sqlite3_reset(lookup);
            if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                die(db, "lookup");
            if (rc == SQLITE_ROW || mode == LookupsOnly)
                continue;
        }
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
        if (facts.known) {
            sqlite3_bind_int64(insert, 7, facts.size);
            sqlite3_bind_int64(insert, 8, facts.modified);
        } else {
            sqlite3_bind_null(insert, 7);
            sqlite3_bind_null(insert, 8);
        }
        if (sqlite3_step(insert) != SQLITE_DONE)
            die(db, "insert");
        sqlite3_reset(insert);
        ++inserted;
    }
    fts_close(fts);
    if (mode != LookupsOnly) {
        sqlite3_bind_text(noteDisk, 1, disk, -1, SQLITE_STATIC);
        sqlite3_bind_int64(noteDisk, 2, (long long)time(NULL));
        if (sqlite3_step(noteDisk) != SQLITE_DONE)
            die(db, "disk's facts");
    }
    exec(db, "COMMIT");
    const double elapsed = now() - started;
    sqlite3_finalize(lookup);
    sqlite3_finalize(insert);
    sqlite3_finalize(diskFiles);
    sqlite3_finalize(noteDisk);
    sqlite3_finalize(setting);
    sqlite3_close(db);
    printf("files %lld stated %lld known %lld looked-up %lld inserted %lld seconds %.3f\n", files,
           stated, known, looked, inserted, elapsed);
    return 0;
}
