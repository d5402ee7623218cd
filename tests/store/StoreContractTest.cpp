// The store's behaviour as the program sees it through CatalogueStore, held against every
// engine of StoreEngines.h: each case runs once per engine.

#include "CatalogueStore.h"
#include "ContractFixture.h"
#include "StoreEngines.h"
#include "StoreProbe.h"
#include "VelmoraError.h"

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Adds nothing to EngineContract; it gives the cases below a suite name of their own, which the
// instantiation at the end refers to.
class StoreContract : public EngineContract
{
};

// Store order is the order of adding, not the alphabet: b.txt stays ahead of A.TXT. Patterns and
// exact values both ignore case, and "*" also takes the record with the empty name.
TEST_P(StoreContract, ScanVisitsEveryMatchOnceInStoreOrder)
{
    open();
    add({{"b.txt", "D1", "c", "/x"},
         {"A.TXT", "D1", "c", "/x"},
         {"", "D2", "c", "/"},
         {"abc.doc", "D2", "c", "/y"},
         {"a.txt", "D2", "c", "/z"}});
    EXPECT_EQ(scan(nameLike("*")),
              (std::vector<std::string>{"b.txt", "A.TXT", "", "abc.doc", "a.txt"}));
    EXPECT_EQ(scan(nameLike("a*")), (std::vector<std::string>{"A.TXT", "abc.doc", "a.txt"}));
    EXPECT_EQ(scan(nameLike("*.txt")), (std::vector<std::string>{"b.txt", "A.TXT", "a.txt"}));
    EXPECT_EQ(scan(nameIs("a.txt")), (std::vector<std::string>{"A.TXT", "a.txt"}));
    EXPECT_EQ(scan(LookupCriterion::pattern(LookupField::Disk, "d2")),
              (std::vector<std::string>{"", "abc.doc", "a.txt"}));
    // The capital C matches the comment "c" of all five records.
    EXPECT_EQ(scan(LookupCriterion::pattern(LookupField::Information, "C")).size(), 5u);
}

TEST_P(StoreContract, FindNextContinuesAfterTheCurrentRecord)
{
    open();
    add({{"x", "D1", "", "/"}, {"y", "D1", "", "/"}, {"x", "D2", "", "/"}, {"x", "D3", "", "/"}});
    CatalogueStore& store = *m_store;
    // The lookup ignores case, so X stops at the first x, on D1.
    store.FindFirst(nameIs("X"));
    EXPECT_EQ(store.Disk(), "D1");
    // Another lookup in between moves the current record; FindNext goes on from there.
    store.FindFirst(LookupCriterion::exact(LookupField::Disk, "d2"));
    // The current record is now the x on D2, so the next x is the one on D3. Had the search gone
    // on from the first lookup's record, it would have stopped at D2.
    store.FindNext(nameIs("x"));
    EXPECT_EQ(store.Disk(), "D3");
    store.FindNext(nameIs("x"));
    EXPECT_TRUE(store.NoMatch());
    EXPECT_FALSE(hasCurrent(store));
    // With no current record the fields read as empty instead of throwing.
    EXPECT_EQ(store.Name(), "");
}

TEST_P(StoreContract, SameNameOnTwoDisksFindsTheFirstInStoreOrder)
{
    open();
    add({{"a.txt", "D1", "first", "/one"}, {"a.txt", "D2", "second", "/two"}});
    // Both records match each spelling, so Disk and Information are what tell which of the two was
    // taken.
    for (const char* value : {"a.txt", "A.TXT", "A.txt"}) {
        m_store->FindFirst(nameIs(value));
        ASSERT_FALSE(m_store->NoMatch());
        EXPECT_EQ(m_store->Disk(), "D1");
        EXPECT_EQ(m_store->Information(), "first");
    }
}

TEST_P(StoreContract, ValuesAreDataEvenWithQuotesAndWildcards)
{
    open();
    add({{"it's.txt", "Bob's disk", "it's", "/q'uote"},
         {"a#b", "D", "", "/"},
         {"a1b", "D", "", "/"},
         {"x[y", "D", "", "/"},
         {"100%_done", "D", "", "/"}});
    m_store->FindFirst(nameIs("IT'S.TXT"));
    ASSERT_FALSE(m_store->NoMatch());
    EXPECT_EQ(m_store->Path(), "/q'uote");
    // In an SQL literal two quotes stand for one; here they are two characters, so it's.txt must
    // not be found.
    m_store->FindFirst(nameIs("it''s.txt"));
    EXPECT_TRUE(m_store->NoMatch());
    m_store->FindFirst(LookupCriterion::exact(LookupField::Disk, "bob's DISK"));
    EXPECT_FALSE(m_store->NoMatch());
    // As a pattern a#b means "a, a digit, b": it finds a1b and not itself.
    EXPECT_EQ(scan(nameLike("a#b")), std::vector<std::string>{"a1b"});
    // Exactly, it finds only itself.
    EXPECT_EQ(scan(nameIs("a#b")), std::vector<std::string>{"a#b"});
    // A bracket that is never closed stands for itself.
    EXPECT_EQ(scan(nameLike("x[y")), std::vector<std::string>{"x[y"});
    EXPECT_EQ(scan(nameLike("*'*")), std::vector<std::string>{"it's.txt"});
    // SQL's own wildcards mean nothing here.
    EXPECT_EQ(scan(nameLike("100%_done")), std::vector<std::string>{"100%_done"});
    // Under SQL's LIKE, 1% would find 100%_done.
    EXPECT_TRUE(scan(nameLike("1%")).empty());
}

// Folding reaches letters such as É, Ü and Ï in names, patterns and disks. It maps letter to
// letter: ß is not spelled out as SS, so STRASSE does not find straße, while STRAßE does.
TEST_P(StoreContract, CaseIsFoldedBeyondAscii)
{
    open();
    add({{"Élan.txt", "Ünïcode", "", "/"}, {"straße", "D", "", "/"}});
    EXPECT_EQ(scan(nameIs("élan.TXT")), std::vector<std::string>{"Élan.txt"});
    EXPECT_EQ(scan(nameLike("éL*")), std::vector<std::string>{"Élan.txt"});
    EXPECT_EQ(scan(LookupCriterion::exact(LookupField::Disk, "üNÏCODE")),
              std::vector<std::string>{"Élan.txt"});
    EXPECT_EQ(scan(nameIs("STRASSE")), std::vector<std::string>{});
    EXPECT_EQ(scan(nameIs("STRAßE")), std::vector<std::string>{"straße"});
}

TEST_P(StoreContract, DeleteRemovesTheCurrentRecordFromTheFile)
{
    open();
    add({{"a", "D1", "", "/"}, {"b", "D1", "", "/"}, {"c", "D1", "", "/"}});
    m_store->FindFirst(nameIs("b"));
    m_store->Delete();
    // Delete does not move on to a neighbour: nothing is current afterwards, so a second Delete
    // has no record to work on and throws.
    EXPECT_FALSE(hasCurrent(*m_store));
    EXPECT_THROW(m_store->Delete(), VelmoraError);
    close();
    // Reopening makes the scan read what reached the catalogue, not what the first store still
    // remembered.
    open();
    EXPECT_EQ(scan(nameLike("*")), (std::vector<std::string>{"a", "c"}));
}

TEST_P(StoreContract, AddRecordAcceptsEmptyValuesQuotesAndDuplicates)
{
    open();
    // Nothing has to be unique or filled in: the two identical records count separately, which
    // makes three.
    add({{"", "", "", ""}, {"it's", "'", "'", "'"}, {"it's", "'", "'", "'"}});
    EXPECT_EQ(m_store->recordCount(), 3);
    // An empty value looked up exactly finds the empty name only; it does not act as a wildcard.
    EXPECT_EQ(scan(nameIs("")).size(), 1u);
}

TEST_P(StoreContract, GroupedAddsAreCommittedByCommitPendingAndOnClose)
{
    open();
    // An hour is far longer than the test runs, so the window cannot end the group; that leaves
    // commitPending and close to do it.
    m_store->setGroupWindow(std::chrono::hours(1));
    m_store->AddRecord("g1", "D", "", "/", CatalogueStore::Commit::Grouped);
    m_store->AddRecord("g2", "D", "", "/", CatalogueStore::Commit::Grouped);
    EXPECT_TRUE(hasPending(*m_store));
    // The group is visible to this store's own lookups at once.
    EXPECT_EQ(scan(nameIs("g2")).size(), 1u);
    m_store->commitPending();
    EXPECT_FALSE(hasPending(*m_store));
    // g3 is never committed by name, so finding it after the reopen shows that close wrote the
    // group.
    m_store->AddRecord("g3", "D", "", "/", CatalogueStore::Commit::Grouped);
    close();
    open();
    EXPECT_EQ(scan(nameLike("g*")), (std::vector<std::string>{"g1", "g2", "g3"}));
}

TEST_P(StoreContract, FailedTransactionLeavesTheOldRecord)
{
    open();
    add({{"keep.txt", "D1", "old", "/"}});
    // The throw comes after the Delete, so the transaction has to do two things: bring the record
    // back and let the error through to the caller.
    EXPECT_THROW(m_store->inTransaction([&] {
        m_store->FindFirst(nameIs("keep.txt"));
        m_store->Delete();
        throw VelmoraError(61, "Disk full");
    }),
                 VelmoraError);
    close();
    open();
    m_store->FindFirst(nameIs("keep.txt"));
    ASSERT_FALSE(m_store->NoMatch());
    // The old comment shows that the record itself survived, not just some record of that name.
    EXPECT_EQ(m_store->Information(), "old");
}

TEST_P(StoreContract, PrefixAndStreamedScansAgreeOnLargerData)
{
    open();
    std::vector<std::string> expected;
    for (int i = 0; i < 2000; ++i) {
        // The names cycle through three beginnings: 0 gives Abc0, 1 gives abd1, 2 gives xyz2.
        // Expected are those with a number divisible by 3 that ends in 7, from Abc27 and Abc57 up
        // to Abc1977, 66 in all.
        const std::string name =
            (i % 3 == 0 ? "Abc" : (i % 3 == 1 ? "abd" : "xyz")) + std::to_string(i);
        m_store->AddRecord(name, "D", "", "/", CatalogueStore::Commit::Grouped);
        if (name.rfind("Abc", 0) == 0 && name.back() == '7')
            expected.push_back(name);
    }
    m_store->commitPending();
    // Three patterns with one answer. Only the first starts with fixed text that could narrow the
    // search; the others start with a wildcard or a bracket. Names and order must agree whichever
    // way the store searches.
    EXPECT_EQ(scan(nameLike("abc*7")), expected);
    EXPECT_EQ(scan(nameLike("*abc*7")), expected);
    EXPECT_EQ(scan(nameLike("[a]bc*7")), expected);
}

TEST_P(StoreContract, DeleteWithoutCurrentRecordFailsWith3021AndChangesNothing)
{
    // The first open and close let the store do its setting up, so that the contents taken next
    // differ later only if the failed Delete wrote something.
    open();
    close();
    const std::string before = fileBytes();
    open();
    // On an empty catalogue even "*" matches nothing, which leaves the store without a current
    // record.
    m_store->FindFirst(nameLike("*"));
    ASSERT_TRUE(m_store->NoMatch());
    // Caught by hand because both the number and the words are checked, which EXPECT_THROW cannot
    // do.
    try {
        m_store->Delete();
        FAIL() << "Delete succeeded without a current record";
    } catch (const VelmoraError& e) {
        EXPECT_EQ(e.number(), 3021);
        EXPECT_EQ(e.description(), "No current record.");
    }
    close();
    // Compared after close, so that anything written on closing would show as well.
    EXPECT_EQ(fileBytes(), before);
}

TEST_P(StoreContract, AddRecordIsSeenByTheNextLookupAndByAnotherConnection)
{
    open();
    m_store->AddRecord("new.txt", "Disk 9", "it's new", "/media/x");
    m_store->FindFirst(nameIs("NEW.TXT"));
    ASSERT_FALSE(m_store->NoMatch());
    // Looked up in capitals, the record still comes back with its fields spelled as they were
    // added.
    EXPECT_EQ(currentRecord(*m_store),
              (CatalogueRecord{"new.txt", "Disk 9", "it's new", "/media/x"}));
    // Committed at once: another program sees it while this store is still open.
    const std::vector<StoredRecord> seen = other().records();
    // front() on an empty vector is undefined, so the case stops here if nothing was seen.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().record.Information, "it's new");
}

TEST_P(StoreContract, DeleteAllEmptiesTheCatalogueOrOnFailureLeavesItWhole)
{
    open();
    // Two names hold pattern characters; DeleteAll must take them like the others.
    add({{"a#b", "D1", "", "/"},
         {"[x]", "D1", "", "/"},
         {"a.txt", "D2", "", "/"},
         {"A.TXT", "D3", "", "/"}});
    // The refused record was added last, so the other three may already be deleted when the
    // refusal comes. The count of 4 below shows that they came back.
    other().refuseDeletingDisk("D3", "refused");
    try {
        m_store->DeleteAll();
        ADD_FAILURE() << "the refused delete was not reported";
    } catch (const VelmoraError& error) {
        EXPECT_TRUE(error.isEngineError());
        // The engine's words arrive as they were given to the trigger, with nothing put before or
        // after them.
        EXPECT_EQ(error.description(), "refused");
    }
    EXPECT_EQ(m_store->recordCount(), 4);

    other().allowDeleting();
    // Makes a record current, so that the check after DeleteAll shows it was cleared.
    m_store->FindFirst(nameIs("a.txt"));
    m_store->DeleteAll();
    EXPECT_FALSE(hasCurrent(*m_store));
    close();
    open();
    EXPECT_EQ(m_store->recordCount(), 0);
    EXPECT_EQ(scan(nameLike("*")), std::vector<std::string>{});
}

// A scan of places finds the records that a scan of files finds, in the same order, each with
// its identity, name, disk and path; its comment and facts may be left out. Every kind of
// lookup: everything, a literal run, a prefix, an exact name, a disk exactly and by pattern,
// a comment.
TEST_P(StoreContract, AScanOfPlacesFindsWhatAScanOfFilesFindsInTheSameOrder)
{
    open();
    add({{"Photo1.JPG", "Disk A", "holiday", "/p"},
         {"notes.txt", "Disk B", "work", "/w"},
         {"photo2.jpg", "disk a", "", "/"},
         {"abc.txt", "Disk B", "work", "/w/abc"},
         {"PHOTO1.jpg", "Disk C", "copy", "/c"}});
    struct Place
    {
        std::int64_t id;
        std::string name, disk, path;
        // Compares the id too, so two records with equal texts do not pass for each other.
        bool operator==(const Place&) const = default;
    };
    for (const LookupCriterion& criterion :
         {nameLike("*"), nameLike("*oto*"), nameLike("photo*"), nameIs("photo1.jpg"),
          LookupCriterion::exact(LookupField::Disk, "DISK A"),
          LookupCriterion::pattern(LookupField::Disk, "*b"),
          LookupCriterion::pattern(LookupField::Information, "w*")}) {
        // A failure in the loop names the value looked up, as all criteria share the same checks.
        SCOPED_TRACE(criterion.value);
        std::vector<Place> files, places;
        // Builds the visitor for either scan. It holds a reference to the vector, which must
        // outlive the scan.
        const auto into = [](std::vector<Place>& found) {
            return [&found](std::int64_t id, const CatalogueRecord& record, const FileFacts&) {
                found.push_back({id, record.Name, record.Disk, record.Path});
            };
        };
        const std::int64_t filesFound = m_store->scanFiles(criterion, into(files));
        const std::int64_t placesFound = m_store->scanFilePlaces(criterion, into(places));
        // The returned number must equal the number of calls to the visitor.
        EXPECT_EQ(filesFound, std::int64_t(files.size()));
        EXPECT_EQ(placesFound, std::int64_t(places.size()));
        // Without this, two empty lists would agree and prove nothing.
        EXPECT_FALSE(files.empty());
        EXPECT_EQ(places, files);
    }
}

// A read-only store never writes: it sees rows without keys through whole-table lookups.
TEST_P(StoreContract, AReadOnlyStoreFindsRowsAnotherProgramAddedAndLeavesTheFileAsItWas)
{
    open();
    add({{"mine.txt", "D1", "", "/"}});
    close();
    other().add({"Other.TXT", "D2", "", "/o"});
    // Taken after the other program's insert and before the read-only store opens, so any
    // difference at the end is the store's doing.
    const std::string before = fileBytes();
    const auto readOnly = openStore(path(), CatalogueStore::Access::ReadOnly);
    readOnly->FindFirst(nameIs("other.txt"));
    ASSERT_FALSE(readOnly->NoMatch());
    EXPECT_EQ(readOnly->Disk(), "D2");
    EXPECT_TRUE(readOnly->isCatalogued("OTHER.txt"));
    // A pattern within the name, which the name keys answer only where every row has one.
    std::vector<std::string> found;
    readOnly->scanFiles(nameLike("*HER*"), [&](std::int64_t, const CatalogueRecord& record,
                                               const FileFacts&) { found.push_back(record.Name); });
    EXPECT_EQ(found, std::vector<std::string>{"Other.TXT"});
    EXPECT_EQ(readOnly->recordCount(), 2);
    EXPECT_EQ(fileBytes(), before);
    // Read-only access must not create a catalogue that is missing; opening it fails instead.
    EXPECT_THROW(openStore(path() + ".missing", CatalogueStore::Access::ReadOnly), VelmoraError);
}

// Grouped adds check nothing either: only a name the recording looked up (and found missing)
// is looked up again when its group is written after another program wrote.
TEST_P(StoreContract, GroupedAddsOfNamesAnotherProgramAlsoAddedAreAllWritten)
{
    open();
    // The long window keeps the group waiting while the other program writes.
    m_store->setGroupWindow(std::chrono::hours(1));
    m_store->AddRecord("dup.txt", "Mine", "", "/", CatalogueStore::Commit::Grouped);
    // This lookup is what sets walked.txt apart from dup.txt, which is added without being looked
    // up.
    ASSERT_FALSE(m_store->isCatalogued("walked.txt", CatalogueStore::Commit::Grouped));
    m_store->AddRecord("walked.txt", "Mine", "", "/", CatalogueStore::Commit::Grouped);
    // Both names are written by the other program while this store's group still waits.
    other().add({"dup.txt", "Other", "", "/"});
    other().add({"walked.txt", "Other", "", "/"});
    m_store->commitPending();
    close();
    open();
    // Three records, not four: the other program's two come first, then this store's dup.txt. Its
    // walked.txt is left out, because the repeated lookup now finds the name.
    EXPECT_EQ(scan(nameLike("*")), (std::vector<std::string>{"dup.txt", "walked.txt", "dup.txt"}));
}

TEST_P(StoreContract, ACatalogueInADirectoryThatDoesNotExistIsRefusedSayingSo)
{
    if (!engine().isFile)
        GTEST_SKIP() << "a catalogue in a database lies in no directory";
    // The test's own directory exists, but "gone" inside it does not.
    const std::string missing =
        m_dir.filePath(QStringLiteral("gone/VelmoraData.mdb")).toStdString();
    try {
        const auto store = openStore(missing, CatalogueStore::Access::ReadWrite);
        ADD_FAILURE() << "opened";
    } catch (const VelmoraError& error) {
        EXPECT_NE(error.description().find("does not exist"), std::string::npos)
            << error.description();
        // The message must give the real cause and not blame missing write access.
        EXPECT_EQ(error.description().find("read-only"), std::string::npos) << error.description();
    }
}

TEST_P(StoreContract, TableMadeByAnotherProgramWithOnlyTheFourFieldsWorks)
{
    // The table is made before any store opens it, and it has only the four fields, with no key
    // columns.
    other().makeCatalogue({{"Old.TXT", "Tape 1", "from before", "/old"}});
    other().addNameAndDisk("nulls", "Tape 1");
    open();
    EXPECT_EQ(scan(nameIs("old.txt")), std::vector<std::string>{"Old.TXT"});
    // Both rows are on Tape 1, including the one whose other fields are NULL.
    EXPECT_EQ(scan(LookupCriterion::exact(LookupField::Disk, "TAPE 1")).size(), 2u);
    m_store->FindFirst(nameIs("nulls"));
    EXPECT_EQ(m_store->Information(), "");
    // Rows another program adds while the store is open are found after Refresh.
    other().add({"Later.doc", "Tape 2", "", "/"});
    m_store->Refresh();
    EXPECT_EQ(m_store->Name(), "Old.TXT"); // Refresh makes the first record current
    EXPECT_EQ(scan(nameIs("LATER.DOC")), std::vector<std::string>{"Later.doc"});
    EXPECT_EQ(scan(nameLike("lat*")), std::vector<std::string>{"Later.doc"});
    // A name another program changes is found by its new name.
    for (const StoredRecord& s : other().records())
        if (s.record.Name == "Later.doc")
            other().setName(s.id, "Renamed.doc");
    m_store->Refresh();
    EXPECT_EQ(scan(nameIs("renamed.DOC")), std::vector<std::string>{"Renamed.doc"});
}

// A file system hands out names that are not UTF-8; each byte is kept, and found, as it was.
TEST_P(StoreContract, TextsThatAreNotUtf8AreKeptAndFoundByteForByte)
{
    // None of the four texts is valid UTF-8: E9, FF and 80 stand alone, and C3 is followed by 28,
    // which cannot continue it.
    const CatalogueRecord odd{"caf\xE9.TXT", "Disk \xFF", "note \x80", "/m\xC3\x28/x"};
    open();
    m_store->AddRecord("plain.txt", "D", "", "/");
    m_store->AddRecord(odd.Name, odd.Disk, odd.Information, odd.Path);
    close();
    open();
    const std::vector<std::string> found{odd.Name};
    // The ASCII letters around the stray byte still fold, while the byte itself has to match.
    EXPECT_EQ(scan(nameIs("CAF\xE9.txt")), found);
    // A ? takes the stray byte as one character.
    EXPECT_EQ(scan(nameLike("caf?.txt")), found);
    EXPECT_EQ(scan(nameLike("*\xE9*")), found);
    EXPECT_EQ(scan(nameLike("caf\xE9*")), found);
    // C3 A9 is the UTF-8 form of é. It must not match the single byte E9, though Latin-1 reads
    // that byte as the same letter.
    EXPECT_EQ(scan(nameIs("caf\xC3\xA9.txt")), std::vector<std::string>{});
    m_store->FindFirst(LookupCriterion::exact(LookupField::Disk, "disk \xFF"));
    ASSERT_FALSE(m_store->NoMatch());
    EXPECT_EQ(currentRecord(*m_store), odd);
    EXPECT_TRUE(m_store->isCatalogued("caf\xE9.txt"));
    EXPECT_FALSE(m_store->isCatalogued("caf\xC3\xA9.txt"));
    EXPECT_TRUE(m_store->isRecordedAt(odd.Disk, odd.Path, odd.Name));
    // isRecordedAt wants the name exactly as stored, ending in .TXT, whereas isCatalogued above
    // ignores case.
    EXPECT_FALSE(m_store->isRecordedAt(odd.Disk, odd.Path, "caf\xE9.txt"));
    const std::vector<StoredRecord> stored = other().records();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].record, odd);
}

// Two machines record the same files into one catalogue at the same time, each with a store
// of its own: whichever writes a name first, the catalogue holds it once.
TEST_P(StoreContract, TwoRecordingsAtOnceCatalogueEachNameOnce)
{
    // Makes the catalogue before the threads start, so that they race over the names and not over
    // creating it.
    open();
    close();
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i)
        names.push_back("file" + std::to_string(i) + ".txt");
    // Each thread writes only its own slot, and the slots are read after both joins, so no lock is
    // needed. An exception that left a thread's function would end the whole test program.
    std::exception_ptr failures[2];
    const auto record = [&](int machine) {
        try {
            const auto store = openStore(path(), CatalogueStore::Access::ReadWrite);
            // A short window makes for many small groups, so the two recordings' writes
            // interleave.
            store->setGroupWindow(std::chrono::milliseconds(2));
            for (std::size_t i = 0; i < names.size(); ++i) {
                // One walks the tree from the top, the other from the bottom: they meet.
                const std::string& name = names[machine == 0 ? i : names.size() - 1 - i];
                // The grouped lookup matters as much as the add: a name it found missing is looked
                // up again when the group is written, which catches one that the other machine
                // wrote in the meantime.
                if (!store->isCatalogued(name, CatalogueStore::Commit::Grouped))
                    store->AddRecord(name, "Disk " + std::to_string(machine), "", "/",
                                     CatalogueStore::Commit::Grouped);
            }
            store->endRecording();
        } catch (...) {
            failures[machine] = std::current_exception();
        }
    };
    std::thread first(record, 0);
    std::thread second(record, 1);
    first.join();
    second.join();
    for (const std::exception_ptr& failure : failures)
        if (failure)
            ADD_FAILURE() << "a recording failed";
    std::map<std::string, int> times;
    for (const StoredRecord& s : other().records())
        ++times[s.record.Name];
    // 300 different names show that none was lost; the counts below show that none was written
    // twice.
    EXPECT_EQ(times.size(), names.size());
    for (const auto& [name, count] : times)
        EXPECT_EQ(count, 1) << name;
}

// engineName supplies the last part of each test's name, so a failure shows which engine it
// belongs to.
INSTANTIATE_TEST_SUITE_P(Engines, StoreContract, ::testing::ValuesIn(storeEngines()), engineName);

} // namespace
