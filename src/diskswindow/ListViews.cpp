#include "ListViews.h"

#include "WholeTextTipDelegate.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTreeView>

namespace ListViews {

namespace {

void setUpView(QAbstractItemView& view, QAbstractItemModel* model, const char* objectName,
               const QString& accessibleName)
{
    view.setObjectName(QString::fromLatin1(objectName));
    view.setAccessibleName(accessibleName);
    view.setModel(model);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setContextMenuPolicy(Qt::CustomContextMenu);
    view.setItemDelegate(new WholeTextTipDelegate(&view));
    view.setTabKeyNavigation(false); // Tab leaves the list, to the next part of the window
    view.setTextElideMode(Qt::ElideRight);
}

} // namespace

void setUpTable(QTableView& view, QAbstractItemModel* model, const char* objectName,
                const QString& accessibleName, bool sortable)
{
    setUpView(view, model, objectName, accessibleName);
    view.setWordWrap(false);
    view.setShowGrid(false);
    view.setAlternatingRowColors(true);
    view.verticalHeader()->hide();
    // Every row one line high, set once: the view never measures a million rows.
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(view.fontMetrics().height() + 6);
    view.horizontalHeader()->setHighlightSections(false);
    view.horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view.horizontalHeader()->setStretchLastSection(true);
    view.horizontalHeader()->setSectionsMovable(false);
    if (sortable) {
        // Unsorted at first: the order the rows came in (the catalogue's, or the lists').
        view.horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        view.setSortingEnabled(true);
    }
}

void setUpTree(QTreeView& view, QAbstractItemModel* model, const char* objectName,
               const QString& accessibleName)
{
    setUpView(view, model, objectName, accessibleName);
    view.setUniformRowHeights(true);
    view.setAlternatingRowColors(true);
    view.header()->setStretchLastSection(false);
    view.header()->setSectionsMovable(false);
}

QModelIndex menuIndex(QAbstractItemView& view, const QPoint& pos)
{
    const QModelIndex under = view.indexAt(pos);
    return under.isValid() ? under : view.currentIndex();
}

QLabel* caption(const QString& text, QWidget* buddy, const char* objectName, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setBuddy(buddy);
    return label;
}

QLabel* statusLine(const char* objectName, const QString& description, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    // A label's own text is what a screen reader reads as its name; the description says what
    // the line is about.
    label->setAccessibleDescription(description);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace ListViews
