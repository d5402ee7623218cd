// The browsing reads of the store: the disks with their totals and facts, a disk's folders, a
// folder's files, every record's place and one record by identity; on catalogues of disks
// spelled in several letter cases, with sizes unknown, at a root, and made by another program.
#include "CatalogueStore.h"
#include "ContractFixture.h"
#include "StoreProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A record to add, with its facts.
struct Entry
{
    std::string name, disk, information, path;
    // An empty optional means that the fact is unknown, which differs from a known size of 0.
    std::optional<std::int64_t> size, modified;
};

// A place as scanPlaces gives it, kept.
struct SeenPlace
{
    std::int64_t id;
    std::string disk, path, name;
    FileFacts facts;

    bool operator==(const SeenPlace&) const = default;
    // Orders by id alone, while equality compares all fields. That is enough for sorting the
    // places of one scan, where each record has its own id.
    bool operator<(const SeenPlace& o) const { return id < o.id; }
};

// Used for failure messages only. An unknown size or time prints as -1, so it can be told from a
// known 0.
std::ostream& operator<<(std::ostream& out, const SeenPlace& p)
{
    return out << p.id << ":" << p.disk << "|" << p.path << "|" << p.name << "|"
               << p.facts.size.value_or(-1) << "|" << p.facts.modified.value_or(-1);
}

// Each test runs once for every engine that storeEngines() returns, and uses two ways in: m_store
// is the store under test, while other() changes the same catalogue as another program would.
class Browsing : public EngineContract
{
protected:
    // Adds each entry, in order: rowids 1, 2, 3 ... in a fresh catalogue.
    void addEntries(const std::vector<Entry>& entries)
    {
        // Tests name records by their position in the list, so the entries must go in one by one,
        // in order and into a catalogue that has held none before.
        for (const Entry& e : entries)
            m_store->AddRecord(e.name, e.disk, e.information, e.path, CatalogueStore::Commit::Now,
                               FileFacts{e.size, e.modified});
    }

    // No disk means every record; a given disk is matched in exactly that spelling. The result is
    // sorted by id, so the tests do not depend on the order in which scanPlaces visits.
    std::vector<SeenPlace> places(const std::optional<std::string>& disk)
    {
        std::vector<SeenPlace> seen;
        const std::int64_t visited =
            m_store->scanPlaces(disk, [&](std::int64_t id, std::string_view d, std::string_view p,
                                          std::string_view n, const FileFacts& facts) {
                // The views are copied into strings because the list is used after the scan has
                // ended.
                seen.push_back({id, std::string(d), std::string(p), std::string(n), facts});
            });
        // The return value must count the receiver calls, neither more nor fewer.
        EXPECT_EQ(visited, std::int64_t(seen.size()));
        std::sort(seen.begin(), seen.end());
        return seen;
    }

    // Collects a folder's files in id order, whatever order scanFolder visits them in, and checks
    // its returned count as places does.
    std::vector<FoundFile> folderFiles(const std::string& disk, const std::string& path)
    {
        std::vector<FoundFile> files;
        const std::int64_t visited = m_store->scanFolder(
            disk, path, [&](std::int64_t id, const CatalogueRecord& r, const FileFacts& facts) {
                files.push_back({{id, r}, facts});
            });
        EXPECT_EQ(visited, std::int64_t(files.size()));
        std::sort(files.begin(), files.end(),
                  [](const FoundFile& a, const FoundFile& b) { return a.record.id < b.record.id; });
        return files;
    }
};

// Three disks, one of them spelled in two letter cases, with sizes known and unknown, at the
// root of a disk and below a mount point.
const std::vector<Entry> ThreeDisks = {
    {"a.jpg", "Photos", "summer", "/media/ann/PHOTOS/2019", 100, 1000},      // 1
    {"b.jpg", "Photos", "other comment", "/media/ann/PHOTOS/2019", 250, {}}, // 2
    {"readme", "Music", "", "/", {}, {}},                                    // 3
    {"c.jpg", "PHOTOS", "", "/media/ann/PHOTOS", 50, 2000},                  // 4
    {"d.jpg", "Photos", "", "/media/ann/PHOTOS/2019/Holiday", {}, 3000},     // 5
    {"song.mp3", "Music", "", "/Albums", 4000, 4000},                        // 6
    {"x", "Ärchiv", "old", "/", 7, 7},                                       // 7
    {"y", "ÄRCHIV", "", "/", 8, 8},                                          // 8
};

// Disks come in the order of their first records: Photos with 1, Music with 3, Ärchiv with 7.
// Name, comment and first spelling are those of that first record.
TEST_P(Browsing, TheDiskListGroupsSpellingsAndTotalsTheKnownSizes)
{
    open();
    addEntries(ThreeDisks);

    const std::vector<DiskOverview> disks = m_store->diskOverviews();

    ASSERT_EQ(disks.size(), 3u);
    EXPECT_EQ(disks[0].disk, "Photos");
    EXPECT_EQ(disks[0].information, "summer");
    EXPECT_EQ(disks[0].spellings, (std::vector<std::string>{"Photos", "PHOTOS"}));
    // Records 1, 2, 4 and 5 count under both spellings. The known sizes are 100 + 250 + 50 = 400
    // from three files; d.jpg has no size, so it counts as a file but adds nothing to the bytes.
    EXPECT_EQ(disks[0].files, 4);
    EXPECT_EQ(disks[0].knownBytes, 400);
    EXPECT_EQ(disks[0].filesWithSize, 3);
    EXPECT_EQ(disks[1].disk, "Music");
    EXPECT_EQ(disks[1].spellings, (std::vector<std::string>{"Music"}));
    EXPECT_EQ(disks[1].files, 2);
    EXPECT_EQ(disks[1].knownBytes, 4000);
    EXPECT_EQ(disks[1].filesWithSize, 1);
    // Folded beyond ASCII, as the known-disk rule folds.
    EXPECT_EQ(disks[2].disk, "Ärchiv");
    EXPECT_EQ(disks[2].information, "old");
    EXPECT_EQ(disks[2].spellings, (std::vector<std::string>{"Ärchiv", "ÄRCHIV"}));
    EXPECT_EQ(disks[2].files, 2);
    EXPECT_EQ(disks[2].knownBytes, 15);
    // No facts were noted for these disks, so the field stays empty even though the records exist.
    for (const DiskOverview& disk : disks)
        EXPECT_FALSE(disk.facts) << disk.disk;
    // Browsing must not leave a current record behind, since the lookup and delete calls work on
    // that one.
    EXPECT_FALSE(hasCurrent(*m_store));
}

// Two separate calls report the disks, so their order, names, comments and file counts are
// compared entry by entry. A change to how one of them groups spellings must be made to the other
// as well.
TEST_P(Browsing, TheDiskListAgreesWithTheDiskSummaries)
{
    const std::vector<std::vector<Entry>> catalogues = {
        {},
        ThreeDisks,
        // The first record of a disk spelled otherwise than its later ones, after a disk whose
        // first record was deleted (below).
        {{"gone", "B", "", "/", 1, 1},
         {"a", "b", "lower first", "/", 1, 1},
         {"c", "A", "", "/", 1, 1},
         {"d", "B", "", "/", 1, 1}},
    };
    for (const std::vector<Entry>& catalogue : catalogues) {
        // The store is let go before its file is removed. The new catalogue then numbers its
        // records from 1 again, which the delete below relies on.
        m_store.reset();
        other().removeCatalogue();
        open();
        addEntries(catalogue);
        // Only the last catalogue has four entries. Without record 1, the disk's first record is
        // the one spelled b, so b and not B must be its name, and it comes before A.
        if (catalogue.size() == 4)
            other().remove(1);

        const std::vector<DiskSummary> summaries = m_store->diskSummaries();
        const std::vector<DiskOverview> overviews = m_store->diskOverviews();

        ASSERT_EQ(overviews.size(), summaries.size());
        for (std::size_t k = 0; k < summaries.size(); ++k) {
            EXPECT_EQ(overviews[k].disk, summaries[k].disk);
            EXPECT_EQ(overviews[k].information, summaries[k].information);
            EXPECT_EQ(overviews[k].files, summaries[k].files);
            // Must stop the test here, because front() on an empty vector is undefined.
            ASSERT_FALSE(overviews[k].spellings.empty());
            EXPECT_EQ(overviews[k].spellings.front(), overviews[k].disk);
        }
    }
}

// Facts are noted under one exact spelling, but the disk list joins spellings into one disk and
// has to choose. Photos gets the facts noted as PHOTOS, although the disk itself is still listed
// as Photos.
TEST_P(Browsing, EachDiskHasTheFactsOfItsLatestRecordedSpelling)
{
    open();
    addEntries(ThreeDisks);
    // Facts under each spelling of Photos (the older under the first record's spelling), none
    // for Music, and facts of a disk that holds no record any more.
    DiskFacts older{"Photos", 10, 100, 1000, 500, "OLD", "vfat", "1111"};
    DiskFacts newer{"PHOTOS", 20, 200, 2000, 900, "PHOTOS", "exfat", "2222"};
    // No record is on this disk, so its facts must not add a fourth entry to the list.
    DiskFacts orphan{"Gone", 1, 2, 3, 4, "", "", ""};
    // Noted under the spelling of record 8 only, while the disk is listed under that of record 7.
    // The facts must still be found, so the match folds case beyond ASCII too.
    DiskFacts archive{"ÄRCHIV", std::nullopt, std::nullopt, 64, 32, "A", "ext4", "3333"};
    for (const DiskFacts& facts : {older, newer, orphan, archive})
        m_store->noteDiskRecorded(facts);

    const std::vector<DiskOverview> disks = m_store->diskOverviews();

    ASSERT_EQ(disks.size(), 3u);
    ASSERT_TRUE(disks[0].facts);
    EXPECT_EQ(disks[0].facts->disk, "PHOTOS");
    EXPECT_EQ(disks[0].facts->capacity, 2000);
    EXPECT_EQ(disks[0].facts->fileSystem, "exfat");
    EXPECT_FALSE(disks[1].facts);
    ASSERT_TRUE(disks[2].facts);
    EXPECT_EQ(disks[2].facts->uuid, "3333");
}

struct FolderCase
{
    std::string disk;
    std::vector<FolderSummary> folders;
};

// Unlike the disk list, folderSummaries does not fold case. To show a whole disk, a caller has to
// ask once for each entry in its spellings.
TEST_P(Browsing, AFolderListCountsEachPathOfOneSpellingOfADisk)
{
    open();
    addEntries(ThreeDisks);
    // The numbers after each path are files, known bytes and files with a known size. The 2019
    // folder has 2 files with 100 + 250 = 350 bytes; Holiday has one file of unknown size, hence
    // 1, 0, 0. A folder's numbers leave out its subfolders, and paths are expected in ascending
    // order.
    const std::vector<FolderCase> cases = {
        {"Photos",
         {{"/media/ann/PHOTOS/2019", 2, 350, 2}, {"/media/ann/PHOTOS/2019/Holiday", 1, 0, 0}}},
        {"PHOTOS", {{"/media/ann/PHOTOS", 1, 50, 1}}},
        {"photos", {}},
        {"Music", {{"/", 1, 0, 0}, {"/Albums", 1, 4000, 1}}},
        {"ÄRCHIV", {{"/", 1, 8, 1}}},
        {"", {}},
    };
    for (const FolderCase& c : cases)
        EXPECT_EQ(m_store->folderSummaries(c.disk), c.folders) << c.disk;
    EXPECT_FALSE(hasCurrent(*m_store));
}

// Disk and path are both compared exactly, letter case included, and files in subfolders are left
// out.
TEST_P(Browsing, AFolderHoldsTheFilesOfThatVeryDiskAndPath)
{
    open();
    addEntries(ThreeDisks);
    // Differs from the folder of records 1 and 2 only in the case of one path part, so it must not
    // appear among that folder's files. It is added without facts.
    m_store->AddRecord("twin.jpg", "Photos", "", "/media/ann/photos/2019"); // 9: another path

    const std::vector<FoundFile> files = folderFiles("Photos", "/media/ann/PHOTOS/2019");

    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].record,
              (FoundRecord{1, {"a.jpg", "Photos", "summer", "/media/ann/PHOTOS/2019"}}));
    EXPECT_EQ(files[0].facts, (FileFacts{100, 1000}));
    EXPECT_EQ(files[1].record.id, 2);
    EXPECT_EQ(files[1].facts, (FileFacts{250, std::nullopt}));
    EXPECT_EQ(folderFiles("Music", "/").size(), 1u);
    EXPECT_EQ(folderFiles("Music", "/").front().record.values.Name, "readme");
    // The root is recorded as a single slash, and an empty path does not stand for it. Likewise, a
    // trailing slash below makes a different path that holds nothing.
    EXPECT_TRUE(folderFiles("Music", "").empty());
    EXPECT_TRUE(folderFiles("PHOTOS", "/media/ann/PHOTOS/2019").empty());
    EXPECT_TRUE(folderFiles("Photos", "/media/ann/PHOTOS/2019/").empty());
    EXPECT_EQ(folderFiles("Photos", "/media/ann/photos/2019").size(), 1u);
}

TEST_P(Browsing, ThePlacesAreEveryRecordOrOneSpellingsWithTheirFacts)
{
    open();
    addEntries(ThreeDisks);

    const std::vector<SeenPlace> all = places(std::nullopt);
    ASSERT_EQ(all.size(), ThreeDisks.size());
    for (std::size_t k = 0; k < all.size(); ++k) {
        const Entry& e = ThreeDisks[k];
        // Entry k was added as record k + 1, so every field, unknown sizes and times included, can
        // be checked against the list it came from.
        EXPECT_EQ(all[k], (SeenPlace{std::int64_t(k + 1), e.disk, e.path, e.name,
                                     FileFacts{e.size, e.modified}}));
    }
    // Record 4 is missing here because its disk is spelled PHOTOS.
    const std::vector<SeenPlace> photos = places(std::string("Photos"));
    ASSERT_EQ(photos.size(), 3u);
    EXPECT_EQ(photos[0].id, 1);
    EXPECT_EQ(photos[1].id, 2);
    EXPECT_EQ(photos[2].id, 5);
    EXPECT_TRUE(places(std::string("photos")).empty());
    EXPECT_EQ(places(std::string("Ärchiv")).size(), 1u);
}

// The receiver writes through the other program while the scan is still running. Such a write must
// neither fail nor change what the running scan visits; the next read sees it.
TEST_P(Browsing, AReadSeesOneSnapshotWhileAnotherProgramWrites)
{
    open();
    addEntries(ThreeDisks);
    bool wrote = false;
    std::int64_t visited =
        m_store->scanPlaces(std::nullopt, [&](std::int64_t, std::string_view, std::string_view,
                                              std::string_view, const FileFacts&) {
            // Writes during the first visit only; otherwise every visited record would add another
            // file.
            if (!wrote) {
                other().add({"late.jpg", "Photos", "", "/media/ann/PHOTOS/2019"});
                other().remove(8);
                wrote = true;
            }
        });
    EXPECT_EQ(visited, std::int64_t(ThreeDisks.size()));
    wrote = false;
    visited = m_store->scanFolder(
        "Photos", "/media/ann/PHOTOS/2019",
        [&](std::int64_t, const CatalogueRecord&, const FileFacts&) {
            if (!wrote) {
                other().add({"later.jpg", "Photos", "", "/media/ann/PHOTOS/2019"});
                wrote = true;
            }
        });
    EXPECT_EQ(visited, 3); // a.jpg, b.jpg and late.jpg: later.jpg came after the read began
    // A new read takes in later.jpg as well: a.jpg, b.jpg, late.jpg and later.jpg.
    EXPECT_EQ(folderFiles("Photos", "/media/ann/PHOTOS/2019").size(), 4u);
}

TEST_P(Browsing, AReceiverThatThrowsEndsTheReadAndTheStoreWritesOn)
{
    open();
    addEntries(ThreeDisks);
    // Takes any arguments, so the same lambda serves scanPlaces with its five and scanFolder with
    // its three.
    const auto refuse = [](auto&&...) { throw std::runtime_error("receiver failed"); };

    EXPECT_THROW(m_store->scanPlaces(std::nullopt, refuse), std::runtime_error);
    // The root of Music holds readme, so the receiver is certain to be called and to throw.
    EXPECT_THROW(m_store->scanFolder("Music", "/", refuse), std::runtime_error);

    // No read of the failed scans is left open: the store's own write goes through, and a
    // fresh store sees it.
    m_store->AddRecord("after.txt", "Music", "", "/");
    close();
    open();
    EXPECT_EQ(m_store->recordCount(), std::int64_t(ThreeDisks.size()) + 1);
}

// An id names a record only as long as that record exists. An id that nothing holds, such as 99 or
// 0, gives an empty result and not an error.
TEST_P(Browsing, ARecordByIdentityIsWhateverHoldsTheIdentityNow)
{
    open();
    addEntries(ThreeDisks);

    const std::optional<FoundFile> first = m_store->fileById(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->record,
              (FoundRecord{1, {"a.jpg", "Photos", "summer", "/media/ann/PHOTOS/2019"}}));
    EXPECT_EQ(first->facts, (FileFacts{100, 1000}));
    EXPECT_FALSE(m_store->fileById(99));
    EXPECT_FALSE(m_store->fileById(0));

    // Deleted, and the identity handed to another record: the caller must check the values.
    other().remove(1);
    EXPECT_FALSE(m_store->fileById(1));
    // Record 1 had size 100 and time 1000. The new holder was added without facts, and must not
    // inherit those of the deleted record.
    other().addAt(1, {"other.txt", "Music", "", "/"});
    const std::optional<FoundFile> taken = m_store->fileById(1);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->record.values.Name, "other.txt");
    EXPECT_FALSE(taken->facts.known());
    EXPECT_FALSE(hasCurrent(*m_store));
}

TEST_P(Browsing, RecordsByIdentityComeInTheOrderAskedAndAsEachReadAlone)
{
    open();
    addEntries(ThreeDisks);
    other().remove(3);

    // Covers an order that is not ascending, a repeated id, a deleted one and two that were never
    // given out. Result i answers ids[i], so the list keeps its length: both places asking for 1
    // are filled, and those for 3, 99 and 0 are empty.
    const std::vector<std::int64_t> ids = {7, 1, 3, 99, 1, 0};
    const std::vector<std::optional<FoundFile>> files = m_store->filesById(ids);
    ASSERT_EQ(files.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::optional<FoundFile> alone = m_store->fileById(ids[i]);
        // Stops the test if only one of the two has a value, because the lines below dereference
        // both.
        ASSERT_EQ(files[i].has_value(), alone.has_value()) << "id " << ids[i];
        if (alone) {
            EXPECT_EQ(files[i]->record, alone->record);
            EXPECT_EQ(files[i]->facts, alone->facts);
        }
    }
    ASSERT_TRUE(files[0]);
    EXPECT_EQ(files[0]->record.values.Name, "x");
    EXPECT_FALSE(files[2]); // deleted by the other program
    EXPECT_FALSE(files[3]);
    EXPECT_TRUE(m_store->filesById({}).empty());
    EXPECT_FALSE(hasCurrent(*m_store));
}

// A caller can keep a stamp and compare it later to learn whether it must read again. That needs
// both halves: each write moves the stamp, and reading leaves it alone.
TEST_P(Browsing, TheChangeStampMovesWithEveryWriteAndOnlyThen)
{
    open();
    addEntries(ThreeDisks);
    const std::optional<CatalogueStore::ChangeStamp> first = m_store->changeStamp();
    // An engine may give no stamp at all. The comparisons below would then mean nothing, so the
    // test is skipped for that engine.
    if (!first)
        GTEST_SKIP() << engine().name << " cannot tell whether the catalogue changed";

    // Reads change nothing.
    (void)m_store->diskOverviews();
    (void)m_store->folderSummaries("Photos");
    (void)places(std::nullopt);
    EXPECT_EQ(m_store->changeStamp(), first);

    // The text labels a failure and also picks out the one write that needs preparation, so the
    // comparison in the loop must match it letter for letter.
    struct Write
    {
        const char* what;
        std::function<void()> write;
    };
    const std::vector<Write> writes = {
        {"the store's own add", [&] { m_store->AddRecord("new.txt", "Music", "", "/"); }},
        {"another program's add",
         [&] {
             other().add({"late.jpg", "Photos", "", "/"});
         }},
        {"another program's delete", [&] { other().remove(2); }},
        {"another program's rename", [&] { other().setName(4, "renamed.jpg"); }},
        {"the store's own delete", [&] { m_store->deleteRecords({*m_store->currentFound()}); }},
    };
    std::optional<CatalogueStore::ChangeStamp> before = m_store->changeStamp();
    for (const Write& w : writes) {
        // This write dereferences currentFound(), so a lookup has to make a record current first.
        // a.jpg is still there, as the earlier delete took record 2. The stamp is then read again,
        // so that only the delete lies between the two values compared.
        if (std::string(w.what) == "the store's own delete") {
            m_store->FindFirst(LookupCriterion::exact(LookupField::Name, "a.jpg"));
            ASSERT_FALSE(m_store->NoMatch());
            before = m_store->changeStamp();
        }
        w.write();
        const std::optional<CatalogueStore::ChangeStamp> after = m_store->changeStamp();
        EXPECT_NE(after, before) << w.what;
        // Reading the stamp must not move it, or a caller would see a change after each check.
        EXPECT_EQ(m_store->changeStamp(), after) << w.what << ", read twice";
        before = after;
    }
}

TEST_P(Browsing, NamesReadAheadStillSeeWhatAnotherProgramWritesAfterwards)
{
    open();
    addEntries(ThreeDisks);
    // Loads the names before the other program writes, so the scan below would give a.jpg and miss
    // late.jpg if it relied on them unchecked.
    m_store->prepareNameSearch();
    other().add({"late.jpg", "Photos", "", "/"});
    other().remove(1);

    std::vector<std::string> found;
    m_store->scanNames(LookupCriterion::pattern(LookupField::Name, "*.jpg"),
                       [&](std::int64_t, std::string_view name) { found.emplace_back(name); });
    // The names are compared in the order visited, without sorting: the three that remain by id,
    // then the one added last.
    EXPECT_EQ(found, (std::vector<std::string>{"b.jpg", "c.jpg", "d.jpg", "late.jpg"}));
    EXPECT_FALSE(hasCurrent(*m_store));
}

// The catalogue was not made by the store, so it holds no sizes, times or disk facts. Each
// browsing call must report them as unknown rather than fail or add anything to the file.
TEST_P(Browsing, AnotherProgramsCatalogueIsBrowsedReadOnlyWithoutFacts)
{
    other().makeCatalogue({{"a.jpg", "Backup", "first", "/media/b/x"},
                           {"b.jpg", "BACKUP", "", "/media/b/x"},
                           {"c.jpg", "Backup", "", "/media/b/x/y"},
                           {"d.txt", "other", "", "/"}});
    // Taken before the store opens the file, so the comparison at the end covers opening as well
    // as reading.
    const std::string before = fileBytes();
    const auto store = openStore(path(), CatalogueStore::Access::ReadOnly);

    const std::vector<DiskOverview> disks = store->diskOverviews();
    ASSERT_EQ(disks.size(), 2u);
    EXPECT_EQ(disks[0].disk, "Backup");
    EXPECT_EQ(disks[0].information, "first");
    EXPECT_EQ(disks[0].spellings, (std::vector<std::string>{"Backup", "BACKUP"}));
    EXPECT_EQ(disks[0].files, 3);
    EXPECT_EQ(disks[0].knownBytes, 0);
    EXPECT_EQ(disks[0].filesWithSize, 0);
    EXPECT_FALSE(disks[0].facts);
    // b.jpg lies in the same folder but on the disk spelled BACKUP, so /media/b/x counts one file
    // here, while the disk list counts three files for both spellings together.
    EXPECT_EQ(store->folderSummaries("Backup"),
              (std::vector<FolderSummary>{{"/media/b/x", 1, 0, 0}, {"/media/b/x/y", 1, 0, 0}}));
    // Counts the places without facts; all four records must be among them.
    std::int64_t unknown = 0;
    EXPECT_EQ(
        store->scanPlaces(std::nullopt,
                          [&](std::int64_t, std::string_view, std::string_view, std::string_view,
                              const FileFacts& facts) { unknown += facts.known() ? 0 : 1; }),
        4);
    EXPECT_EQ(unknown, 4);
    std::vector<std::string> names;
    EXPECT_EQ(store->scanFolder("Backup", "/media/b/x",
                                [&](std::int64_t, const CatalogueRecord& r, const FileFacts& f) {
                                    names.push_back(r.Name);
                                    EXPECT_FALSE(f.known());
                                }),
              1);
    EXPECT_EQ(names, std::vector<std::string>{"a.jpg"});
    const std::optional<FoundFile> fourth = store->fileById(4);
    ASSERT_TRUE(fourth);
    EXPECT_EQ(fourth->record.values.Name, "d.txt");
    EXPECT_FALSE(fourth->facts.known());
    EXPECT_EQ(fileBytes(), before);
}

// Runs every test above once per engine, with engineName naming each run. An engine added to
// storeEngines() is held to the same tests without a change here.
INSTANTIATE_TEST_SUITE_P(Engines, Browsing, ::testing::ValuesIn(storeEngines()), engineName);

} // namespace
