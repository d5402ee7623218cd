// Patterns built to be slow, typed into the search window over a catalogue of 100,000 records, up
// to the longest pattern its box takes (longer ones go to the store directly in SlowPatternTest):
// each search ends, shows the count the rules give, and "No matches found" where nothing
// matches. A watchdog turns a hang into a failure.
#include "CatalogueStore.h"
#include "TestSupport.h"
#include "Watchdog.h"
#include "frmSearch.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

struct SlowSearch
{
    const char* what;
    const char* choice;
    std::string pattern;
    int count;
};

TEST(SlowSearchWindow, PatternsBuiltToBeSlowEndWithTheirCountOverAHundredThousandRecords)
{
    ProgramFixture program;
    ASSERT_TRUE(program.start());
    CatalogueStore& store = program.main().store();
    store.inTransaction([&] {
        for (int i = 0; i < 100000; ++i)
            store.AddRecord(
                i % 10 == 0 ? std::string(59, 'a') + "b" : "file" + std::to_string(i) + ".txt",
                "Disk " + std::to_string(i % 50),
                i % 100 == 0 ? std::string(1999, 'a') + "[" : "comment " + std::to_string(i % 37),
                "/dir/" + std::to_string(i % 300));
    });

    constexpr int limit = frmSearch::PatternLimit;
    const std::vector<SlowSearch> cases = {
        {"stars to the limit and a letter", "File name", std::string(limit - 1, '*') + "b", 10000},
        {"star-letter to the limit, then b", "File name", repeat("*a", (limit - 2) / 2) + "*b", 0},
        {"question marks to the limit", "File name", std::string(limit, '?'), 0},
        {"unclosed brackets", "File name", repeat("*[", limit / 2), 0},
        {"the start of a long comment ending in an unclosed bracket", "Comments",
         std::string(limit - 2, 'A') + "*[", 1000},
        {"star-letter 30 times against the long comments", "Comments", repeat("*a", 30) + "*[",
         1000},
        {"an unclosed negation", "Disk name", "[!" + std::string(limit - 2, 'x'), 0},
        {"stars, sets and digits mixed", "File name", repeat("*[a-z]*#", limit / 8), 0},
    };
    frmSearch& search = program.main().windows().search();
    for (const SlowSearch& c : cases) {
        SCOPED_TRACE(c.what);
        program.messages->shown.clear();
        program.trigger("mnuSearch");
        search.setChoice(QString::fromLatin1(c.choice));
        search.Text1->setText(QString::fromStdString(c.pattern));
        ASSERT_EQ(search.Text1->text(), QString::fromStdString(c.pattern))
            << "the box takes it whole";
        {
            const Watchdog watchdog(std::chrono::seconds(20), c.what);
            QTest::mouseClick(search.Command1, Qt::LeftButton);
            ProgramFixture::settle();
        }
        EXPECT_EQ(countText(program.main()), QString::number(c.count));
        if (c.count == 0)
            EXPECT_EQ(program.messages->texts(),
                      std::vector<QString>{QStringLiteral("No matches found")});
        else
            EXPECT_TRUE(program.messages->shown.empty());
    }
}

} // namespace
