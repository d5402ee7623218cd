/*
 * Presents a list of files under whichever columns its creator chose. A column number is just a
 * position in m_columns, so data, headerData and order first turn it into a Field and decide by
 * that. The rows stay as given in m_rows, and m_view lists their indexes in the order shown. Both
 * setRows and sort rebuild m_view through order(), which uses the column and direction last asked
 * for.
 */
#include "FileTableModel.h"

#include "BrowseText.h"
#include "SortKeys.h"

#include <numeric>

FileTableModel::FileTableModel(std::vector<Field> columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns))
{
}

void FileTableModel::setRows(std::vector<FileRow> rows)
{
    // m_view holds indexes into the old rows until order() has run, so both are replaced within
    // one reset. The reset also drops the views' current index; a caller that wants it back notes
    // the file's id first and looks it up with rowOfId.
    beginResetModel();
    m_rows = std::move(rows);
    order();
    endResetModel();
}

// Takes a row as shown, not as given. The null result also covers an invalid index, whose row is
// -1. The pointer survives a sort, which changes only m_view, but not setRows.
const FileRow* FileTableModel::rowAt(int row) const
{
    if (row < 0 || std::size_t(row) >= m_view.size())
        return nullptr;
    return &m_rows[m_view[std::size_t(row)]];
}

// Searches in the order shown, so the answer holds only until the next sort or setRows.
std::optional<int> FileTableModel::rowOfId(std::int64_t id) const
{
    for (std::size_t row = 0; row < m_view.size(); ++row)
        if (m_rows[m_view[row]].id == id)
            return int(row);
    return std::nullopt;
}

// Gives nullopt for a field this list was not set up to show.
std::optional<int> FileTableModel::columnOf(Field field) const
{
    for (std::size_t column = 0; column < m_columns.size(); ++column)
        if (m_columns[column] == field)
            return int(column);
    return std::nullopt;
}

int FileTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_view.size());
}

int FileTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant FileTableModel::data(const QModelIndex& index, int role) const
{
    const FileRow* file = rowAt(index.row());
    // The column is checked before fieldOf, whose at() throws when the number is out of range.
    if (!file || !index.isValid() || index.column() >= int(m_columns.size()))
        return {};
    const Field field = fieldOf(index.column());
    if (role == Qt::TextAlignmentRole)
        return field == Field::Size ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                    : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (field) {
    case Field::Name:
        return BrowseText::shown(file->name);
    case Field::Size:
        return BrowseText::size(file->facts.size);
    case Field::Modified:
        return BrowseText::time(file->facts.modified);
    case Field::Comment:
        return BrowseText::shown(file->comment);
    case Field::Disk:
        return BrowseText::shown(file->disk);
    case Field::Path:
        return BrowseText::shown(file->path);
    }
    return {};
}

QVariant FileTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Sections out of range go to the base class for the same reason: fieldOf would throw on them.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= int(m_columns.size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (fieldOf(section)) {
    case Field::Name:
        return QStringLiteral("Name");
    case Field::Size:
        return QStringLiteral("Size");
    case Field::Modified:
        return QStringLiteral("Modified");
    case Field::Comment:
        return QStringLiteral("Comment");
    case Field::Disk:
        return QStringLiteral("Disk");
    case Field::Path:
        return QStringLiteral("Path");
    }
    return {};
}

void FileTableModel::sort(int column, Qt::SortOrder order)
{
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    // order() overwrites m_view, and the old order is needed below to tell which file each
    // persistent index stood on.
    const std::vector<std::size_t> old = m_view;
    m_sortColumn = column;
    m_sortOrder = order;
    this->order();
    // Maps an index in m_rows to its new row. If m_view went from {0, 1, 2} to {1, 2, 0}, rowOf
    // becomes {2, 0, 1}, and a selection on old row 1 moves to row 0 with its file.
    std::vector<int> rowOf(m_rows.size(), -1);
    for (std::size_t row = 0; row < m_view.size(); ++row)
        rowOf[m_view[row]] = int(row);
    QModelIndexList after;
    for (const QModelIndex& was : before)
        after << index(rowOf[old[std::size_t(was.row())]], was.column());
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void FileTableModel::order()
{
    if (m_sortColumn < 0 || m_sortColumn >= int(m_columns.size())) {
        m_view.resize(m_rows.size());
        std::iota(m_view.begin(), m_view.end(), std::size_t{0});
        return;
    }
    const Field field = fieldOf(m_sortColumn);
    // Sizes and times are sorted by their values, not by the text shown, and a file without one
    // passes on an empty key.
    if (field == Field::Size || field == Field::Modified) {
        std::vector<std::optional<std::int64_t>> keys;
        keys.reserve(m_rows.size());
        for (const FileRow& row : m_rows)
            keys.push_back(field == Field::Size ? row.facts.size : row.facts.modified);
        m_view = SortKeys::byNumber(keys, m_sortOrder);
        return;
    }
    // The keys are built in the order of m_rows, since the positions that SortKeys returns are
    // used as indexes into it.
    std::vector<std::string> keys;
    keys.reserve(m_rows.size());
    for (const FileRow& row : m_rows) {
        switch (field) {
        case Field::Name:
            keys.push_back(row.name);
            break;
        case Field::Comment:
            keys.push_back(row.comment);
            break;
        case Field::Disk:
            keys.push_back(row.disk);
            break;
        // Only Path is left here, because Size and Modified returned above. A field added to the
        // enum needs its own case, or it would sort by path.
        default:
            keys.push_back(row.path);
            break;
        }
    }
    m_view = SortKeys::byText(keys, m_sortOrder);
}
