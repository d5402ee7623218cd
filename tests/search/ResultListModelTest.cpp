#include "ResultListModel.h"

#include <QAbstractItemModelTester>
#include <QStringList>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Collects what QAbstractItemModelTester reports, so a broken promise of the model fails the
// test instead of passing as a warning in the log.
class TesterFailures
{
public:
    TesterFailures() { s_previous = qInstallMessageHandler(&TesterFailures::handle); }
    ~TesterFailures() { qInstallMessageHandler(s_previous); }
    static QStringList& failures()
    {
        static QStringList list;
        return list;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (message.contains(QStringLiteral("FAIL!")) || type == QtCriticalMsg ||
            type == QtFatalMsg)
            failures().append(message);
        else if (s_previous)
            s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
};

TEST(ResultListModelTest, KeepsItsPromisesToViewsThroughEveryChange)
{
    TesterFailures watch;
    TesterFailures::failures().clear();
    ResultListModel model;
    QAbstractItemModelTester tester(&model,
                                    QAbstractItemModelTester::FailureReportingMode::Warning);

    for (int i = 0; i < 20; ++i)
        model.append(std::string_view("single" + std::to_string(i)), i);
    model.beginBatch();
    for (int i = 0; i < 9000; ++i)
        model.append(std::string_view("batched" + std::to_string(i) + ".txt"), 100 + i);
    model.endBatch();
    EXPECT_EQ(model.rowCount(), 9020);
    EXPECT_EQ(model.entry(20), "batched0.txt");
    EXPECT_EQ(model.entryId(20), 100);

    // Removing from the top: most in a batch, the last few one at a time, across the point
    // where the removed front is dropped from the buffers.
    model.beginBatch();
    for (int i = 0; i < 4990; ++i)
        model.removeFirst();
    model.endBatch();
    for (int i = 0; i < 10; ++i)
        model.removeFirst();
    EXPECT_EQ(model.count(), 4020);
    EXPECT_EQ(model.entry(0), "batched4980.txt");
    EXPECT_EQ(model.entryId(0), 100 + 4980);
    EXPECT_EQ(model.data(model.index(4019, 0)).toString(), "batched8999.txt");

    model.beginBatch();
    for (int i = 0; i < 3000; ++i)
        model.removeFirst();
    model.append(std::string_view("after.txt"));
    model.endBatch();
    EXPECT_EQ(model.count(), 1021);
    EXPECT_EQ(model.entry(1020), "after.txt");
    EXPECT_EQ(model.entryId(1020), std::nullopt);

    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.entry(0), "");
    model.removeFirst(); // nothing to remove: nothing happens
    model.append(QStringLiteral("Élan 'quoted'.txt"));
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("Élan 'quoted'.txt"));
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::DecorationRole).isValid());

    EXPECT_TRUE(TesterFailures::failures().isEmpty())
        << TesterFailures::failures().join('\n').toStdString();
}

struct IdCase
{
    const char* label;
    std::vector<std::optional<std::int64_t>> ids; // none: an entry appended without one
};

void PrintTo(const IdCase& c, std::ostream* out)
{
    *out << c.label;
}

constexpr std::int64_t Largest = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t Smallest = std::numeric_limits<std::int64_t>::min();

const IdCase IdCases[] = {
    {"consecutive", {1, 2, 3, 4, 5, 6}},
    {"gaps", {1, 2, 5, 6, 7, 100, 101, 1000000}},
    {"no-identity", {std::nullopt, std::nullopt, 0, 1, std::nullopt}},
    // Another program may give a record any rowid, -1 too: it is an identity like any other,
    // never taken for an entry without one, and runs on into 0 and 1.
    {"minus-one-is-an-identity", {std::nullopt, -2, -1, std::nullopt, -1, 0, 1, std::nullopt}},
    {"descending-and-repeated", {9, 8, 8, 7, 3, 3, 4}},
    {"the-ends-of-the-range", {Largest - 2, Largest - 1, Largest, Smallest, Smallest + 1, 0}},
};

class ResultListIds : public ::testing::TestWithParam<IdCase>
{
};

// Each entry keeps the name and identity it was appended with, whatever the sequence of ids,
// through removals from the top in and out of batches, across the point where the removed
// front is dropped from the buffers.
TEST_P(ResultListIds, EachEntryKeepsItsNameAndIdentityThroughRemovals)
{
    ResultListModel model;
    std::vector<std::optional<std::int64_t>> ids;
    std::vector<std::string> names;
    model.beginBatch();
    for (int round = 0; round < 1500; ++round) {
        for (const std::optional<std::int64_t> id : GetParam().ids) {
            // Each round's ids above the round before's, as a search's are, where the sequence
            // allows it.
            const std::optional<std::int64_t> shifted =
                id && *id >= 0 && *id < 1000001 ? *id + std::int64_t(round) * 2000000 : id;
            names.push_back("entry " + std::to_string(names.size()) + (round % 7 ? "" : " É"));
            ids.push_back(shifted);
            model.append(std::string_view(names.back()), shifted);
        }
    }
    model.endBatch();
    const auto agrees = [&](std::size_t removed) {
        ASSERT_EQ(model.count(), std::int64_t(ids.size() - removed));
        for (std::size_t i = removed; i < ids.size(); i += 1 + i % 13) {
            ASSERT_EQ(model.entryId(std::int64_t(i - removed)), ids[i]) << "entry " << i;
            ASSERT_EQ(model.entryUtf8(std::int64_t(i - removed)), names[i]) << "entry " << i;
        }
        EXPECT_EQ(model.entryId(std::int64_t(ids.size() - removed)), std::nullopt);
    };
    agrees(0);
    std::size_t removed = 0;
    for (const std::size_t step : {std::size_t(1), std::size_t(4000), std::size_t(1500),
                                   std::size_t(3333), ids.size() / 2}) {
        const bool batched = step > 1000;
        if (batched)
            model.beginBatch();
        for (std::size_t i = 0; i < step && removed < ids.size(); ++i) {
            model.removeFirst();
            ++removed;
            if (removed < ids.size()) {
                ASSERT_EQ(model.entryId(0), ids[removed]) << "entry " << removed;
                ASSERT_EQ(model.entryUtf8(0), names[removed]) << "entry " << removed;
            }
        }
        if (batched)
            model.endBatch();
        SCOPED_TRACE(removed);
        agrees(removed);
    }
    model.append(std::string_view("last"), 42);
    EXPECT_EQ(model.entryId(model.count() - 1), 42);
    EXPECT_EQ(model.entryUtf8(model.count() - 1), "last");
}

INSTANTIATE_TEST_SUITE_P(Cases, ResultListIds, ::testing::ValuesIn(IdCases), [](const auto& info) {
    std::string label = info.param.label;
    std::erase(label, '-');
    return label;
});

// Names of these lengths, this many of each in turn.
struct BlockCase
{
    const char* label;
    std::vector<std::pair<std::size_t, int>> runs;
};

void PrintTo(const BlockCase& c, std::ostream* out)
{
    *out << c.label;
}

constexpr std::size_t Megabyte = std::size_t(1) << 20;

const BlockCase BlockCases[] = {
    // Names that end short of each block's end, so that each block's last is followed by
    // one in the next block.
    {"names-across-blocks", {{1000, 5000}}},
    // A block filled to its last byte, then an empty name, then more.
    {"a-block-filled-exactly", {{1024, 1024}, {0, 2}, {1024, 1100}}},
    // A name longer than a block, between others and followed by an empty one.
    {"a-name-longer-than-a-block",
     {{300, 4000}, {Megabyte + Megabyte / 2, 1}, {0, 1}, {300, 4000}}},
    {"empty-names-only", {{0, 9000}}},
};

class ResultListBlocks : public ::testing::TestWithParam<BlockCase>
{
};

// Each entry keeps its name byte for byte wherever it lies among the blocks, through removals
// from the top that drop the blocks before the new first entry.
TEST_P(ResultListBlocks, EachEntryKeepsItsNameWhereverItLies)
{
    ResultListModel model;
    std::vector<std::string> names;
    model.beginBatch();
    for (const auto& [length, times] : GetParam().runs) {
        for (int k = 0; k < times; ++k) {
            std::string name = std::to_string(names.size()) + ":";
            name.resize(length, char('a' + names.size() % 26));
            names.push_back(std::move(name));
            model.append(std::string_view(names.back()), std::int64_t(names.size()));
        }
    }
    model.endBatch();
    const auto agrees = [&](std::size_t removed) {
        ASSERT_EQ(model.count(), std::int64_t(names.size() - removed));
        for (std::size_t i = removed; i < names.size(); ++i) {
            ASSERT_EQ(model.entryUtf8(std::int64_t(i - removed)), names[i]) << "entry " << i;
            ASSERT_EQ(model.entryId(std::int64_t(i - removed)), std::int64_t(i + 1));
        }
    };
    agrees(0);
    std::size_t removed = 0;
    while (removed < names.size()) {
        const std::size_t step = std::min<std::size_t>(names.size() - removed, 1 + removed / 2);
        model.beginBatch();
        for (std::size_t i = 0; i < step; ++i)
            model.removeFirst();
        model.endBatch();
        removed += step;
        SCOPED_TRACE(removed);
        agrees(removed);
    }
    model.append(std::string_view("after"), 5);
    EXPECT_EQ(model.entryUtf8(0), "after");
    EXPECT_EQ(model.entryId(0), 5);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResultListBlocks, ::testing::ValuesIn(BlockCases),
                         [](const auto& info) {
                             std::string label = info.param.label;
                             std::erase(label, '-');
                             return label;
                         });

TEST(ResultListModelTest, RemovingFromTheTopGivesBackTheBlocksBeforeTheFirstEntry)
{
    ResultListModel model;
    const std::string name(1000, 'n');
    for (int i = 0; i < 5000; ++i)
        model.append(std::string_view(name), i);
    EXPECT_GT(model.memoryBytes(), std::int64_t(4 * Megabyte));
    for (int i = 0; i < 4500; ++i)
        model.removeFirst();
    // 500 names of a thousand bytes are left, in at most two blocks.
    EXPECT_LT(model.memoryBytes(), std::int64_t(2 * Megabyte + 100000));
    EXPECT_EQ(model.entryUtf8(499), name);
    EXPECT_EQ(model.entryId(0), 4500);
}

TEST(ResultListModelTest, EmptiedEntryByEntryItTakesNewEntriesAsAFreshList)
{
    ResultListModel model;
    // Just past the point where the removed front is dropped: the last removal drops them all.
    for (int i = 0; i < 4097; ++i)
        model.append(std::string_view("n" + std::to_string(i)), i + 1);
    for (int i = 0; i < 4097; ++i)
        model.removeFirst();
    EXPECT_TRUE(model.isEmpty());
    model.append(std::string_view("again"), 7);
    model.append(std::string_view(""), 8);
    EXPECT_EQ(model.count(), 2);
    EXPECT_EQ(model.entryUtf8(0), "again");
    EXPECT_EQ(model.entryId(0), 7);
    EXPECT_EQ(model.entryUtf8(1), "");
    EXPECT_EQ(model.entryId(1), 8);
}

} // namespace
