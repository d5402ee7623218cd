// The window program on the catalogue that --catalogue names: the start-up opens that one, a
// file relative to the start-up directory, and makes no VelmoraData.mdb of its own; and the
// program's arguments as it reads them.
#include "TestSupport.h"

#include "CatalogueStore.h"
#include "OpenCatalogue.h"
#include "ProgramArguments.h"
#include "ResultListModel.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Two fixture tests start the program on a given catalogue location and check, through the main
// window and the file system, which file it uses. A table of cases then hands argument lists
// straight to the parser, without starting the program. In the fixture tests the location is set
// before start(), because the start-up is what opens it. Paths built as QString go through one
// helper that encodes them as file name bytes, so they can be compared with the std::string paths
// the window and its store report.
std::string bytesOf(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

TEST(CatalogueLocationWindow, OpensTheCatalogueThatTheLocationNames)
{
    QTemporaryDir elsewhere;
    // A second temporary directory keeps this file apart from program.catalogue(), so the check
    // that the latter does not exist means something.
    const std::string file = bytesOf(elsewhere.filePath(QStringLiteral("shared.mdb")));
    {
        // This store lives only in the inner block, so the program starts after it has gone and
        // has to find both records in the file.
        const auto store = openCatalogue(file);
        store->AddRecord("first.txt", "Disk 1", "c", "/media/a");
        store->AddRecord("second.txt", "Disk 1", "c", "/media/a");
    }
    ProgramFixture program;
    program.catalogueLocation = file;
    ASSERT_TRUE(program.start()) << program.messages->texts().size();

    EXPECT_EQ(program.main().DatabasePath(), file);
    EXPECT_EQ(program.main().store().filePath(), file);
    program.main().runSearch(QStringLiteral("File name"), QStringLiteral("*"));
    // An ASSERT, because reading entry 0 below needs a row to be there.
    ASSERT_EQ(program.main().resultList().count(), 2);
    EXPECT_EQ(program.main().resultList().entryUtf8(0), "first.txt");
    // The start-up directory's own catalogue is neither opened nor made.
    EXPECT_FALSE(std::filesystem::exists(program.catalogue()));
    EXPECT_TRUE(program.messages->texts().empty());
}

TEST(CatalogueLocationWindow, TakesARelativeFileFromTheStartUpDirectory)
{
    ProgramFixture program;
    // Only the directory is made beforehand; the catalogue file in it is left for the program to
    // create.
    std::filesystem::create_directory(bytesOf(program.file(QStringLiteral("sub"))));
    program.catalogueLocation = "sub/other.mdb";
    ASSERT_TRUE(program.start());

    const std::string expected = bytesOf(program.file(QStringLiteral("sub/other.mdb")));
    // The window has to report the resolved path, not "sub/other.mdb" as it was given.
    EXPECT_EQ(program.main().DatabasePath(), expected);
    program.addRecords({{"a.txt", "D", "c", "/p"}});
    program.stop();
    // Read after stop(), so the count comes from what the program left in the file. Exactly 1 also
    // shows that the new catalogue began empty.
    EXPECT_EQ(openCatalogue(expected, CatalogueStore::Access::ReadOnly)->recordCount(), 1);
    EXPECT_FALSE(std::filesystem::exists(program.catalogue()));
}

struct ArgumentsCase
{
    // Becomes the last part of the test's name, so GoogleTest needs it unique and made of letters,
    // digits or underscores.
    const char* name;
    std::vector<std::string> args;
    ProgramArguments::Outcome outcome;
    // Empty for each outcome other than Run, even when a location came first: "--catalogue x
    // --help" gives Help and no catalogue.
    std::optional<std::string> catalogue;
    const char* textHas; // in the text printed, when not empty
};

class ProgramArgumentsTest : public ::testing::TestWithParam<ArgumentsCase>
{
};

TEST_P(ProgramArgumentsTest, ReadsTheCommandLine)
{
    const ArgumentsCase& c = GetParam();
    const ProgramArguments parsed = ProgramArguments::parse(c.args);
    EXPECT_EQ(parsed.outcome, c.outcome);
    EXPECT_EQ(parsed.catalogue, c.catalogue);
    // An empty textHas is found at position 0 of any text, so those cases put no demand on the
    // text.
    EXPECT_NE(parsed.text.find(c.textHas), std::string::npos) << parsed.text;
    // "secret" is the password in the Uri and StrayLocation rows. The Uri row expects it kept in
    // catalogue, yet the text must not show it in either.
    EXPECT_EQ(parsed.text.find("secret"), std::string::npos) << parsed.text;
}

using Outcome = ProgramArguments::Outcome;
// The rows also fix how input is treated at the edges: the byte 0xFF, which is not valid UTF-8,
// comes through unchanged, and "--catalogue=" fails with the same words as a missing value.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ProgramArgumentsTest,
    ::testing::Values(
        ArgumentsCase{"None", {}, Outcome::Run, std::nullopt, ""},
        ArgumentsCase{"File", {"--catalogue", "/srv/c.mdb"}, Outcome::Run, "/srv/c.mdb", ""},
        ArgumentsCase{"FileWithEquals", {"--catalogue=c.mdb"}, Outcome::Run, "c.mdb", ""},
        ArgumentsCase{"NotUtf8", {"--catalogue", "d\xFF.mdb"}, Outcome::Run, "d\xFF.mdb", ""},
        ArgumentsCase{"Uri",
                      {"--catalogue", "postgresql://ann:secret@db/velmora"},
                      Outcome::Run,
                      "postgresql://ann:secret@db/velmora",
                      ""},
        ArgumentsCase{"KeywordString",
                      {"--catalogue=host=db dbname=velmora"},
                      Outcome::Run,
                      "host=db dbname=velmora",
                      ""},
        ArgumentsCase{"Help",
                      {"--catalogue", "x", "--help"},
                      Outcome::Help,
                      std::nullopt,
                      "--catalogue LOCATION"},
        ArgumentsCase{"HelpWinsOverAMistake",
                      {"--bogus", "-h"},
                      Outcome::Help,
                      std::nullopt,
                      "postgresql://"},
        ArgumentsCase{"Version", {"-V"}, Outcome::Version, std::nullopt, "velmora 1."},
        ArgumentsCase{"NoValue", {"--catalogue"}, Outcome::Error, std::nullopt, "needs a location"},
        ArgumentsCase{
            "EmptyValue", {"--catalogue="}, Outcome::Error, std::nullopt, "needs a location"},
        ArgumentsCase{"Twice",
                      {"--catalogue", "a", "--catalogue", "b"},
                      Outcome::Error,
                      std::nullopt,
                      "given twice"},
        ArgumentsCase{
            "UnknownOption", {"--bogus"}, Outcome::Error, std::nullopt, "unknown option '--bogus'"},
        // A location typed without --catalogue is named without its password.
        ArgumentsCase{"StrayLocation",
                      {"postgresql://ann:secret@db/velmora"},
                      Outcome::Error,
                      std::nullopt,
                      "'postgresql://ann:***@db/velmora'"}),
    [](const ::testing::TestParamInfo<ArgumentsCase>& info) { return info.param.name; });

} // namespace
