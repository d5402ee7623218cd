#include "CatalogueGenerator.h"

#include "GeneratorWords.h"

#include "CaseFold.h"
#include "CatalogueStore.h"
#include "OpenCatalogue.h"
#include "VelmoraError.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

// Picked by hash modulo the list's size: adding, removing or moving a word changes the generated
// names.
constexpr std::array<std::string_view, 48> Words = {
    "report",  "holiday", "track",  "invoice", "backup",  "notes",   "letter",   "photo",
    "song",    "movie",   "setup",  "readme",  "draft",   "budget",  "summer",   "family",
    "project", "scan",    "video",  "chapter", "lecture", "recipe",  "map",      "garden",
    "winter",  "meeting", "thesis", "lyrics",  "concert", "wedding", "tax",      "index",
    "main",    "config",  "data",   "export",  "diary",   "poster",  "sketch",   "slides",
    "demo",    "release", "manual", "score",   "travel",  "kitchen", "vacation", "archive"};

// Words with letters outside ASCII, so that case folding beyond ASCII is exercised.
constexpr std::array<std::string_view, 14> ForeignWords = {
    "Café",   "Straße", "Ärger",  "Œuvre",  "naïve",       "Ελλάδα",  "Москва",
    "日本語", "Ñandú",  "Zürich", "façade", "smörgåsbord", "Øresund", "Crème brûlée"};

// Every entry contains "abc" in some letter case, as freshName needs for the names it makes match:
// "scabCount" does so through "abC".
constexpr std::array<std::string_view, 6> AbcWords = {"abc",      "ABC",  "Tabcon",
                                                      "grabcase", "AbCd", "scabCount"};

constexpr std::array<std::string_view, 24> Extensions = {
    ".jpg", ".JPG",    ".mp3",  ".txt", ".pdf", ".doc",  ".cpp",  ".h",
    ".zip", ".tar.gz", ".flac", ".mkv", ".png", ".docx", ".xlsx", ".MP4",
    ".wav", ".iso",    ".html", ".c",   ".py",  ".odt",  ".TXT",  ".log"};

constexpr std::array<std::string_view, 22> Directories = {
    "home",        "Music",     "Photos",      "2019",        "Projects", "src",
    "Documents",   "Old stuff", "Tom's files", "Über",        "backup",   "Video",
    "Work",        "Archive",   "misc",        "Downloads",   "2021",     "Clients",
    "Ünïcode dir", "Drafts",    "lib",         "Holiday 2018"};

constexpr std::array<std::string_view, 12> Comments = {
    "Holiday photos", "Backup of the old laptop", "Music collection", "Work documents",
    "Tom's disk",     "Sicherung März",           "Scanned letters",  "Software installers",
    "Films",          "Photos 2019 - 2020",       "\"Important\"",    "Project archive"};

// The 8 named disks of diskName and 32 numbered ones.
constexpr int DiskTotal = 40;

// The browsing layout's disks, two by two: a disk and its backup.
constexpr std::array<std::string_view, 8> BrowsingBases = {
    "Photos", "Music", "Projects", "Films", "Laptop", "Archive", "Camera", "Scans"};
// The top folders of a browsing disk.
constexpr std::array<std::string_view, 8> TopFolders = {"Photos", "Music",  "Documents", "Projects",
                                                        "Video",  "Backup", "Downloads", "Work"};
// Files of each ordinary folder of a browsing disk, and the most of its folder of photos.
constexpr std::int64_t FolderFiles = 60;
constexpr std::int64_t BigFolderMost = 10000;
// 2005-01-01 00:00 UTC, and twenty years.
constexpr std::int64_t TimesFrom = 1104537600;
constexpr std::int64_t TimesSpan = 20ll * 365 * 86400;

std::string browsingDiskName(int d)
{
    std::string name(BrowsingBases[std::size_t(d / 2) % BrowsingBases.size()]);
    if (d >= 2 * int(BrowsingBases.size()))
        name += " " + std::to_string(d / (2 * int(BrowsingBases.size())) + 1);
    if (d % 2 == 1)
        name += " backup";
    return name;
}

// A volume's label as a recording reads it: upper case, no spaces.
std::string labelOf(const std::string& disk)
{
    std::string label;
    for (const char c : disk)
        if (c != ' ')
            label += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    return label;
}

std::string joined(const std::string& mount, const std::string& below)
{
    return mount == "/" ? "/" + below : mount + "/" + below;
}

using generator::capitalised;
using generator::pick;
using generator::splitmix;

// Works on bytes and changes ASCII letters alone. The bytes of a multi-byte UTF-8 letter lie
// outside a to z, so "Café" becomes "CAFé" and stays valid UTF-8.
std::string upper(std::string_view word)
{
    std::string s(word);
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Position of "abc" in text without regard to ASCII case, or npos.
std::size_t findAbc(const std::string& text)
{
    // Written as k + 2 < size because size - 2 would wrap round to a huge value for texts shorter
    // than two bytes.
    for (std::size_t k = 0; k + 2 < text.size(); ++k)
        if (lowerAscii(text[k]) == 'a' && lowerAscii(text[k + 1]) == 'b' &&
            lowerAscii(text[k + 2]) == 'c')
            return k;
    return std::string::npos;
}

// Owns the connection, so that an exception from exec or fail still closes it. Closing with a
// transaction open rolls that transaction back, which is what undoes a fill that stops halfway.
struct Db
{
    sqlite3* db = nullptr;
    ~Db() { sqlite3_close(db); }
    void exec(const std::string& sql) const
    {
        char* error = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            // The message is copied before sqlite3_free releases SQLite's own buffer.
            std::string message = error ? error : sqlite3_errmsg(db);
            sqlite3_free(error);
            throw std::runtime_error("CatalogueGenerator: " + sql + ": " + message);
        }
    }
    [[noreturn]] void fail(const char* what) const
    {
        throw std::runtime_error(std::string("CatalogueGenerator: ") + what + ": " +
                                 sqlite3_errmsg(db));
    }
};

void bindFact(sqlite3_stmt* stmt, int parameter, const std::optional<std::int64_t>& value)
{
    if (value)
        sqlite3_bind_int64(stmt, parameter, *value);
    else
        sqlite3_bind_null(stmt, parameter);
}

void fill(const CatalogueGenerator& generator, const std::string& filePath, std::int64_t first,
          std::int64_t count, bool rebuildIndexes)
{
    Db d;
    if (sqlite3_open_v2(filePath.c_str(), &d.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        d.fail(filePath.c_str());
    sqlite3_busy_timeout(d.db, 5000);
    // Only a benchmark's scratch file is written here: losing it to a crash costs nothing.
    d.exec("PRAGMA synchronous=OFF");
    // One transaction of millions of rows through the write-ahead log writes a page again each
    // time the cache lets it go, and every read then looks for the page's latest copy through
    // a log that grows with them: at ten million records that never ends. A rollback journal
    // keeps each page's old content once. The store puts the file back into WAL at its next
    // opening, as it does any catalogue.
    d.exec("PRAGMA journal_mode=DELETE");
    // Building the indexes of ten million records sorts gigabytes: a cache that holds the
    // sort keeps it from going back and forth through temporary files.
    d.exec("PRAGMA cache_size=-2097152");
    d.exec("PRAGMA threads=4");

    // Filling a table without its indexes and building them afterwards is several times faster
    // than keeping them up to date row by row. The store's own index statements are kept and run
    // again unchanged, so the file ends up exactly as the store made it.
    std::vector<std::pair<std::string, std::string>> indexes;
    if (rebuildIndexes) {
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(d.db,
                               "SELECT name, sql FROM sqlite_master WHERE type = 'index' "
                               "AND tbl_name = 'Archive' AND sql IS NOT NULL",
                               -1, &q, nullptr) != SQLITE_OK)
            d.fail("reading the indexes");
        while (sqlite3_step(q) == SQLITE_ROW)
            indexes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)),
                                 reinterpret_cast<const char*>(sqlite3_column_text(q, 1)));
        sqlite3_finalize(q);
    }

    d.exec("BEGIN IMMEDIATE");
    for (const auto& index : indexes)
        d.exec("DROP INDEX \"" + index.first + "\"");

    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(d.db,
                           "INSERT INTO Archive (Name, Disk, Information, Path, NameKey, DiskKey, "
                           "Size, Modified) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                           -1, &insert, nullptr) != SQLITE_OK)
        d.fail("preparing the insert");
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(insert, sqlite3_finalize);

    for (std::int64_t i = first; i < first + count; ++i) {
        const CatalogueRecord r = generator.record(i);
        const std::string nameKey = CaseFold::foldUtf8(r.Name);
        const std::string diskKey = CaseFold::foldUtf8(r.Disk);
        sqlite3_bind_text(insert, 1, r.Name.data(), int(r.Name.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, r.Disk.data(), int(r.Disk.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, r.Information.data(), int(r.Information.size()),
                          SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, r.Path.data(), int(r.Path.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 5, nameKey.data(), int(nameKey.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 6, diskKey.data(), int(diskKey.size()), SQLITE_STATIC);
        const FileFacts facts = generator.facts(i);
        bindFact(insert, 7, facts.size);
        bindFact(insert, 8, facts.modified);
        if (sqlite3_step(insert) != SQLITE_DONE)
            d.fail("inserting");
        sqlite3_reset(insert);
    }
    guard.reset();

    for (const auto& index : indexes)
        d.exec(index.second);
    d.exec("COMMIT");
    d.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

} // namespace

// The seed and the salt are mixed first, then combined with the index and mixed again, so that
// different salts give unrelated values for one index. Salts 1 and 2 serve freshName, 3 and 4
// name, 5 disk, 6 information and 7 path. A new field needs a salt of its own, or its values would
// go along with another field's.
std::uint64_t CatalogueGenerator::hash(std::int64_t i, std::uint64_t salt) const
{
    return splitmix(splitmix(m_seed * 0x100000001B3ull + salt) ^ std::uint64_t(i));
}

int CatalogueGenerator::diskCount()
{
    return DiskTotal;
}

// d runs from 0 to diskCount() - 1 and must not be negative. The first 8 are the named disks, then
// the numbers start at 1: d = 8 gives "Backup 01" and d = 39 gives "Backup 32".
std::string CatalogueGenerator::diskName(int d)
{
    // Mostly numbered backup disks, and a few named ones with a quote or letters beyond ASCII.
    static const std::array<std::string_view, 8> named = {
        "Photos 2019", "Music",   "O'Brien's disk", "Ärchiv",
        "CD-ROM 7",    "Système", "work",           "WORK 2"};
    if (d < int(named.size()))
        return std::string(named[std::size_t(d)]);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "Backup %02d", d - int(named.size()) + 1);
    return buffer;
}

// Cuts two hashes into bit ranges, one for each choice, and joins a stem in one of ten shapes with
// an extension. Any "abc" that arose by chance is then broken up, and about one name in a hundred
// gets one on purpose. The order matters: breaking up last would destroy the planted ones.
std::string CatalogueGenerator::freshName(std::int64_t i) const
{
    const std::uint64_t h = hash(i, 1);
    const std::uint64_t h2 = hash(i, 2);
    const std::string ext(pick(Extensions, h >> 8));
    std::string_view word1 = pick(Words, h >> 16);
    std::string_view word2 = pick(Words, h >> 24);
    // One name in twenty takes its first word from beyond ASCII. Shapes that use no first word,
    // such as "IMG_", are not affected.
    if ((h2 >> 8) % 20 == 0)
        word1 = pick(ForeignWords, h2 >> 16);
    const unsigned number = unsigned((h2 >> 24) % 10000);
    char digits[16];
    // Padded to four digits, which number never exceeds: 7 becomes "0007".
    std::snprintf(digits, sizeof digits, "%04u", number);

    std::string stem;
    switch ((h >> 32) % 10) {
    case 0:
        // 10000 plus a remainder below 90000 has five digits whatever the hash.
        stem = "IMG_" + std::to_string(10000 + (h2 >> 40) % 90000);
        break;
    case 1:
        stem = capitalised(word1) + " " + std::string(word2) + " " + std::to_string(number);
        break;
    case 2:
        stem = std::string(word1) + "_" + digits;
        break;
    case 3:
        stem = capitalised(word1) + "'s " + std::string(word2) + " " + std::to_string(number % 100);
        break;
    case 4:
        stem = capitalised(word1) + capitalised(word2) + std::to_string(number);
        break;
    case 5:
        stem = upper(word1) + "-" + digits;
        break;
    case 6:
        stem = std::string(word1) + "." + std::string(word2) + "." + std::to_string(number % 1000);
        break;
    case 7:
        stem = "DSC" + std::to_string(10000 + (h2 >> 40) % 90000) + " " + capitalised(word2);
        break;
    case 8:
        stem = std::string(word1) + " (" + std::to_string(number % 50) + ") " + std::string(word2);
        break;
    // Reached for the remainder 9 alone, so the ten shapes are equally likely.
    default:
        stem = capitalised(word1) + "-" + std::string(word2) + "-v" + std::to_string(number % 300);
        break;
    }
    // The loop below turns the middle letter of each "abc" into a d of the same case, so "ABC"
    // becomes "ADC". Each pass removes one match and a d cannot start or complete another, so it
    // ends.
    std::string result = stem + ext;

    // "abc" only where it is meant to be, so that "*abc*" matches a known share of the names.
    for (std::size_t k; (k = findAbc(result)) != std::string::npos;)
        result[k + 1] = result[k + 1] == 'B' ? 'D' : 'd';
    if ((h2 >> 40) % 100 == 0) {
        const std::string_view abc = pick(AbcWords, h2 >> 48);
        // At the front or just before the extension: both are character boundaries.
        std::string piece;
        // With the stem "Tax-map-v7", the extension ".pdf" and the piece "ABC" this gives "ABC
        // Tax-map-v7.pdf" or "Tax-map-v7 ABC.pdf". The second form starts from the stem as it was
        // before the loop above, which does no harm in a name meant to match.
        if ((h2 >> 44) % 2 == 0) {
            piece.append(abc).push_back(' ');
            result = piece + result;
        } else {
            piece.push_back(' ');
            piece.append(abc);
            result = stem + piece + ext;
        }
    }
    return result;
}

CatalogueGenerator CatalogueGenerator::browsing(std::int64_t total, std::uint64_t seed)
{
    CatalogueGenerator generator(seed);
    generator.m_perDisk =
        std::max<std::int64_t>(1, (total + BrowsingDiskCount - 1) / BrowsingDiskCount);
    return generator;
}

CatalogueGenerator::Spot CatalogueGenerator::spot(std::int64_t i) const
{
    return {int(i / m_perDisk), i % m_perDisk};
}

std::int64_t CatalogueGenerator::copied(std::int64_t i) const
{
    // A backup holds a third of its disk's files, each at the same place in its own folders.
    const Spot at = spot(i);
    if (at.disk % 2 == 0 || hash(i, 9) % 3 != 0)
        return -1;
    return std::int64_t(at.disk - 1) * m_perDisk + at.index;
}

std::string CatalogueGenerator::mountPoint(int d) const
{
    return d % 4 == 3 ? std::string("/") : "/media/ann/" + labelOf(browsingDiskName(d));
}

std::int64_t CatalogueGenerator::bigFolderFiles() const
{
    return std::min(BigFolderMost, m_perDisk / 4);
}

std::string CatalogueGenerator::bigFolder(int d) const
{
    return joined(mountPoint(d), "DCIM/100CANON");
}

std::string CatalogueGenerator::browsingName(std::int64_t i) const
{
    if (const std::int64_t original = copied(i); original >= 0)
        return browsingName(original);
    const Spot at = spot(i);
    if (at.index < bigFolderFiles())
        return "IMG_" + std::to_string(10000 + at.index) + ".JPG";
    return freshName(i);
}

std::string CatalogueGenerator::browsingPath(std::int64_t i) const
{
    const Spot at = spot(i);
    if (at.index < bigFolderFiles())
        return bigFolder(at.disk);
    // Folders of about 60 files: eight top folders, each with folders named by words below
    // it, every third of those with one more level.
    const std::int64_t folder = (at.index - bigFolderFiles()) / FolderFiles;
    std::string below(TopFolders[std::size_t(folder) % TopFolders.size()]);
    const std::int64_t rest = folder / std::int64_t(TopFolders.size());
    if (rest > 0) {
        below += "/" + capitalised(pick(Words, std::uint64_t(rest)));
        if (rest >= std::int64_t(Words.size()))
            below += " " + std::to_string(rest / std::int64_t(Words.size()));
        if (rest % 3 == 0)
            below += "/" + std::string(pick(Directories, std::uint64_t(rest / 3)));
    }
    return joined(mountPoint(at.disk), below);
}

FileFacts CatalogueGenerator::facts(std::int64_t i) const
{
    if (m_perDisk == 0 || spot(i).disk == BrowsingDiskCount - 1)
        return {};
    // A copy keeps its original's size and time.
    const std::int64_t original = copied(i) >= 0 ? copied(i) : i;
    const std::uint64_t h = hash(original, 8);
    // Sizes spread over the powers of two up to 4 GB, so that most files are small.
    const unsigned bits = 7 + unsigned(h % 26);
    const std::int64_t size = 100 + std::int64_t((h >> 8) % (std::uint64_t(1) << bits));
    const std::int64_t modified = TimesFrom + std::int64_t(hash(original, 10) % TimesSpan);
    return {size, modified};
}

std::vector<std::string> CatalogueGenerator::browsingDisks() const
{
    std::vector<std::string> disks;
    for (int d = 0; d < BrowsingDiskCount; ++d)
        disks.push_back(browsingDiskName(d));
    return disks;
}

std::vector<DiskFacts> CatalogueGenerator::browsingDiskFacts() const
{
    std::vector<DiskFacts> facts;
    for (int d = 0; d + 1 < BrowsingDiskCount; ++d) {
        const std::string disk = browsingDiskName(d);
        const std::int64_t first = 1600000000 + std::int64_t(d) * 86400;
        const std::int64_t capacity = (std::int64_t(1) << 36) * (1 + d % 4);
        char uuid[40];
        std::snprintf(uuid, sizeof uuid, "%08llx-%04x",
                      static_cast<unsigned long long>(hash(d, 11) >> 32), unsigned(d));
        facts.push_back({disk, first, first + 30 * 86400, capacity, capacity / 3, labelOf(disk),
                         d % 2 == 0 ? "ext4" : "exfat", uuid});
    }
    return facts;
}

std::string CatalogueGenerator::name(std::int64_t i) const
{
    if (m_perDisk != 0)
        return browsingName(i);
    // About one record in ten repeats the name of an earlier, fresh-named record.
    while (i > 0 && hash(i, 3) % 10 == 0)
        i = std::int64_t(hash(i, 4) % std::uint64_t(i));
    return freshName(i);
}

std::string CatalogueGenerator::disk(std::int64_t i) const
{
    if (m_perDisk != 0)
        return browsingDiskName(spot(i).disk);
    // Records come in runs of one disk, as a recording makes them.
    return diskName(int(hash(i / 5000, 5) % DiskTotal));
}

std::string CatalogueGenerator::information(std::int64_t i) const
{
    if (m_perDisk != 0)
        return std::string(pick(Comments, std::uint64_t(spot(i).disk)));
    const std::uint64_t h = hash(i / 5000, 6);
    if (h % 5 < 3)
        return {};
    return std::string(pick(Comments, h >> 8));
}

std::string CatalogueGenerator::path(std::int64_t i) const
{
    if (m_perDisk != 0)
        return browsingPath(i);
    // Runs of about 40 records share a directory, as a directory's files do.
    const std::uint64_t h = hash(i / 40, 7);
    const int depth = int(h % 6);
    if (depth == 0)
        return "/";
    std::string p;
    std::uint64_t bits = h >> 3;
    for (int level = 0; level < depth; ++level) {
        p += "/";
        p += pick(Directories, bits);
        bits /= Directories.size();
    }
    return p;
}

CatalogueRecord CatalogueGenerator::record(std::int64_t i) const
{
    // The values go by position, so their order must follow that of CatalogueRecord.
    return CatalogueRecord{name(i), disk(i), information(i), path(i)};
}

// The same search that freshName uses to break up chance matches, so a count made with it agrees
// with the names generated.
bool CatalogueGenerator::containsAbc(const std::string& name)
{
    return findAbc(name) != std::string::npos;
}

void CatalogueGenerator::writeCatalogue(const std::string& filePath, std::int64_t count) const
{
    {
        const auto store = openCatalogue(
            filePath); // the table, its keys and indexes exactly as the store makes them
        if (store->recordCount() != 0)
            throw std::runtime_error("CatalogueGenerator: " + filePath + " is not empty");
        if (m_perDisk != 0)
            for (const DiskFacts& facts : browsingDiskFacts())
                store->noteDiskRecorded(facts);
    }
    fill(*this, filePath, 0, count, true);
}

void CatalogueGenerator::appendToCatalogue(const std::string& filePath, std::int64_t first,
                                           std::int64_t count) const
{
    {
        const auto store = openCatalogue(filePath);
    }
    fill(*this, filePath, first, count, false);
}
