/*
 * Folds through one function, key, so that less and sorts on stored keys agree on the order.
 */
#include "ListingOrder.h"

#include "CaseFold.h"

namespace ListingOrder {

std::string key(std::string_view text)
{
    return CaseFold::foldUtf8(text);
}

bool less(std::string_view a, std::string_view b)
{
    if (const int c = key(a).compare(key(b)); c != 0)
        return c < 0;
    return a < b;
}

} // namespace ListingOrder
