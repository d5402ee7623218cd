/*
 * Shows the names held by a FileList as rows of a list view. The model stores no names: it asks
 * the widget for the count and for each name as the view needs them. A new path or pattern goes to
 * the FileList first and then through changed(), which resets the model at once when the widget is
 * visible and otherwise marks it stale until showEvent().
 */
#include "FileListBox.h"

#include <QAbstractListModel>

#include <climits>

class FileListBox::Model : public QAbstractListModel
{
public:
    explicit Model(FileListBox& owner) : QAbstractListModel(&owner), m_owner(owner) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // Qt counts rows in an int while the list counts in 64 bits, so 3,000,000,000 files would
        // give 2,147,483,647 rows.
        return parent.isValid() || m_owner.m_stale
                   ? 0
                   : int(std::min<std::int64_t>(m_owner.count(), INT_MAX));
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole || index.row() >= rowCount())
            return {};
        return m_owner.fileName(index.row());
    }
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    FileListBox& m_owner;
};

FileListBox::FileListBox(DirectorySource& source, QWidget* parent)
    : QListView(parent), m_list(source), m_model(new Model(*this))
{
    setModel(m_model);
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.row() < count())
            emit fileClicked(fileName(index.row()));
    });
}

void FileListBox::setPath(const FsPath& path, std::shared_ptr<const DirectoryListing> justRead)
{
    // When this throws, changed() is not reached and the rows stay as they were.
    m_list.setPath(path, std::move(justRead));
    changed();
}

void FileListBox::setPattern(const QString& pattern)
{
    m_list.setPattern(pattern.toStdString());
    changed();
}

void FileListBox::changed()
{
    // A hidden list forgets its rows at once (so no view reads a stale row) and builds them
    // again when it is shown.
    if (isVisible()) {
        // The flag changes before the reset, because rowCount() reads it when the view asks again.
        m_stale = false;
        m_model->reset();
    } else if (!m_stale) {
        m_stale = true;
        m_model->reset();
    }
}

void FileListBox::showEvent(QShowEvent* event)
{
    if (m_stale) {
        m_stale = false;
        m_model->reset();
    }
    QListView::showEvent(event);
}
