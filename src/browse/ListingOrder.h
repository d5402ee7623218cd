#pragma once

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

// The order of the program's lists (as sortListingNames orders a folder's names): ascending by
// case-folded text, ties by the exact text, so that the order is total and the same in the
// window and in velmora-cli.
namespace ListingOrder {

// Whether a comes before b. Folds both: for a few comparisons; a sort folds each text once
// (order).
bool less(std::string_view a, std::string_view b);

// The folded text the order compares first.
std::string key(std::string_view text);

// The positions of items in the lists' order of textOf(item), each text folded once.
template <typename T, typename TextOf>
std::vector<std::size_t> order(const std::vector<T>& items, TextOf textOf)
{
    std::vector<std::string> keys;
    keys.reserve(items.size());
    for (const T& item : items)
        keys.push_back(key(textOf(item)));
    std::vector<std::size_t> positions(items.size());
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    std::sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) {
        if (const int c = keys[a].compare(keys[b]); c != 0)
            return c < 0;
        return std::string_view(textOf(items[a])) < std::string_view(textOf(items[b]));
    });
    return positions;
}

} // namespace ListingOrder
