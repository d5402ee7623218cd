#pragma once

#include "DirectoryList.h"

#include <QListView>

#include <vector>

class QAbstractListModel;

// The directory list: shows the open directory's path, one line per level from the root, and
// under it the directory's subdirectories. Opening a path reads it afresh and emits
// pathChanged. The highlighted entry is the current row; opening (double-click or Enter) an
// entry opens it. The list behind it (list()) is what the disk checker's walk moves.
//
// While the widget is hidden its lines are rebuilt only when it is shown again, so a walk that
// opens a hundred thousand directories through a hidden list pays nothing for the display.
class DirListBox : public QListView
{
    Q_OBJECT
public:
    explicit DirListBox(DirectorySource& source, QWidget* parent = nullptr);
    ~DirListBox() override;

    DirectoryList& list() noexcept { return m_list; }
    const DirectoryList& list() const noexcept { return m_list; }

    // Throws VelmoraError when the path cannot be read; the list then stays as it was.
    void open(const FsPath& path) { m_list.open(path); }
    void openText(const QString& path) { open(FsPath::fromText(path.toStdString())); }
    const FsPath& fsPath() const noexcept { return m_list.path(); }
    QString path() const { return QString::fromStdString(m_list.path().text); }
    std::size_t count() const noexcept { return m_list.count(); }

    // The lines as shown: the levels of the open path, then its subdirectories.
    int lineCount() const;
    QString lineText(int line) const;
    FsPath linePath(int line) const;
    int openLine() const; // the line of the open directory

    // The highlighted entry (the open directory's line unless the user moved the highlight).
    FsPath highlightedPath() const;
    bool highlightedIsOpen() const;
    void highlightLine(int line);
    // Opens the highlighted entry. Throws VelmoraError as open() does.
    void openHighlighted();

signals:
    void pathChanged();
    // Opening an entry failed; the window decides what the user is told.
    void openFailed(const QString& description);

protected:
    void showEvent(QShowEvent* event) override;

private:
    class Model;
    void rebuild();
    void pathWasChanged();

    DirectoryList m_list;
    Model* m_model;
    std::vector<FsPath> m_levels; // root first, the open directory last
    bool m_stale = true;
};
