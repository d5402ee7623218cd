#include "ResultListModel.h"

#include "OneLine.h"

#include <limits>

ResultListModel::ResultListModel(QObject* parent) : QAbstractListModel(parent)
{
    m_offsets.push_back(0);
}

int ResultListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // A view can address at most INT_MAX rows; the list itself counts in 64 bits.
    return int(std::min<std::int64_t>(count(), std::numeric_limits<int>::max()));
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // Each entry is shown on its one row, with its invisible characters made visible (two
    // names that differ only by one must not look alike); entry() keeps the name as stored.
    // The tooltip is the whole entry: the view shows it only where the entry is cut.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return shownText(entryUtf8(index.row()));
    return {};
}

std::string_view ResultListModel::entryUtf8(std::int64_t row) const
{
    if (row < 0 || row >= count())
        return {};
    const std::size_t i = std::size_t(row + m_first);
    return std::string_view(m_text).substr(m_offsets[i], m_offsets[i + 1] - m_offsets[i]);
}

QString ResultListModel::entry(std::int64_t row) const
{
    const std::string_view text = entryUtf8(row);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::int64_t ResultListModel::entryId(std::int64_t row) const
{
    if (row < 0 || row >= count())
        return NoId;
    return m_ids[std::size_t(row + m_first)];
}

std::int64_t ResultListModel::memoryBytes() const noexcept
{
    return std::int64_t(m_text.capacity() + m_offsets.capacity() * sizeof(std::uint64_t) +
                        m_ids.capacity() * sizeof(std::int64_t));
}

void ResultListModel::clear()
{
    if (m_batchDepth == 0)
        beginResetModel();
    m_text.clear();
    m_text.shrink_to_fit();
    m_offsets.assign(1, 0);
    m_offsets.shrink_to_fit();
    m_ids.clear();
    m_ids.shrink_to_fit();
    m_first = 0;
    if (m_batchDepth == 0)
        endResetModel();
    else
        m_batchChanged = true;
}

void ResultListModel::append(std::string_view name, std::int64_t id)
{
    const int row = rowCount();
    const bool announce = m_batchDepth == 0 && row < std::numeric_limits<int>::max();
    if (announce)
        beginInsertRows(QModelIndex(), row, row);
    m_text.append(name);
    m_offsets.push_back(m_text.size());
    m_ids.push_back(id);
    if (announce)
        endInsertRows();
    else
        m_batchChanged = true;
}

void ResultListModel::removeFirst()
{
    if (isEmpty())
        return;
    const bool announce = m_batchDepth == 0;
    if (announce)
        beginRemoveRows(QModelIndex(), 0, 0);
    ++m_first;
    if (m_first > 4096 && m_first * 2 > std::int64_t(m_ids.size()))
        compact();
    if (announce)
        endRemoveRows();
    else
        m_batchChanged = true;
}

void ResultListModel::compact()
{
    // Drop the removed front once it is the larger part, so memory follows the live entries
    // while each removal stays O(1) on average.
    const std::size_t first = std::size_t(m_first);
    const std::uint64_t base = m_offsets[first];
    m_text.erase(0, base);
    m_offsets.erase(m_offsets.begin(), m_offsets.begin() + std::ptrdiff_t(first));
    for (auto& offset : m_offsets)
        offset -= base;
    m_ids.erase(m_ids.begin(), m_ids.begin() + std::ptrdiff_t(first));
    m_first = 0;
}

void ResultListModel::beginBatch()
{
    if (m_batchDepth++ == 0) {
        m_batchChanged = false;
        beginResetModel();
    }
}

void ResultListModel::endBatch()
{
    if (--m_batchDepth == 0)
        endResetModel();
}
