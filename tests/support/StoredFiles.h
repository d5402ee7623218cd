#pragma once

// Files on the live file system whose size and time a test knows, and a catalogue's records
// read back with their facts through a connection of the test's own: what the recording of
// every file is checked against. Header-only and window-free, for the walk's, velmora-cli's and
// the fault tests alike. Paths and names are bytes: they need not be valid UTF-8.

#include <sqlite3.h>

#include <compare>
#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A second that every test file is stamped with unless it asks for another: Tue 14 Nov 2023
// 22:13:20 UTC, far from the time a test runs, so a file the test did not stamp stands out.
inline constexpr std::int64_t KnownSecond = 1700000000;

// Makes the directories of path (below an existing root), each with mkdir: bytes, any name.
inline void makeParentsOf(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0755);
}

// Sets a file's modification time (and access time) to that second, without following a link.
inline void stampFile(const std::string& path, std::int64_t second)
{
    const timespec times[2] = {{time_t(second), 0}, {time_t(second), 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("utimensat " + path + ": " + std::strerror(errno));
}

// Writes a file of exactly these bytes (making its directories) and stamps it.
inline void writeStampedFile(const std::string& path, const std::string& bytes,
                             std::int64_t second = KnownSecond)
{
    makeParentsOf(path);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("open " + path + ": " + std::strerror(errno));
    const bool written = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    ::close(fd);
    if (!written)
        throw std::runtime_error("write " + path);
    stampFile(path, second);
}

// One record as the catalogue file holds it, with its facts (none where unknown).
struct StoredFile
{
    std::string Name, Disk, Information, Path;
    std::optional<std::int64_t> Size, Modified;
    auto operator<=>(const StoredFile&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const StoredFile& f)
{
    const auto fact = [](const std::optional<std::int64_t>& v) {
        return v ? std::to_string(*v) : std::string("null");
    };
    return out << "{" << f.Name << " | " << f.Disk << " | " << f.Information << " | " << f.Path
               << " | " << fact(f.Size) << " | " << fact(f.Modified) << "}";
}

// Every record of the catalogue, in store order, with its facts; a table without the facts'
// columns (another program's, an older version's) reads as every fact unknown.
inline std::vector<StoredFile> storedFilesIn(const std::string& catalogue)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(catalogue.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + catalogue);
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT Name, Disk, Information, Path, Size, Modified FROM Archive "
                           "ORDER BY rowid",
                           -1, &stmt, nullptr) != SQLITE_OK &&
        sqlite3_prepare_v2(db,
                           "SELECT Name, Disk, Information, Path, NULL, NULL FROM Archive ORDER "
                           "BY rowid",
                           -1, &stmt, nullptr) != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error(message);
    }
    std::vector<StoredFile> rows;
    const auto text = [stmt](int c) {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        return bytes ? std::string(bytes, std::size_t(sqlite3_column_bytes(stmt, c)))
                     : std::string();
    };
    const auto number = [stmt](int c) {
        return sqlite3_column_type(stmt, c) == SQLITE_NULL
                   ? std::nullopt
                   : std::optional<std::int64_t>(sqlite3_column_int64(stmt, c));
    };
    while (sqlite3_step(stmt) == SQLITE_ROW)
        rows.push_back({text(0), text(1), text(2), text(3), number(4), number(5)});
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}
