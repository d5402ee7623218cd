#include "QtMessageService.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>

#include <algorithm>

namespace {

// Room beside the title for what the window manager puts in the title bar: its buttons, the
// window's icon and its margins.
constexpr int TitleBarRoom = 150;

// A message box sizes itself to its text and buttons when it is shown, leaving the title little
// room, so a window manager cuts a title that is wider than the text ("Sea...error"). The
// title's width, in the title-bar font, goes into the box's layout as its narrowest width.
void makeRoomForTitle(QMessageBox& box, const QString& title)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true); // most window managers draw the title in bold
    int width = QFontMetrics(font).horizontalAdvance(title) + TitleBarRoom;
    if (const QScreen* screen = box.screen())
        width = std::min(width, screen->availableGeometry().width());
    // Across the first row, under the text: it widens the box and adds no height.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), 0, 0, 1,
                      grid->columnCount());
    else
        box.setMinimumWidth(width);
}

} // namespace

int QtMessageService::present(const QString& text, int style, const QString& title)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title);
    // Messages carry file names, disk names and paths, which may read like markup: the text is
    // always shown exactly as it stands.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (style) {
    case MessageStyle::YesNo:
    case MessageStyle::YesNoQuestion:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setIcon(style == MessageStyle::YesNoQuestion ? QMessageBox::Question
                                                         : QMessageBox::NoIcon);
        break;
    case MessageStyle::OkExclamation:
        box.setStandardButtons(QMessageBox::Ok);
        box.setIcon(QMessageBox::Warning);
        break;
    case MessageStyle::Notice:
        box.setStandardButtons(QMessageBox::Ok);
        box.setIcon(QMessageBox::Information);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    // Last: setting the icon or the buttons lays the box out afresh.
    makeRoomForTitle(box, title);
    const int answer = box.exec();
    if (answer == QMessageBox::Yes)
        return MessageAnswer::Yes;
    if (answer == QMessageBox::No)
        return MessageAnswer::No;
    return MessageAnswer::Ok;
}

QString QtInputService::ask(const QString& prompt, const QString& title, const QString& defaultText)
{
    bool ok = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), title, prompt,
                                               QLineEdit::Normal, defaultText, &ok);
    return ok ? text : QString();
}
