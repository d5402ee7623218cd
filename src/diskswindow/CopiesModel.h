#pragma once

#include "Copies.h"
#include "FileRow.h"

#include <QAbstractItemModel>

#include <optional>
#include <vector>

// The files held by two or more disks, for a QTreeView: one row for each file (a name and a
// size), with the number of disks and records that hold it, and below it each record of it
// with its disk, folder and time. It holds the groups it was given and reads nothing.
class CopiesModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Column
    {
        Name,
        Size,
        Disk,
        Path,
        Modified,
        ColumnCount
    };

    explicit CopiesModel(QObject* parent = nullptr);

    void setCopies(CopyList copies);
    const std::vector<CopyGroup>& groups() const noexcept { return m_copies.groups(); }
    // The record a row below a group shows; none for a group's own row.
    std::optional<FileRow> fileAt(const QModelIndex& index) const;

    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    // A group's own row has the id 0; a record below group g has g + 1.
    static constexpr quintptr GroupRow = 0;

    CopyList m_copies;
};
