/*
 * Writes a tree of directories and empty files to disk, deriving names and places from a seeded
 * hash of each item's number instead of a running random generator. Each kind of decision passes
 * its own salt to hash, so a name can be worked out again from its number alone, in any order.
 * generate makes the directories first, then groups the file numbers by home directory, then
 * creates the files through one directory descriptor at a time. The file system itself detects
 * name clashes, and the loser takes a numbered suffix.
 */
#include "TreeGenerator.h"

#include "GeneratorWords.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The hash picks from these tables, so reordering, adding or removing words changes the tree that
// a given seed makes.
constexpr std::array<std::string_view, 40> FileWords = {
    "report",  "holiday", "track",  "invoice", "backup",  "notes",   "letter", "photo",
    "song",    "movie",   "setup",  "readme",  "draft",   "budget",  "summer", "family",
    "project", "scan",    "video",  "chapter", "lecture", "recipe",  "map",    "garden",
    "winter",  "meeting", "thesis", "lyrics",  "concert", "wedding", "tax",    "index",
    "main",    "config",  "data",   "export",  "diary",   "poster",  "sketch", "slides"};

constexpr std::array<std::string_view, 12> ForeignWords = {"Café",  "Straße", "Ärger",  "Œuvre",
                                                           "naïve", "Ελλάδα", "Москва", "日本語",
                                                           "Ñandú", "Zürich", "façade", "Øresund"};

constexpr std::array<std::string_view, 20> Extensions = {
    ".jpg", ".JPG",  ".mp3", ".txt", ".pdf",  ".doc", ".cpp", ".h",   ".zip", ".tar.gz",
    ".png", ".docx", ".MP4", ".wav", ".html", ".c",   ".py",  ".odt", ".TXT", ".log"};

constexpr std::array<std::string_view, 36> DirectoryWords = {
    "Music",       "photos",       "Projects", "src",     "Documents", "Old stuff",
    "Tom's files", "Über",         "backup",   "Video",   "work",      "Archive",
    "misc",        "Downloads",    "2019",     "2021",    "Clients",   "Drafts",
    "lib",         "Holiday 2018", "BACKUP",   "include", "tests",     "Año nuevo",
    "Scans",       "Letters",      "build",    "assets",  "Ελληνικά",  "images",
    "Raw",         "export",       "Invoices", "Mail",    "Notes",     "Spiele"};

constexpr std::int64_t FilesPerDirectory = 25;
constexpr std::int64_t Fanout = 5;

using generator::capitalised;
using generator::pick;
using generator::splitmix;

// Another letter case of the same name (all ASCII letters upper or all lower), so that a repeat
// may differ from the name it repeats in nothing but case.
std::string recased(std::string s, std::uint64_t h)
{
    // Bytes outside the ASCII letters stay as they are, so UTF-8 sequences survive. The extension
    // changes too: with an odd h, "scan_7.jpg" becomes "SCAN_7.JPG".
    for (char& c : s) {
        if ((h & 1) && c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (!(h & 1) && c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return s;
}

// Nothing made so far is removed: a partial tree stays on disk, and another generate on the same
// root stops at its first mkdir.
[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error("TreeGenerator: " + what + ": " + std::strerror(errno));
}

// The name with " 2", " 3"... before its extension.
std::string withSuffix(const std::string& name, int n)
{
    const std::size_t dot = name.rfind('.');
    // The last dot counts: "map_7.tar.gz" with 2 becomes "map_7.tar 2.gz". A name without a dot,
    // or with one only at its start, gets the number at its end.
    const std::size_t at = (dot == std::string::npos || dot == 0) ? name.size() : dot;
    return name.substr(0, at) + " " + std::to_string(n) + name.substr(at);
}

} // namespace

std::uint64_t TreeGenerator::hash(std::int64_t i, std::uint64_t salt) const
{
    // The salt is mixed before i joins it; a plain XOR of the two would make hash(1, 2) equal
    // hash(2, 1).
    return splitmix(splitmix(m_seed * 0x100000001B3ull + salt) ^ std::uint64_t(i));
}

std::string TreeGenerator::freshFileName(std::int64_t i) const
{
    // Different shifts of the two hashes feed the separate choices below, so changing a shift
    // changes the names for every seed.
    const std::uint64_t h = hash(i, 1);
    const std::uint64_t h2 = hash(i, 2);
    std::string_view word1 = pick(FileWords, h >> 8);
    const std::string_view word2 = pick(FileWords, h >> 16);
    if ((h2 >> 8) % 20 == 0)
        word1 = pick(ForeignWords, h2 >> 16);
    // The shift binds tighter than the mask, so the number runs from 0 to 1048575.
    const std::string number = std::to_string(h2 >> 24 & 0xFFFFF);
    std::string stem;
    switch ((h >> 32) % 8) {
    case 0:
        stem = "IMG_" + number;
        break;
    case 1:
        stem = capitalised(word1) + " " + std::string(word2) + " " + number;
        break;
    case 2:
        stem = std::string(word1) + "_" + number;
        break;
    case 3:
        stem = capitalised(word1) + capitalised(word2) + number;
        break;
    case 4:
        stem = std::string(word1) + "-" + std::string(word2) + "-" + number;
        break;
    case 5:
        stem = "DSC" + number + " " + capitalised(word2);
        break;
    case 6:
        stem = std::string(word1) + " (" + number + ")";
        break;
    default:
        stem = capitalised(word1) + "." + std::string(word2) + "." + number;
        break;
    }
    if ((h2 >> 50) % 300 == 0)
        stem = capitalised(word1) + "'s " + stem; // a few names the recording must skip
    return stem + std::string(pick(Extensions, h >> 40));
}

std::string TreeGenerator::fileName(std::int64_t i) const
{
    // About one file in ten repeats the name of an earlier file, a third of those in another
    // letter case.
    const std::uint64_t h = hash(i, 3);
    // The test for i > 0 also keeps the modulo below from dividing by zero.
    if (i > 0 && h % 10 == 0) {
        // The index falls in 0 to i - 1. Calling freshFileName rather than fileName avoids
        // recursion; if that earlier file is itself a repeat, the name copied here is one it did
        // not use.
        std::string name = freshFileName(std::int64_t(hash(i, 4) % std::uint64_t(i)));
        return (h >> 8) % 3 == 0 ? recased(std::move(name), hash(i, 5)) : name;
    }
    return freshFileName(i);
}

std::string TreeGenerator::directoryName(std::int64_t i) const
{
    const std::uint64_t h = hash(i, 6);
    std::string name(pick(DirectoryWords, h));
    if ((h >> 8) % 4 == 0) {
        name.push_back(' ');
        name += std::to_string((h >> 16) % 100);
    }
    return (h >> 24) % 5 == 0 ? recased(name, h >> 32) : name;
}

TreeGenerator::Summary TreeGenerator::generate(const std::string& root, std::int64_t files) const
{
    // 1000 files give 40 directories; fewer than 50 files still give one besides the root.
    const std::int64_t directories = std::max<std::int64_t>(1, files / FilesPerDirectory);
    if (::mkdir(root.c_str(), 0755) != 0)
        fail("cannot make " + root);

    // Directory i hangs below an earlier one, so parents always exist first; the jitter gives
    // some directories twice the usual number of subdirectories and some none.
    std::vector<std::string> paths;
    paths.reserve(std::size_t(directories) + 1);
    paths.push_back(root);
    for (std::int64_t i = 1; i <= directories; ++i) {
        // For i = 11 the quotient is 2, so the parent is directory 2 or 1. Index 0 is the root,
        // and the clamp keeps the first few directories there.
        const std::int64_t parent =
            std::max<std::int64_t>(0, (i - 1) / Fanout - std::int64_t(hash(i, 7) % 2));
        const std::string base = paths[std::size_t(parent)] + "/" + directoryName(i);
        std::string path = base;
        // Siblings may draw the same name; the second becomes "src 2", the third "src 3".
        for (int n = 2; ::mkdir(path.c_str(), 0755) != 0; ++n) {
            if (errno != EEXIST)
                fail("cannot make " + path);
            path = base + " " + std::to_string(n);
        }
        paths.push_back(std::move(path));
    }

    // Each file goes to a directory chosen by its number; files are then made directory by
    // directory.
    std::vector<std::int64_t> count(paths.size() + 1, 0);
    // Called twice per file, in counting and in placing, so it must give the same answer both
    // times. The root can be a home too.
    auto home = [&](std::int64_t j) { return std::size_t(hash(j, 8) % paths.size()); };
    for (std::int64_t j = 0; j < files; ++j)
        ++count[home(j) + 1];
    // Running totals turn the counts into ranges: homes of 2, 0 and 1 files give 0, 2, 2, 3, and
    // directory d owns order[count[d]] up to, but not including, order[count[d + 1]].
    for (std::size_t d = 1; d < count.size(); ++d)
        count[d] += count[d - 1];
    std::vector<std::int64_t> order(static_cast<std::size_t>(files));
    {
        // A separate copy serves as write positions, because count is still needed as range bounds
        // below. Numbers stay ascending within a directory, which fixes who gets which suffix.
        std::vector<std::int64_t> next(count.begin(), count.end() - 1);
        for (std::int64_t j = 0; j < files; ++j)
            order[std::size_t(next[home(j)]++)] = j;
    }

    Summary summary;
    summary.directories = directories;
    for (std::size_t d = 0; d < paths.size(); ++d) {
        const int dirFd = ::open(paths[d].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0)
            fail("cannot open " + paths[d]);
        for (std::int64_t k = count[d]; k < count[d + 1]; ++k) {
            const std::string base = fileName(order[std::size_t(k)]);
            std::string name = base;
            int fd;
            // O_EXCL makes an existing name fail with EEXIST instead of being opened again. Each
            // retry starts from base, so suffixes do not pile up.
            for (int n = 2; (fd = ::openat(dirFd, name.c_str(),
                                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)) < 0;
                 ++n) {
                if (errno != EEXIST) {
                    ::close(dirFd);
                    fail("cannot make " + paths[d] + "/" + name);
                }
                name = withSuffix(base, n);
            }
            ::close(fd);
            ++summary.files;
            // Only the file's own name is examined; lying below "Tom's files" does not count.
            if (name.find('\'') != std::string::npos)
                ++summary.quoted;
        }
        ::close(dirFd);
    }
    return summary;
}
