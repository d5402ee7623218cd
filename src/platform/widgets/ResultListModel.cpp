#include "ResultListModel.h"

#include "OneLine.h"

#include <algorithm>
#include <limits>

#ifdef __GLIBC__
#include <malloc.h>
#endif

ResultListModel::ResultListModel(QObject* parent) : QAbstractListModel(parent) {}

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
    const std::uint64_t from = m_offsets[i];
    const std::uint64_t block = from / BlockBytes;
    // Only an empty name lies past the last block (after a full one).
    if (block >= m_blocks.size())
        return {};
    const std::string& text = m_blocks[block];
    const std::uint64_t inner = from % BlockBytes;
    if (i + 1 < m_offsets.size()) {
        const std::uint64_t next = m_offsets[i + 1];
        if (next / BlockBytes == block)
            return std::string_view(text).substr(inner, next - from);
    }
    return std::string_view(text).substr(inner);
}

QString ResultListModel::entry(std::int64_t row) const
{
    const std::string_view text = entryUtf8(row);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::optional<std::int64_t> ResultListModel::entryId(std::int64_t row) const
{
    if (row < 0 || row >= count())
        return std::nullopt;
    const auto i = std::uint64_t(row + m_first);
    const auto run =
        std::upper_bound(m_runs.begin(), m_runs.end(), i,
                         [](std::uint64_t entry, const Run& r) { return entry < r.entry; }) -
        1;
    if (!run->hasId)
        return std::nullopt;
    return run->id + std::int64_t(i - run->entry);
}

std::int64_t ResultListModel::memoryBytes() const noexcept
{
    std::size_t bytes = m_offsets.memoryBytes() + m_runs.capacity() * sizeof(Run) +
                        m_blocks.capacity() * sizeof(std::string);
    for (const std::string& block : m_blocks)
        bytes += block.capacity();
    return std::int64_t(bytes);
}

void ResultListModel::clear()
{
    if (m_batchDepth == 0)
        beginResetModel();
    std::vector<std::string>().swap(m_blocks);
    m_offsets.clear();
    std::vector<Run>().swap(m_runs);
    m_first = 0;
    if (m_batchDepth == 0)
        endResetModel();
    else
        m_batchChanged = true;
}

void ResultListModel::append(std::string_view name, std::optional<std::int64_t> id)
{
    const int row = rowCount();
    const bool announce = m_batchDepth == 0 && row < std::numeric_limits<int>::max();
    if (announce)
        beginInsertRows(QModelIndex(), row, row);
    const auto entry = std::uint64_t(m_offsets.size());
    bool continues = false;
    if (!m_runs.empty()) {
        const Run& last = m_runs.back();
        if (!last.hasId || !id) {
            continues = !last.hasId && !id;
        } else {
            const std::int64_t lastId = last.id + std::int64_t(entry - 1 - last.entry);
            continues = lastId != std::numeric_limits<std::int64_t>::max() && *id == lastId + 1;
        }
    }
    if (!continues)
        m_runs.push_back(Run{entry, id.has_value(), id.value_or(0)});
    if (!name.empty() && (m_blocks.empty() || m_blocks.back().size() + name.size() > BlockBytes)) {
        m_blocks.emplace_back();
        m_blocks.back().reserve(std::max<std::size_t>(BlockBytes, name.size()));
    }
    // Where the last block ends (a block a name longer than a block fills ends at its bound).
    const std::uint64_t at = m_blocks.empty()
                                 ? 0
                                 : (m_blocks.size() - 1) * BlockBytes +
                                       std::min<std::uint64_t>(m_blocks.back().size(), BlockBytes);
    m_offsets.push_back(at);
    if (!name.empty())
        m_blocks.back().append(name);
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
    if (m_first > 4096 && m_first * 2 > std::int64_t(m_offsets.size()))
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
    // The blocks before the new first entry's go; the rest keep their places.
    const auto first = std::uint64_t(m_first);
    const std::uint64_t dropped =
        first < m_offsets.size()
            ? std::min<std::uint64_t>(m_offsets[first] / BlockBytes, m_blocks.size())
            : m_blocks.size();
    m_blocks.erase(m_blocks.begin(), m_blocks.begin() + std::ptrdiff_t(dropped));
    OffsetList offsets;
    for (std::size_t i = first; i < m_offsets.size(); ++i)
        offsets.push_back(m_offsets[i] - dropped * BlockBytes);
    m_offsets = std::move(offsets);
    // The run holding the new first entry (if any is left) starts there now; those before it go.
    const auto after =
        std::upper_bound(m_runs.begin(), m_runs.end(), first,
                         [](std::uint64_t entry, const Run& r) { return entry < r.entry; });
    std::vector<Run> runs;
    if (after != m_runs.begin() && !m_offsets.empty()) {
        const Run& holding = *(after - 1);
        runs.push_back(Run{0, holding.hasId,
                           holding.hasId ? holding.id + std::int64_t(first - holding.entry) : 0});
    }
    for (auto run = after; run != m_runs.end(); ++run)
        runs.push_back(Run{run->entry - first, run->hasId, run->id});
    m_runs = std::move(runs);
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
    if (--m_batchDepth == 0) {
        giveRoomBack();
        endResetModel();
    }
}

void ResultListModel::giveRoomBack()
{
    // A search of millions grows the offsets and runs by doubling: what they did not fill goes,
    // and the heap gives the room the smaller buffers before them held back to the system, not
    // only to later allocations.
    m_offsets.shrink_to_fit();
    m_runs.shrink_to_fit();
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}
