#pragma once

#include <QStyledItemDelegate>

// Draws a list's entries as usual and, when the pointer rests on an entry whose text does not
// fit in the part of the view that shows it, gives the whole text (the model's ToolTipRole) as
// a tooltip. An entry that shows whole has none: a tooltip repeating what is in sight only
// covers the entries below it.
class WholeTextTipDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Whether text, drawn in font, needs more than width pixels.
    static bool cut(const QString& text, const QFont& font, int width);
    // A value as tooltip text: shown as plain text whatever it holds (a name may look like
    // markup), its spaces kept, and long values wrapped rather than run off the screen.
    static QString tipText(const QString& value);
};
