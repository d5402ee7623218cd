/*
 * Compiles a wildcard pattern into tokens and bit masks, then runs a text through them one code
 * point at a time. Bit i of the running state means that the first i tokens can account for the
 * text read so far, so the bit just past the last token means a full match. The constructor fills
 * all the members and matches only reads them, keeping its state in locals. Patterns of up to 63
 * tokens run on a single word; longer ones go through advance.
 */
#include "PatternMatcher.h"

#include "CaseFold.h"

#include <algorithm>

namespace {

using Word = std::uint64_t;

// dst = ((state & accept) << 1) | (state & star), then the zero-width step over a star.
// Consecutive stars are merged when the pattern is compiled, so one closure step suffices.
void advance(const Word* state, const Word* accept, const Word* star, Word* next, std::size_t words)
{
    Word carry = 0;
    for (std::size_t w = 0; w < words; ++w) {
        const Word moved = state[w] & accept[w];
        next[w] = (moved << 1) | carry | (state[w] & star[w]);
        carry = moved >> 63;
    }
    carry = 0;
    for (std::size_t w = 0; w < words; ++w) {
        // Reading atStar before the carry comes in is enough: a carry from a star at bit 63 lands
        // on a position whose token is never itself a star.
        const Word atStar = next[w] & star[w];
        const Word spill = atStar >> 63;
        next[w] |= (atStar << 1) | carry;
        carry = spill;
    }
}

} // namespace

PatternMatcher::PatternMatcher(std::string_view pattern)
{
    std::size_t pos = 0;
    std::size_t prefixEnd = std::string_view::npos;
    // Only the first wildcard sets the end, later calls change nothing: "ab*c?" keeps 2, and so
    // the prefix "ab".
    auto endPrefix = [&](std::size_t at) {
        if (prefixEnd == std::string_view::npos) {
            prefixEnd = at;
        }
    };

    while (pos < pattern.size()) {
        const std::size_t start = pos;
        const char32_t c = CaseFold::decodeUtf8(pattern, pos);
        Token token{};
        if (c == '*') {
            endPrefix(start);
            if (!m_tokens.empty() && m_tokens.back().kind == Token::Star) {
                continue; // a run of stars means the same as one star
            }
            token.kind = Token::Star;
        } else if (c == '?') {
            endPrefix(start);
            token.kind = Token::AnyChar;
        } else if (c == '#') {
            endPrefix(start);
            token.kind = Token::Digit;
        } else if (c == '[' && pattern.find(']', pos) != std::string_view::npos) {
            endPrefix(start);
            token.kind = Token::Set;
            // The first "]" closes the set, even straight after the "[". Being an ASCII byte, it
            // is never swallowed by the decoding of a member, so inner stops exactly on close.
            const std::size_t close = pattern.find(']', pos);
            std::vector<char32_t> members;
            std::size_t inner = pos;
            while (inner < close) {
                members.push_back(CaseFold::decodeUtf8(pattern, inner));
            }
            std::size_t i = 0;
            if (!members.empty() && members[0] == '!') {
                token.negated = true;
                i = 1;
            }
            // In "[a-c-e]" the first three members give the range a to c; after the second hyphen
            // only one member is left, so the hyphen and e are taken singly.
            while (i < members.size()) {
                // "a-z" is a range; a hyphen first or last stands for itself.
                if (i + 2 < members.size() && members[i + 1] == '-') {
                    char32_t low = members[i];
                    char32_t high = members[i + 2];
                    if (low > high) {
                        std::swap(low, high);
                    }
                    token.ranges.push_back({low, high});
                    i += 3;
                } else {
                    token.ranges.push_back({members[i], members[i]});
                    ++i;
                }
            }
            pos = close + 1;
        } else {
            token.kind = Token::Literal;
            token.literal = CaseFold::foldCodePoint(c);
        }
        m_tokens.push_back(std::move(token));
    }

    m_literal = prefixEnd == std::string_view::npos;
    m_prefix = std::string(pattern.substr(0, m_literal ? pattern.size() : prefixEnd));
    std::string run;
    // Lengths are compared in bytes, and of equally long runs the first stays: "ab*cde?fgh" gives
    // "cde".
    for (const Token& token : m_tokens) {
        if (token.kind == Token::Literal) {
            CaseFold::appendUtf8(run, token.literal);
            if (run.size() > m_longestRun.size())
                m_longestRun = run;
        } else {
            run.clear();
        }
    }
    // all_of is true for no tokens at all, hence the test for empty: an empty pattern matches only
    // the empty text.
    m_everything =
        !m_tokens.empty() && std::all_of(m_tokens.begin(), m_tokens.end(),
                                         [](const Token& t) { return t.kind == Token::Star; });

    // One bit per token plus the accepting one, rounded up: 63 tokens give 127 / 64 = 1 word, 64
    // tokens give 2.
    m_words = (m_tokens.size() + 1 + 63) / 64;
    m_starMask.assign(m_words, 0);
    for (std::size_t i = 0; i < m_tokens.size(); ++i) {
        if (m_tokens[i].kind == Token::Star) {
            m_starMask[i / 64] |= Word{1} << (i % 64);
        }
    }
    buildAsciiMasks();
}

bool PatternMatcher::tokenMatches(const Token& token, char32_t folded, char32_t raw) const
{
    switch (token.kind) {
    case Token::Literal:
        return token.literal == folded;
    case Token::AnyChar:
        return true;
    case Token::Digit:
        return raw >= '0' && raw <= '9';
    case Token::Set: {
        bool in = false;
        // The folded test lets "[A-C]" take "b". The raw test serves ranges whose ends cross once
        // folded: "[Z-a]" still takes "_", which lies between the two as typed.
        for (const Range& r : token.ranges) {
            if ((raw >= r.low && raw <= r.high) || (folded >= CaseFold::foldCodePoint(r.low) &&
                                                    folded <= CaseFold::foldCodePoint(r.high))) {
                in = true;
                break;
            }
        }
        return token.negated ? !in : in;
    }
    case Token::Star:
        // Stars are stepped through m_starMask, so they never set an accept bit.
        return false;
    }
    return false;
}

// Rows are indexed by the unfolded code, so "A" and "a" have a row each and matches need not fold
// ASCII text.
void PatternMatcher::buildAsciiMasks()
{
    m_asciiMasks.assign(128 * m_words, 0);
    for (char32_t c = 0; c < 128; ++c) {
        const char32_t folded = CaseFold::foldCodePoint(c);
        for (std::size_t i = 0; i < m_tokens.size(); ++i) {
            if (tokenMatches(m_tokens[i], folded, c)) {
                m_asciiMasks[c * m_words + i / 64] |= Word{1} << (i % 64);
            }
        }
    }
}

bool PatternMatcher::matches(std::string_view text) const
{
    const std::size_t acceptBit = m_tokens.size();
    if (m_words == 1) {
        const Word star = m_starMask[0];
        Word state = 1;
        state |= (state & star) << 1;
        std::size_t pos = 0;
        while (pos < text.size()) {
            const auto b = static_cast<unsigned char>(text[pos]);
            Word accept;
            if (b < 0x80) {
                accept = m_asciiMasks[b];
                ++pos;
            } else {
                const char32_t raw = CaseFold::decodeUtf8(text, pos);
                const char32_t folded = CaseFold::foldCodePoint(raw);
                accept = 0;
                for (std::size_t i = 0; i < m_tokens.size(); ++i) {
                    if (tokenMatches(m_tokens[i], folded, raw)) {
                        accept |= Word{1} << i;
                    }
                }
            }
            // For "a*b" the star mask is 010 and the state starts as 001. Reading "axb", "a" gives
            // 010 and the star step makes it 110; "x" keeps 110 through the star alone; "b" gives
            // 1010, then 1110, whose bit 3 is the accepting one.
            Word next = ((state & accept) << 1) | (state & star);
            next |= (next & star) << 1;
            if (next == 0) {
                return false;
            }
            state = next;
        }
        return (state >> acceptBit) & 1;
    }

    std::vector<Word> state(m_words, 0);
    std::vector<Word> next(m_words, 0);
    std::vector<Word> accept(m_words, 0);
    const std::vector<Word> zero(m_words, 0);
    // Start in position 0, and after any leading star.
    state[0] = 1;
    {
        std::vector<Word> start(m_words, 0);
        // With no token accepting, advance keeps bit 0 only when token 0 is a star, and then adds
        // bit 1. Bit 0 is put back below for patterns that start otherwise.
        advance(state.data(), zero.data(), m_starMask.data(), start.data(), m_words);
        start[0] |= 1;
        state.swap(start);
    }
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto b = static_cast<unsigned char>(text[pos]);
        const Word* acceptWords;
        if (b < 0x80) {
            acceptWords = &m_asciiMasks[b * m_words];
            ++pos;
        } else {
            const char32_t raw = CaseFold::decodeUtf8(text, pos);
            const char32_t folded = CaseFold::foldCodePoint(raw);
            std::fill(accept.begin(), accept.end(), 0);
            for (std::size_t i = 0; i < m_tokens.size(); ++i) {
                if (tokenMatches(m_tokens[i], folded, raw)) {
                    accept[i / 64] |= Word{1} << (i % 64);
                }
            }
            acceptWords = accept.data();
        }
        advance(state.data(), acceptWords, m_starMask.data(), next.data(), m_words);
        if (std::all_of(next.begin(), next.end(), [](Word w) { return w == 0; })) {
            return false;
        }
        state.swap(next);
    }
    return (state[acceptBit / 64] >> (acceptBit % 64)) & 1;
}
