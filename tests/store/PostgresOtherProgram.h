#pragma once

// Another program on a PostgreSQL catalogue: SQL through a libpq connection of its own, as any
// client of the database would write it, on another machine as well. It knows the table's
// columns and nothing of the store's keys, unless told to write them.

#include "OtherProgram.h"

#include <string>

struct pg_conn;

class PostgresOtherProgram final : public OtherProgram
{
public:
    explicit PostgresOtherProgram(std::string location);
    ~PostgresOtherProgram() override;
    PostgresOtherProgram(const PostgresOtherProgram&) = delete;
    PostgresOtherProgram& operator=(const PostgresOtherProgram&) = delete;

    void makeCatalogue(const std::vector<CatalogueRecord>& records) override;
    void removeCatalogue() override;
    void add(const CatalogueRecord& record, Keys keys) override;
    void addNameAndDisk(const std::string& name, const std::string& disk) override;
    void addAt(std::int64_t id, const CatalogueRecord& record) override;
    void remove(std::int64_t id) override;
    void removeAll() override;
    void setName(std::int64_t id, const std::string& name) override;
    void setInformation(std::int64_t id, const std::string& information) override;
    std::vector<StoredRecord> records() override;
    void refuseDeletingDisk(const std::string& disk, const std::string& words) override;
    void allowDeleting() override;
    void hold() override;
    void release() override;
    void commit() override;

    // Everything the database holds of the catalogue, as text: its relations, columns,
    // indexes, triggers, functions and every row, so that a test sees whether a store changed
    // anything at all.
    static std::string contents(const std::string& location);

private:
    std::string m_location;
    pg_conn* m_conn = nullptr;
    bool m_held = false;
};
