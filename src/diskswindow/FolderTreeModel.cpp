/*
 * Presents a FolderTree to Qt's views, with each index carrying its folder's number as the
 * internal id. Children are sorted on first request by childrenOf(), which also notes each child's
 * row, and parent() and indexOf() read those rows back. Changing the tree or the order drops both
 * caches inside a model reset, so old indexes and old rows go together.
 */
#include "FolderTreeModel.h"

#include "BrowseText.h"

FolderTreeModel::FolderTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void FolderTreeModel::setTree(FolderTree tree, const QString& rootTitle)
{
    beginResetModel();
    m_tree = std::move(tree);
    m_rootTitle = rootTitle;
    // The caches are sized from m_tree, so this must follow the move and come before the views are
    // told to read again.
    forgetOrder();
    endResetModel();
}

void FolderTreeModel::setOrder(FolderTree::Order order)
{
    // A reset makes a view lose its expanded folders and selection, so an unchanged order must not
    // cause one.
    if (order == m_order)
        return;
    beginResetModel();
    m_order = order;
    forgetOrder();
    endResetModel();
}

void FolderTreeModel::forgetOrder()
{
    // A row of -1 means not known yet. The root is no folder's child here, so childrenOf() would
    // not set its row and it is given 0 at once.
    m_children.assign(m_tree.size(), {});
    m_childrenKnown.assign(m_tree.size(), false);
    m_row.assign(m_tree.size(), -1);
    if (m_tree.root() != FolderTree::None)
        m_row[m_tree.root()] = 0;
}

const std::vector<FolderTree::Index>& FolderTreeModel::childrenOf(FolderTree::Index folder) const
{
    // The folder must be a valid number in the tree, as it is not checked. If the sorted children
    // are 7 and 3, m_row[7] becomes 0 and m_row[3] becomes 1. The returned reference holds until
    // forgetOrder().
    if (!m_childrenKnown[folder]) {
        m_children[folder] = m_tree.children(folder, m_order);
        m_childrenKnown[folder] = true;
        for (std::size_t row = 0; row < m_children[folder].size(); ++row)
            m_row[m_children[folder][row]] = int(row);
    }
    return m_children[folder];
}

FolderTree::Index FolderTreeModel::folderAt(const QModelIndex& index) const
{
    // An internal id means a folder only in this model's own indexes, so one from another model
    // counts as none.
    if (!index.isValid() || index.model() != this)
        return FolderTree::None;
    return FolderTree::Index(index.internalId());
}

QModelIndex FolderTreeModel::indexOf(FolderTree::Index folder) const
{
    if (folder == FolderTree::None || folder >= m_tree.size())
        return {};
    const FolderTree::Index root = m_tree.root();
    // The way up to the root, so that each folder's row among its parent's is known.
    std::vector<FolderTree::Index> chain;
    // For the root itself the chain stays empty and its known row 0 is used.
    for (FolderTree::Index at = folder; at != root; at = m_tree.folder(at).parent) {
        if (at == FolderTree::None)
            return {}; // above the root: not shown
        chain.push_back(at);
    }
    // Ancestors' rows are filled in too, not just the folder's own, because parent() reads them
    // without working them out.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        childrenOf(m_tree.folder(*it).parent);
    return createIndex(m_row[folder], 0, quintptr(folder));
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= ColumnCount || m_tree.root() == FolderTree::None)
        return {};
    if (!parent.isValid())
        return row == 0 ? createIndex(0, column, quintptr(m_tree.root())) : QModelIndex();
    const std::vector<FolderTree::Index>& children = childrenOf(folderAt(parent));
    if (std::size_t(row) >= children.size())
        return {};
    return createIndex(row, column, quintptr(children[std::size_t(row)]));
}

QModelIndex FolderTreeModel::parent(const QModelIndex& child) const
{
    const FolderTree::Index folder = folderAt(child);
    if (folder == FolderTree::None || folder == m_tree.root())
        return {};
    const FolderTree::Index up = m_tree.folder(folder).parent;
    // The parent's row is already known: index() got here through the parent's own index, and
    // indexOf() filled the whole chain. Qt expects parents in column 0.
    return createIndex(m_row[up], 0, quintptr(up));
}

int FolderTreeModel::rowCount(const QModelIndex& parent) const
{
    // The invisible top level has a single row, the root, or none for an empty tree.
    if (!parent.isValid())
        return m_tree.root() == FolderTree::None ? 0 : 1;
    if (parent.column() != 0)
        return 0;
    return int(childrenOf(folderAt(parent)).size());
}

int FolderTreeModel::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

bool FolderTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return m_tree.root() != FolderTree::None;
    // Answered from the tree's own unsorted list, so drawing an expand arrow does not sort the
    // folder's children.
    return parent.column() == 0 && !m_tree.folder(folderAt(parent)).children.empty();
}

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const
{
    const FolderTree::Index at = folderAt(index);
    if (at == FolderTree::None)
        return {};
    if (role == Qt::TextAlignmentRole)
        return index.column() == Folder ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                        : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    // Display and tooltip share the code below; they differ only for folders under the root.
    const FolderTree::Folder& folder = m_tree.folder(at);
    switch (Column(index.column())) {
    case Folder:
        if (at == m_tree.root())
            return folder.path.empty() ? m_rootTitle : BrowseText::shown(folder.path);
        // The tip of a folder is its whole path: the tree shows only its last part.
        return role == Qt::ToolTipRole ? BrowseText::shown(folder.path)
                                       : BrowseText::shown(folder.name);
    case Files:
        return BrowseText::count(folder.total.files);
    case Size:
        return BrowseText::total(folder.total.knownBytes, folder.total.filesWithSize,
                                 folder.total.files);
    case ColumnCount:
        break;
    }
    return {};
}

QVariant FolderTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractItemModel::headerData(section, orientation, role);
    switch (section) {
    case Folder:
        return QStringLiteral("Folder");
    case Files:
        return QStringLiteral("Files");
    case Size:
        return QStringLiteral("Size");
    default:
        return {};
    }
}
