// Start-up with a catalogue file that is not a catalogue: random bytes, an Access database, a
// text file, a truncated or damaged catalogue. The program refuses it in one message naming the
// file and the problem, and leaves the file and its directory exactly as they were. A
// zero-length file is a new, empty catalogue.
//
// The window program checks a shared catalogue's integrity while its window is already up: a
// damaged one is refused when the check ends, or at the first write, whichever comes first, in
// the same one message, and nothing is written to it meanwhile.
#include "CatalogueStore.h"
#include "FaultSupport.h"
#include "OpenCatalogue.h"
#include "ResultListModel.h"
#include "TestSupport.h"
#include "VelmoraError.h"
#include "frmSearch.h"
#include "frmSingle.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <sqlite3.h>

#include <cstdint>
#include <functional>

using namespace FaultSupport;

namespace {

constexpr std::size_t PageSize = 4096;
// Long enough for the check of any catalogue here; the wait ends as soon as the check does.
constexpr int VerdictTimeoutMs = 30000;

// Waits until the main window has taken the verdict of its catalogue's integrity check.
bool verdictTaken(ProgramFixture& program)
{
    auto* poll = program.main().findChild<QTimer*>(QStringLiteral("integrityVerdictTimer"));
    if (!poll) {
        ADD_FAILURE() << "the main window has no integrityVerdictTimer";
        return false;
    }
    return QTest::qWaitFor([&] { return !poll->isActive(); }, VerdictTimeoutMs);
}

// Starts the program and waits for the verdict on its catalogue. False when the catalogue was
// refused: at once, or once the check ended, the program then ending as a refused start-up
// does; the program is stopped then, so that nothing of it holds the file.
bool startsAndRuns(ProgramFixture& program)
{
    if (!program.start())
        return false;
    EXPECT_TRUE(verdictTaken(program));
    if (program.endedWith.empty())
        return true;
    EXPECT_EQ(program.endedWith, std::vector<int>{1});
    program.stop();
    return false;
}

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

    EXPECT_FALSE(startsAndRuns(program));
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
    EXPECT_FALSE(startsAndRuns(program));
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

// ---- the check in the background ----

constexpr int ManyRecords = 3000;

std::string recordName(int i)
{
    return "record-" + std::to_string(i) + ".txt";
}

// A catalogue that the store made, as bytes: shared (WAL), its schema complete, and large
// enough that opening it reads only a few of its pages.
const std::string& largerCatalogue()
{
    static const std::string bytes = [] {
        QTemporaryDir dir;
        const std::string file = dir.filePath(QStringLiteral("made.mdb")).toStdString();
        {
            const auto store = openCatalogue(file);
            store->inTransaction([&] {
                for (int i = 0; i < ManyRecords; ++i)
                    store->AddRecord(recordName(i), "Disk " + std::to_string(i % 5),
                                     std::string(80, 'c'), "/some/directory");
            });
        }
        std::string made = readBytes(file);
        EXPECT_EQ(made.substr(18, 2), std::string("\x02\x02")) << "not in the shared form";
        return made;
    }();
    return bytes;
}

// An SQLite change made by another program, as bytes afterwards.
std::string changed(const std::string& bytes, const char* sql)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath(QStringLiteral("other.mdb")).toStdString();
    writeBytes(file, bytes);
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    return readBytes(file);
}

// The bytes with one page of the table damaged: the leaf that holds the middle record, which
// opening the catalogue does not read. Only the integrity check finds it.
std::string withDamagedLeaf(std::string bytes)
{
    const std::string marker = recordName(ManyRecords / 2);
    for (std::size_t page = PageSize; page + PageSize <= bytes.size(); page += PageSize) {
        const bool tableLeaf = bytes[page] == '\x0D';
        if (!tableLeaf || bytes.find(marker, page) >= page + PageSize)
            continue;
        for (std::size_t i = page + 8; i < page + 1500; ++i)
            bytes[i] = char(0x5A);
        return bytes;
    }
    ADD_FAILURE() << "no leaf of the table holds " << marker;
    return bytes;
}

const std::string& damagedCatalogue()
{
    static const std::string bytes = withDamagedLeaf(largerCatalogue());
    return bytes;
}

// What a check at opening says of these bytes lying at file: the refusal the background check
// must give word for word.
std::string refusalAtOpening(const std::string& bytes, const std::string& file)
{
    QTemporaryDir dir;
    const std::string copy = dir.filePath(QStringLiteral("copy.mdb")).toStdString();
    writeBytes(copy, bytes);
    try {
        const auto store = openCatalogue(copy);
    } catch (const VelmoraError& refusal) {
        const std::string prefix = "The catalogue file " + copy + " cannot be used: ";
        EXPECT_EQ(refusal.description().rfind(prefix, 0), 0u) << refusal.description();
        const std::string why = refusal.description().substr(prefix.size());
        EXPECT_EQ(why.rfind("it is damaged (", 0), 0u) << why;
        return "The catalogue file " + file + " cannot be used: " + why;
    }
    ADD_FAILURE() << "a check at opening let the catalogue through";
    return {};
}

// The store's error of a call, or "no error".
std::string errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const VelmoraError& error) {
        return std::to_string(error.number()) + " " + error.description();
    }
    return "no error";
}

struct StoreWrite
{
    const char* what;
    std::function<void(CatalogueStore&)> write;
};

class DamagedCatalogueCheckedInBackground : public ::testing::TestWithParam<StoreWrite>
{
};

TEST_P(DamagedCatalogueCheckedInBackground, EveryWriteIsRefusedAsAtOpeningAndWritesNothing)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath(QStringLiteral("VelmoraData.mdb")).toStdString();
    writeBytes(file, damagedCatalogue());
    const std::string refusal = std::to_string(VelmoraError::NotACatalogue) + " " +
                                refusalAtOpening(damagedCatalogue(), file);
    {
        // Opening does not wait for the check, so every write below comes before the store has
        // taken its verdict.
        std::unique_ptr<CatalogueStore> store;
        ASSERT_EQ(errorOf([&] {
                      store = openCatalogue(file, CatalogueStore::Access::ReadWrite,
                                            CatalogueStore::IntegrityCheck::InBackground);
                  }),
                  "no error");
        EXPECT_EQ(errorOf([&] { GetParam().write(*store); }), refusal);
        EXPECT_TRUE(store->integrityChecked());
        EXPECT_EQ(errorOf([&] { GetParam().write(*store); }), refusal) << "refused again";
        EXPECT_EQ(errorOf([&] { store->awaitIntegrity(); }), refusal);
    }
    EXPECT_EQ(readBytes(file), damagedCatalogue());
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("VelmoraData.mdb")});
}

const LookupCriterion FirstRecord = LookupCriterion::exact(LookupField::Name, recordName(0));

INSTANTIATE_TEST_SUITE_P(
    Writes, DamagedCatalogueCheckedInBackground,
    ::testing::Values(StoreWrite{"an add",
                                 [](CatalogueStore& s) { s.AddRecord("new.txt", "D", "", "/"); }},
                      StoreWrite{"a grouped add",
                                 [](CatalogueStore& s) {
                                     s.AddRecord("new.txt", "D", "", "/",
                                                 CatalogueStore::Commit::Grouped);
                                     s.commitPending();
                                 }},
                      StoreWrite{"a delete",
                                 [](CatalogueStore& s) {
                                     s.FindFirst(FirstRecord);
                                     ASSERT_FALSE(s.NoMatch());
                                     s.Delete();
                                 }},
                      StoreWrite{"delete all", [](CatalogueStore& s) { s.DeleteAll(); }},
                      StoreWrite{"an edit",
                                 [](CatalogueStore& s) {
                                     s.inTransaction([&] {
                                         s.FindFirst(FirstRecord);
                                         s.Delete();
                                         s.AddRecord(recordName(0), "Other disk", "", "/");
                                     });
                                 }}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

struct OpeningChange
{
    const char* what;
    const char* sql; // made by another program before the damage
};

class DamagedCatalogueThatOpeningMustChange : public ::testing::TestWithParam<OpeningChange>
{
};

// Opening that would write (keys to fill in, a schema to complete) waits for the verdict: the
// constructor refuses the file as a check at opening does.
TEST_P(DamagedCatalogueThatOpeningMustChange, IsRefusedByTheConstructorAndLeftAsItWas)
{
    const std::string bytes = withDamagedLeaf(changed(largerCatalogue(), GetParam().sql));
    QTemporaryDir dir;
    const std::string file = dir.filePath(QStringLiteral("VelmoraData.mdb")).toStdString();
    writeBytes(file, bytes);

    EXPECT_EQ(errorOf([&] {
                  const auto store = openCatalogue(file, CatalogueStore::Access::ReadWrite,
                                                   CatalogueStore::IntegrityCheck::InBackground);
              }),
              std::to_string(VelmoraError::NotACatalogue) + " " + refusalAtOpening(bytes, file));
    EXPECT_EQ(readBytes(file), bytes);
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("VelmoraData.mdb")});
}

INSTANTIATE_TEST_SUITE_P(
    Changes, DamagedCatalogueThatOpeningMustChange,
    ::testing::Values(
        OpeningChange{"a_row_without_its_keys",
                      "UPDATE Archive SET NameKey = NULL, DiskKey = NULL WHERE rowid = 1"},
        OpeningChange{"no_trigger", "DROP TRIGGER ArchiveKeysStale"},
        OpeningChange{"no_version", "PRAGMA user_version = 0"},
        OpeningChange{"not_shared", "PRAGMA journal_mode = DELETE"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(SoundCatalogueCheckedInBackground,
     AWriteAtOnceIsWrittenAndClosingDuringTheCheckLeavesNoJournal)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath(QStringLiteral("VelmoraData.mdb")).toStdString();
    writeBytes(file, largerCatalogue());
    {
        const auto store = openCatalogue(file, CatalogueStore::Access::ReadWrite,
                                         CatalogueStore::IntegrityCheck::InBackground);
        store->AddRecord("new.txt", "D", "", "/");
        EXPECT_TRUE(store->integrityChecked());
        EXPECT_EQ(errorOf([&] { store->awaitIntegrity(); }), "no error");
    }
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("VelmoraData.mdb")});

    // Closed straight away, most likely while the check still reads: it stops, and the file
    // and its directory are as they were.
    const std::string before = readBytes(file);
    {
        const auto store = openCatalogue(file, CatalogueStore::Access::ReadWrite,
                                         CatalogueStore::IntegrityCheck::InBackground);
    }
    EXPECT_EQ(readBytes(file), before);
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("VelmoraData.mdb")});

    const std::vector<std::string> names = namesIn(file);
    ASSERT_EQ(names.size(), std::size_t(ManyRecords + 1));
    EXPECT_EQ(names.back(), "new.txt");
    EXPECT_EQ(integrityCheck(file), "ok");
}

// The window program on a catalogue whose damage only the check finds, and what the user does
// at once: it is refused in the one message of a refused start-up, when the check ends or when
// what the user did needs its verdict, and nothing is written.
struct UserAction
{
    const char* what;
    std::function<void(ProgramFixture&)> act;
};

void recordNewFile(ProgramFixture& program)
{
    frmSingle& single = program.main().windows().single();
    single.Text1->setText(QStringLiteral("new.txt"));
    single.Text2->setText(QStringLiteral("D"));
    single.Text3->setText(QStringLiteral("c"));
    single.Text4->setText(QStringLiteral("/"));
    single.Command1->click();
}

class DamagedCatalogueInTheWindow : public ::testing::TestWithParam<UserAction>
{
};

TEST_P(DamagedCatalogueInTheWindow, WritesNothingAndOnlyTheRefusalIsShownOnce)
{
    ProgramFixture program;
    writeBytes(program.catalogue(), damagedCatalogue());
    const QString refusal = QString::fromStdString(
        refusalAtOpening(damagedCatalogue(), program.file("VelmoraData.mdb").toStdString()));
    const QStringList entriesBefore = entries(program.dir());

    ASSERT_TRUE(program.start()) << "the window waited for the check";
    GetParam().act(program);
    EXPECT_TRUE(verdictTaken(program));
    const std::vector<ShownMessage> once{{refusal, 0, QStringLiteral("Velmora")}};
    EXPECT_EQ(program.messages->shown, once);
    EXPECT_EQ(program.endedWith, std::vector<int>{1});
    program.stop();
    EXPECT_EQ(readBytes(program.catalogue()), damagedCatalogue());
    EXPECT_EQ(entries(program.dir()), entriesBefore);
}

INSTANTIATE_TEST_SUITE_P(
    AtOnce, DamagedCatalogueInTheWindow,
    ::testing::Values(UserAction{"nothing", [](ProgramFixture&) {}},
                      UserAction{"Record_in_Single_Record", recordNewFile},
                      UserAction{"Delete_All",
                                 [](ProgramFixture& program) {
                                     child<QAction>(program.main(), "mnuSuperKill")->trigger();
                                 }},
                      UserAction{"a_search_that_reads_the_damaged_page",
                                 [](ProgramFixture& program) {
                                     program.main().windows().search().Text1->setText(
                                         QString::fromStdString(recordName(ManyRecords / 2)));
                                     program.main().runLastSearch();
                                 }}),
    [](const auto& info) { return std::string(info.param.what); });

// ---- a damaged catalogue with commits in its journal ----

struct FileAndJournal
{
    std::string file;
    std::string wal;
};

// A writer killed after its last commit leaves that commit in the -wal; the file itself has a
// page that only the integrity check reads damaged.
const FileAndJournal& damagedWithCommitsInItsJournal()
{
    static const FileAndJournal bytes = [] {
        QTemporaryDir dir;
        const std::string file = dir.filePath(QStringLiteral("killed.mdb")).toStdString();
        writeBytes(file, largerCatalogue());
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        // Closed as a killed writer leaves it: no checkpoint.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        EXPECT_EQ(sqlite3_exec(db,
                               "INSERT INTO Archive (Name, Disk, Information, Path, NameKey, "
                               "DiskKey) VALUES ('last.txt', 'D', '', '/', 'last.txt', 'd')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        FileAndJournal made{withDamagedLeaf(readBytes(file)), readBytes(file + "-wal")};
        EXPECT_GT(made.wal.size(), 32u) << "no commit in the journal";
        return made;
    }();
    return bytes;
}

struct Opening
{
    const char* what;
    // Opens the program's catalogue as a program would; false when it was refused.
    std::function<bool(ProgramFixture& program)> open;
};

class DamagedCatalogueWithAJournal : public ::testing::TestWithParam<Opening>
{
};

// Refused untouched: closing the refused file must not copy the journal's commits into it.
TEST_P(DamagedCatalogueWithAJournal, IsRefusedAndTheFileAndItsJournalStayByteForByte)
{
    ProgramFixture program; // its directory; started only where the case says
    const std::string file = program.catalogue();
    writeBytes(file, damagedWithCommitsInItsJournal().file);
    writeBytes(file + "-wal", damagedWithCommitsInItsJournal().wal);

    EXPECT_FALSE(GetParam().open(program));

    // Compared whole, not printed: the bytes of a catalogue say nothing on a failure.
    EXPECT_TRUE(readBytes(file) == damagedWithCommitsInItsJournal().file) << "the file changed";
    EXPECT_TRUE(readBytes(file + "-wal") == damagedWithCommitsInItsJournal().wal)
        << "the journal changed";
    EXPECT_EQ(entries(program.dir()), (QStringList{QStringLiteral("VelmoraData.mdb"),
                                                   QStringLiteral("VelmoraData.mdb-wal")}));
}

bool opensWithCheck(const std::string& file, CatalogueStore::IntegrityCheck check)
{
    try {
        const auto store = openCatalogue(file, CatalogueStore::Access::ReadWrite, check);
        store->awaitIntegrity();
    } catch (const VelmoraError& refusal) {
        EXPECT_EQ(refusal.number(), VelmoraError::NotACatalogue) << refusal.description();
        return false;
    }
    return true;
}

INSTANTIATE_TEST_SUITE_P(
    Openings, DamagedCatalogueWithAJournal,
    ::testing::Values(Opening{"checked_at_opening",
                              [](ProgramFixture& program) {
                                  return opensWithCheck(program.catalogue(),
                                                        CatalogueStore::IntegrityCheck::AtOpening);
                              }},
                      Opening{"checked_in_the_background",
                              [](ProgramFixture& program) {
                                  return opensWithCheck(
                                      program.catalogue(),
                                      CatalogueStore::IntegrityCheck::InBackground);
                              }},
                      Opening{"the_window_program",
                              [](ProgramFixture& program) { return startsAndRuns(program); }}),
    [](const auto& info) { return std::string(info.param.what); });

// ---- an index that disagrees with its table ----

// The shared catalogue with one record more, hidden.txt, that its name index leaves out: made
// while the index's definition excluded that name, which is then put back. quick_check passes
// it; the lookups through the index miss the record.
const std::string& catalogueWithARowMissingFromItsNameIndex()
{
    static const std::string bytes = [] {
        const auto run = [](const std::string& file, const char* sql) {
            sqlite3* db = nullptr;
            EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK)
                << sqlite3_errmsg(db);
            sqlite3_close(db);
        };
        QTemporaryDir dir;
        const std::string file = dir.filePath(QStringLiteral("made.mdb")).toStdString();
        writeBytes(file, largerCatalogue());
        run(file, "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = 'CREATE INDEX "
                  "ArchiveNameKey ON Archive(NameKey) WHERE NameKey <> ''hidden.txt''' WHERE "
                  "name = 'ArchiveNameKey'");
        run(file, "INSERT INTO Archive (Name, Disk, Information, Path, NameKey, DiskKey) VALUES "
                  "('hidden.txt', 'Disk 1', 'c', '/h', 'hidden.txt', 'disk 1')");
        run(file, "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = 'CREATE INDEX "
                  "ArchiveNameKey ON Archive(NameKey)' WHERE name = 'ArchiveNameKey'");
        std::string made = readBytes(file);
        EXPECT_NE(integrityCheck(file), "ok");
        return made;
    }();
    return bytes;
}

// The window program starts on it, its check finds the index and rebuilds it, says so once,
// and the record is found and its name not recorded a second time.
TEST(DisagreeingIndexInTheWindow, IsRebuiltSayingSoOnceAndTheRecordIsFound)
{
    ProgramFixture program;
    writeBytes(program.catalogue(), catalogueWithARowMissingFromItsNameIndex());
    ASSERT_TRUE(program.start());
    EXPECT_TRUE(verdictTaken(program));
    ASSERT_EQ(program.messages->shown.size(), 1u);
    const QString said = program.messages->shown[0].text;
    EXPECT_TRUE(said.startsWith("The catalogue " + program.file("VelmoraData.mdb") +
                                " had a damaged index (ArchiveNameKey)"))
        << said.toStdString();
    EXPECT_EQ(program.messages->shown[0].style, 0);
    EXPECT_TRUE(program.endedWith.empty());

    program.main().windows().search().Text1->setText(QStringLiteral("hidden.txt"));
    program.main().runLastSearch();
    ASSERT_EQ(program.main().resultList().rowCount(), 1);
    EXPECT_EQ(program.main().resultList().entry(0), QStringLiteral("hidden.txt"));
    EXPECT_TRUE(program.main().store().isCatalogued("HIDDEN.TXT"));
    EXPECT_EQ(program.messages->shown.size(), 1u) << "said once";
    program.stop();
    EXPECT_EQ(integrityCheck(program.catalogue()), "ok");
}

TEST(SoundCatalogueInTheWindow, RecordPressedAtOnceIsRecordedAndNothingElseIsSaid)
{
    ProgramFixture program;
    writeBytes(program.catalogue(), largerCatalogue());
    ASSERT_TRUE(program.start());
    recordNewFile(program);
    EXPECT_TRUE(verdictTaken(program));
    EXPECT_EQ(program.messages->texts(), std::vector<QString>{QStringLiteral("File recorded")});
    EXPECT_TRUE(program.endedWith.empty());
    program.stop();
    const std::vector<std::string> names = namesIn(program.catalogue());
    ASSERT_EQ(names.size(), std::size_t(ManyRecords + 1));
    EXPECT_EQ(names.back(), "new.txt");
    EXPECT_EQ(integrityCheck(program.catalogue()), "ok");
}

} // namespace
