#include "WholeTextTipDelegate.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QScreen>
#include <QToolTip>

bool WholeTextTipDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                     const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !view || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);

    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    // The room the text has: its place in the entry, as far as the view shows it (an entry
    // may run on past the view's edge when the list scrolls sideways).
    const QWidget* widget = item.widget ? item.widget : view;
    const QRect textRect =
        widget->style()->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
    const QRect shown = textRect.intersected(view->viewport()->rect());
    // The style leaves a margin on each side of the text inside that place.
    const int margin =
        widget->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QString whole = index.data(Qt::ToolTipRole).toString();
    if (whole.isEmpty() || !cut(item.text, item.font, shown.width() - 2 * margin)) {
        QToolTip::hideText();
        return true; // handled: nothing to show
    }
    QToolTip::showText(event->globalPos(), tipText(whole), view->viewport(), option.rect);
    return true;
}

bool WholeTextTipDelegate::cut(const QString& text, const QFont& font, int width)
{
    return QFontMetrics(font).horizontalAdvance(text) > width;
}

QString WholeTextTipDelegate::tipText(const QString& value)
{
    // Rich text that holds the value as it stands: Qt's own conversion (convertFromPlainText)
    // folds runs of spaces into one. A value that fits on the screen stays on one line (a
    // rich-text tooltip would otherwise wrap it into a narrow column); a longer one wraps.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().width() * 3 / 4 : 800;
    const bool oneLine = QFontMetrics(QToolTip::font()).horizontalAdvance(value) <= room;
    return QStringLiteral("<p style=\"white-space:%1\">").arg(oneLine ? u"pre" : u"pre-wrap") +
           value.toHtmlEscaped() + QStringLiteral("</p>");
}
