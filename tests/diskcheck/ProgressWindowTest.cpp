#include "TestSupport.h"
#include "WindowTable.h"
#include "frmProgress.h"

#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(ProgressWindowTest, StartsWithItsHeadingAnEmptyTextAndTheGaugeAtZeroOfHundred)
{
    frmProgress window;
    EXPECT_EQ(window.windowTitle(), "Recording...");
    EXPECT_EQ(window.Label1->text(), "Now Recording Files From:");
    EXPECT_EQ(window.Label2->text(), "");
    EXPECT_EQ(window.Min(), 0);
    EXPECT_EQ(window.Max(), 100);
    EXPECT_EQ(window.Value(), 0);
    EXPECT_EQ(window.Gauge1->geometry(), QRect(16, 48, 369, 17));
    EXPECT_FALSE(window.isVisible());
}

TEST(ProgressWindowTest, StepsRiseByOneOutOfCountPlusOneAndANewTextResets)
{
    frmProgress window;
    window.setDirectoryText("/DOCS/");
    EXPECT_FALSE(window.isVisible()); // setting the text does not show the window
    window.step(4);
    EXPECT_TRUE(window.isVisible());
    window.step(4);
    EXPECT_EQ(window.Value(), 2);
    EXPECT_EQ(window.Max(), 5);
    QTest::qWait(100); // within a frame the label and the gauge show them
    EXPECT_EQ(window.Label2->text(), "/DOCS/");
    EXPECT_EQ(window.Gauge1->value(), 2);
    EXPECT_EQ(window.Gauge1->maximum(), 5);

    window.setDirectoryText("/DOCS/"); // the same text changes nothing
    EXPECT_EQ(window.Value(), 2);
    window.setDirectoryText("/NEXT/");
    EXPECT_EQ(window.Value(), 0);
    EXPECT_EQ(window.Max(), 5); // the range stays until the next step
}

TEST(ProgressWindowTest, APositionAtOrBeyondTheNewMaximumGoesBackToZero)
{
    struct Case
    {
        int stepsBefore;    // steps of a directory of 9 files
        std::int64_t rootN; // the root's file count
        std::int64_t value; // after the root's first step
    } cases[] = {{5, 2, 0}, {3, 2, 0}, {2, 2, 3}, {0, 2, 1}};
    for (const auto& c : cases) {
        frmProgress window;
        window.setDirectoryText("/BIG/");
        for (int i = 0; i < c.stepsBefore; ++i)
            window.step(9);
        window.step(c.rootN);
        EXPECT_EQ(window.Max(), c.rootN + 1) << c.stepsBefore;
        EXPECT_EQ(window.Value(), c.value) << c.stepsBefore;
        window.present(); // a maximum below the old position is accepted on the screen too
        EXPECT_EQ(window.Gauge1->maximum(), c.rootN + 1);
        EXPECT_EQ(window.Label2->text(), "/BIG/");
    }
}

TEST(ProgressWindowTest, IsCentredWhenCreatedAndComesBackFreshAfterItsCloseBox)
{
    ProgramFixture program;
    ASSERT_TRUE(program.start());
    frmProgress& window = program.main().windows().progress();
    const QSize s = window.size();
    EXPECT_EQ(window.pos(), QPoint(int((1280 - s.width()) / 2.0), int((1024 - s.height()) / 2.0)));
    program.main().recordingProgress().setDirectoryText("/A/");
    program.main().recordingProgress().step(3);
    window.close();
    ProgramFixture::settle();
    EXPECT_EQ(program.main().windows().existingProgress(), nullptr);
    program.main().recordingProgress().step(3);
    frmProgress* fresh = program.main().windows().existingProgress();
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->isVisible());
    EXPECT_EQ(fresh->Label2->text(), "");
    EXPECT_EQ(fresh->Value(), 1);
    EXPECT_EQ(fresh->Max(), 4);
}

} // namespace
