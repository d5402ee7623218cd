#pragma once

#include "CatalogueStore.h"
#include "VelmoraError.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

// The values of one statement, each sent as a bound parameter: texts that may hold any bytes go
// as bytea in binary form, so that a name which is not UTF-8 reaches the server byte for byte;
// keys (always valid UTF-8) and numbers as text. Nothing a user typed is ever part of the SQL.
class PgParams
{
public:
    PgParams& bytes(std::string_view value);
    PgParams& text(std::string_view value);
    PgParams& integer(std::int64_t value);
    PgParams& optionalInteger(const std::optional<std::int64_t>& value);

    int count() const noexcept { return int(m_values.size()); }
    // Views for PQexecParams, valid while this object lives and is not changed.
    const unsigned int* types() const noexcept { return m_types.data(); }
    std::vector<const char*> values() const;
    const int* lengths() const noexcept { return m_lengths.data(); }
    const int* formats() const noexcept { return m_formats.data(); }

private:
    std::vector<std::string> m_values;
    std::vector<bool> m_null;
    std::vector<unsigned int> m_types;
    std::vector<int> m_lengths;
    std::vector<int> m_formats;
};

// A result whose columns all come in binary form: bytea as its bytes, bigint as eight bytes in
// network order. Columns that can be NULL read as empty text or an unknown number.
class PgResult
{
public:
    explicit PgResult(pg_result* result = nullptr) noexcept;
    ~PgResult();
    PgResult(PgResult&& other) noexcept;
    PgResult& operator=(PgResult&& other) noexcept;
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;

    int rows() const noexcept;
    bool isNull(int row, int column) const noexcept;
    std::string_view bytes(int row, int column) const noexcept;
    std::string text(int row, int column) const { return std::string(bytes(row, column)); }
    std::int64_t integer(int row, int column) const noexcept;
    std::optional<std::int64_t> optionalInteger(int row, int column) const noexcept;
    bool boolean(int row, int column) const noexcept;
    // Rows changed by an INSERT, UPDATE or DELETE.
    std::int64_t changed() const noexcept;
    pg_result* raw() const noexcept { return m_result; }

private:
    pg_result* m_result;
};

// One libpq connection to the catalogue's database, and the mapping of the server's failures
// onto VelmoraError. The location is handed to libpq as it is (a URI or a keyword/value string,
// with whatever it says of TLS); credentials come from libpq's own sources (~/.pgpass,
// PGPASSWORD, a service file) or from the location, and never appear in what this class says:
// every message names the location with its password hidden (displayedLocation).
class PgConnection
{
public:
    // Numbers of the engine's failures: PostgreSQL reports SQLSTATE codes, not numbers, so all
    // of its failures share this one, with the server's own message as the description.
    static constexpr int ErrorNumber = VelmoraError::EngineBase + 9000;

    PgConnection(const std::string& location, CatalogueStore::Access access);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    const std::string& shownLocation() const noexcept { return m_shown; }
    CatalogueStore::Access access() const noexcept { return m_access; }

    // Runs one statement, its values bound; throws the server's refusal as VelmoraError.
    PgResult exec(const char* sql, const PgParams& params = {});
    // The same, giving the failure back instead of throwing it.
    PgResult tryExec(const char* sql, const PgParams& params, std::optional<VelmoraError>& failure);
    // Runs a statement of no values whose outcome does not matter (ending a read transaction).
    void execQuietly(const char* sql) noexcept;

    std::chrono::milliseconds busyTimeout() const noexcept { return m_busyTimeout; }
    // How long a statement waits for another program's lock (lock_timeout) before it fails as
    // busy.
    void setBusyTimeout(std::chrono::milliseconds timeout);

    // Whether the connection is inside a transaction block.
    bool inTransaction() const noexcept;

    // Rows held back to be sent many to a statement: write runs before any other statement of
    // this connection (exec, tryExec), so that every statement sees them, and drop when a
    // rollback is run quietly (execQuietly ends a transaction that failed or is abandoned, and
    // with it whatever it held). Empty functions: nothing is held.
    void setHeldWrites(std::function<void()> write, std::function<void()> drop);

private:
    void writeHeld();

    VelmoraError failureOf(pg_result* result) const;

    pg_conn* m_conn = nullptr;
    std::string m_shown;
    CatalogueStore::Access m_access;
    std::chrono::milliseconds m_busyTimeout;
    std::function<void()> m_writeHeld;
    std::function<void()> m_dropHeld;
    bool m_writingHeld = false;
};
