/*
 * Presents the disks it was given as a sortable table without moving the disks themselves. m_disks
 * stays in the order it arrived, m_rows holds indexes into it in the order shown, and a row number
 * becomes a disk only by way of m_rows. Both setDisks and sort end in order(), which rebuilds
 * m_rows from the remembered column and direction, so a fresh set of disks arrives already sorted.
 * setDisks resets the model, while sort carries persistent indexes over to the new rows.
 */
#include "DiskListModel.h"

#include "BrowseText.h"
#include "SortKeys.h"

#include <numeric>

namespace {

// A disk without facts and a disk lacking just this fact both give nullopt, so data() and order()
// have a single case of "not known" to handle.
std::optional<std::int64_t> fact(const DiskOverview& disk,
                                 std::optional<std::int64_t> DiskFacts::*member)
{
    return disk.facts ? (*disk.facts).*member : std::nullopt;
}

} // namespace

DiskListModel::DiskListModel(QObject* parent) : QAbstractTableModel(parent) {}

void DiskListModel::setDisks(std::vector<DiskOverview> disks)
{
    // Until order() has run, m_rows still holds indexes into the old list, which may be longer.
    // Both must change inside the reset, so that no view reads a row in between.
    beginResetModel();
    m_disks = std::move(disks);
    order();
    endResetModel();
}

int DiskListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DiskListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DiskListModel::data(const QModelIndex& index, int role) const
{
    const DiskOverview* disk = diskAt(index.row());
    if (!disk || !index.isValid())
        return {};
    // Alignment relies on the enum's order: the columns from Files on go to the right. A text
    // column added after Files would be aligned like a number.
    if (role == Qt::TextAlignmentRole)
        return index.column() >= Files ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                       : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (Column(index.column())) {
    case Disk:
        return BrowseText::shown(disk->disk);
    case Comment:
        return BrowseText::shown(disk->information);
    case Files:
        return BrowseText::count(disk->files);
    case Size:
        return BrowseText::total(disk->knownBytes, disk->filesWithSize, disk->files);
    case FirstRecorded:
        return BrowseText::time(fact(*disk, &DiskFacts::firstRecorded));
    case LastRecorded:
        return BrowseText::time(fact(*disk, &DiskFacts::lastRecorded));
    case Capacity:
        return BrowseText::size(fact(*disk, &DiskFacts::capacity));
    case Free:
        return BrowseText::size(fact(*disk, &DiskFacts::freeBytes));
    case ColumnCount:
        break;
    }
    return {};
}

QVariant DiskListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The titles stand in the order of Column and must change along with it.
    static const char* const Titles[ColumnCount] = {
        "Disk", "Comment", "Files", "Size", "First recorded", "Last recorded", "Capacity", "Free"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(Titles[section])
                                                 : QVariant();
}

void DiskListModel::sort(int column, Qt::SortOrder order)
{
    emit layoutAboutToBeChanged();
    m_sortColumn = column;
    m_sortOrder = order;
    // Taken after layoutAboutToBeChanged, because views may create persistent indexes in answer to
    // that signal.
    const QModelIndexList before = persistentIndexList();
    std::vector<std::size_t> oldRows = m_rows;
    this->order();
    // Persistent indexes (the selection, the current row) follow their disks.
    std::vector<int> rowOfDisk(m_disks.size(), -1);
    // Inverts m_rows. If it went from {0, 1, 2} to {2, 0, 1}, rowOfDisk becomes {1, 2, 0}, and an
    // index on old row 0, which is disk 0, moves to row 1.
    for (std::size_t row = 0; row < m_rows.size(); ++row)
        rowOfDisk[m_rows[row]] = int(row);
    QModelIndexList after;
    for (const QModelIndex& old : before)
        after << index(rowOfDisk[oldRows[std::size_t(old.row())]], old.column());
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void DiskListModel::order()
{
    const std::size_t n = m_disks.size();
    // Without a valid sort column the direction is ignored and rows follow m_disks one to one.
    if (m_sortColumn < 0 || m_sortColumn >= ColumnCount) {
        m_rows.resize(n);
        std::iota(m_rows.begin(), m_rows.end(), std::size_t{0});
        return;
    }
    const Column column = Column(m_sortColumn);
    if (column == Disk || column == Comment) {
        std::vector<std::string> keys;
        keys.reserve(n);
        for (const DiskOverview& disk : m_disks)
            keys.push_back(column == Disk ? disk.disk : disk.information);
        m_rows = SortKeys::byText(keys, m_sortOrder);
        return;
    }
    std::vector<std::optional<std::int64_t>> keys;
    keys.reserve(n);
    for (const DiskOverview& disk : m_disks) {
        switch (column) {
        case Files:
            keys.push_back(disk.files);
            break;
        case Size:
            // A disk with no sized file gets no key instead of 0, which keeps it apart from one
            // whose sized files add up to 0 bytes.
            keys.push_back(disk.filesWithSize > 0 ? std::optional(disk.knownBytes) : std::nullopt);
            break;
        case FirstRecorded:
            keys.push_back(fact(disk, &DiskFacts::firstRecorded));
            break;
        case LastRecorded:
            keys.push_back(fact(disk, &DiskFacts::lastRecorded));
            break;
        case Capacity:
            keys.push_back(fact(disk, &DiskFacts::capacity));
            break;
        // Only Free gets here: the text columns returned above and the range check excluded
        // ColumnCount. A new numeric column needs its own case, or it would sort by free space.
        default:
            keys.push_back(fact(disk, &DiskFacts::freeBytes));
            break;
        }
    }
    m_rows = SortKeys::byNumber(keys, m_sortOrder);
}

// The pointer goes into m_disks, so it outlives a sort but not the next setDisks.
const DiskOverview* DiskListModel::diskAt(int row) const
{
    if (row < 0 || std::size_t(row) >= m_rows.size())
        return nullptr;
    return &m_disks[m_rows[std::size_t(row)]];
}

std::optional<int> DiskListModel::rowOf(std::string_view spelling) const
{
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        const DiskOverview& disk = m_disks[m_rows[row]];
        if (disk.disk == spelling)
            return int(row);
        for (const std::string& other : disk.spellings)
            if (other == spelling)
                return int(row);
    }
    return std::nullopt;
}
