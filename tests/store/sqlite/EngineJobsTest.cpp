// The SQLite engine's jobs on their own: the connection's mapping of SQLite's failures to the
// errors the user sees, and the table of kept statements against a catalogue the engine made.

#include "SqliteCatalogue.h"
#include "SqliteConnection.h"
#include "StatementTable.h"
#include "StoreInternals.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace {

struct FailureCase
{
    const char* name;
    int rc;
    VelmoraError::Kind kind;
    const char* saying; // a part of what the user reads
};

class EngineErrorCases : public ::testing::TestWithParam<FailureCase>
{
};

} // namespace

// Every failure of SQLite reaches the program as one kind it can act on, numbered after the
// engine's code, and told in the catalogue's own terms.
TEST_P(EngineErrorCases, AFailureOfSqliteBecomesItsKindAndTheUsersMessage)
{
    const FailureCase& c = GetParam();
    const SqliteConnection connection("/nowhere/VelmoraData.mdb",
                                      CatalogueStore::Access::ReadWrite);
    const VelmoraError error = connection.engineError(c.rc);
    EXPECT_EQ(error.kind(), c.kind);
    EXPECT_EQ(error.number(), VelmoraError::EngineBase + c.rc);
    EXPECT_NE(error.description().find(c.saying), std::string::npos) << error.description();
}

INSTANTIATE_TEST_SUITE_P(
    Failures, EngineErrorCases,
    ::testing::Values(
        FailureCase{"busy", SQLITE_BUSY, VelmoraError::Kind::Busy, "in use by another program"},
        FailureCase{"locked", SQLITE_LOCKED, VelmoraError::Kind::Busy, "in use by another"},
        FailureCase{"full", SQLITE_FULL, VelmoraError::Kind::DiskFull, "is full"},
        FailureCase{"ioerr_write", SQLITE_IOERR_WRITE, VelmoraError::Kind::IoFailure,
                    "could not be read or written"},
        FailureCase{"readonly", SQLITE_READONLY, VelmoraError::Kind::ReadOnly, "readonly"},
        FailureCase{"constraint", SQLITE_CONSTRAINT_TRIGGER, VelmoraError::Kind::RowRefused,
                    "constraint"},
        FailureCase{"toobig", SQLITE_TOOBIG, VelmoraError::Kind::RowRefused, "too big"},
        FailureCase{"corrupt", SQLITE_CORRUPT, VelmoraError::Kind::Other, "is damaged"},
        FailureCase{"notadb", SQLITE_NOTADB, VelmoraError::Kind::Other, "is damaged"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// Each slot's text is prepared where it is first used, so a text that does not compile (a
// column misspelt) would fail only that use, which a rare path may be. Here every one is
// prepared against a catalogue as the engine makes it, and kept.
TEST(StatementTableTest, EverySlotsTextPreparesAgainstTheEnginesCatalogueAndIsKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath(QStringLiteral("VelmoraData.mdb")).toStdString();
    SqliteCatalogue(path).AddRecord("a.txt", "DISK", "", "/");

    SqliteConnection connection(path, CatalogueStore::Access::ReadWrite);
    ASSERT_EQ(connection.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX), SQLITE_OK);
    ASSERT_EQ(sqlite3_create_function_v2(connection.db(), "velmora_matches", 2,
                                         SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, matchesFunction,
                                         nullptr, nullptr, nullptr),
              SQLITE_OK);
    StatementTable statements(connection);
    for (int slot = 0; slot < SlotTotal; ++slot) {
        SCOPED_TRACE(StatementTable::sqlText(Slot(slot)));
        sqlite3_stmt* first = nullptr;
        ASSERT_NO_THROW(first = statements.get(Slot(slot)));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(statements.get(Slot(slot)), first);
    }
}
