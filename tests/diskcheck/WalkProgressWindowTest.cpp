// A directory walk into the progress window, as the disk checker shows it: the gauge and the
// text after each of the walk's calls. What the walk calls is the walk's tests' to tell.
#include "WalkFixture.h"
#include "frmProgress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The progress window seen from the walk: every call, with the gauge as it stood after it.
class ProgressSpy : public RecordingProgress
{
public:
    struct Call
    {
        std::string what; // "text <T>" or "step <n>"
        std::int64_t value, max;
    };
    std::vector<Call> calls;
    frmProgress window;

    void setDirectoryText(const QString& text) override
    {
        window.setDirectoryText(text);
        calls.push_back({"text " + text.toStdString(), window.Value(), window.Max()});
    }
    void step(std::int64_t n) override
    {
        window.step(n);
        calls.push_back({"step " + std::to_string(n), window.Value(), window.Max()});
    }
};

class WalkProgressWindowTest : public DirectoryWalkFixture
{
protected:
    WalkProgressWindowTest() { host.shownProgress = &progressSpy; }

    ProgressSpy progressSpy;
};

TEST_F(WalkProgressWindowTest, ProgressStepsForNewRecordsOnlyAndResetsOnEachNewText)
{
    store->AddRecord("d3.txt", "Old", "", "/x");
    store->AddRecord("d4.txt", "Old", "", "/x");
    for (const char* f :
         {"/DOCS/d1.txt", "/DOCS/d2.txt", "/DOCS/d3.txt", "/DOCS/d4.txt", "/E/e1.txt"})
        fake.addFile(f);
    walk();
    std::vector<std::string> seen;
    for (const auto& c : progressSpy.calls)
        seen.push_back(c.what + " = " + std::to_string(c.value) + "/" + std::to_string(c.max));
    const std::vector<std::string> expected = {
        "text /E/ = 0/100", "step 1 = 1/2",
        "text /DOCS/ = 0/2", // the next directory's text puts the gauge back to 0, range kept
        "step 4 = 1/5", "step 4 = 2/5"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(progressSpy.window.directoryText(), "/DOCS/");
}

TEST_F(WalkProgressWindowTest, ARootsFilesAfterABusierDirectoryKeepTheTextAndRestartTheGauge)
{
    for (const char* f : {"/BIG/1", "/BIG/2", "/BIG/3", "/BIG/4", "/BIG/5", "/r1", "/r2"})
        fake.addFile(f);
    walk();
    const auto& calls = progressSpy.calls;
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[5].value, 5);       // BIG done: 5 of 6
    EXPECT_EQ(calls[6].what, "step 2"); // the root's first step: range 0..3, position 5 -> 0
    EXPECT_EQ(calls[6].value, 0);
    EXPECT_EQ(calls[6].max, 3);
    EXPECT_EQ(calls[7].value, 1);
    EXPECT_EQ(progressSpy.window.directoryText(), "/BIG/");
}

TEST_F(WalkProgressWindowTest, WithTheOptionOffTheWindowNeverShowsButTheTextIsSet)
{
    host.progressOn = false;
    fake.addFile("/DOCS/d1.txt");
    walk();
    EXPECT_FALSE(progressSpy.window.isVisible());
    EXPECT_EQ(progressSpy.window.directoryText(), "/DOCS/");
    EXPECT_EQ(records().size(), 1u);
}

} // namespace
