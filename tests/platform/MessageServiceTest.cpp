// The program's real message box (QtMessageService over QMessageBox), shown modally and read
// while it is up: its width leaves the window manager room for the whole title.
#include "QtMessageService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// What the window manager puts beside the title in the title bar: its buttons, the window's
// icon and its margins.
constexpr int TitleBarRoom = 150;

struct TitleCase
{
    const char* what;
    const char* text;
    int style;
    const char* title;
};

void PrintTo(const TitleCase& c, std::ostream* out)
{
    *out << c.what;
}

class MessageBoxTitleTest : public ::testing::TestWithParam<TitleCase>
{
};

TEST_P(MessageBoxTitleTest, IsWideEnoughForItsTitle)
{
    const TitleCase& c = GetParam();
    int width = 0;
    QString shownTitle;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        width = box->width();
        shownTitle = box->windowTitle();
        box->buttons().first()->click();
    });
    QtMessageService messages;
    messages.show(QString::fromUtf8(c.text), c.style, QString::fromUtf8(c.title));

    EXPECT_EQ(shownTitle, QString::fromUtf8(c.title));
    const QFontMetrics titleBar(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    EXPECT_GE(width, titleBar.horizontalAdvance(shownTitle) + TitleBarRoom)
        << "the title needs " << titleBar.horizontalAdvance(shownTitle) << " px";
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, MessageBoxTitleTest,
    ::testing::Values(TitleCase{"NoMatches", "No matches found", MessageStyle::OkExclamation,
                                "Search error"},
                      TitleCase{"ShortTextLongTitle", "Done", MessageStyle::Ok,
                                "Velmora 1.5 - Write Database to Text File"},
                      TitleCase{"Question", "Delete it?", MessageStyle::YesNo, "Delete"},
                      TitleCase{"Notice", "Data Base Deleted", MessageStyle::Notice, "Database"}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
