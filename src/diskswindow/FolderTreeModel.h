#pragma once

#include "FolderTree.h"

#include <QAbstractItemModel>

#include <vector>

// The folders of the selected disk as a tree for a QTreeView: its root (the folder that holds
// every file of the disk, shown by its whole path) with the folders below it, each with the
// number of files and the total size of everything below it, as du counts them. The children
// of a folder are put in order when the view first asks for them, so a disk of many folders
// shows its top ones without sorting the rest. It holds the tree it was given and reads nothing.
class FolderTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Column
    {
        Folder,
        Files,
        Size,
        ColumnCount
    };

    explicit FolderTreeModel(QObject* parent = nullptr);

    // One reset. rootTitle names the root when no record names it (its path is empty).
    void setTree(FolderTree tree, const QString& rootTitle);
    void setOrder(FolderTree::Order order);
    FolderTree::Order treeOrder() const noexcept { return m_order; }
    const FolderTree& tree() const noexcept { return m_tree; }

    // The folder an index shows; FolderTree::None for an invalid index.
    FolderTree::Index folderAt(const QModelIndex& index) const;
    // The index that shows a folder (column 0); invalid for None.
    QModelIndex indexOf(FolderTree::Index folder) const;

    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    const std::vector<FolderTree::Index>& childrenOf(FolderTree::Index folder) const;
    void forgetOrder();

    FolderTree m_tree;
    QString m_rootTitle;
    FolderTree::Order m_order = FolderTree::Order::ByName;
    // Each folder's children in m_order, once asked for, and each folder's row among its
    // parent's children, known once its parent's children are.
    mutable std::vector<std::vector<FolderTree::Index>> m_children;
    mutable std::vector<bool> m_childrenKnown;
    mutable std::vector<int> m_row;
};
