#pragma once

#include "ListingOrder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include <Qt>

// The orders of the Disks window's sortable lists, one rule for all of them: texts in the
// lists' order (ListingOrder: letter case aside, then byte for byte), numbers and times by
// value, an unknown value after every known one whichever way the list is sorted, and ties
// left in the order the rows had (a stable sort).
namespace SortKeys {

// The positions 0 .. keys.size()-1 by the texts keys, each folded once.
inline std::vector<std::size_t> byText(const std::vector<std::string>& keys, Qt::SortOrder order)
{
    std::vector<std::string> folded;
    folded.reserve(keys.size());
    for (const std::string& key : keys)
        folded.push_back(ListingOrder::key(key));
    std::vector<std::size_t> rows(keys.size());
    std::iota(rows.begin(), rows.end(), std::size_t{0});
    std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
        int c = folded[a].compare(folded[b]);
        if (c == 0)
            c = keys[a].compare(keys[b]);
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    return rows;
}

// The positions by the numbers keys; an unknown one comes last either way.
inline std::vector<std::size_t> byNumber(const std::vector<std::optional<std::int64_t>>& keys,
                                         Qt::SortOrder order)
{
    std::vector<std::size_t> rows(keys.size());
    std::iota(rows.begin(), rows.end(), std::size_t{0});
    std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
        const std::optional<std::int64_t>& x = keys[a];
        const std::optional<std::int64_t>& y = keys[b];
        if (!x || !y)
            return x.has_value() && !y.has_value();
        return order == Qt::AscendingOrder ? *x < *y : *x > *y;
    });
    return rows;
}

} // namespace SortKeys
