#include "PostgresTransactions.h"

#include "PgConnection.h"
#include "PostgresOpening.h"
#include "PostgresSchema.h"

PostgresTransactions::PostgresTransactions(PgConnection& db, const PostgresOpening& opening)
    : m_db(db), m_opening(opening)
{
}

std::int64_t PostgresTransactions::counter()
{
    if (!m_opening.hasChanges())
        return 0;
    return m_db.exec(PostgresSchema::ChangeCounter).integer(0, 0);
}

std::int64_t PostgresTransactions::othersWrites()
{
    // Only a store that writes groups asks; a role that may only read may not read the
    // sequence either.
    if (m_db.access() == CatalogueStore::Access::ReadOnly)
        return 0;
    return othersWritesAt(counter());
}

std::int64_t PostgresTransactions::beginWrite()
{
    m_db.exec("BEGIN");
    try {
        // Writers take turns, as with SQLite's write lock: a group's names are looked up
        // again and its identities handed out while no other store writes.
        m_db.exec(PostgresSchema::TakeWritersLock);
        return counter();
    } catch (...) {
        m_db.execQuietly("ROLLBACK");
        throw;
    }
}

void PostgresTransactions::commitWrite(std::int64_t counterAtBegin)
{
    const std::int64_t after = counter();
    m_db.exec("COMMIT");
    m_own += after - counterAtBegin;
}

void PostgresTransactions::write(const std::function<void()>& body)
{
    if (m_depth > 0) {
        body();
        return;
    }
    const std::int64_t before = beginWrite();
    try {
        body();
        commitWrite(before);
    } catch (...) {
        m_db.execQuietly("ROLLBACK");
        throw;
    }
}

void PostgresTransactions::begin()
{
    if (m_depth++ == 0) {
        try {
            m_counterAtBegin = beginWrite();
        } catch (...) {
            m_depth = 0;
            throw;
        }
    }
}

void PostgresTransactions::commit()
{
    if (--m_depth > 0)
        return;
    try {
        commitWrite(m_counterAtBegin);
    } catch (...) {
        m_db.execQuietly("ROLLBACK");
        throw;
    }
}

void PostgresTransactions::rollback() noexcept
{
    if (--m_depth > 0)
        return;
    m_db.execQuietly("ROLLBACK");
}
