#include "PgConnection.h"

#include "CatalogueLocation.h"

#include <libpq-fe.h>

#include <cstring>
#include <utility>

namespace {

constexpr Oid ByteaOid = 17;
constexpr Oid TextOid = 25;
constexpr Oid Int8Oid = 20;

std::string withoutTrailingNewlines(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// What kind of failure an SQLSTATE is, so that the program can act on it without knowing the
// server's codes.
VelmoraError::Kind kindOf(std::string_view state)
{
    using Kind = VelmoraError::Kind;
    // lock_not_available (lock_timeout), deadlock_detected, serialization_failure.
    if (state == "55P03" || state == "40P01" || state == "40001")
        return Kind::Busy;
    if (state == "53100") // disk_full
        return Kind::DiskFull;
    if (state == "58030") // io_error
        return Kind::IoFailure;
    // read_only_sql_transaction, insufficient_privilege: this catalogue may not be written.
    if (state == "25006" || state == "42501")
        return Kind::ReadOnly;
    // A constraint (class 23), a trigger's RAISE EXCEPTION, a value too long for its column.
    if (state.substr(0, 2) == "23" || state == "P0001" || state == "22001")
        return Kind::RowRefused;
    return Kind::Other;
}

} // namespace

PgParams& PgParams::bytes(std::string_view value)
{
    m_values.emplace_back(value);
    m_null.push_back(false);
    m_types.push_back(ByteaOid);
    m_lengths.push_back(int(value.size()));
    m_formats.push_back(1);
    return *this;
}

PgParams& PgParams::text(std::string_view value)
{
    m_values.emplace_back(value);
    m_null.push_back(false);
    m_types.push_back(TextOid);
    m_lengths.push_back(int(value.size()));
    m_formats.push_back(0);
    return *this;
}

PgParams& PgParams::integer(std::int64_t value)
{
    m_values.push_back(std::to_string(value));
    m_null.push_back(false);
    m_types.push_back(Int8Oid);
    m_lengths.push_back(0);
    m_formats.push_back(0);
    return *this;
}

PgParams& PgParams::optionalInteger(const std::optional<std::int64_t>& value)
{
    integer(value.value_or(0));
    m_null.back() = !value.has_value();
    return *this;
}

std::vector<const char*> PgParams::values() const
{
    std::vector<const char*> out;
    out.reserve(m_values.size());
    for (std::size_t i = 0; i < m_values.size(); ++i)
        out.push_back(m_null[i] ? nullptr : m_values[i].data());
    return out;
}

PgResult::PgResult(pg_result* result) noexcept : m_result(result) {}

PgResult::~PgResult()
{
    if (m_result)
        PQclear(m_result);
}

PgResult::PgResult(PgResult&& other) noexcept : m_result(std::exchange(other.m_result, nullptr)) {}

PgResult& PgResult::operator=(PgResult&& other) noexcept
{
    if (this != &other) {
        if (m_result)
            PQclear(m_result);
        m_result = std::exchange(other.m_result, nullptr);
    }
    return *this;
}

int PgResult::rows() const noexcept
{
    return m_result ? PQntuples(m_result) : 0;
}

bool PgResult::isNull(int row, int column) const noexcept
{
    return PQgetisnull(m_result, row, column) != 0;
}

std::string_view PgResult::bytes(int row, int column) const noexcept
{
    if (isNull(row, column))
        return {};
    return std::string_view(PQgetvalue(m_result, row, column),
                            std::size_t(PQgetlength(m_result, row, column)));
}

std::int64_t PgResult::integer(int row, int column) const noexcept
{
    return optionalInteger(row, column).value_or(0);
}

std::optional<std::int64_t> PgResult::optionalInteger(int row, int column) const noexcept
{
    if (isNull(row, column))
        return std::nullopt;
    const std::string_view raw = bytes(row, column);
    // Binary form, network order; an int4 or int2 column is widened.
    std::uint64_t value = 0;
    for (const char c : raw)
        value = (value << 8) | static_cast<unsigned char>(c);
    if (raw.size() == 4)
        return std::int64_t(std::int32_t(std::uint32_t(value)));
    if (raw.size() == 2)
        return std::int64_t(std::int16_t(std::uint16_t(value)));
    return std::int64_t(value);
}

bool PgResult::boolean(int row, int column) const noexcept
{
    const std::string_view raw = bytes(row, column);
    return !raw.empty() && raw[0] != 0;
}

std::int64_t PgResult::changed() const noexcept
{
    const char* tuples = m_result ? PQcmdTuples(m_result) : nullptr;
    return tuples && *tuples ? std::stoll(tuples) : 0;
}

PgConnection::PgConnection(const std::string& location, CatalogueStore::Access access)
    : m_shown(displayedLocation(location)), m_access(access),
      m_busyTimeout(CatalogueStore::defaultBusyTimeout())
{
    // The location goes to libpq whole (a URI or keywords alike); a service file, ~/.pgpass
    // and PGPASSWORD are read by libpq as it always does.
    const char* keywords[] = {"dbname", "client_encoding", "application_name", nullptr};
    const char* values[] = {location.c_str(), "UTF8", "velmora", nullptr};
    m_conn = PQconnectdbParams(keywords, values, 1);
    if (m_conn == nullptr)
        throw VelmoraError::standard(VelmoraError::OutOfMemory);
    if (PQstatus(m_conn) != CONNECTION_OK) {
        const std::string why = withoutTrailingNewlines(PQerrorMessage(m_conn));
        PQfinish(m_conn);
        m_conn = nullptr;
        throw VelmoraError(VelmoraError::NotACatalogue,
                           "The catalogue " + m_shown + " could not be opened: " + why);
    }
    // The server's notices (a NOTICE of CREATE ... IF NOT EXISTS) are not the user's business:
    // libpq would print them on standard error.
    PQsetNoticeProcessor(
        m_conn, [](void*, const char*) {}, nullptr);
    try {
        // Nothing is ever written through a read-only store, whatever a caller asks of it.
        if (access == CatalogueStore::Access::ReadOnly)
            exec("SET default_transaction_read_only = on");
        // A cursor of ours is always read to its end. Planned for its first tenth (the
        // default), a pattern's lookup walks the primary key in store order through the whole
        // table, testing every row, instead of taking its few rows from the key's index and
        // sorting them: 200 ms instead of 10 at a million records.
        exec("SET cursor_tuple_fraction = 1");
        setBusyTimeout(m_busyTimeout);
    } catch (...) {
        PQfinish(m_conn);
        m_conn = nullptr;
        throw;
    }
}

PgConnection::~PgConnection()
{
    if (m_conn)
        PQfinish(m_conn);
}

void PgConnection::setBusyTimeout(std::chrono::milliseconds timeout)
{
    // lock_timeout 0 would wait for ever: the shortest wait there is stands for "do not wait".
    const std::int64_t ms = timeout.count() < 1 ? 1 : timeout.count();
    // SET takes no parameters; set_config does, so the value is bound like any other.
    exec("SELECT set_config('lock_timeout', $1, false)",
         PgParams().text(std::to_string(ms) + "ms"));
    m_busyTimeout = timeout;
}

bool PgConnection::inTransaction() const noexcept
{
    return PQtransactionStatus(m_conn) != PQTRANS_IDLE;
}

VelmoraError PgConnection::failureOf(pg_result* result) const
{
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string message = primary ? primary : withoutTrailingNewlines(PQerrorMessage(m_conn));
    if (message.empty())
        message = "The catalogue " + m_shown + " could not be reached.";
    if (PQstatus(m_conn) != CONNECTION_OK)
        return VelmoraError(ErrorNumber,
                            "The connection to the catalogue " + m_shown + " was lost: " + message,
                            VelmoraError::Kind::IoFailure);
    return VelmoraError(ErrorNumber, message, kindOf(state ? state : ""));
}

PgResult PgConnection::tryExec(const char* sql, const PgParams& params,
                               std::optional<VelmoraError>& failure)
{
    writeHeld();
    const std::vector<const char*> values = params.values();
    PgResult result(PQexecParams(m_conn, sql, params.count(), params.types(), values.data(),
                                 params.lengths(), params.formats(), 1));
    const ExecStatusType status = result.raw() ? PQresultStatus(result.raw()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        failure.reset();
    else
        failure = failureOf(result.raw());
    return result;
}

PgResult PgConnection::exec(const char* sql, const PgParams& params)
{
    std::optional<VelmoraError> failure;
    PgResult result = tryExec(sql, params, failure);
    if (failure)
        throw *failure;
    return result;
}

void PgConnection::execQuietly(const char* sql) noexcept
{
    // A rollback ends whatever the transaction held; after any other statement run quietly
    // (closing a cursor) the transaction may go on, and the rows wait for its next statement.
    if (m_dropHeld && !m_writingHeld && std::strncmp(sql, "ROLLBACK", 8) == 0)
        m_dropHeld();
    PGresult* result = PQexec(m_conn, sql);
    if (result)
        PQclear(result);
}

void PgConnection::setHeldWrites(std::function<void()> write, std::function<void()> drop)
{
    m_writeHeld = std::move(write);
    m_dropHeld = std::move(drop);
}

void PgConnection::writeHeld()
{
    // The held rows' own statements go straight through.
    if (!m_writeHeld || m_writingHeld)
        return;
    m_writingHeld = true;
    try {
        m_writeHeld();
    } catch (...) {
        m_writingHeld = false;
        throw;
    }
    m_writingHeld = false;
}
