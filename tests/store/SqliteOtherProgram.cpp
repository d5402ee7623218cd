/*
 * Changes and reads the catalogue's Archive table directly through the SQLite C API, so that a
 * test can act on the file beside a store. Each operation hands a step to withConnection, which
 * opens a connection for that step and closes it again. After hold, the steps share one connection
 * and its open transaction until commit or release ends it. Errors from SQL show up as GoogleTest
 * failures raised in run, not as exceptions or return values.
 */
#include "SqliteOtherProgram.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <utility>

namespace {

// An SQL NULL comes back as a null pointer, from which no std::string may be built, so NULL reads
// as empty. The copy is needed because SQLite's buffer lasts only until the statement moves on.
std::string text(sqlite3_stmt* stmt, int column)
{
    const unsigned char* value = sqlite3_column_text(stmt, column);
    return value ? reinterpret_cast<const char*>(value) : "";
}

// Runs one statement with its values bound, row by row to onRow.
template <typename OnRow>
void run(sqlite3* db, const std::string& sql, const std::vector<std::string>& texts,
         std::int64_t* id, OnRow&& onRow)
{
    sqlite3_stmt* stmt = nullptr;
    // On failure this returns from run alone, and the caller carries on; no statement exists then,
    // so none is left to finalize.
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db) << "\n"
        << sql;
    int index = 1;
    // An id takes ?1 and pushes the texts to ?2 onwards; without an id the texts start at ?1.
    if (id)
        sqlite3_bind_int64(stmt, index++, *id);
    for (const std::string& t : texts)
        sqlite3_bind_text(stmt, index++, t.c_str(), int(t.size()), SQLITE_TRANSIENT);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        onRow(stmt);
    // EXPECT, not ASSERT: the statement must still be finalized, or sqlite3_close would refuse to
    // close the connection.
    EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(db) << "\n" << sql;
    sqlite3_finalize(stmt);
}

void run(sqlite3* db, const std::string& sql, const std::vector<std::string>& texts = {},
         std::int64_t* id = nullptr)
{
    run(db, sql, texts, id, [](sqlite3_stmt*) {});
}

// The order must match the column lists below: Name, Disk, Information, Path.
std::vector<std::string> fields(const CatalogueRecord& r)
{
    return {r.Name, r.Disk, r.Information, r.Path};
}

} // namespace

SqliteOtherProgram::SqliteOtherProgram(std::string path) : m_path(std::move(path)) {}

SqliteOtherProgram::~SqliteOtherProgram()
{
    // Closing rolls back a transaction that is still open.
    if (m_held)
        sqlite3_close(m_held);
}

template <typename Step> void SqliteOtherProgram::withConnection(Step&& step)
{
    // A second connection could not write while the held one has the write lock, so the step joins
    // the held transaction.
    if (m_held) {
        step(m_held);
        return;
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open(m_path.c_str(), &db);
    EXPECT_EQ(rc, SQLITE_OK) << m_path;
    if (rc == SQLITE_OK)
        step(db);
    // SQLite can hand out a handle even when opening fails, so it is closed in both cases.
    sqlite3_close(db);
}

void SqliteOtherProgram::makeCatalogue(const std::vector<CatalogueRecord>& records)
{
    withConnection([&](sqlite3* db) {
        // WAL mode is stored in the file, so later connections find it set.
        run(db, "PRAGMA journal_mode=WAL");
        run(db, "CREATE TABLE Archive (Name TEXT, Disk TEXT, Information TEXT, Path TEXT)");
        for (const CatalogueRecord& r : records)
            run(db, "INSERT INTO Archive VALUES (?1, ?2, ?3, ?4)", fields(r));
    });
}

void SqliteOtherProgram::removeCatalogue()
{
    // The WAL's side files go too; a file that is not there is no failure, as the results are
    // ignored.
    for (const char* suffix : {"", "-wal", "-shm"})
        std::remove((m_path + suffix).c_str());
}

void SqliteOtherProgram::add(const CatalogueRecord& record, Keys keys)
{
    withConnection([&](sqlite3* db) {
        // Using ?1 and ?2 twice lets four texts fill six columns: the name A.TXT is stored with
        // the key a.txt.
        if (keys == Keys::AsTheStoreWrites)
            run(db,
                "INSERT INTO Archive (Name, Disk, Information, Path, NameKey, DiskKey) "
                "VALUES (?1, ?2, ?3, ?4, lower(?1), lower(?2))",
                fields(record));
        else
            run(db, "INSERT INTO Archive (Name, Disk, Information, Path) VALUES (?1, ?2, ?3, ?4)",
                fields(record));
    });
}

void SqliteOtherProgram::addNameAndDisk(const std::string& name, const std::string& disk)
{
    // The columns not named are NULL: the store must read them as empty.
    withConnection([&](sqlite3* db) {
        run(db, "INSERT INTO Archive (Name, Disk) VALUES (?1, ?2)", {name, disk});
    });
}

void SqliteOtherProgram::addAt(std::int64_t id, const CatalogueRecord& record)
{
    withConnection([&](sqlite3* db) {
        // An id already in use makes the insert fail, which run reports.
        run(db,
            "INSERT INTO Archive (rowid, Name, Disk, Information, Path) "
            "VALUES (?1, ?2, ?3, ?4, ?5)",
            fields(record), &id);
    });
}

void SqliteOtherProgram::remove(std::int64_t id)
{
    withConnection([&](sqlite3* db) { run(db, "DELETE FROM Archive WHERE rowid = ?1", {}, &id); });
}

void SqliteOtherProgram::removeAll()
{
    withConnection([&](sqlite3* db) { run(db, "DELETE FROM Archive"); });
}

void SqliteOtherProgram::setName(std::int64_t id, const std::string& name)
{
    withConnection([&](sqlite3* db) {
        run(db, "UPDATE Archive SET Name = ?2 WHERE rowid = ?1", {name}, &id);
    });
}

void SqliteOtherProgram::setInformation(std::int64_t id, const std::string& information)
{
    withConnection([&](sqlite3* db) {
        run(db, "UPDATE Archive SET Information = ?2 WHERE rowid = ?1", {information}, &id);
    });
}

std::vector<StoredRecord> SqliteOtherProgram::records()
{
    std::vector<StoredRecord> out;
    withConnection([&](sqlite3* db) {
        run(db, "SELECT rowid, Name, Disk, Information, Path FROM Archive ORDER BY rowid", {},
            nullptr, [&](sqlite3_stmt* stmt) {
                out.push_back({sqlite3_column_int64(stmt, 0),
                               {text(stmt, 1), text(stmt, 2), text(stmt, 3), text(stmt, 4)}});
            });
    });
    return out;
}

void SqliteOtherProgram::refuseDeletingDisk(const std::string& disk, const std::string& words)
{
    // A trigger's body takes no bound values: the texts go in as quoted literals.
    char* sql = sqlite3_mprintf("CREATE TRIGGER OtherProgramRefuses BEFORE DELETE ON Archive "
                                "WHEN OLD.Disk = %Q BEGIN SELECT RAISE(ABORT, %Q); END",
                                disk.c_str(), words.c_str());
    const std::string statement = sql;
    sqlite3_free(sql);
    withConnection([&](sqlite3* db) { run(db, statement); });
}

void SqliteOtherProgram::allowDeleting()
{
    withConnection([&](sqlite3* db) { run(db, "DROP TRIGGER OtherProgramRefuses"); });
}

void SqliteOtherProgram::hold()
{
    ASSERT_EQ(m_held, nullptr) << "the lock is held already";
    ASSERT_EQ(sqlite3_open(m_path.c_str(), &m_held), SQLITE_OK) << m_path;
    // IMMEDIATE takes the write lock now, not at the first write.
    run(m_held, "BEGIN IMMEDIATE");
}

void SqliteOtherProgram::release()
{
    ASSERT_NE(m_held, nullptr) << "no lock is held";
    run(m_held, "ROLLBACK");
    // The member is cleared so that the next step opens its own connection and the destructor does
    // not close this one again.
    sqlite3_close(std::exchange(m_held, nullptr));
}

void SqliteOtherProgram::commit()
{
    ASSERT_NE(m_held, nullptr) << "no lock is held";
    run(m_held, "COMMIT");
    sqlite3_close(std::exchange(m_held, nullptr));
}
