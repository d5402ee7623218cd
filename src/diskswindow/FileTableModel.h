#pragma once

#include "FileRow.h"

#include <QAbstractTableModel>

#include <cstddef>
#include <optional>
#include <vector>

// A list of files for a QTableView: a folder's files, the find's results, what a backup
// lacks. Each list shows its own columns; all are sortable, and unsorted they keep the order
// the rows were given in. It holds the rows it was given and reads nothing.
class FileTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum class Field
    {
        Name,
        Size,
        Modified,
        Comment,
        Disk,
        Path
    };

    explicit FileTableModel(std::vector<Field> columns, QObject* parent = nullptr);

    // One reset, in the order last asked for.
    void setRows(std::vector<FileRow> rows);
    void clear() { setRows({}); }

    const FileRow* rowAt(int row) const;
    // The rows in the order they were given.
    const std::vector<FileRow>& rows() const noexcept { return m_rows; }
    std::optional<int> rowOfId(std::int64_t id) const;
    std::size_t size() const noexcept { return m_rows.size(); }
    Field fieldOf(int column) const { return m_columns.at(std::size_t(column)); }
    std::optional<int> columnOf(Field field) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // column -1: the order the rows were given in.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    void order();

    std::vector<Field> m_columns;
    std::vector<FileRow> m_rows;     // as given
    std::vector<std::size_t> m_view; // row -> index in m_rows
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
