// Start-up with a catalogue file that is not a catalogue: random bytes, an Access database, a
// text file, a truncated or damaged catalogue. The program refuses it in one message naming the
// file and the problem, and leaves the file and its directory exactly as they were. A
// zero-length file is a new, empty catalogue.
#include "CatalogueStore.h"
#include "FaultSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <cstdint>
#include <functional>

using namespace FaultSupport;

namespace {

constexpr std::size_t PageSize = 4096;

// A catalogue of several pages made by the program itself, as bytes.
std::string realCatalogue()
{
    static const std::string bytes = [] {
        ProgramFixture program;
        EXPECT_TRUE(program.start());
        std::vector<std::array<std::string, 4>> records;
        for (int i = 0; i < 400; ++i)
            records.push_back({"file" + std::to_string(i) + ".txt", "Disk " + std::to_string(i % 7),
                               std::string(100, 'c'), "/some/directory/" + std::to_string(i)});
        program.main().store().inTransaction([&] { program.addRecords(records); });
        program.stop();
        // Closing the last connection folds the WAL back in: the file alone is the catalogue.
        return readBytes(program.catalogue());
    }();
    return bytes;
}

// An SQLite file made by another program with this schema, as bytes.
std::string madeElsewhere(const char* schema)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath(QStringLiteral("other.db")).toStdString();
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, schema, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    return readBytes(file);
}

std::string accessHeader(const char* engine)
{
    // The first bytes of a Jet or ACE database: a version word, then the engine's name.
    std::string s(2 * PageSize, '\0');
    s[1] = '\x01';
    s.replace(4, 15, engine);
    s[0x14] = '\x01';
    return s;
}

struct BadCatalogue
{
    const char* what;
    std::function<std::string()> bytes;
    const char* problem; // what the message says of the file
};

class BadCatalogueAtStartUp : public ::testing::TestWithParam<BadCatalogue>
{
};

TEST_P(BadCatalogueAtStartUp, IsRefusedInOneMessageNamingTheFileAndLeftAsItWas)
{
    ProgramFixture program;
    writeBytes(program.catalogue(), GetParam().bytes());
    const std::string before = readBytes(program.catalogue());
    const QStringList entriesBefore = entries(program.dir());

    EXPECT_FALSE(program.start());
    ASSERT_EQ(program.messages->shown.size(), 1u);
    const QString text = program.messages->shown[0].text;
    EXPECT_TRUE(text.startsWith("The catalogue file " + program.file("VelmoraData.mdb") +
                                " cannot be used: "))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromLatin1(GetParam().problem))) << text.toStdString();
    EXPECT_EQ(program.messages->shown[0].style, 0);

    EXPECT_EQ(readBytes(program.catalogue()), before);
    EXPECT_EQ(entries(program.dir()), entriesBefore); // no journal or WAL left beside it
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadCatalogueAtStartUp,
    ::testing::Values(
        BadCatalogue{"random bytes",
                     [] {
                         std::string s(3 * PageSize, '\0');
                         std::uint32_t x = 2026;
                         for (char& c : s)
                             c = char((x = x * 1664525u + 1013904223u) >> 24);
                         return s;
                     },
                     "not an SQLite database"},
        BadCatalogue{"an Access Jet database", [] { return accessHeader("Standard Jet DB"); },
                     "not an SQLite database"},
        BadCatalogue{"an Access ACE database", [] { return accessHeader("Standard ACE DB"); },
                     "not an SQLite database"},
        BadCatalogue{
            "a text file",
            [] { return std::string("Filename      Disk          Comments      Path\r\n"); },
            "not an SQLite database"},
        BadCatalogue{"a catalogue cut inside its first bytes",
                     [] { return realCatalogue().substr(0, 10); }, "too short"},
        BadCatalogue{"a catalogue cut inside its header",
                     [] { return realCatalogue().substr(0, 60); }, "damaged"},
        BadCatalogue{"a catalogue cut at a page boundary",
                     [] { return realCatalogue().substr(0, 3 * PageSize); }, "damaged"},
        BadCatalogue{"a catalogue cut inside a page",
                     [] { return realCatalogue().substr(0, realCatalogue().size() / 2 + 1234); },
                     "damaged"},
        BadCatalogue{"a catalogue with a damaged page",
                     [] {
                         std::string s = realCatalogue();
                         for (std::size_t i = 2 * PageSize + 8; i < 2 * PageSize + 1500; ++i)
                             s[i] = char(0x5A);
                         return s;
                     },
                     "damaged"},
        BadCatalogue{"a catalogue whose header gives a wrong page size",
                     [] {
                         std::string s = realCatalogue();
                         s[16] = '\x03'; // 0x0300: not a power of two
                         s[17] = '\x00';
                         return s;
                     },
                     "damaged"},
        BadCatalogue{"a catalogue of a newer version",
                     [] {
                         std::string s = realCatalogue();
                         s[63] = '\x02'; // the header's user version, big-endian at 60
                         return s;
                     },
                     "newer version of Velmora (catalogue version 2; this version reads catalogue "
                     "versions up to 1)"},
        BadCatalogue{"a catalogue whose Archive is a view",
                     [] {
                         return madeElsewhere("CREATE TABLE Files (Name, Disk, Information, Path);"
                                              "INSERT INTO Files VALUES ('a', 'b', 'c', 'd');"
                                              "CREATE VIEW Archive AS SELECT * FROM Files;");
                     },
                     "its Archive is a view, not a table"},
        BadCatalogue{"a catalogue whose Archive has no rowids",
                     [] {
                         return madeElsewhere(
                             "CREATE TABLE Archive (Name TEXT PRIMARY KEY, Disk TEXT, "
                             "Information TEXT, Path TEXT) WITHOUT ROWID;"
                             "INSERT INTO Archive VALUES ('a', 'b', 'c', 'd');");
                     },
                     "WITHOUT ROWID"}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(BadCatalogueAtStartUp, ADirectoryInItsPlaceIsRefusedAsADirectory)
{
    ProgramFixture program;
    ASSERT_TRUE(QDir(program.dir()).mkdir(QStringLiteral("VelmoraData.mdb")));
    EXPECT_FALSE(program.start());
    ASSERT_EQ(program.messages->shown.size(), 1u);
    EXPECT_TRUE(program.messages->shown[0].text.contains(program.file("VelmoraData.mdb")));
    EXPECT_TRUE(program.messages->shown[0].text.contains(QStringLiteral("a directory")))
        << program.messages->shown[0].text.toStdString();
    EXPECT_EQ(entries(program.dir()), QStringList{QStringLiteral("VelmoraData.mdb")});
}

TEST(BadCatalogueAtStartUp, AZeroLengthFileBecomesANewEmptyCatalogue)
{
    ProgramFixture program;
    writeBytes(program.catalogue(), "");
    ASSERT_TRUE(program.start());
    EXPECT_TRUE(program.messages->shown.empty());
    EXPECT_EQ(program.main().store().recordCount(), 0);
    program.addRecords({{"first.txt", "D1", "", "/"}});
    ASSERT_TRUE(program.restart());
    EXPECT_EQ(namesIn(program.catalogue()), std::vector<std::string>{"first.txt"});
    EXPECT_EQ(integrityCheck(program.catalogue()), "ok");
}

} // namespace
