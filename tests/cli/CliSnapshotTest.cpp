// velmora-cli through its library entry point (CliProgram, as main calls it), with its standard
// output taken by a slow reader, as `| less` takes it: a search lists the catalogue as it stood
// when the search began, whatever another program deletes or edits while the reader dawdles.
// And search and export see every record, whatever its rowid.
#include "CatalogueStore.h"
#include "CliProgram.h"
#include "OpenCatalogue.h"
#include "OtherWriter.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Standard output as a pipe whose reader runs `whileReading` once it has taken `lines` lines,
// before it takes any more.
class SlowReader
{
public:
    SlowReader(std::size_t lines, std::function<void()> whileReading)
        : m_lines(lines), m_whileReading(std::move(whileReading))
    {
        const cookie_io_functions_t io{nullptr, &SlowReader::written, nullptr, nullptr};
        m_file = ::fopencookie(this, "w", io);
        // Line by line, as a pipe's reader takes a program's output that is flushed at each line.
        std::setvbuf(m_file, nullptr, _IOLBF, 0);
    }
    ~SlowReader() { std::fclose(m_file); }
    SlowReader(const SlowReader&) = delete;
    SlowReader& operator=(const SlowReader&) = delete;

    std::FILE* file() const { return m_file; }
    const std::string& text() const { return m_text; }

private:
    static ssize_t written(void* cookie, const char* data, size_t size)
    {
        auto* self = static_cast<SlowReader*>(cookie);
        for (size_t i = 0; i < size; ++i) {
            self->m_text += data[i];
            if (data[i] == '\n' && ++self->m_taken == self->m_lines && self->m_whileReading)
                self->m_whileReading();
        }
        return ssize_t(size);
    }

    std::size_t m_lines;
    std::function<void()> m_whileReading;
    std::FILE* m_file = nullptr;
    std::string m_text;
    std::size_t m_taken = 0;
};

class CliSnapshotTest : public ::testing::Test
{
protected:
    std::string catalogue() const { return m_dir.filePath("VelmoraData.mdb").toStdString(); }

    void otherProgram(const std::string& sql) { runAsAnotherProgram(catalogue(), sql); }

    struct Run
    {
        CliProgram::ExitStatus status;
        std::string out;
    };

    // Runs velmora-cli on the catalogue; its reader runs whileReading after `lines` lines.
    Run run(std::vector<std::string> args, std::size_t lines = 0,
            std::function<void()> whileReading = {})
    {
        args.insert(args.begin() + 1, {"--catalogue", catalogue()});
        SlowReader out(lines, std::move(whileReading));
        std::FILE* err = std::tmpfile();
        CliProgram program(out.file(), err);
        const CliProgram::ExitStatus status = program.run(args);
        std::fflush(out.file());
        std::fclose(err);
        return {status, out.text()};
    }

    QTemporaryDir m_dir;
};

TEST_F(CliSnapshotTest, ASearchListsTheCatalogueAsItStoodWhenItBegan)
{
    // Rowid i holds file<i>.dat on BIG, and copy.dat on every third.
    const auto fill = [&] {
        const auto writer = openCatalogue(catalogue());
        otherProgram("DELETE FROM Archive;");
        for (int i = 1; i <= 12; ++i)
            writer->AddRecord(i % 3 == 0 ? "copy.dat" : "file" + std::to_string(i) + ".dat", "BIG",
                              "big disk", "/big");
    };
    const struct
    {
        const char* what;
        std::vector<std::string> args;
    } searches[] = {
        {"an exact disk", {"search", "--by", "disk", "--format", "tsv", "BIG"}},
        {"a disk's literal start", {"search", "--by", "disk", "--format", "tsv", "BI*"}},
        {"an exact name", {"search", "--format", "tsv", "COPY.DAT"}},
        {"a name's literal start", {"search", "--format", "tsv", "file*"}},
        {"a name pattern", {"search", "--format", "tsv", "*.dat"}},
        {"a comment", {"search", "--by", "comment", "--format", "tsv", "big*"}},
    };
    const struct
    {
        const char* what;
        const char* sql;
    } interferences[] = {
        {"deletes every record", "DELETE FROM Archive;"},
        // As Edit does, on every record: each goes and its replacement comes last.
        {"edits every record",
         "CREATE TEMP TABLE Old AS SELECT Name, Disk, Information, Path, NameKey, DiskKey FROM "
         "Archive ORDER BY rowid; DELETE FROM Archive; INSERT INTO Archive (Name, Disk, "
         "Information, Path, NameKey, DiskKey) SELECT Name, Disk, 'big disk, edited', Path, "
         "NameKey, DiskKey FROM Old;"},
    };
    for (const auto& search : searches) {
        for (const auto& interference : interferences) {
            SCOPED_TRACE(std::string(search.what) + ", another program " + interference.what);
            fill();
            const Run before = run(search.args);
            ASSERT_EQ(before.status, CliProgram::ExitStatus::Done);
            ASSERT_GE(std::count(before.out.begin(), before.out.end(), '\n'), 4);

            const Run during = run(search.args, 2, [&] { otherProgram(interference.sql); });
            EXPECT_EQ(during.status, CliProgram::ExitStatus::Done);
            EXPECT_EQ(during.out, before.out);
            EXPECT_NE(run(search.args).out, before.out);
        }
    }
}

TEST_F(CliSnapshotTest, SearchAndExportSeeRecordsWithARowidOfZeroOrBelow)
{
    {
        const auto writer = openCatalogue(catalogue());
        writer->AddRecord("mine.txt", "Home", "own", "/home");
    }
    otherProgram("INSERT INTO Archive (rowid, Name, Disk, Information, Path) VALUES "
                 "(-5, 'below.jpg', 'Trip', 'summer', '/photos'), (0, 'zero.jpg', 'Trip', '', "
                 "'/z');");
    const struct
    {
        std::vector<std::string> args;
        std::string out;
    } searches[] = {
        {{"search", "*"}, "Trip: /photos/below.jpg\nTrip: /z/zero.jpg\nHome: /home/mine.txt\n"},
        {{"search", "BELOW.JPG"}, "Trip: /photos/below.jpg\n"},
        {{"search", "zero*"}, "Trip: /z/zero.jpg\n"},
        {{"search", "--by", "disk", "trip"}, "Trip: /photos/below.jpg\nTrip: /z/zero.jpg\n"},
        {{"search", "--by", "comment", "summer"}, "Trip: /photos/below.jpg\n"},
    };
    for (const auto& search : searches) {
        SCOPED_TRACE(search.args.back());
        const Run r = run(search.args);
        EXPECT_EQ(r.status, CliProgram::ExitStatus::Done);
        EXPECT_EQ(r.out, search.out);
    }

    const std::string file = m_dir.filePath("out.txt").toStdString();
    const Run exported = run({"export", file});
    EXPECT_EQ(exported.status, CliProgram::ExitStatus::Done);
    EXPECT_EQ(exported.out, "Wrote 3 records to " + file + ".\n");
    std::ifstream in(file, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    EXPECT_EQ(text.substr(text.find('\n') + 1, 9), "below.jpg");
}

} // namespace
