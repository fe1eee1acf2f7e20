// A set of fill ranks (a fill's place in the frame's back-to-front order) kept as bits
// with a summary word per 64 words, so that inserting, removing and finding the highest
// member below a rank take a few word operations however deep the fill stack is.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <vector>

namespace vexel {

// The set operations run for nearly every crossing of a walk; they are kept inline.
#define VEXEL_HOT_INLINE inline __attribute__((always_inline))

constexpr uint32_t kNoRank = 0xFFFFFFFFu;

enum RankFlag : uint8_t {
    kRankOccludes = 1,     // opaque and unclipped: hides every fill below it
    kRankMask = 2,         // a clip layer's mask, never painted
    kRankClipped = 4,      // shows only inside its mask chain
    kRankTransparent = 8,  // lets the fills below show through
    kRankLeftListed = 16,  // on the list of fills that edges left of the clip flip
    kRankSolid = 32,       // one colour at every pixel, no highlight
};

// The walk's state of one ranked fill, kept apart from the fill records so that the
// crossings of a sub-scanline touch one small dense array.
struct RankState {
    int32_t inside = 0;
    int32_t left = 0;
    uint8_t flags = 0;
};

// A summary bit is set whenever its word gains a member and cleared only when a search
// finds the word empty, so that removals stay as cheap as insertions.
class RankSet {
public:
    static constexpr int64_t kNone = -1;

    // Makes room for ranks 0 .. ranks - 1 and empties the set; storage only grows.
    void prepare(uint32_t ranks) {
        size_t wordCount = (size_t(ranks) + 63) / 64 + 1;
        if (words.size() < wordCount) words.resize(wordCount);
        size_t summaryCount = (wordCount + 63) / 64;
        if (summary.size() < summaryCount) summary.resize(summaryCount);
        std::fill(words.begin(), words.end(), 0);
        std::fill(summary.begin(), summary.end(), 0);
        limit = uint32_t(wordCount * 64);
        top = kNone;
    }
    void reset() {
        std::vector<uint64_t>().swap(words);
        std::vector<uint64_t>().swap(summary);
        limit = 0;
        top = kNone;
    }

    bool empty() const { return top == kNone; }
    bool contains(uint32_t r) const { return (words[r >> 6] >> (r & 63)) & 1; }

    VEXEL_HOT_INLINE void insert(uint32_t r) {
        assert(r < limit && !contains(r));
        words[r >> 6] |= bit(r & 63);
        summary[r >> 12] |= bit((r >> 6) & 63);
        if (int64_t(r) > top) top = r;
    }
    VEXEL_HOT_INLINE void erase(uint32_t r) {
        assert(r < limit && contains(r));
        words[r >> 6] &= ~bit(r & 63);
        if (int64_t(r) == top) top = below(r);
    }

    // Inserts r when `change` is set and r is out, erases it when set and r is in, and does
    // nothing otherwise; without branches when r is below the highest member, as it is for
    // the hidden crossings of a walk.
    VEXEL_HOT_INLINE void flip(uint32_t r, bool change) {
        assert(r < limit);
        uint64_t mask = uint64_t(0) - uint64_t(change);
        words[r >> 6] ^= bit(r & 63) & mask;
        summary[r >> 12] |= bit((r >> 6) & 63) & mask;
        if (int64_t(r) >= top) top = contains(r) ? int64_t(r) : below(r);
    }

    int64_t highest() const { return top; }

    // The highest member below `r`, or kNone.
    int64_t below(uint32_t r) const {
        if (r == 0) return kNone;
        uint32_t last = r - 1;
        uint32_t w = last >> 6;
        uint64_t inWord = words[w] & upTo(last & 63);
        if (inWord) return int64_t(w) * 64 + topBit(inWord);
        if (w == 0) return kNone;
        uint32_t prevWord = w - 1;
        int64_t s = prevWord >> 6;
        uint64_t sum = summary[size_t(s)] & upTo(prevWord & 63);
        for (;;) {
            while (sum == 0) {
                if (--s < 0) return kNone;
                sum = summary[size_t(s)];
            }
            int64_t word = s * 64 + topBit(sum);
            if (words[size_t(word)]) return word * 64 + topBit(words[size_t(word)]);
            // A word emptied by removals: forget its summary bit on the way.
            summary[size_t(s)] &= ~bit(uint32_t(word & 63));
            sum &= ~bit(uint32_t(word & 63));
        }
    }

    // Calls visit(rank) for every member, lowest first, and empties the set.
    template <typename Visit>
    void drain(Visit visit) {
        if (top == kNone) return;
        size_t lastSummary = size_t(top >> 12);
        for (size_t s = 0; s <= lastSummary; s++) {
            for (uint64_t sum = summary[s]; sum; sum &= sum - 1) {
                size_t w = s * 64 + size_t(__builtin_ctzll(sum));
                for (uint64_t bits = words[w]; bits; bits &= bits - 1) {
                    visit(uint32_t(w * 64 + size_t(__builtin_ctzll(bits))));
                }
                words[w] = 0;
            }
            summary[s] = 0;
        }
        top = kNone;
    }

private:
    static uint64_t bit(uint32_t i) { return uint64_t(1) << i; }
    // Bits 0 .. i inclusive.
    static uint64_t upTo(uint32_t i) { return ~uint64_t(0) >> (63 - i); }
    static int64_t topBit(uint64_t v) { return 63 - __builtin_clzll(v); }

    std::vector<uint64_t> words;
    // Mutable: searches drop the bits of words they find empty.
    mutable std::vector<uint64_t> summary;
    uint32_t limit = 0;
    int64_t top = kNone;
};

}  // namespace vexel
