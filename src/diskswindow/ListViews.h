#pragma once

#include <QModelIndex>
#include <QPoint>
#include <QString>

class QAbstractItemModel;
class QAbstractItemView;
class QLabel;
class QTableView;
class QTreeView;
class QWidget;

// How the Disks window's lists look and behave, one rule for all of them: whole rows selected
// one at a time, nothing edited in place, sorting by a click on a column's header, every row
// one line high (so that a list of a million rows lays out at once), a value cut at its
// column's edge shown whole as a tooltip, and a right-click menu that the window supplies.
namespace ListViews {

void setUpTable(QTableView& view, QAbstractItemModel* model, const char* objectName,
                const QString& accessibleName, bool sortable = true);
void setUpTree(QTreeView& view, QAbstractItemModel* model, const char* objectName,
               const QString& accessibleName);

// The row a right-click menu asked for at pos (the view's viewport coordinates) is about:
// the row under the pointer or, from the keyboard's menu key, the current one (whose middle
// Qt gives as pos then, so the menu opens at pos either way).
QModelIndex menuIndex(QAbstractItemView& view, const QPoint& pos);

// A caption that names the control it stands over, whose access key (the letter after "&")
// moves the keyboard there.
QLabel* caption(const QString& text, QWidget* buddy, const char* objectName,
                QWidget* parent = nullptr);
// A line of text under a list or a control that tells what it shows: plain text, wrapped.
QLabel* statusLine(const char* objectName, const QString& description, QWidget* parent = nullptr);

} // namespace ListViews
