#pragma once

#include <cstdint>
#include <functional>

class PgConnection;
class PostgresOpening;

// The engine's write transactions and what they tell of other programs. Writers take turns
// through the catalogue's advisory lock (PostgresSchema::TakeWritersLock), taken first in every
// write transaction and held to its end, as SQLite's write lock is; readers never wait for it.
// It also keeps count of the catalogue's change counter (velmora_changes), which every
// statement writing archive steps: what this store's own commits stepped it by is counted
// apart, so that the rest tells whether another program wrote since a moment.
class PostgresTransactions
{
public:
    PostgresTransactions(PgConnection& db, const PostgresOpening& opening);

    // The store's own transactions open (inTransaction), nested and counted.
    int depth() const noexcept { return m_depth; }

    // Runs body in a write transaction of its own, with the writers' lock, committed when it
    // returns and rolled back when it throws; inside the store's own transaction, in that one.
    void write(const std::function<void()>& body);

    // The store's own transaction (CatalogueStore::inTransaction).
    void begin();
    void commit();
    void rollback() noexcept;

    // A write transaction whose commit the caller times (a recording's group): begun with the
    // writers' lock, giving the change counter as it stands then; ended by commitWrite with
    // that value, or rolled back by the caller.
    std::int64_t beginWrite();
    void commitWrite(std::int64_t counterAtBegin);

    // Other programs' writes, as a count that grows with each: read outside a write
    // transaction of ours, or from the counter that beginWrite gave.
    std::int64_t othersWrites();
    std::int64_t othersWritesAt(std::int64_t counter) const noexcept { return counter - m_own; }

private:
    std::int64_t counter();

    PgConnection& m_db;
    const PostgresOpening& m_opening;
    int m_depth = 0;
    std::int64_t m_own = 0;
    std::int64_t m_counterAtBegin = 0; // of the store's own transaction
};
