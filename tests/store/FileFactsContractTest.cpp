// What the catalogue keeps beside the four fields: each file's facts (its size and time), which
// stay with the file a record names and never pass to another; the places of a disk's files,
// compared byte for byte; the writes of a recorded disk's update, which act on a record only
// while the catalogue holds it as it was found; each disk's facts; and the catalogue's
// settings, which every program that opens it shares. Each case runs once per engine.
#include "CatalogueStore.h"
#include "ContractFixture.h"
#include "StoreProbe.h"
#include "VelmoraError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

static std::string factText(const std::optional<std::int64_t>& fact)
{
    return fact ? std::to_string(*fact) : std::string("unknown");
}

// Beside the store's types, in their namespace, for gtest to find.
static void PrintTo(const CatalogueRecord& r, std::ostream* out)
{
    *out << r.Name << "|" << r.Disk << "|" << r.Information << "|" << r.Path;
}

static void PrintTo(const DiskFacts& d, std::ostream* out)
{
    *out << d.disk << " (first " << factText(d.firstRecorded) << ", last "
         << factText(d.lastRecorded) << ", capacity " << factText(d.capacity) << ", free "
         << factText(d.freeBytes) << ", label " << d.label << ", " << d.fileSystem << ", " << d.uuid
         << ")";
}

namespace {

using namespace std::chrono_literals;
using Access = CatalogueStore::Access;
using Commit = CatalogueStore::Commit;
using Placement = CatalogueStore::Placement;

// A record as the store reads it back: its identity, its four fields and its facts.
struct Filed
{
    std::int64_t id = 0;
    CatalogueRecord record;
    FileFacts facts;

    bool operator==(const Filed&) const = default;
};

void PrintTo(const Filed& f, std::ostream* out)
{
    const CatalogueRecord& r = f.record;
    *out << f.id << ":" << r.Name << "|" << r.Disk << "|" << r.Information << "|" << r.Path
         << " (size " << factText(f.facts.size) << ", modified " << factText(f.facts.modified)
         << ")";
}

std::vector<Filed> filed(const std::vector<FoundFile>& found)
{
    std::vector<Filed> out;
    for (const FoundFile& f : found)
        out.push_back({f.record.id, f.record.values, f.facts});
    return out;
}

// The helpers of every suite here; each suite says how it is parameterised.
class FileFactsFixture : public ContractFixture
{
protected:
    CatalogueStore& open(Access access = Access::ReadWrite)
    {
        m_store.reset();
        m_store = openStore(path(), access);
        if (access == Access::ReadWrite)
            m_store->setGroupWindow(std::chrono::hours(1)); // written only when the test says so
        return *m_store;
    }

    // Opens a catalogue of its own for the next case of a table.
    CatalogueStore& openAfresh()
    {
        m_store.reset();
        other().removeCatalogue();
        return open();
    }

    void addFile(const CatalogueRecord& r, const FileFacts& facts, Commit commit = Commit::Now,
                 Placement placement = Placement::OncePerName)
    {
        m_store->AddRecord(r.Name, r.Disk, r.Information, r.Path, commit, facts, placement);
    }

    // Every record with its facts, in store order, as the store's scan gives them.
    static std::vector<Filed> files(CatalogueStore& store,
                                    const LookupCriterion& criterion = nameLike("*"))
    {
        std::vector<Filed> out;
        store.scanFiles(criterion,
                        [&](std::int64_t id, const CatalogueRecord& r, const FileFacts& facts) {
                            out.push_back({id, r, facts});
                        });
        return out;
    }
    std::vector<Filed> files() { return files(*m_store); }

    // The records in store order, as another program reads them.
    std::vector<CatalogueRecord> inFile()
    {
        std::vector<CatalogueRecord> out;
        for (const StoredRecord& s : other().records())
            out.push_back(s.record);
        return out;
    }

    // The identity another program sees for the one record of this name on this disk.
    std::int64_t idOf(const std::string& name, const std::string& disk)
    {
        for (const StoredRecord& s : other().records())
            if (s.record.Name == name && s.record.Disk == disk)
                return s.id;
        ADD_FAILURE() << "no record " << name << " on " << disk;
        return 0;
    }

    static std::vector<DiskFacts> sorted(std::vector<DiskFacts> disks)
    {
        std::sort(disks.begin(), disks.end(),
                  [](const DiskFacts& a, const DiskFacts& b) { return a.disk < b.disk; });
        return disks;
    }
};

class FileFactsContract : public FileFactsFixture, public ::testing::WithParamInterface<StoreEngine>
{
protected:
    const StoreEngine& engine() const override { return GetParam(); }
};

// ---- a file's facts ----

TEST_P(FileFactsContract, FactsAreReadBackWithTheirRecordAndUnknownOnesStayUnknown)
{
    const struct
    {
        const char* name;
        Commit commit;
        Placement placement;
        FileFacts facts;
    } added[] = {
        {"both.txt", Commit::Now, Placement::OncePerName, {4096, 1700000000}},
        {"size-only.txt", Commit::Now, Placement::OncePerName, {12, std::nullopt}},
        {"time-only.txt", Commit::Now, Placement::OncePerName, {std::nullopt, 1600000000}},
        {"unknown.txt", Commit::Now, Placement::OncePerName, {}},
        // Zero is a size and a time like any other, not "unknown".
        {"empty-at-the-epoch.txt", Commit::Now, Placement::OncePerName, {0, 0}},
        {"before-1970.txt", Commit::Now, Placement::OncePerName, {1, -86400}},
        {"beyond-32-bits.iso",
         Commit::Now,
         Placement::OncePerName,
         {5'000'000'000'000, 253402300799}},
        {"grouped.txt", Commit::Grouped, Placement::OncePerName, {77, 1650000000}},
        {"grouped-unknown.txt", Commit::Grouped, Placement::OncePerName, {}},
        {"grouped-by-place.txt", Commit::Grouped, Placement::OncePerPlace, {88, 1650000001}},
    };
    open();
    for (const auto& a : added)
        addFile({a.name, "D", "comment", "/dir"}, a.facts, a.commit, a.placement);
    m_store->commitPending();
    // A record another program adds knows no facts.
    other().add({"theirs.txt", "Other", "", "/o"});

    std::vector<Filed> expected;
    const std::vector<StoredRecord> stored = other().records();
    ASSERT_EQ(stored.size(), std::size(added) + 1);
    for (std::size_t i = 0; i < stored.size(); ++i)
        expected.push_back(
            {stored[i].id, stored[i].record, i < std::size(added) ? added[i].facts : FileFacts{}});

    for (const Access access : {Access::ReadWrite, Access::ReadOnly}) {
        SCOPED_TRACE(access == Access::ReadOnly ? "read-only" : "read-write");
        CatalogueStore& store = open(access);
        EXPECT_EQ(files(store), expected);
        // Every kind of criterion gives each record it picks with the record's own facts.
        const struct
        {
            LookupCriterion criterion;
            std::vector<std::size_t> picked;
        } criteria[] = {
            {nameIs("BOTH.TXT"), {0}},
            {nameLike("grouped*"), {7, 8, 9}},
            {nameLike("*-only*"), {1, 2}},
            {nameLike("[bt]*"), {0, 2, 5, 6, 10}},
            {LookupCriterion::exact(LookupField::Disk, "other"), {10}},
            {LookupCriterion::pattern(LookupField::Disk, "d*"), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
            {LookupCriterion::pattern(LookupField::Information, "comm*"),
             {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        };
        for (const auto& c : criteria) {
            std::vector<Filed> picked;
            for (const std::size_t i : c.picked)
                picked.push_back(expected[i]);
            EXPECT_EQ(files(store, c.criterion), picked) << c.criterion.value;
        }
        // The scans without facts are as they were.
        std::vector<StoredRecord> records;
        store.scanRecords(nameLike("*"), [&](std::int64_t id, const CatalogueRecord& r) {
            records.push_back({id, r});
        });
        EXPECT_EQ(records, stored);
        store.FindFirst(nameIs("BOTH.TXT"));
        EXPECT_EQ(currentRecord(store), (CatalogueRecord{"both.txt", "D", "comment", "/dir"}));
    }
}

TEST_P(FileFactsContract, IsRecordedAtComparesDiskPathAndNameByteForByte)
{
    open();
    addFile({"A.txt", "Disk", "c", "/dir"}, {1, 1});
    addFile({"b.txt", "Disk", "c", "/"}, {});
    addFile({"it's.txt", "Disk", "c", "/dir"}, {});
    other().add({"theirs.txt", "Other disk", "", "/o"});
    const struct
    {
        const char* what;
        std::string disk, path, name;
        bool recorded;
    } cases[] = {
        {"the very place", "Disk", "/dir", "A.txt", true},
        {"a file at a root", "Disk", "/", "b.txt", true},
        {"a name with a quote", "Disk", "/dir", "it's.txt", true},
        {"another program's record", "Other disk", "/o", "theirs.txt", true},
        {"the name's case twin", "Disk", "/dir", "a.txt", false},
        {"the name in capitals", "Disk", "/dir", "A.TXT", false},
        {"the disk in other letters", "disk", "/dir", "A.txt", false},
        {"the disk with a space at its end", "Disk ", "/dir", "A.txt", false},
        {"another disk", "Other disk", "/dir", "A.txt", false},
        {"another path", "Disk", "/", "A.txt", false},
        {"the path with a separator at its end", "Disk", "/dir/", "A.txt", false},
        {"the path in other letters", "Disk", "/DIR", "A.txt", false},
        {"a name that only begins alike", "Disk", "/dir", "A.tx", false},
        {"a wildcard", "Disk", "/dir", "*", false},
    };
    for (const Access access : {Access::ReadWrite, Access::ReadOnly}) {
        CatalogueStore& store = open(access);
        for (const auto& c : cases)
            EXPECT_EQ(store.isRecordedAt(c.disk, c.path, c.name), c.recorded)
                << c.what << (access == Access::ReadOnly ? ", read-only" : "");
    }

    // The case twin is a place of its own, and the other stays recorded.
    CatalogueStore& store = open();
    addFile({"a.txt", "Disk", "c", "/dir"}, {});
    EXPECT_TRUE(store.isRecordedAt("Disk", "/dir", "a.txt"));
    EXPECT_TRUE(store.isRecordedAt("Disk", "/dir", "A.txt"));
    // A grouped add waiting for its group is written before the question is answered.
    addFile({"g.txt", "Disk", "c", "/dir"}, {}, Commit::Grouped, Placement::OncePerPlace);
    EXPECT_TRUE(store.isRecordedAt("Disk", "/dir", "g.txt"));
}

TEST_P(FileFactsContract, DiskFilesGivesThatDiskByteForByteInStoreOrderWithItsFacts)
{
    open();
    // Ordered by place these would come otherwise: store order decides.
    addFile({"z.txt", "Disk", "first", "/z"}, {1, 10});
    addFile({"a.txt", "disk", "", "/a"}, {2, 20});
    addFile({"m.txt", "Disk", "", "/a"}, {3, 30});
    addFile({"b.txt", "DISK", "", "/"}, {4, 40});
    addFile({"a.txt", "Disk", "", "/a"}, {});
    addFile({"c.txt", "Disk ", "", "/"}, {5, 50});
    addFile({"d.txt", "Disk2", "", "/"}, {6, 60});
    other().add({"theirs.txt", "Disk", "", "/o"});
    other().addAt(-3, {"least.txt", "Disk", "", "/"});
    // Waits in the group until the reading writes it.
    addFile({"g.txt", "Disk", "grouped", "/"}, {7, 70}, Commit::Grouped, Placement::OncePerPlace);
    const std::vector<Filed> firstReading = filed(m_store->diskFiles("Disk"));

    const auto expect = [&](const std::string& name, const std::string& disk,
                            const std::string& information, const std::string& path,
                            const FileFacts& facts) {
        return Filed{idOf(name, disk), {name, disk, information, path}, facts};
    };
    const struct
    {
        std::string disk;
        std::vector<Filed> files;
    } cases[] = {
        {"Disk",
         {expect("least.txt", "Disk", "", "/", {}), expect("z.txt", "Disk", "first", "/z", {1, 10}),
          expect("m.txt", "Disk", "", "/a", {3, 30}), expect("a.txt", "Disk", "", "/a", {}),
          expect("theirs.txt", "Disk", "", "/o", {}),
          expect("g.txt", "Disk", "grouped", "/", {7, 70})}},
        {"disk", {expect("a.txt", "disk", "", "/a", {2, 20})}},
        {"DISK", {expect("b.txt", "DISK", "", "/", {4, 40})}},
        {"Disk ", {expect("c.txt", "Disk ", "", "/", {5, 50})}},
        {"Dis", {}},
        {"*", {}},
        {"", {}},
    };
    EXPECT_EQ(firstReading, cases[0].files);
    for (const Access access : {Access::ReadWrite, Access::ReadOnly}) {
        CatalogueStore& store = open(access);
        for (const auto& c : cases)
            EXPECT_EQ(filed(store.diskFiles(c.disk)), c.files)
                << "disk \"" << c.disk << "\"" << (access == Access::ReadOnly ? ", read-only" : "");
    }
}

// ---- grouped adds by place, against a second copy recording the same disk ----

struct PlaceRace
{
    const char* what;
    // Whether the other program writes before the recording's adds are queued, or after.
    bool beforeTheAdds;
    std::function<void(CatalogueStore& store, OtherProgram& other)> meanwhile;
    std::vector<CatalogueRecord> inFile; // afterwards, in store order
    std::int64_t written, catalogued;
};

const CatalogueRecord OldOne{"old.txt", "Disk", "before", "/dir"};
const CatalogueRecord MineA{"a.txt", "Disk", "mine", "/dir"};
const CatalogueRecord MineB{"b.txt", "Disk", "mine", "/sub"};
const CatalogueRecord TheirsA{"a.txt", "Disk", "theirs", "/dir"};

// The other program records a.txt where the recording is about to, as a second copy of the
// program recording the same disk would.
void recordTheirsA(CatalogueStore&, OtherProgram& other)
{
    other.add(TheirsA);
}

const PlaceRace PlaceRaces[] = {
    {"nothing", false, nullptr, {OldOne, MineA, MineB}, 2, 0},
    {"recorded the same place", false, recordTheirsA, {OldOne, TheirsA, MineB}, 1, 1},
    {"recorded the same place before the adds were queued",
     true,
     recordTheirsA,
     {OldOne, TheirsA, MineB},
     1,
     1},
    {"recorded the same place with the store's lookup keys",
     false,
     [](CatalogueStore&, OtherProgram& other) {
         other.add(TheirsA, OtherProgram::Keys::AsTheStoreWrites);
     },
     {OldOne, TheirsA, MineB},
     1,
     1},
    {"held the catalogue, keeping the group out, and recorded the same place",
     false,
     [](CatalogueStore& store, OtherProgram& other) {
         store.setBusyTimeout(20ms);
         other.hold();
         EXPECT_THROW(store.commitPending(), VelmoraError);
         other.add(TheirsA);
         other.commit();
     },
     {OldOne, TheirsA, MineB},
     1,
     1},
    // The adds were decided on the first reading; the second one does not make them right.
    {"recorded the same place, then the disk was read again while a lock kept the group out",
     false,
     [](CatalogueStore& store, OtherProgram& other) {
         other.add(TheirsA);
         store.setBusyTimeout(20ms);
         other.hold();
         const std::vector<FoundFile> again = store.diskFiles("Disk");
         EXPECT_EQ(again.size(), 2u) << "the reading sees the other program's record";
         EXPECT_TRUE(hasPending(store));
         other.release();
     },
     {OldOne, TheirsA, MineB},
     1,
     1},
    {"recorded the same name in another folder",
     false,
     [](CatalogueStore&, OtherProgram& other) {
         other.add({"a.txt", "Disk", "theirs", "/else"});
     },
     {OldOne, {"a.txt", "Disk", "theirs", "/else"}, MineA, MineB},
     2,
     0},
    {"recorded the same folder and name on another disk",
     false,
     [](CatalogueStore&, OtherProgram& other) {
         other.add({"a.txt", "Disk 2", "theirs", "/dir"});
     },
     {OldOne, {"a.txt", "Disk 2", "theirs", "/dir"}, MineA, MineB},
     2,
     0},
    {"recorded the same place on the disk named in other letters",
     false,
     [](CatalogueStore&, OtherProgram& other) {
         other.add({"a.txt", "disk", "theirs", "/dir"});
     },
     {OldOne, {"a.txt", "disk", "theirs", "/dir"}, MineA, MineB},
     2,
     0},
    {"recorded the name's case twin at the same place",
     false,
     [](CatalogueStore&, OtherProgram& other) {
         other.add({"A.txt", "Disk", "theirs", "/dir"});
     },
     {OldOne, {"A.txt", "Disk", "theirs", "/dir"}, MineA, MineB},
     2,
     0},
    {"deleted a record of the disk",
     false,
     [](CatalogueStore&, OtherProgram& other) { other.remove(other.records().front().id); },
     {MineA, MineB},
     2,
     0},
};

void PrintTo(const PlaceRace& race, std::ostream* out)
{
    *out << "another program " << race.what;
}

class GroupedAddsByPlace : public FileFactsFixture,
                           public ::testing::WithParamInterface<std::tuple<StoreEngine, PlaceRace>>
{
protected:
    const StoreEngine& engine() const override { return std::get<0>(GetParam()); }
};

TEST_P(GroupedAddsByPlace, AreLeftOutOnlyWhereAnotherProgramRecordedThatVeryPlace)
{
    const PlaceRace& race = std::get<1>(GetParam());
    CatalogueStore& store = open();
    addFile(OldOne, {});
    ASSERT_EQ(store.diskFiles("Disk").size(), 1u);
    if (race.meanwhile && race.beforeTheAdds)
        race.meanwhile(store, other());
    addFile(MineA, {5, 50}, Commit::Grouped, Placement::OncePerPlace);
    addFile(MineB, {6, 60}, Commit::Grouped, Placement::OncePerPlace);
    if (race.meanwhile && !race.beforeTheAdds)
        race.meanwhile(store, other());
    store.commitPending();

    EXPECT_EQ(inFile(), race.inFile);
    EXPECT_EQ(store.groupedAdds().written, race.written);
    EXPECT_EQ(store.groupedAdds().catalogued, race.catalogued);
    // What was written carries its facts.
    for (const Filed& f : files()) {
        if (f.record == MineA) {
            EXPECT_EQ(f.facts, (FileFacts{5, 50}));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Engines, GroupedAddsByPlace,
    ::testing::Combine(::testing::ValuesIn(storeEngines()), ::testing::ValuesIn(PlaceRaces)),
    [](const ::testing::TestParamInfo<std::tuple<StoreEngine, PlaceRace>>& info) {
        std::string name = std::get<0>(info.param).name + "_";
        for (const char* c = std::get<1>(info.param).what; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// The caller decides what to refuse: a place is looked up again only when another program has
// written since the reading, and then whatever that program wrote.
TEST_P(FileFactsContract, AnAddByPlaceIsLookedUpAgainOnlyAfterAnotherProgramWrote)
{
    CatalogueStore& store = open();
    addFile(OldOne, {});
    store.diskFiles("Disk");
    addFile(OldOne, {1, 1}, Commit::Grouped, Placement::OncePerPlace);
    store.commitPending();
    EXPECT_EQ(inFile(), (std::vector<CatalogueRecord>{OldOne, OldOne}));
    EXPECT_EQ(store.groupedAdds().written, 1);
    EXPECT_EQ(store.groupedAdds().catalogued, 0);

    store.diskFiles("Disk");
    addFile(OldOne, {2, 2}, Commit::Grouped, Placement::OncePerPlace);
    other().add({"x.txt", "Another disk", "", "/"});
    store.commitPending();
    EXPECT_EQ(inFile(),
              (std::vector<CatalogueRecord>{OldOne, OldOne, {"x.txt", "Another disk", "", "/"}}));
    EXPECT_EQ(store.groupedAdds().written, 1);
    EXPECT_EQ(store.groupedAdds().catalogued, 1);
}

// ---- the writes of a recorded disk's update ----

// The records of a recorded disk: two files that moved from /old to /new (each with the record
// of its old place, comment and all, and the one the recording made at the new place), and two
// that stayed.
const CatalogueRecord MovedFrom{"a.txt", "D", "kept", "/old"};
const CatalogueRecord MovedTo{"a.txt", "D", "recording", "/new"};
const CatalogueRecord AlsoFrom{"d.txt", "D", "kept", "/old"};
const CatalogueRecord AlsoTo{"d.txt", "D", "recording", "/new"};
const CatalogueRecord Stayed{"b.txt", "D", "c", "/b"};
const CatalogueRecord AlsoStayed{"c.txt", "D", "c", "/c"};

// What another program did to a record after the update read it.
struct Disturbance
{
    const char* what;
    void (*disturb)(OtherProgram& other, const FoundRecord& found);
};

const Disturbance Disturbances[] = {
    {"nothing", nullptr},
    {"changed its comment",
     [](OtherProgram& other, const FoundRecord& found) {
         other.setInformation(found.id, "theirs");
     }},
    {"renamed it",
     [](OtherProgram& other, const FoundRecord& found) { other.setName(found.id, "renamed.txt"); }},
    {"deleted it", [](OtherProgram& other, const FoundRecord& found) { other.remove(found.id); }},
    {"put another record under its rowid",
     [](OtherProgram& other, const FoundRecord& found) {
         other.remove(found.id);
         other.addAt(found.id,
                     {found.values.Name, found.values.Disk, "newcomer", found.values.Path});
     }},
};

// One of the update's writes, in two parts: a disturbance hits a record of the first.
struct UpdateWrite
{
    const char* what;
    // The records of the first part (by their place in the disk's reading) that a disturbance
    // may hit, each in turn.
    std::vector<std::size_t> targets;
    std::function<std::int64_t(CatalogueStore& store, const std::vector<FoundFile>& found)> write;
    // What part 0 or 1 does to the records, as the store reads them.
    std::function<void(std::vector<Filed>& files, const std::vector<FoundFile>& found, int part)>
        effect;
};

void setFactsOf(std::vector<Filed>& files, std::int64_t id, const FileFacts& facts)
{
    for (Filed& f : files)
        if (f.id == id)
            f.facts = facts;
}

void erase(std::vector<Filed>& files, std::int64_t id)
{
    files.erase(
        std::remove_if(files.begin(), files.end(), [id](const Filed& f) { return f.id == id; }),
        files.end());
}

const FileFacts NewFacts[] = {{21, 201}, {31, 301}};

const UpdateWrite UpdateWrites[] = {
    {"updateFacts",
     {4},
     [](CatalogueStore& store, const std::vector<FoundFile>& found) {
         return store.updateFacts({{found[4].record, NewFacts[0]}, {found[5].record, NewFacts[1]}});
     },
     [](std::vector<Filed>& files, const std::vector<FoundFile>& found, int part) {
         setFactsOf(files, found[4 + part].record.id, NewFacts[part]);
     }},
    {"deleteRecords",
     {4},
     [](CatalogueStore& store, const std::vector<FoundFile>& found) {
         return store.deleteRecords({found[4].record, found[5].record});
     },
     [](std::vector<Filed>& files, const std::vector<FoundFile>& found, int part) {
         erase(files, found[4 + part].record.id);
     }},
    {"moveRecords",
     {0, 1},
     [](CatalogueStore& store, const std::vector<FoundFile>& found) {
         return store.moveRecords({{found[0].record, found[1].record, NewFacts[0]},
                                   {found[2].record, found[3].record, NewFacts[1]}});
     },
     [](std::vector<Filed>& files, const std::vector<FoundFile>& found, int part) {
         const FoundRecord& from = found[2 * part].record;
         const FoundRecord& arrived = found[2 * part + 1].record;
         for (Filed& f : files)
             if (f.id == from.id) {
                 f.record.Path = arrived.values.Path;
                 f.facts = NewFacts[part];
             }
         erase(files, arrived.id);
     }},
};

void PrintTo(const UpdateWrite& write, std::ostream* out)
{
    *out << write.what;
}

class RecordedDiskUpdate
    : public FileFactsFixture,
      public ::testing::WithParamInterface<std::tuple<StoreEngine, UpdateWrite>>
{
protected:
    const StoreEngine& engine() const override { return std::get<0>(GetParam()); }

    // A catalogue of its own holding the recorded disk; gives the disk as the update read it.
    std::vector<FoundFile> openOnRecordedDisk()
    {
        openAfresh();
        addFile(MovedFrom, {10, 100});
        addFile(MovedTo, {11, 111});
        addFile(AlsoFrom, {40, 400});
        addFile(AlsoTo, {41, 411});
        addFile(Stayed, {20, 200});
        addFile(AlsoStayed, {30, 300});
        std::vector<FoundFile> found = m_store->diskFiles("D");
        EXPECT_EQ(found.size(), 6u);
        return found;
    }
};

TEST_P(RecordedDiskUpdate, ActsOnEveryRecordAsFoundAndLeavesAloneOneChangedMeanwhile)
{
    const UpdateWrite& write = std::get<1>(GetParam());
    for (const Disturbance& disturbance : Disturbances)
        for (const std::size_t target : write.targets) {
            SCOPED_TRACE(std::string("another program ") + disturbance.what + " (record " +
                         std::to_string(target) + ")");
            const std::vector<FoundFile> found = openOnRecordedDisk();
            ASSERT_EQ(found.size(), 6u);
            if (disturbance.disturb)
                disturbance.disturb(other(), found[target].record);
            std::vector<Filed> expected = files();
            if (!disturbance.disturb)
                write.effect(expected, found, 0);
            write.effect(expected, found, 1);

            EXPECT_EQ(write.write(*m_store, found), disturbance.disturb ? 1 : 2);
            EXPECT_FALSE(hasCurrent(*m_store));
            open();
            EXPECT_EQ(files(), expected);
        }
}

// Records that another program deleted since they were found are not written back.
TEST_P(RecordedDiskUpdate, RecordsGoneMeanwhileStayGone)
{
    const UpdateWrite& write = std::get<1>(GetParam());
    const std::vector<FoundFile> found = openOnRecordedDisk();
    other().removeAll();
    EXPECT_EQ(write.write(*m_store, found), 0);
    open();
    EXPECT_EQ(files(), std::vector<Filed>{});
}

INSTANTIATE_TEST_SUITE_P(
    Engines, RecordedDiskUpdate,
    ::testing::Combine(::testing::ValuesIn(storeEngines()), ::testing::ValuesIn(UpdateWrites)),
    [](const ::testing::TestParamInfo<std::tuple<StoreEngine, UpdateWrite>>& info) {
        return std::get<0>(info.param).name + "_" + std::get<1>(info.param).what;
    });

TEST_P(FileFactsContract, AMovedFileKeepsItsOldRecordWithTheNewPlaceAndFacts)
{
    open();
    addFile({"first.txt", "D", "", "/"}, {});
    addFile(MovedFrom, {10, 100});
    addFile({"between.txt", "D", "", "/"}, {});
    addFile(MovedTo, {11, 111});
    const std::vector<FoundFile> found = m_store->diskFiles("D");
    ASSERT_EQ(found.size(), 4u);

    EXPECT_EQ(m_store->moveRecords({{found[1].record, found[3].record, {12, 122}}}), 1);
    open();
    // Its comment, its identity and its place in store order are the old record's.
    EXPECT_EQ(files(),
              (std::vector<Filed>{filed(found)[0],
                                  {found[1].record.id, {"a.txt", "D", "kept", "/new"}, {12, 122}},
                                  filed(found)[2]}));
    m_store->FindFirst(nameIs("a.txt"));
    EXPECT_EQ(m_store->Path(), "/new");
    EXPECT_TRUE(m_store->isRecordedAt("D", "/new", "a.txt"));
    EXPECT_FALSE(m_store->isRecordedAt("D", "/old", "a.txt"));
}

TEST_P(FileFactsContract, ARecordGivenTwiceIsDeletedOnceAndCountedOnce)
{
    open();
    addFile(Stayed, {});
    addFile(AlsoStayed, {});
    const std::vector<FoundFile> found = m_store->diskFiles("D");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(m_store->deleteRecords({found[0].record, found[0].record}), 1);
    EXPECT_EQ(inFile(), std::vector<CatalogueRecord>{AlsoStayed});
    EXPECT_EQ(m_store->updateFacts({{found[1].record, {1, 1}}, {found[1].record, {2, 2}}}), 2);
    EXPECT_EQ(files().front().facts, (FileFacts{2, 2}));
}

// Each write is one transaction: a record the catalogue refuses to delete takes back every
// part written before it.
TEST_P(FileFactsContract, AFailedUpdateWriteLeavesNothingHalfDone)
{
    open();
    addFile(MovedFrom, {10, 100});
    addFile(MovedTo, {11, 111});
    addFile({"r.txt", "Refusing", "kept", "/old"}, {50, 500});
    addFile({"r.txt", "Refusing", "recording", "/new"}, {51, 511});
    const std::vector<FoundFile> mine = m_store->diskFiles("D");
    const std::vector<FoundFile> refusing = m_store->diskFiles("Refusing");
    ASSERT_EQ(mine.size(), 2u);
    ASSERT_EQ(refusing.size(), 2u);
    const std::vector<Filed> before = files();
    other().refuseDeletingDisk("Refusing", "refused");

    const auto refused = [](const std::function<void()>& write) {
        try {
            write();
            ADD_FAILURE() << "the refused delete was not reported";
        } catch (const VelmoraError& error) {
            EXPECT_EQ(error.description(), "refused");
        }
    };
    refused([&] {
        m_store->moveRecords({{mine[0].record, mine[1].record, {12, 122}},
                              {refusing[0].record, refusing[1].record, {52, 522}}});
    });
    EXPECT_EQ(files(), before);
    refused([&] { m_store->deleteRecords({mine[0].record, refusing[0].record}); });
    EXPECT_EQ(files(), before);

    // Nothing of the failures stays behind: the same writes go through once allowed.
    other().allowDeleting();
    EXPECT_EQ(m_store->moveRecords({{mine[0].record, mine[1].record, {12, 122}},
                                    {refusing[0].record, refusing[1].record, {52, 522}}}),
              2);
    open();
    EXPECT_EQ(inFile(), (std::vector<CatalogueRecord>{{"a.txt", "D", "kept", "/new"},
                                                      {"r.txt", "Refusing", "kept", "/new"}}));
}

// ---- a record's facts belong to the file it names ----

TEST_P(FileFactsContract, ReplaceSameKeepsTheFactsOnlyWhileTheRecordNamesTheSameFile)
{
    const CatalogueRecord original{"a.txt", "D", "comment", "/p"};
    const FileFacts facts{5, 50};
    const struct
    {
        const char* what;
        CatalogueRecord replacement;
        bool factsKept;
    } cases[] = {
        {"a new comment", {"a.txt", "D", "another comment", "/p"}, true},
        {"the same values", original, true},
        {"a new name", {"b.txt", "D", "comment", "/p"}, false},
        {"the name in other letters", {"A.txt", "D", "comment", "/p"}, false},
        {"a new path", {"a.txt", "D", "comment", "/q"}, false},
        {"a new disk", {"a.txt", "E", "comment", "/p"}, false},
        {"a new name and comment", {"b.txt", "D", "another comment", "/p"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        openAfresh();
        addFile(original, facts);
        addFile({"other.txt", "D", "", "/p"}, {7, 70});
        m_store->FindFirst(nameIs("a.txt"));
        const std::optional<FoundRecord> found = m_store->currentFound();
        ASSERT_TRUE(found);
        ASSERT_TRUE(m_store->ReplaceSame(*found, c.replacement));
        open();
        const std::vector<Filed> now = files();
        ASSERT_EQ(now.size(), 2u);
        EXPECT_EQ(now[0].facts, (FileFacts{7, 70})) << "the other record keeps its own";
        EXPECT_EQ(now[1].record, c.replacement);
        EXPECT_EQ(now[1].facts, c.factsKept ? facts : FileFacts{});
    }
}

TEST_P(FileFactsContract, ARecordAnotherProgramRenamesInPlaceLosesItsFacts)
{
    const struct
    {
        const char* what;
        void (*change)(OtherProgram& other, std::int64_t id);
        bool factsKept;
    } cases[] = {
        {"renamed it", [](OtherProgram& other, std::int64_t id) { other.setName(id, "new.txt"); },
         false},
        {"changed its comment",
         [](OtherProgram& other, std::int64_t id) { other.setInformation(id, "theirs"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        openAfresh();
        addFile({"a.txt", "D", "comment", "/p"}, {5, 50});
        addFile({"b.txt", "D", "comment", "/p"}, {6, 60});
        const std::int64_t id = idOf("a.txt", "D");
        c.change(other(), id);
        open();
        const std::vector<Filed> now = files();
        ASSERT_EQ(now.size(), 2u);
        EXPECT_EQ(now[0].id, id);
        const FileFacts given{5, 50};
        EXPECT_EQ(now[0].facts, c.factsKept ? given : FileFacts{});
        EXPECT_EQ(now[1].facts, (FileFacts{6, 60}));
        // The store goes on finding it by what it is called now.
        m_store->FindFirst(nameIs(now[0].record.Name));
        EXPECT_EQ(currentId(*m_store), id);
    }
}

// ---- the catalogue's settings ----

TEST_P(FileFactsContract, SettingsAreTheCataloguesAndEveryStoreOnItReadsThemAsTheyStand)
{
    CatalogueStore& first = open();
    EXPECT_EQ(first.settings(), CatalogueSettings{});
    EXPECT_FALSE(first.settings().everyFile);
    EXPECT_FALSE(first.settings().hiddenFiles);

    const auto second = openStore(path(), Access::ReadWrite);
    EXPECT_EQ(second->settings(), CatalogueSettings{});
    const CatalogueSettings choices[] = {
        {true, false}, {false, true}, {true, true}, {false, false}};
    for (const CatalogueSettings& set : choices) {
        SCOPED_TRACE(std::to_string(set.everyFile) + std::to_string(set.hiddenFiles));
        first.setSettings(set);
        EXPECT_EQ(first.settings(), set);
        EXPECT_EQ(second->settings(), set) << "a second store on the same catalogue";
    }
    second->setSettings({true, false});
    EXPECT_EQ(first.settings(), (CatalogueSettings{true, false})) << "changed by the second";

    // They survive the stores, and Delete All, which forgets records, not choices.
    m_store.reset();
    second->DeleteAll();
    second->setSettings({false, true});
    EXPECT_EQ(open().settings(), (CatalogueSettings{false, true}));
    EXPECT_EQ(open(Access::ReadOnly).settings(), (CatalogueSettings{false, true}));
}

// ---- a disk's facts ----

TEST_P(FileFactsContract, ADisksFirstRecordingIsKeptAndTheRestIsWhatTheLastOneTold)
{
    CatalogueStore& store = open();
    EXPECT_EQ(store.diskFacts(), std::vector<DiskFacts>{});
    const DiskFacts first{"Photos",       1000,     1000,   64'000'000'000,
                          30'000'000'000, "PHOTOS", "vfat", "1234-ABCD"};
    store.noteDiskRecorded(first);
    EXPECT_EQ(store.diskFacts(), std::vector<DiskFacts>{first});

    // Recorded again: the first recording stays, whatever this note says of it; all else is
    // this recording's, unknown where it tells nothing.
    store.noteDiskRecorded({"Photos", 500, 2000, std::nullopt, 10'000, "", "exfat", ""});
    const DiskFacts again{"Photos", 1000, 2000, std::nullopt, 10'000, "", "exfat", ""};
    EXPECT_EQ(store.diskFacts(), std::vector<DiskFacts>{again});

    // A disk named in other letters is another disk; a first note that tells no first
    // recording makes that recording the first.
    store.noteDiskRecorded({"photos", std::nullopt, 3000, 1, 0, "L", "ext4", "u"});
    const DiskFacts twin{"photos", 3000, 3000, 1, 0, "L", "ext4", "u"};
    EXPECT_EQ(sorted(store.diskFacts()), (std::vector<DiskFacts>{again, twin}));

    // Another store reads them, now and after reopening.
    const auto second = openStore(path(), Access::ReadOnly);
    EXPECT_EQ(sorted(second->diskFacts()), (std::vector<DiskFacts>{again, twin}));
    EXPECT_EQ(sorted(open().diskFacts()), (std::vector<DiskFacts>{again, twin}));

    // Delete All forgets them with the records.
    addFile({"a.jpg", "Photos", "", "/"}, {1, 1});
    m_store->DeleteAll();
    EXPECT_EQ(m_store->diskFacts(), std::vector<DiskFacts>{});
    EXPECT_EQ(second->diskFacts(), std::vector<DiskFacts>{});
    EXPECT_EQ(open().diskFacts(), std::vector<DiskFacts>{});
    // And the next recording of the disk is its first again.
    m_store->noteDiskRecorded(
        {"Photos", std::nullopt, 4000, std::nullopt, std::nullopt, "", "", ""});
    EXPECT_EQ(m_store->diskFacts(), (std::vector<DiskFacts>{{"Photos", 4000, 4000, std::nullopt,
                                                             std::nullopt, "", "", ""}}));
}

// ---- a catalogue that another program made ----

TEST_P(FileFactsContract, ACatalogueOfTheFourFieldsIsReadWithUnknownFactsAndRecordedInto)
{
    other().makeCatalogue(
        {{"old.txt", "Tape", "from before", "/old"}, {"two.txt", "Tape", "", "/"}});
    const std::vector<StoredRecord> made = other().records();
    ASSERT_EQ(made.size(), 2u);
    const std::vector<Filed> unknownFacts = {{made[0].id, made[0].record, {}},
                                             {made[1].id, made[1].record, {}}};

    // Read only: read as it is, with the catalogue's choices at their defaults, and the file
    // left as it was.
    const std::string before = fileBytes();
    {
        CatalogueStore& store = open(Access::ReadOnly);
        EXPECT_EQ(files(store), unknownFacts);
        EXPECT_EQ(filed(store.diskFiles("Tape")), unknownFacts);
        EXPECT_TRUE(store.isRecordedAt("Tape", "/old", "old.txt"));
        EXPECT_FALSE(store.isRecordedAt("Tape", "/old", "OLD.txt"));
        EXPECT_EQ(store.settings(), CatalogueSettings{});
        EXPECT_EQ(store.diskFacts(), std::vector<DiskFacts>{});
        EXPECT_THROW(store.setSettings({true, true}), VelmoraError);
        EXPECT_THROW(store.noteDiskRecorded({"Tape", 1, 1, 1, 1, "", "", ""}), VelmoraError);
        m_store.reset();
    }
    EXPECT_EQ(fileBytes(), before);

    // To write: every record kept as it was, and the rest works as in a catalogue of ours.
    CatalogueStore& store = open();
    EXPECT_EQ(files(store), unknownFacts);
    EXPECT_EQ(store.settings(), CatalogueSettings{});
    EXPECT_EQ(store.diskFacts(), std::vector<DiskFacts>{});
    addFile({"new.txt", "Tape", "", "/"}, {9, 90});
    EXPECT_EQ(store.updateFacts({{{made[1].id, made[1].record}, {2, 20}}}), 1);
    store.setSettings({true, false});
    store.noteDiskRecorded({"Tape", 1, 1, std::nullopt, std::nullopt, "", "", ""});
    open();
    const std::vector<Filed> now = files();
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[0], unknownFacts[0]);
    EXPECT_EQ(now[1], (Filed{made[1].id, made[1].record, {2, 20}}));
    EXPECT_EQ(now[2].record, (CatalogueRecord{"new.txt", "Tape", "", "/"}));
    EXPECT_EQ(now[2].facts, (FileFacts{9, 90}));
    EXPECT_EQ(m_store->settings(), (CatalogueSettings{true, false}));
    EXPECT_EQ(m_store->diskFacts().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Engines, FileFactsContract, ::testing::ValuesIn(storeEngines()),
                         engineName);

} // namespace
