// What one disk lacks of another: by name byte for byte and size, the name alone where either
// size is unknown, every spelling of each disk read.
#include "Missing.h"

#include "OpenCatalogue.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct LackCase
{
    std::string name;
    std::optional<std::int64_t> size;
    bool lacking;
};

TEST(Missing, ADiskLacksAFileWithoutOneOfItsNameAndSize)
{
    Missing held;
    held.addHeld("a", {10, 1});
    held.addHeld("b", {std::nullopt, 1});
    held.addHeld("c", {5, std::nullopt});
    held.addHeld("c", {6, 1});
    held.addHeld("c", {6, 2});
    const std::vector<LackCase> cases = {
        {"a", 10, false},
        {"a", 11, true},
        {"a", std::nullopt, false}, // unknown here: the name decides
        {"b", 99, false},           // unknown there: the name decides
        {"b", std::nullopt, false},
        {"c", 5, false},
        {"c", 6, false},
        {"c", 7, true},
        {"d", 1, true},
        {"d", std::nullopt, true},
        {"A", 10, true}, // names compare byte for byte
        {"", std::nullopt, true},
    };
    for (const LackCase& c : cases)
        EXPECT_EQ(held.lacks(c.name, {c.size, 1}), c.lacking)
            << c.name << " " << c.size.value_or(-1);
}

TEST(Missing, NothingHeldLacksEverything)
{
    const Missing held;
    EXPECT_TRUE(held.lacks("a", {}));
    EXPECT_TRUE(held.lacks("a", {1, 1}));
}

class MissingOnDisks : public ::testing::Test
{
protected:
    MissingOnDisks() : m_store(openCatalogue(m_dir.filePath("VelmoraData.mdb").toStdString())) {}

    void add(const char* name, const char* disk, const char* path, std::optional<std::int64_t> size)
    {
        m_store->AddRecord(name, disk, "", path, CatalogueStore::Commit::Now, FileFacts{size, 1});
    }
    DiskOverview disk(const std::string& name)
    {
        for (const DiskOverview& d : m_store->diskOverviews())
            if (d.disk == name)
                return d;
        throw std::runtime_error("no disk " + name);
    }
    std::vector<std::int64_t> lacking(const std::string& a, const std::string& b)
    {
        std::vector<std::int64_t> ids;
        for (const Place& p : Missing::of(*m_store, disk(a), disk(b)))
            ids.push_back(p.id);
        return ids;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<CatalogueStore> m_store;
};

TEST_F(MissingOnDisks, TheFilesOfTheFirstDiskThatTheSecondLacksByFolderThenName)
{
    add("z.jpg", "Photos", "/b", 1);            // 1: lacking
    add("a.jpg", "Photos", "/b", 2);            // 2: held, in another folder
    add("B.jpg", "PHOTOS", "/a", 3);            // 3: lacking (another spelling of the disk)
    add("c.jpg", "Photos", "/a", 4);            // 4: lacking, the backup's is of another size
    add("d.jpg", "Photos", "/A", std::nullopt); // 5: held by name
    add("a.jpg", "Backup", "/x", 2);            // 6
    add("c.jpg", "BACKUP", "/a", 5);            // 7
    add("d.jpg", "Backup", "/", 9);             // 8
    add("extra", "Backup", "/", 9);             // 9: the backup's own

    EXPECT_EQ(lacking("Photos", "Backup"), (std::vector<std::int64_t>{3, 4, 1}));
    EXPECT_EQ(lacking("Backup", "Photos"), (std::vector<std::int64_t>{9, 7}));
    EXPECT_TRUE(lacking("Photos", "Photos").empty());
    const std::vector<Place> places = Missing::of(*m_store, disk("Photos"), disk("Backup"));
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[0], (Place{3, "PHOTOS", "/a", "B.jpg", {3, 1}}));
}

} // namespace
