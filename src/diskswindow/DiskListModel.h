#pragma once

#include "CatalogueBrowsing.h"

#include <QAbstractTableModel>

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// The Disks window's list of disks: each disk of CatalogueStore::diskOverviews with its
// comment, number of files, total size, first and last recording, and its volume's capacity
// and free space where the catalogue knows them. Sortable by each column; unsorted it keeps
// the catalogue's order (that of each disk's first record). It holds the overviews it was
// given and reads nothing itself.
class DiskListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column
    {
        Disk,
        Comment,
        Files,
        Size,
        FirstRecorded,
        LastRecorded,
        Capacity,
        Free,
        ColumnCount
    };

    explicit DiskListModel(QObject* parent = nullptr);

    // One reset: the disks as the catalogue stands now, in the order last asked for.
    void setDisks(std::vector<DiskOverview> disks);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // column -1: the catalogue's order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    const DiskOverview* diskAt(int row) const;
    // The row of the disk one of whose spellings this is, byte for byte.
    std::optional<int> rowOf(std::string_view spelling) const;
    const std::vector<DiskOverview>& disks() const noexcept { return m_disks; }

private:
    void order();

    std::vector<DiskOverview> m_disks; // in the catalogue's order
    std::vector<std::size_t> m_rows;   // row -> index in m_disks
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
