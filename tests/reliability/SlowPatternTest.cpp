// Patterns built to be slow (hundreds of stars, long texts, unclosed brackets) over a catalogue
// of 100,000 records: every scan ends, and finds what the rules say. A watchdog turns a hang into
// a failure instead of a stuck run; the bound is generous, since speed is the benchmarks' to tell.
#include "CatalogueStore.h"
#include "OpenCatalogue.h"
#include "PatternMatcher.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>

namespace {

constexpr int Records = 100000;

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Names: "aaaa…b" of 60 characters for one record in ten, "file<i>.txt" for the rest; disks and
// comments alike, with a long comment of 2,000 characters for one record in a hundred.
class SlowPatterns : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_path = s_dir->filePath(QStringLiteral("VelmoraData.mdb")).toStdString();
        const auto store = openCatalogue(s_path);
        store->inTransaction([&] {
            for (int i = 0; i < Records; ++i) {
                const std::string name =
                    i % 10 == 0 ? std::string(59, 'a') + "b" : "file" + std::to_string(i) + ".txt";
                const std::string info = i % 100 == 0 ? std::string(1999, 'a') + "["
                                                      : "comment " + std::to_string(i % 37);
                store->AddRecord(name, "Disk " + std::to_string(i % 50), info,
                                 "/dir/" + std::to_string(i % 300));
            }
        });
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    // Every record a scan finds, counted.
    static long scanCount(CatalogueStore& store, const LookupCriterion& criterion)
    {
        long found = 0;
        store.FindFirst(criterion);
        while (!store.NoMatch()) {
            ++found;
            store.FindNext(criterion);
        }
        return found;
    }

    static QTemporaryDir* s_dir;
    static std::string s_path;
};

QTemporaryDir* SlowPatterns::s_dir = nullptr;
std::string SlowPatterns::s_path;

struct SlowCase
{
    const char* what;
    LookupField field;
    std::string pattern;
    long expected;
};

TEST_F(SlowPatterns, ScansOverAHundredThousandRecordsEndAndFindWhatTheRulesSay)
{
    const std::string manyA = repeat("*a", 300);
    const std::vector<SlowCase> cases = {
        {"300 stars", LookupField::Name, std::string(300, '*'), Records},
        {"300 stars and a letter", LookupField::Name, repeat("*", 300) + "b", Records / 10},
        {"star-letter 300 times, then b", LookupField::Name, manyA + "*b", 0},
        {"star-letter 50 times, then b", LookupField::Name, repeat("*a", 50) + "*b", Records / 10},
        {"star-letter 30 times against the long comments", LookupField::Information,
         repeat("*a", 30) + "*[", Records / 100},
        {"500 question marks", LookupField::Name, std::string(500, '?'), 0},
        {"60 question marks", LookupField::Name, std::string(60, '?'), Records / 10},
        {"unclosed brackets", LookupField::Name, repeat("*[", 200), 0},
        {"an unclosed bracket at the end of a long comment", LookupField::Information,
         std::string(1999, 'A') + "[", Records / 100},
        {"an unclosed negation", LookupField::Disk, "[!" + std::string(5000, 'x'), 0},
        {"a set of a thousand members", LookupField::Disk,
         "Disk [" + repeat("0123456789", 100) + "]", 10 * (Records / 50)},
        {"a long literal text", LookupField::Name, std::string(10000, 'a'), 0},
        {"a long literal prefix then stars", LookupField::Name,
         std::string(59, 'A') + repeat("*", 200), Records / 10},
        {"stars, sets and digits mixed", LookupField::Name, repeat("*[a-z]*#", 40), 0},
    };
    const auto store = openCatalogue(s_path);
    for (const SlowCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Watchdog watchdog(std::chrono::seconds(20), c.what);
        EXPECT_EQ(scanCount(*store, LookupCriterion::pattern(c.field, c.pattern)), c.expected);
    }
}

TEST(SlowPatternMatcher, LongTextsAndPathologicalPatternsEnd)
{
    // The matcher alone, on texts far longer than any file name.
    const std::string text = std::string(200000, 'a');
    const std::vector<std::pair<std::string, bool>> cases = {
        {repeat("*a", 500) + "*b", false},   {repeat("*a", 500), true},
        {repeat("?", 1000) + "*", true},     {repeat("*[", 300), false},
        {repeat("*[a-a]", 300) + "*", true},
    };
    for (const auto& [pattern, expected] : cases) {
        SCOPED_TRACE(pattern.substr(0, 40));
        const Watchdog watchdog(std::chrono::seconds(20), "matching " + pattern.substr(0, 40));
        EXPECT_EQ(PatternMatcher(pattern).matches(text), expected);
    }
}

} // namespace
