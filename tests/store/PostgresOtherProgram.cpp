/*
 * Plays the outside writer for a PostgreSQL catalogue: each operation on the archive table becomes
 * plain SQL on one libpq connection opened in the constructor and closed in the destructor.
 * Statements on that connection go through a helper that binds values separately from the SQL and
 * records a failed statement as a test failure without throwing. Between hold and release or
 * commit, whatever the object does joins one open transaction. The static dump of the database
 * works apart from all this, on a short-lived connection of its own.
 */
#include "PostgresOtherProgram.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cstdint>
#include <utility>

namespace {

// One statement with its values bound as text (the fields as bytea's escape-free input: they
// are sent in binary form, byte for byte), its rows in text form.
struct Value
{
    // Sent with its explicit length when binary, so zero bytes survive; a text value ends at its
    // first zero byte.
    std::string bytes;
    bool binary;
};

// The caller owns the result and must PQclear it. A failed statement still returns its result,
// which then has no rows.
PGresult* run(PGconn* conn, const std::string& sql, const std::vector<Value>& values = {})
{
    std::vector<const char*> data;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (const Value& v : values) {
        // Only pointers are gathered here, so the values must outlive the PQexecParams call.
        data.push_back(v.bytes.c_str());
        lengths.push_back(int(v.bytes.size()));
        formats.push_back(v.binary ? 1 : 0);
    }
    // No parameter types are given, so the server infers them from the SQL, which is why ids are
    // cast with $1::bigint. The final 1 asks for result columns in binary, the form integer()
    // decodes.
    PGresult* result = PQexecParams(conn, sql.c_str(), int(values.size()), nullptr, data.data(),
                                    lengths.data(), formats.data(), 1);
    const ExecStatusType status = PQresultStatus(result);
    EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        << PQresultErrorMessage(result) << sql;
    return result;
}

void runAndClear(PGconn* conn, const std::string& sql, const std::vector<Value>& values = {})
{
    PQclear(run(conn, sql, values));
}

Value bytes(const std::string& text)
{
    return {text, true};
}

// Decimal text leaves the parsing to the server, so no byte order has to be arranged here.
Value number(std::int64_t n)
{
    return {std::to_string(n), false};
}

// Takes the length from libpq because a bytea may contain zero bytes.
std::string field(PGresult* r, int row, int column)
{
    return std::string(PQgetvalue(r, row, column), std::size_t(PQgetlength(r, row, column)));
}

std::int64_t integer(PGresult* r, int row, int column)
{
    std::uint64_t value = 0;
    // Binary integers arrive most significant byte first: final bytes 01 02 after zeros give 1 *
    // 256 + 2 = 258. The cast to unsigned char keeps a byte such as FF from being sign-extended
    // over the bits already gathered, and eight bytes FF..FB come out as -5.
    for (const char c : field(r, row, column))
        value = (value << 8) | static_cast<unsigned char>(c);
    return std::int64_t(value);
}

// The next identity as the store hands them out: one past the largest.
constexpr const char* NextId = "(SELECT coalesce(max(id), 0) + 1 FROM archive)";

} // namespace

PostgresOtherProgram::PostgresOtherProgram(std::string location) : m_location(std::move(location))
{
    m_conn = PQconnectdb(m_location.c_str());
    EXPECT_EQ(PQstatus(m_conn), CONNECTION_OK) << PQerrorMessage(m_conn);
    // Another program may wait for the store's locks; a test never waits long.
    runAndClear(m_conn, "SET lock_timeout = '10s'");
    // Silences notices, such as those DROP SCHEMA ... CASCADE raises about the objects it takes
    // along.
    runAndClear(m_conn, "SET client_min_messages = warning");
}

PostgresOtherProgram::~PostgresOtherProgram()
{
    // Closing the session makes the server roll back a transaction still open from hold.
    PQfinish(m_conn);
}

void PostgresOtherProgram::makeCatalogue(const std::vector<CatalogueRecord>& records)
{
    // Without IF NOT EXISTS, an existing archive table makes this fail. The table has no name_key
    // or disk_key, so records can be added to it only with Keys::None. Being empty, it numbers the
    // records from 1 in the order given.
    runAndClear(m_conn, "CREATE TABLE archive (id bigint PRIMARY KEY, name bytea, disk bytea, "
                        "information bytea, path bytea)");
    for (const CatalogueRecord& r : records)
        add(r, Keys::None);
}

void PostgresOtherProgram::removeCatalogue()
{
    // Dropping the schema also removes indexes, triggers and functions in it; it must be created
    // again before a new catalogue can be made there.
    runAndClear(m_conn, "DROP SCHEMA public CASCADE");
    runAndClear(m_conn, "CREATE SCHEMA public");
}

void PostgresOtherProgram::add(const CatalogueRecord& r, Keys keys)
{
    // NextId is worked out inside the INSERT: an empty table gives 1, ids 1 and 3 give 4, and
    // removing the largest id frees it for the next record. The keyed form needs both key columns
    // to exist and the name and disk to be valid UTF-8.
    if (keys == Keys::AsTheStoreWrites)
        runAndClear(m_conn,
                    std::string("INSERT INTO archive (id, name, disk, information, path, "
                                "name_key, disk_key) VALUES (") +
                        NextId +
                        ", $1, $2, $3, $4, lower(convert_from($1, 'UTF8')), "
                        "lower(convert_from($2, 'UTF8')))",
                    {bytes(r.Name), bytes(r.Disk), bytes(r.Information), bytes(r.Path)});
    else
        runAndClear(m_conn,
                    std::string("INSERT INTO archive (id, name, disk, information, path) "
                                "VALUES (") +
                        NextId + ", $1, $2, $3, $4)",
                    {bytes(r.Name), bytes(r.Disk), bytes(r.Information), bytes(r.Path)});
}

void PostgresOtherProgram::addNameAndDisk(const std::string& name, const std::string& disk)
{
    // Information and path become NULL, which records() reads back as empty strings.
    runAndClear(m_conn,
                std::string("INSERT INTO archive (id, name, disk) VALUES (") + NextId + ", $1, $2)",
                {bytes(name), bytes(disk)});
}

void PostgresOtherProgram::addAt(std::int64_t id, const CatalogueRecord& r)
{
    // An id already in use violates the primary key and is recorded as a failure.
    runAndClear(m_conn,
                "INSERT INTO archive (id, name, disk, information, path) "
                "VALUES ($1::bigint, $2, $3, $4, $5)",
                {number(id), bytes(r.Name), bytes(r.Disk), bytes(r.Information), bytes(r.Path)});
}

void PostgresOtherProgram::remove(std::int64_t id)
{
    // An id that matches no row is no error: the statement succeeds and deletes nothing.
    runAndClear(m_conn, "DELETE FROM archive WHERE id = $1::bigint", {number(id)});
}

void PostgresOtherProgram::removeAll()
{
    runAndClear(m_conn, "DELETE FROM archive");
}

void PostgresOtherProgram::setName(std::int64_t id, const std::string& name)
{
    // Only the name column is written; this statement does not touch name_key.
    runAndClear(m_conn, "UPDATE archive SET name = $2 WHERE id = $1::bigint",
                {number(id), bytes(name)});
}

void PostgresOtherProgram::setInformation(std::int64_t id, const std::string& information)
{
    runAndClear(m_conn, "UPDATE archive SET information = $2 WHERE id = $1::bigint",
                {number(id), bytes(information)});
}

std::vector<StoredRecord> PostgresOtherProgram::records()
{
    std::vector<StoredRecord> out;
    // coalesce makes NULL and empty fields read alike. The order is numeric, so negative ids come
    // first.
    PGresult* r = run(m_conn, "SELECT id, coalesce(name, ''), coalesce(disk, ''), "
                              "coalesce(information, ''), coalesce(path, '') "
                              "FROM archive ORDER BY id");
    for (int i = 0; i < PQntuples(r); ++i)
        out.push_back(
            {integer(r, i, 0), {field(r, i, 1), field(r, i, 2), field(r, i, 3), field(r, i, 4)}});
    PQclear(r);
    return out;
}

void PostgresOtherProgram::refuseDeletingDisk(const std::string& disk, const std::string& words)
{
    // A function's body takes no bound values: the server quotes them into it (format's %L).
    PGresult* body = run(m_conn,
                         "SELECT format('CREATE FUNCTION other_program_refuses() RETURNS trigger "
                         "LANGUAGE plpgsql AS %L', format('BEGIN IF convert_from(OLD.disk, "
                         "''UTF8'') = %L THEN RAISE EXCEPTION USING MESSAGE = %L; END IF; "
                         "RETURN OLD; END', $1::text, $2::text))",
                         {{disk, false}, {words, false}});
    const std::string create = field(body, 0, 0);
    PQclear(body);
    runAndClear(m_conn, create);
    runAndClear(m_conn, "CREATE TRIGGER other_program_refuses BEFORE DELETE ON archive "
                        "FOR EACH ROW EXECUTE FUNCTION other_program_refuses()");
}

void PostgresOtherProgram::allowDeleting()
{
    // The trigger depends on the function, so it has to go first.
    runAndClear(m_conn, "DROP TRIGGER other_program_refuses ON archive");
    runAndClear(m_conn, "DROP FUNCTION other_program_refuses()");
}

void PostgresOtherProgram::hold()
{
    // A failed ASSERT leaves only this method, before any SQL is sent; the calling test goes on.
    ASSERT_FALSE(m_held) << "the lock is held already";
    // Every write of anyone else waits; reads go on, as under SQLite's write lock.
    runAndClear(m_conn, "BEGIN");
    runAndClear(m_conn, "LOCK TABLE archive IN EXCLUSIVE MODE");
    m_held = true;
}

void PostgresOtherProgram::release()
{
    ASSERT_TRUE(m_held) << "no lock is held";
    runAndClear(m_conn, "ROLLBACK");
    m_held = false;
}

void PostgresOtherProgram::commit()
{
    ASSERT_TRUE(m_held) << "no lock is held";
    runAndClear(m_conn, "COMMIT");
    m_held = false;
}

std::string PostgresOtherProgram::contents(const std::string& location)
{
    // A separate session sees committed work only, so writes still pending under hold do not
    // appear.
    PGconn* conn = PQconnectdb(location.c_str());
    std::string out;
    if (PQstatus(conn) != CONNECTION_OK) {
        PQfinish(conn);
        return "unreachable";
    }
    // PQexec returns text, unlike run, so values can be read as C strings. A failed query adds its
    // error message to the dump instead of stopping it.
    const auto collect = [&](const std::string& sql) {
        PGresult* r = PQexec(conn, sql.c_str());
        for (int i = 0; i < PQntuples(r); ++i) {
            for (int c = 0; c < PQnfields(r); ++c)
                out += std::string(PQgetvalue(r, i, c)) + "|";
            out += "\n";
        }
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            out += std::string("failed: ") + PQresultErrorMessage(r);
        PQclear(r);
    };
    // The left join keeps relations without columns, and attnum > 0 leaves out system columns.
    collect("SELECT c.relname, c.relkind, a.attname, format_type(a.atttypid, a.atttypmod) "
            "FROM pg_class c LEFT JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 "
            "WHERE c.relnamespace = 'public'::regnamespace ORDER BY 1, 3");
    collect("SELECT indexdef FROM pg_indexes WHERE schemaname = 'public' ORDER BY 1");
    collect("SELECT tgname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
            "WHERE c.relnamespace = 'public'::regnamespace ORDER BY 1");
    collect("SELECT proname, prosrc FROM pg_proc WHERE pronamespace = 'public'::regnamespace "
            "ORDER BY 1, 2");
    collect("SELECT extname FROM pg_extension ORDER BY 1");
    collect("SELECT sequencename, last_value FROM pg_sequences ORDER BY 1");
    // Every row of every table, in a fixed order.
    PGresult* tables = PQexec(conn, "SELECT format('SELECT %L, t::text FROM %I t ORDER BY 2', "
                                    "relname, relname) FROM pg_class WHERE relnamespace = "
                                    "'public'::regnamespace AND relkind = 'r' ORDER BY relname");
    // Each row holds a ready-made query, for example SELECT 'archive', t::text FROM archive t
    // ORDER BY 2, which labels every line with its table and sorts by the row's whole text, so no
    // key column is needed.
    for (int i = 0; i < PQntuples(tables); ++i)
        collect(PQgetvalue(tables, i, 0));
    PQclear(tables);
    PQfinish(conn);
    return out;
}
