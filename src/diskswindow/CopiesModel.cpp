/*
 * Presents a CopyList as a tree of two levels without keeping node objects, because an index
 * carries its own place in the tree. index() puts the kind of row and the group into the internal
 * id, and parent(), rowCount(), fileAt() and data() read them back from there. The ids are
 * positions in the list of groups, so the list is replaced inside a model reset.
 */
#include "CopiesModel.h"

#include "BrowseText.h"

CopiesModel::CopiesModel(QObject* parent) : QAbstractItemModel(parent) {}

void CopiesModel::setCopies(CopyList copies)
{
    // The reset makes the views drop their indexes, whose ids would otherwise be read against the
    // new groups.
    beginResetModel();
    m_copies = std::move(copies);
    endResetModel();
}

std::optional<FileRow> CopiesModel::fileAt(const QModelIndex& index) const
{
    // Group rows are turned away before the subtraction below, which would wrap round from 0.
    if (!index.isValid() || index.model() != this || index.internalId() == GroupRow)
        return std::nullopt;
    const CopyGroup& group = groups()[std::size_t(index.internalId() - 1)];
    const Place place = m_copies.place(group, m_copies.files(group)[std::size_t(index.row())]);
    return FileRow{place.id, place.disk, place.path, place.name, {}, place.facts};
}

QModelIndex CopiesModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= ColumnCount)
        return {};
    if (!parent.isValid())
        return std::size_t(row) < groups().size() ? createIndex(row, column, GroupRow)
                                                  : QModelIndex();
    // Records have no children: the tree ends at its second level.
    if (parent.internalId() != GroupRow)
        return {};
    const CopyGroup& group = groups()[std::size_t(parent.row())];
    if (std::size_t(row) >= group.fileCount)
        return {};
    // One more than the group's row, since 0 marks a group: a record of group 4 gets id 5, which
    // parent() turns back into row 4.
    return createIndex(row, column, quintptr(parent.row()) + 1);
}

QModelIndex CopiesModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == GroupRow)
        return {};
    // Column 0 whatever the child's column, to agree with rowCount(), which gives children to that
    // column alone.
    return createIndex(int(child.internalId() - 1), 0, GroupRow);
}

int CopiesModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(groups().size());
    if (parent.internalId() != GroupRow || parent.column() != 0)
        return 0;
    return int(groups()[std::size_t(parent.row())].fileCount);
}

int CopiesModel::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

QVariant CopiesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::TextAlignmentRole)
        return index.column() == Size ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                      : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    // The tooltip repeats the cell's text, so that a value cut short by a narrow column can still
    // be read.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    if (index.internalId() == GroupRow) {
        const CopyGroup& group = groups()[std::size_t(index.row())];
        switch (index.column()) {
        case Name:
            return BrowseText::shown(group.name);
        case Size:
            return BrowseText::size(group.size);
        case Disk:
            return BrowseText::counted(group.disks, QStringLiteral("disk"),
                                       QStringLiteral("disks"));
        case Path:
            return BrowseText::counted(std::int64_t(group.fileCount), QStringLiteral("copy"),
                                       QStringLiteral("copies"));
        // A group shows no time of its own, since its records may differ in theirs.
        default:
            return {};
        }
    }
    // Group rows have returned above, so for an index made by this model there is a record here.
    const std::optional<FileRow> file = fileAt(index);
    switch (index.column()) {
    case Name:
        return BrowseText::shown(file->name);
    case Size:
        return BrowseText::size(file->facts.size);
    case Disk:
        return BrowseText::shown(file->disk);
    case Path:
        return BrowseText::shown(file->path);
    case Modified:
        return BrowseText::time(file->facts.modified);
    default:
        return {};
    }
}

QVariant CopiesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractItemModel::headerData(section, orientation, role);
    // In the order of Column, whose values index it.
    static const char* const Titles[ColumnCount] = {"Name", "Size", "Disk", "Path", "Modified"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(Titles[section])
                                                 : QVariant();
}
