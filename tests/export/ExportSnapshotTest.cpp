// The export writes the catalogue as it stood at one moment, however long its writing takes:
// another program that deletes or edits records meanwhile is in none of its lines. And every
// record goes out, whatever its rowid.
#include "CoreTestSupport.h"

#include "CatalogueExport.h"
#include "CatalogueStore.h"
#include "OpenCatalogue.h"
#include "OtherWriter.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class ExportSnapshotTest : public ::testing::Test
{
protected:
    std::string catalogue() const { return m_dir.filePath("VelmoraData.mdb").toStdString(); }

    // Runs SQL through a connection of its own, as another program would, without waiting for
    // a lock.
    void otherProgram(const std::string& sql) { runAsAnotherProgram(catalogue(), sql); }

    // Every line the export gives, as the file would hold it.
    static std::vector<std::string> linesOf(CatalogueStore& store,
                                            const std::function<void(std::size_t)>& afterLine)
    {
        FixedClock clock;
        std::vector<std::string> lines;
        ExportCatalogue(store, [&](const std::vector<ZonedItem>& items) {
            lines.push_back(FormatZonedLine(items, clock));
            afterLine(lines.size());
        });
        return lines;
    }

    QTemporaryDir m_dir;
};

TEST_F(ExportSnapshotTest, AnotherProgramsWritesDuringTheExportAreInNoLine)
{
    const struct
    {
        const char* what;
        const char* sql;
    } cases[] = {
        {"deletes every record", "DELETE FROM Archive;"},
        // As Edit does: the passed record goes and its replacement comes last in store order.
        {"edits a record the export has written",
         "DELETE FROM Archive WHERE rowid = 1; INSERT INTO Archive (Name, Disk, Information, "
         "Path, NameKey, DiskKey) VALUES ('f0', 'Disk', 'edited', '/', 'f0', 'disk');"},
        {"deletes the records the export has not reached", "DELETE FROM Archive WHERE rowid > 2;"},
    };
    for (const auto access :
         {CatalogueStore::Access::ReadWrite, CatalogueStore::Access::ReadOnly}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) +
                         (access == CatalogueStore::Access::ReadOnly ? ", read-only" : ""));
            {
                const auto writer = openCatalogue(catalogue());
                otherProgram("DELETE FROM Archive;");
                for (int i = 0; i < 10; ++i)
                    writer->AddRecord("f" + std::to_string(i), "Disk", "", "/");
            }
            const auto store = openCatalogue(catalogue(), access);
            const std::vector<std::string> before = linesOf(*store, [](std::size_t) {});
            ASSERT_EQ(before.size(), 11u);

            // The header and two records are out when the other program writes.
            EXPECT_EQ(linesOf(*store,
                              [&](std::size_t lines) {
                                  if (lines == 3)
                                      otherProgram(c.sql);
                              }),
                      before);
            EXPECT_NE(linesOf(*store, [](std::size_t) {}), before);
        }
    }
}

TEST_F(ExportSnapshotTest, RecordsWithARowidOfZeroOrBelowAreExportedFirst)
{
    {
        const auto writer = openCatalogue(catalogue());
        writer->AddRecord("mine.txt", "Home", "own", "/home");
    }
    otherProgram("INSERT INTO Archive (rowid, Name, Disk, Information, Path) VALUES "
                 "(-5, 'below.jpg', 'Trip', 'summer', '/photos'), (0, 'zero.jpg', 'Trip', '', "
                 "'/z');");
    for (const auto access :
         {CatalogueStore::Access::ReadOnly, CatalogueStore::Access::ReadWrite}) {
        SCOPED_TRACE(access == CatalogueStore::Access::ReadOnly ? "read-only" : "read-write");
        const auto store = openCatalogue(catalogue(), access);
        const std::string file = m_dir.filePath("out.txt").toStdString();
        std::remove(file.c_str());
        std::int64_t count = 0;
        EXPECT_EQ(ExportCatalogue(*store, file, FixedClock(), &count), ExportOutcome::Written);
        EXPECT_EQ(count, 3);
        std::ifstream in(file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
                  "Filename      Disk          Comments      Path\r\n"
                  "below.jpg     Trip          summer        /photos\r\n"
                  "zero.jpg      Trip                        /z\r\n"
                  "mine.txt      Home          own           /home\r\n");
    }
}

} // namespace
