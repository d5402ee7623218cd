#pragma once

#include "CatalogueStore.h"

#include <QDir>
#include <QTemporaryDir>

#include <array>
#include <fstream>
#include <iterator>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <vector>

// Every record in a catalogue file, in store order, read with a connection of its own: what
// another program (or the next start) would see.
inline std::vector<std::array<std::string, 4>> recordsIn(const std::string& file)
{
    std::vector<std::array<std::string, 4>> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT Name, Disk, Information, Path FROM Archive ORDER BY rowid", -1,
                       &stmt, nullptr);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        std::array<std::string, 4> row;
        for (int i = 0; i < 4; ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            row[std::size_t(i)] = text ? text : "";
        }
        out.push_back(row);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

inline std::vector<std::string> namesIn(const std::vector<std::array<std::string, 4>>& records)
{
    std::vector<std::string> out;
    for (const auto& r : records)
        out.push_back(r[0]);
    return out;
}

inline std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline bool fileExists(const std::string& path)
{
    struct stat st
    {
    };
    return stat(path.c_str(), &st) == 0;
}

// A small tree in a fresh temporary directory.
class TempTree
{
public:
    std::string root() const { return m_dir.path().toStdString(); }
    std::string at(const std::string& rel) const
    {
        return rel.empty() ? root() : root() + "/" + rel;
    }
    void dir(const std::string& rel) const { QDir().mkpath(QString::fromStdString(at(rel))); }
    void file(const std::string& rel) const
    {
        const std::size_t slash = rel.rfind('/');
        if (slash != std::string::npos)
            dir(rel.substr(0, slash));
        std::ofstream(at(rel)) << "x";
    }

private:
    QTemporaryDir m_dir;
};
