#pragma once

// Small trees and files on the live file system, for the tests of the walk and the windows
// around it.
#include <QDir>
#include <QTemporaryDir>

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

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
