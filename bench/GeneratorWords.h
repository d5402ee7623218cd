#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Small helpers shared by the benchmarks' data generators: a well-mixed hash of a counter, so
// that every generated item depends only on the seed and its index, and word picking.
namespace generator {

inline std::uint64_t splitmix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

template <std::size_t N> std::string_view pick(const std::array<std::string_view, N>& list, std::uint64_t h)
{
    return list[h % N];
}

// The word with its first letter in upper case (ASCII letters only).
inline std::string capitalised(std::string_view word)
{
    std::string s(word);
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z')
        s[0] = char(s[0] - 'a' + 'A');
    return s;
}

} // namespace generator
