#pragma once

// Another program on an SQLite catalogue: SQL through connections of its own, as any SQLite
// client would write the file.

#include "OtherProgram.h"

#include <string>

struct sqlite3;

class SqliteOtherProgram final : public OtherProgram
{
public:
    explicit SqliteOtherProgram(std::string path);
    ~SqliteOtherProgram() override;
    SqliteOtherProgram(const SqliteOtherProgram&) = delete;
    SqliteOtherProgram& operator=(const SqliteOtherProgram&) = delete;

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

private:
    // The held connection while the write lock is held; otherwise a fresh connection for each
    // step, so that nothing of this program stays open on the file between steps.
    class Connection;
    template <typename Step> void withConnection(Step&& step);

    std::string m_path;
    sqlite3* m_held = nullptr;
};
