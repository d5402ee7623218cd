#include "frmFileInfo.h"

#include "OneLine.h"
#include "ScreenInfo.h"
#include "VelmoraWindow.h"
#include "WholeTextTipDelegate.h"

#include <QLabel>

#include <algorithm>

namespace {
constexpr int WidthTwips = 5400;
constexpr int HeightTwips = 1215;
constexpr int ValueLeftTwips = 1320;
} // namespace

frmFileInfo::frmFileInfo(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmFileInfo"));
    setWindowTitle(QStringLiteral("Record Information"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(Twips::toPixels(WidthTwips), Twips::toPixels(HeightTwips));
    setAutoFillBackground(true);
    QPalette yellow = palette();
    yellow.setColor(QPalette::Window, QColor(255, 255, 0));
    yellow.setColor(QPalette::WindowText, Qt::black);
    setPalette(yellow);

    Label1 = makeLabel("Label1", QStringLiteral("Disk name:"), 240, 120, 855, 255);
    Label2 = makeLabel("Label2", QStringLiteral("Comments:"), 240, 480, 855, 255);
    Label3 = makeLabel("Label3", QStringLiteral("Path:"), 240, 840, 855, 255);
    // The system's font may be wider than the one these places were drawn for: a caption grows
    // to its text rather than lose its end, but never into the values' column.
    for (QLabel* caption : {Label1, Label2, Label3}) {
        const int room = Twips::toPixels(ValueLeftTwips) - caption->x();
        caption->resize(std::min(std::max(caption->width(), caption->sizeHint().width()), room),
                        caption->height());
    }
    // The values run to the popup's right edge and are cut there.
    const int valueWidth = WidthTwips - ValueLeftTwips;
    Label4 = makeLabel("Label4", QString(), ValueLeftTwips, 120, valueWidth, 255);
    Label5 = makeLabel("Label5", QString(), ValueLeftTwips, 480, valueWidth, 255);
    Label6 = makeLabel("Label6", QString(), ValueLeftTwips, 840, valueWidth, 255);
    // The path is what the user came for: it can be selected and copied (with the mouse, or
    // with the keyboard once a click has given the popup the focus). Showing the popup never
    // takes the focus from the result list.
    Label6->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

QLabel* frmFileInfo::makeLabel(const char* name, const QString& text, int left, int top, int width,
                               int height)
{
    auto* label = new QLabel(text, this);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    VelmoraWindow::placeTwips(*label, left, top, width, height);
    return label;
}

void frmFileInfo::setValues(const std::string& disk, const std::string& information,
                            const std::string& path)
{
    // Each value stands on one line, with the characters that take no room made visible.
    const std::pair<QLabel*, const std::string*> values[] = {
        {Label4, &disk}, {Label5, &information}, {Label6, &path}};
    for (const auto& [label, value] : values) {
        const QString text = shownText(*value);
        label->setText(text);
        const bool cut =
            WholeTextTipDelegate::cut(text, label->font(), label->contentsRect().width());
        label->setToolTip(cut ? WholeTextTipDelegate::tipText(text) : QString());
    }
}
