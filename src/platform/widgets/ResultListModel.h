#pragma once

#include "OffsetList.h"

#include <QAbstractListModel>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The entries of the result list: file names in the order they were added, each with the
// identity of the record it came from. Names are kept in UTF-8 blocks of a megabyte, a name
// whole in one block, with a 32-bit offset each (see OffsetList), and the identities as runs of
// consecutive ids (a search lists records in ascending rowids), so a million entries take about
// the size of their names plus 4 bytes each. Filling is a copy, not an allocation per name, and
// never moves what was filled: the list grows a block at a time, without the copies and the
// freed smaller buffers that doubling one buffer leaves. Removing the first entry is O(1) (the
// start moves up), so emptying a long list entry by entry does not shift the rest each time.
//
// An entry may come from no record, and then has no identity. Every int64 is a possible rowid
// (another program may give a record the rowid -1), so "none" is kept beside the ids, never as
// one of them.
//
// Appends and removals inside a batch are announced to views once, at the batch's end, when
// the room that growing left unused is given back too.
class ResultListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit ResultListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    std::int64_t count() const noexcept { return std::int64_t(m_offsets.size()) - m_first; }
    bool isEmpty() const noexcept { return count() == 0; }
    std::string_view entryUtf8(std::int64_t row) const;
    QString entry(std::int64_t row) const;
    // The identity of the record the entry came from; none for an entry appended without one,
    // and outside the list.
    std::optional<std::int64_t> entryId(std::int64_t row) const;
    // The bytes the entries' buffers hold (for benchmarks).
    std::int64_t memoryBytes() const noexcept;

    void clear();
    void append(std::string_view name, std::optional<std::int64_t> id = std::nullopt);
    void append(const QString& name, std::optional<std::int64_t> id = std::nullopt)
    {
        append(std::string_view(name.toStdString()), id);
    }
    void removeFirst();

    void beginBatch();
    void endBatch();

private:
    // The first entry of a run of consecutive ids, and its id: entry e of the run has
    // id + (e - entry). A run without an identity holds entries that have none, however many.
    // The flag takes the top bit of the entry's index (no list reaches 2^63 entries), so a run
    // stays 16 bytes.
    struct Run
    {
        std::uint64_t entry : 63;
        std::uint64_t hasId : 1;
        std::int64_t id;
    };
    static_assert(sizeof(Run) == 16);

    static constexpr std::uint64_t BlockBytes = std::uint64_t(1) << 20;

    void compact();
    void giveRoomBack();

    // Block k holds the names whose offsets lie in [k * BlockBytes, (k + 1) * BlockBytes); a
    // name longer than a block has a block of its own. The name of entry i starts at offset
    // m_offsets[i] and ends where the next one starts in the same block, or else at the end of
    // what its block holds.
    std::vector<std::string> m_blocks;
    OffsetList m_offsets;
    std::vector<Run> m_runs;
    std::int64_t m_first = 0;
    int m_batchDepth = 0;
    bool m_batchChanged = false;
};
