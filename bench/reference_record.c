/* The recording's reference: a tree walked with fts and catalogued straight through SQLite.
 *
 *   reference_record ROOT CATALOGUE [--lookups-only]
 *
 * Per file: one indexed lookup of its name without regard to letter case and, when the name is
 * not catalogued yet, one insert; everything in one transaction. With --lookups-only it looks up
 * and never inserts (a second recording of the same tree, where every name is known already).
 * Like the recording it stays on one file system, leaves out hidden entries and does not look
 * up names holding a single quote. Prints what it did and how long the walk took. */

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

int main(int argc, char** argv)
{
    if (argc < 3 || (argc == 4 && strcmp(argv[3], "--lookups-only") != 0) || argc > 4) {
        fprintf(stderr, "usage: reference_record ROOT CATALOGUE [--lookups-only]\n");
        return 2;
    }
    const int lookupsOnly = argc == 4;
    sqlite3* db = NULL;
    if (sqlite3_open(argv[2], &db) != SQLITE_OK)
        die(db, argv[2]);
    /* The catalogue's own journal settings and cache size. */
    exec(db, "PRAGMA journal_mode=WAL");
    exec(db, "PRAGMA synchronous=NORMAL");
    exec(db, "PRAGMA cache_size=-32768");
    exec(db, "CREATE TABLE IF NOT EXISTS Archive (Name TEXT NOT NULL, Disk TEXT NOT NULL, "
             "Information TEXT NOT NULL, Path TEXT NOT NULL)");
    exec(db, "CREATE INDEX IF NOT EXISTS ArchiveName ON Archive(Name COLLATE NOCASE)");

    sqlite3_stmt* lookup = NULL;
    sqlite3_stmt* insert = NULL;
    /* ArchiveName answers the lookup. */
    if (sqlite3_prepare_v2(db, "SELECT rowid FROM Archive WHERE Name = ?1 COLLATE NOCASE LIMIT 1",
                           -1, &lookup, NULL) != SQLITE_OK ||
        sqlite3_prepare_v2(
            db, "INSERT INTO Archive (Name, Disk, Information, Path) VALUES (?1, ?2, ?3, ?4)", -1,
            &insert, NULL) != SQLITE_OK)
        die(db, "prepare");

    const double started = now();
    exec(db, "BEGIN IMMEDIATE");
    char* roots[] = {argv[1], NULL};
    FTS* fts = fts_open(roots, FTS_PHYSICAL | FTS_XDEV | FTS_NOCHDIR, NULL);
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
        if (strchr(e->fts_name, '\'') != NULL)
            continue;
        ++looked;
        sqlite3_bind_text(lookup, 1, e->fts_name, (int)e->fts_namelen, SQLITE_STATIC);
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
        sqlite3_bind_text(insert, 2, "Bench disk", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, "Generated tree", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, e->fts_path, dirLength, SQLITE_STATIC);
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
