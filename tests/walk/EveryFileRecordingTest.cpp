// Recording real trees in a fresh temporary directory through TreeRecorder, with the
// catalogue's settings off and on: which files become records (the same name on several disks
// and in several folders, case twins, single quotes, hidden names, names that are not UTF-8),
// each record's size and time, and the update of a disk recorded again: what is new, changed,
// moved and gone, and what may never pass for gone.
#include "CatalogueStore.h"
#include "CoreTestSupport.h"
#include "DiskUpdate.h"
#include "FakeDirectorySource.h"
#include "OpenCatalogue.h"
#include "OtherWriter.h"
#include "StoredFiles.h"
#include "TestFiles.h"
#include "TreeRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <climits>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A fresh directory that is the current one (the skipped-files log lies there), holding the
// catalogue and the trees below disks/, removed at the end whatever the names in it.
class EveryFileRecording : public ::testing::Test
{
protected:
    EveryFileRecording()
    {
        char pattern[] = "/tmp/velmora-everyfile-XXXXXX";
        if (!::mkdtemp(pattern))
            throw std::runtime_error("mkdtemp failed");
        m_work = pattern;
        char previous[PATH_MAX];
        m_previous = ::getcwd(previous, sizeof previous) ? previous : "/tmp";
        if (::chdir(m_work.c_str()) != 0)
            throw std::runtime_error("chdir failed");
        store = openCatalogue(catalogue());
    }
    ~EveryFileRecording() override
    {
        store.reset();
        if (::chdir(m_previous.c_str()) != 0)
            std::perror("chdir");
        std::error_code ignored;
        std::filesystem::remove_all(m_work, ignored);
    }

    std::string catalogue() const { return m_work + "/VelmoraData.mdb"; }
    std::string log() const { return m_work + "/velmora-log.log"; }
    // A path below disks/, as bytes.
    std::string disk(const std::string& relative = {}) const
    {
        return relative.empty() ? m_work + "/disks" : m_work + "/disks/" + relative;
    }
    void settings(bool everyFile, bool hiddenFiles = false)
    {
        store->setSettings({everyFile, hiddenFiles});
    }

    // Records the tree at start (below disks/) as the disk named so.
    std::unique_ptr<TreeRecorder> record(const std::string& start, const std::string& diskName,
                                         const std::string& comment = "first",
                                         TreeRecorder::Options options = {})
    {
        options.diskName = diskName;
        options.comment = comment;
        options.clock = &clock;
        auto recorder = std::make_unique<TreeRecorder>(*store, std::move(options));
        recorder->record(disk(start));
        return recorder;
    }

    std::vector<StoredFile> files() const { return storedFilesIn(catalogue()); }

    FixedClock clock;
    std::unique_ptr<CatalogueStore> store;

private:
    std::string m_work;
    std::string m_previous;
};

// ---- which files become records, and with which facts ----

// A record the case expects: the file it stands for (a path below disks/, its first folder
// the disk), and, where the catalogue shows it otherwise (bytes that are not UTF-8), that path
// as shown.
struct Expected
{
    const char* file;
    const char* shown = nullptr;
};

struct TreeCase
{
    const char* what;
    bool everyFile;
    bool hiddenFiles;
    std::vector<std::string> files; // below disks/; each file's size and time are its own
    std::vector<std::string> disks; // recorded in turn, each as the disk of its folder's name
    std::vector<Expected> expected; // the records, in store order
    std::int64_t seen, recorded, catalogued, skippedQuote; // over every recording
    std::vector<std::string> logged; // the names in the skipped-files log, in its order
};

std::ostream& operator<<(std::ostream& out, const TreeCase& c)
{
    return out << c.what;
}

class RecordingTrees : public EveryFileRecording, public ::testing::WithParamInterface<TreeCase>
{
};

// Each file of a case gets a size and a time of its own (its place in the list), so that a
// fact that slipped to another file's record shows.
std::int64_t sizeOfFile(std::size_t i)
{
    return std::int64_t(i) + 1;
}
std::int64_t timeOfFile(std::size_t i)
{
    return KnownSecond + 60 * std::int64_t(i);
}

TEST_P(RecordingTrees, RecordsTheFilesTheSettingsTakeInWithTheirSizeAndTime)
{
    const TreeCase& c = GetParam();
    for (std::size_t i = 0; i < c.files.size(); ++i)
        writeStampedFile(disk(c.files[i]), std::string(std::size_t(sizeOfFile(i)), 'x'),
                         timeOfFile(i));
    settings(c.everyFile, c.hiddenFiles);

    DirectoryWalk::Tally sum;
    for (const std::string& name : c.disks) {
        const auto recorder = record(name, name);
        EXPECT_EQ(recorder->messagesShown(), std::vector<QString>{}) << name;
        const DirectoryWalk::Tally& t = recorder->tally();
        sum.seen += t.seen;
        sum.recorded += t.recorded;
        sum.catalogued += t.catalogued;
        sum.skippedQuote += t.skippedQuote;
        sum.errors += t.errors;
        sum.notRecorded += t.notRecorded;
    }

    std::vector<StoredFile> expected;
    for (const Expected& e : c.expected) {
        const std::size_t i =
            std::size_t(std::find(c.files.begin(), c.files.end(), e.file) - c.files.begin());
        ASSERT_LT(i, c.files.size()) << e.file;
        const std::string shown = e.shown ? e.shown : e.file;
        const std::size_t diskEnd = shown.find('/');
        const std::size_t nameStart = shown.rfind('/') + 1;
        expected.push_back({shown.substr(nameStart), shown.substr(0, diskEnd), "first",
                            disk(shown.substr(0, nameStart - 1)), sizeOfFile(i), timeOfFile(i)});
    }
    EXPECT_EQ(files(), expected);
    EXPECT_EQ(sum.seen, c.seen);
    EXPECT_EQ(sum.recorded, c.recorded);
    EXPECT_EQ(sum.catalogued, c.catalogued);
    EXPECT_EQ(sum.skippedQuote, c.skippedQuote);
    EXPECT_EQ(sum.errors, 0);
    EXPECT_EQ(sum.notRecorded, 0);

    // The log's lines end with the file's name; none at all means no log file.
    if (c.logged.empty()) {
        EXPECT_FALSE(std::filesystem::exists(log()));
    } else {
        std::vector<std::string> logged;
        const std::string text = fileBytes(log());
        for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
             start = end + 2)
            logged.push_back(text.substr(text.rfind(' ', end) + 1, end - text.rfind(' ', end) - 1));
        EXPECT_EQ(logged, c.logged) << text;
    }
}

std::vector<TreeCase> treeCases()
{
    const std::vector<std::string> cards = {"Card1/DCIM/IMG_0001.JPG", "Card2/DCIM/IMG_0001.JPG",
                                            "Card2/DCIM/IMG_0002.JPG"};
    const std::vector<std::string> music = {"Music/README.md", "Music/A/README.md",
                                            "Music/B/README.md", "Music/A/01 Track.mp3",
                                            "Music/B/01 Track.mp3"};
    const std::vector<std::string> twins = {"Docs/A.txt", "Docs/a.txt", "Docs/README.TXT",
                                            "Docs/sub/readme.txt"};
    const std::vector<std::string> quotes = {"Docs/it's.txt", "Docs/O'Brien/letter.txt",
                                             "Docs/plain.txt"};
    const std::vector<std::string> hidden = {"Home/.profile", "Home/.config/app.conf",
                                             "Home/.config/.secret", "Home/notes.txt"};
    // A name with a byte that is not UTF-8, one with a backslash that reads like the escape
    // of that byte, and a folder whose name is no UTF-8 at all.
    const std::vector<std::string> raw = {"Raw/caf\xE9.txt", "Raw/caf\\xE9.txt",
                                          "Raw/\xFF\xFE/inside.txt"};
    return {
        // The first card's file holds the name for the whole catalogue; every file: one each.
        {"same_name_on_two_disks_off",
         false,
         false,
         cards,
         {"Card1", "Card2"},
         {{"Card1/DCIM/IMG_0001.JPG"}, {"Card2/DCIM/IMG_0002.JPG"}},
         3,
         2,
         1,
         0,
         {}},
        {"same_name_on_two_disks_on",
         true,
         false,
         cards,
         {"Card1", "Card2"},
         {{"Card1/DCIM/IMG_0001.JPG"}, {"Card2/DCIM/IMG_0001.JPG"}, {"Card2/DCIM/IMG_0002.JPG"}},
         3,
         3,
         0,
         0,
         {}},
        // Subdirectories from the last to the first, then the disk's own files.
        {"same_name_in_folders_of_one_disk_off",
         false,
         false,
         music,
         {"Music"},
         {{"Music/B/01 Track.mp3"}, {"Music/B/README.md"}},
         5,
         2,
         3,
         0,
         {}},
        {"same_name_in_folders_of_one_disk_on",
         true,
         false,
         music,
         {"Music"},
         {{"Music/B/01 Track.mp3"},
          {"Music/B/README.md"},
          {"Music/A/01 Track.mp3"},
          {"Music/A/README.md"},
          {"Music/README.md"}},
         5,
         5,
         0,
         0,
         {}},
        // Of names that differ in letter case only, the first listed (ties by exact text).
        {"case_twins_off",
         false,
         false,
         twins,
         {"Docs"},
         {{"Docs/sub/readme.txt"}, {"Docs/A.txt"}},
         4,
         2,
         2,
         0,
         {}},
        {"case_twins_on",
         true,
         false,
         twins,
         {"Docs"},
         {{"Docs/sub/readme.txt"}, {"Docs/A.txt"}, {"Docs/a.txt"}, {"Docs/README.TXT"}},
         4,
         4,
         0,
         0,
         {}},
        // A quote in a folder's name is no reason to leave its files out.
        {"single_quote_off",
         false,
         false,
         quotes,
         {"Docs"},
         {{"Docs/O'Brien/letter.txt"}, {"Docs/plain.txt"}},
         3,
         2,
         0,
         1,
         {"it's.txt"}},
        {"single_quote_on",
         true,
         false,
         quotes,
         {"Docs"},
         {{"Docs/O'Brien/letter.txt"}, {"Docs/it's.txt"}, {"Docs/plain.txt"}},
         3,
         3,
         0,
         0,
         {}},
        {"hidden_off_every_file_off",
         false,
         false,
         hidden,
         {"Home"},
         {{"Home/notes.txt"}},
         1,
         1,
         0,
         0,
         {}},
        {"hidden_off_every_file_on",
         true,
         false,
         hidden,
         {"Home"},
         {{"Home/notes.txt"}},
         1,
         1,
         0,
         0,
         {}},
        {"hidden_on_every_file_off",
         false,
         true,
         hidden,
         {"Home"},
         {{"Home/.config/.secret"},
          {"Home/.config/app.conf"},
          {"Home/.profile"},
          {"Home/notes.txt"}},
         4,
         4,
         0,
         0,
         {}},
        {"hidden_on_every_file_on",
         true,
         true,
         hidden,
         {"Home"},
         {{"Home/.config/.secret"},
          {"Home/.config/app.conf"},
          {"Home/.profile"},
          {"Home/notes.txt"}},
         4,
         4,
         0,
         0,
         {}},
        {"not_utf8_off",
         false,
         false,
         raw,
         {"Raw"},
         {{"Raw/\xFF\xFE/inside.txt", "Raw/\\xFF\\xFE/inside.txt"},
          {"Raw/caf\\xE9.txt", "Raw/caf\\x5CxE9.txt"},
          {"Raw/caf\xE9.txt", "Raw/caf\\xE9.txt"}},
         3,
         3,
         0,
         0,
         {}},
        {"not_utf8_on",
         true,
         false,
         raw,
         {"Raw"},
         {{"Raw/\xFF\xFE/inside.txt", "Raw/\\xFF\\xFE/inside.txt"},
          {"Raw/caf\\xE9.txt", "Raw/caf\\x5CxE9.txt"},
          {"Raw/caf\xE9.txt", "Raw/caf\\xE9.txt"}},
         3,
         3,
         0,
         0,
         {}},
    };
}

INSTANTIATE_TEST_SUITE_P(Trees, RecordingTrees, ::testing::ValuesIn(treeCases()),
                         [](const auto& info) { return std::string(info.param.what); });

// ---- a disk recorded again ----

using DiskRecordedAgain = EveryFileRecording;

TEST_F(DiskRecordedAgain, TellsNewChangedMovedAndGoneAndBringsItsRecordsInLine)
{
    settings(true);
    const std::int64_t t0 = KnownSecond;
    writeStampedFile(disk("D/keep.txt"), "keep", t0);
    writeStampedFile(disk("D/grow.txt"), "12", t0);
    writeStampedFile(disk("D/touch.txt"), "abc", t0);
    writeStampedFile(disk("D/gone.txt"), "gone", t0);
    writeStampedFile(disk("D/Old/moving.txt"), "moving", t0 + 5);
    writeStampedFile(disk("D/Twins/A.txt"), "A", t0);
    writeStampedFile(disk("D/Twins/a.txt"), "a", t0);
    const auto first = record("D", "D", "first");
    ASSERT_NE(first->update(), nullptr);
    EXPECT_FALSE(first->update()->knownDisk());
    const std::string d = disk("D");
    // Subdirectories from the last listed to the first, then the disk's own files.
    const std::vector<StoredFile> recorded = {
        {"A.txt", "D", "first", d + "/Twins", 1, t0},
        {"a.txt", "D", "first", d + "/Twins", 1, t0},
        {"moving.txt", "D", "first", d + "/Old", 6, t0 + 5},
        {"gone.txt", "D", "first", d, 4, t0},
        {"grow.txt", "D", "first", d, 2, t0},
        {"keep.txt", "D", "first", d, 4, t0},
        {"touch.txt", "D", "first", d, 3, t0},
    };
    ASSERT_EQ(files(), recorded);

    writeStampedFile(disk("D/grow.txt"), "12345", t0);      // the size alone
    writeStampedFile(disk("D/touch.txt"), "abc", t0 + 100); // the time alone
    ::mkdir(disk("D/New").c_str(), 0755);
    ASSERT_EQ(::rename(disk("D/Old/moving.txt").c_str(), disk("D/New/moving.txt").c_str()), 0);
    ASSERT_EQ(::unlink(disk("D/gone.txt").c_str()), 0);
    ASSERT_EQ(::unlink(disk("D/Twins/a.txt").c_str()), 0); // its twin A.txt stays
    writeStampedFile(disk("D/new.txt"), "new", t0 + 7);
    const auto again = record("D", "D", "second");
    DiskUpdate* update = again->update();
    ASSERT_NE(update, nullptr);
    ASSERT_TRUE(update->knownDisk());
    EXPECT_EQ(again->messagesShown(), std::vector<QString>{});
    EXPECT_TRUE(update->finished());

    const DiskUpdate::Counts& counts = update->counts();
    EXPECT_EQ(counts.added, 1);
    EXPECT_EQ(counts.changed, 2);
    EXPECT_EQ(counts.moved, 1);
    EXPECT_EQ(counts.gone, 2);
    EXPECT_EQ(DiskUpdate::countsText(counts), "1 new, 2 changed, 1 moved, 2 gone");
    EXPECT_EQ(
        update->changeLines(),
        (std::vector<std::string>{"new " + d + "/new.txt", "changed " + d + "/grow.txt",
                                  "changed " + d + "/touch.txt",
                                  "moved " + d + "/Old/moving.txt -> " + d + "/New/moving.txt",
                                  "gone " + d + "/Twins/a.txt", "gone " + d + "/gone.txt"}));
    // The moved file keeps its record (its comment and its place in store order); the changed
    // ones have their new facts; the gone ones stay until the user says so; the new one is
    // added under this recording's comment.
    std::vector<StoredFile> updated = recorded;
    updated[2].Path = d + "/New";
    updated[4].Size = 5;
    updated[6].Modified = t0 + 100;
    updated.push_back({"new.txt", "D", "second", d, 3, t0 + 7});
    EXPECT_EQ(files(), updated);

    EXPECT_EQ(update->removeGone(), 2);
    updated.erase(updated.begin() + 3); // gone.txt
    updated.erase(updated.begin() + 1); // Twins/a.txt
    EXPECT_EQ(files(), updated);

    // Nothing changed since: nothing to tell, nothing written.
    const auto third = record("D", "D", "third");
    EXPECT_EQ(DiskUpdate::countsText(third->update()->counts()),
              "0 new, 0 changed, 0 moved, 0 gone");
    EXPECT_EQ(third->update()->changeLines(), std::vector<std::string>{});
    EXPECT_EQ(third->tally().recorded, 0);
    EXPECT_EQ(files(), updated);
}

TEST_F(DiskRecordedAgain, ADryRunTellsTheSameAndWritesNothing)
{
    settings(true);
    writeStampedFile(disk("D/keep.txt"), "keep");
    writeStampedFile(disk("D/grow.txt"), "12");
    writeStampedFile(disk("D/gone.txt"), "gone");
    record("D", "D");
    const std::vector<StoredFile> before = files();
    const std::vector<DiskFacts> disksBefore = store->diskFacts();
    writeStampedFile(disk("D/grow.txt"), "12345");
    ASSERT_EQ(::unlink(disk("D/gone.txt").c_str()), 0);
    writeStampedFile(disk("D/Sub/new.txt"), "new");

    TreeRecorder::Options dry;
    dry.dryRun = true;
    clock.moment = clock.moment.addDays(1);
    const auto run = record("D", "D", "second", dry);
    DiskUpdate* update = run->update();
    ASSERT_NE(update, nullptr);
    EXPECT_TRUE(update->dryRun());
    const std::string d = disk("D");
    EXPECT_EQ(update->changeLines(),
              (std::vector<std::string>{"new " + d + "/Sub/new.txt", "changed " + d + "/grow.txt",
                                        "gone " + d + "/gone.txt"}));
    EXPECT_EQ(DiskUpdate::countsText(update->counts()), "1 new, 1 changed, 0 moved, 1 gone");
    EXPECT_EQ(update->removeGone(), 0);
    EXPECT_EQ(files(), before);
    EXPECT_EQ(store->diskFacts(), disksBefore) << "not even the disk's last recording";
}

TEST_F(DiskRecordedAgain, ARecordWithoutFactsGetsThemWithoutCountingAsChanged)
{
    settings(true);
    writeStampedFile(disk("D/old.txt"), "older");
    writeStampedFile(disk("D/Sub/other.txt"), "other");
    // Another program (or an older Velmora) recorded the disk: the four fields, no facts.
    insertAsAnotherProgram(catalogue(), {"old.txt", "D", "by hand", disk("D")});
    const auto again = record("D", "D", "second");
    ASSERT_TRUE(again->update()->knownDisk());
    EXPECT_EQ(DiskUpdate::countsText(again->update()->counts()),
              "1 new, 0 changed, 0 moved, 0 gone");
    EXPECT_EQ(again->update()->changeLines(),
              std::vector<std::string>{"new " + disk("D/Sub/other.txt")});
    EXPECT_EQ(files(), (std::vector<StoredFile>{
                           {"old.txt", "D", "by hand", disk("D"), 5, KnownSecond},
                           {"other.txt", "D", "second", disk("D/Sub"), 5, KnownSecond},
                       }));
}

TEST_F(DiskRecordedAgain, RecordsOfTheDiskOutsideTheWalkedFolderAreNeverGone)
{
    settings(true);
    for (const char* f : {"D/top.txt", "D/sub/a.txt", "D/sub/deeper/b.txt", "D/subway/c.txt"})
        writeStampedFile(disk(f), "x");
    record("D", "D");
    // Gone from the whole disk; only the folder sub is recorded again.
    for (const char* f : {"D/top.txt", "D/sub/a.txt", "D/subway/c.txt"})
        ASSERT_EQ(::unlink(disk(f).c_str()), 0);

    const auto again = record("D/sub", "D", "second");
    EXPECT_EQ(DiskUpdate::countsText(again->update()->counts()),
              "0 new, 0 changed, 0 moved, 1 gone");
    EXPECT_EQ(again->update()->changeLines(),
              std::vector<std::string>{"gone " + disk("D/sub/a.txt")});
    EXPECT_EQ(again->update()->removeGone(), 1);
    std::vector<std::string> names;
    for (const StoredFile& f : files())
        names.push_back(f.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"c.txt", "b.txt", "top.txt"}));
}

TEST_F(DiskRecordedAgain, AFolderThatCannotBeReadKeepsItsRecordsAndThoseBelowIt)
{
    settings(true);
    for (const char* f :
         {"D/Locked/secret.txt", "D/Locked/Deeper/deep.txt", "D/Open/gone.txt", "D/Open/kept.txt"})
        writeStampedFile(disk(f), "x");
    record("D", "D");
    ASSERT_EQ(::unlink(disk("D/Open/gone.txt").c_str()), 0);

    // The live file system, with the folder refused as a user's program is refused it.
    FakeDirectorySource source(systemDirectorySource());
    source.failOn(disk("D/Locked"));
    TreeRecorder::Options options;
    options.source = &source;
    std::vector<std::string> reported;
    options.reportError = [&reported](const std::string& d) { reported.push_back(d); };
    const auto again = record("D", "D", "second", options);

    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find(disk("D/Locked")), std::string::npos) << reported[0];
    EXPECT_EQ(DiskUpdate::countsText(again->update()->counts()),
              "0 new, 0 changed, 0 moved, 1 gone");
    EXPECT_EQ(again->update()->changeLines(),
              std::vector<std::string>{"gone " + disk("D/Open/gone.txt")});
}

TEST_F(DiskRecordedAgain, AWalkAbandonedEarlyFindsNothingGoneAndRemovesNothing)
{
    settings(true);
    for (const char* f : {"D/A/a.txt", "D/B/b.txt", "D/C/c1.txt", "D/C/c2.txt", "D/root.txt"})
        writeStampedFile(disk(f), "x");
    record("D", "D");
    ASSERT_EQ(::unlink(disk("D/A/a.txt").c_str()), 0);
    ASSERT_EQ(::unlink(disk("D/root.txt").c_str()), 0);
    const std::vector<StoredFile> before = files();

    // The found-files list fills in C, the first folder walked: nothing after it is met.
    TreeRecorder::Options options;
    options.foundFilesCapacity = 1;
    const auto again = record("D", "D", "second", options);
    EXPECT_EQ(again->messagesShown(),
              std::vector<QString>{"You've filled the list box. Abandoning search..."});
    EXPECT_FALSE(again->update()->finished()) << "no count of the disk's changes to tell";
    EXPECT_EQ(again->update()->counts().gone, 0);
    EXPECT_EQ(again->update()->counts().moved, 0);
    EXPECT_EQ(again->update()->goneRecords().size(), 0u);
    EXPECT_EQ(again->update()->removeGone(), 0);
    EXPECT_EQ(files(), before);
}

TEST_F(DiskRecordedAgain, RemovingGoneFilesLeavesWhatAnotherProgramChangedOrReplacedMeanwhile)
{
    settings(true);
    for (const char* f : {"D/a.txt", "D/b.txt", "D/c.txt", "D/d.txt"})
        writeStampedFile(disk(f), "x");
    record("D", "D");
    for (const char* f : {"D/b.txt", "D/c.txt", "D/d.txt"})
        ASSERT_EQ(::unlink(disk(f).c_str()), 0);
    const auto again = record("D", "D", "second");
    ASSERT_EQ(again->update()->counts().gone, 3);

    // Meanwhile another program edits c.txt's comment, and deletes d.txt, whose identity (the
    // last rowid) SQLite then hands to a record of its own.
    runAsAnotherProgram(catalogue(), "UPDATE Archive SET Information = 'edited' WHERE Name = "
                                     "'c.txt'; DELETE FROM Archive WHERE Name = 'd.txt'");
    insertAsAnotherProgram(catalogue(), {"d.txt", "D", "by hand", disk("D")});
    EXPECT_EQ(again->update()->removeGone(), 1);
    std::vector<std::array<std::string, 3>> left;
    for (const StoredFile& f : files())
        left.push_back({f.Name, f.Information, f.Path});
    EXPECT_EQ(left, (std::vector<std::array<std::string, 3>>{{"a.txt", "first", disk("D")},
                                                             {"c.txt", "edited", disk("D")},
                                                             {"d.txt", "by hand", disk("D")}}));
}

// Hidden files recorded while the catalogue took them in, and left out of the walk since the
// setting was turned off, were not looked for: they are not gone, and no prune removes them.
TEST_F(DiskRecordedAgain, HiddenFilesTheWalkNoLongerTakesInAreNotGone)
{
    settings(true, true);
    for (const char* f : {"Home/.profile", "Home/.config/app.conf", "Home/.config/sub/deep.conf",
                          "Home/notes.txt", "Home/gone.txt", "Home/Work/.keep"})
        writeStampedFile(disk(f), "x");
    record("Home", "Home");
    ASSERT_EQ(files().size(), 6u);
    ASSERT_EQ(::unlink(disk("Home/gone.txt").c_str()), 0);

    settings(true, false);
    const auto again = record("Home", "Home", "second");
    EXPECT_EQ(DiskUpdate::countsText(again->update()->counts()),
              "0 new, 0 changed, 0 moved, 1 gone");
    EXPECT_EQ(again->update()->changeLines(),
              std::vector<std::string>{"gone " + disk("Home/gone.txt")});
    EXPECT_EQ(again->update()->removeGone(), 1);
    EXPECT_EQ(files().size(), 5u);

    // A hidden folder recorded on its own is looked at all the same: its start is no reason to
    // leave its files alone, only the hidden names below it are.
    ASSERT_EQ(::unlink(disk("Home/.config/app.conf").c_str()), 0);
    const auto folder = record("Home/.config", "Home", "third");
    EXPECT_EQ(folder->update()->changeLines(),
              std::vector<std::string>{"gone " + disk("Home/.config/app.conf")});
}

TEST_F(DiskRecordedAgain, TwinsQuotesAndNamesThatAreNotUtf8AreMetAtTheirOwnPlaces)
{
    settings(true);
    for (const char* f : {"D/A.txt", "D/a.txt", "D/it's.txt", "D/caf\\xE9.txt", "D/caf\xE9.txt",
                          "D/\xFF/inside.txt"})
        writeStampedFile(disk(f), "x");
    record("D", "D");
    ASSERT_EQ(files().size(), 6u);
    ASSERT_EQ(::unlink(disk("D/caf\\xE9.txt").c_str()), 0); // the backslash's, not the byte's

    const auto again = record("D", "D", "second");
    EXPECT_EQ(DiskUpdate::countsText(again->update()->counts()),
              "0 new, 0 changed, 0 moved, 1 gone");
    EXPECT_EQ(again->update()->changeLines(),
              std::vector<std::string>{"gone " + disk("D/caf\\x5CxE9.txt")});
    EXPECT_FALSE(std::filesystem::exists(log()));
}

// ---- the words ----

struct CountsCase
{
    DiskUpdate::Counts counts;
    const char* text;
};

TEST(DiskUpdateWords, CountsAreToldWithThousandsSeparated)
{
    for (const CountsCase& c : std::vector<CountsCase>{
             {{0, 0, 0, 0}, "0 new, 0 changed, 0 moved, 0 gone"},
             {{1204, 37, 12, 211}, "1,204 new, 37 changed, 12 moved, 211 gone"},
             {{999, 1000, 100000, 1234567},
              "999 new, 1,000 changed, 100,000 moved, 1,234,567 gone"},
         })
        EXPECT_EQ(DiskUpdate::countsText(c.counts), c.text);
    EXPECT_EQ(DiskUpdate::removeGoneQuestion(1),
              "1 file recorded on this disk is no longer there. Remove its record from the "
              "catalogue?");
    EXPECT_EQ(DiskUpdate::removeGoneQuestion(1500),
              "1,500 files recorded on this disk are no longer there. Remove their records from "
              "the catalogue?");
}

} // namespace
