#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

// The quick first look of a pattern lookup that reads the whole table ("*abc*" by name, a
// comment pattern): whether a stored value can hold the pattern's longest literal run at all.
// Every text that the pattern matches holds that run once folded (PatternMatcher); a text of
// ASCII alone (nearly every name) folds to its ASCII lower case, so it holds the run only where
// it holds it without regard to ASCII letter case, and that is looked for eight bytes at a
// time. Texts beyond ASCII are left to the pattern: their folding can make the run out of
// other characters (the Kelvin sign folds to "k").
namespace AsciiRunSearch {

enum class Found
{
    Absent,  // the text is ASCII and does not hold the run: the pattern cannot match it
    Present, // the text holds the run (in some letter case): the pattern decides
    NotAscii // the text is not ASCII alone: the pattern decides
};

// run: folded, ASCII, not empty.
inline Found find(std::string_view text, std::string_view run) noexcept
{
    constexpr std::uint64_t Ones = 0x0101010101010101ull;
    constexpr std::uint64_t Tops = 0x8080808080808080ull;
    const auto lower = [](unsigned char b) {
        return b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b | 0x20) : b;
    };
    const auto holdsRunAt = [&](std::size_t at) {
        if (at + run.size() > text.size())
            return false;
        for (std::size_t k = 0; k < run.size(); ++k)
            if (lower(static_cast<unsigned char>(text[at + k])) !=
                static_cast<unsigned char>(run[k]))
                return false;
        return true;
    };
    const std::uint64_t first = static_cast<unsigned char>(run[0]) * Ones;
    bool ascii = true;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        // Case folding beyond ASCII is the pattern's: such a text is never Absent, though a
        // hit among its ASCII bytes still counts (each candidate is checked byte by byte).
        ascii = ascii && (word & Tops) == 0;
        // Upper-case letters to lower case, eight at once: the top bit of each byte set where
        // it is at least 'A' and not above 'Z' (exact for bytes below 0x80), moved to 0x20.
        const std::uint64_t ascii7 = word & ~Tops;
        const std::uint64_t atLeastA = ascii7 + (0x80 - 'A') * Ones;
        const std::uint64_t aboveZ = ascii7 + (0x80 - 'Z' - 1) * Ones;
        const std::uint64_t upper = atLeastA & ~aboveZ & ~word & Tops;
        const std::uint64_t lowered = word | (upper >> 2);
        // Bytes equal to the run's first: the lowest flagged byte is always one, a higher one
        // may be a false alarm, and every one is checked.
        const std::uint64_t x = lowered ^ first;
        std::uint64_t candidates = (x - Ones) & ~x & Tops;
        while (candidates != 0) {
            if (holdsRunAt(i + std::size_t(__builtin_ctzll(candidates)) / 8))
                return Found::Present;
            candidates &= candidates - 1;
        }
    }
    // The last bytes, fewer than eight, one at a time.
    for (; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        ascii = ascii && b < 0x80;
        if (lower(b) == static_cast<unsigned char>(run[0]) && holdsRunAt(i))
            return Found::Present;
    }
    return ascii ? Found::Absent : Found::NotAscii;
}

} // namespace AsciiRunSearch
