#include <algorithm>
#include <cassert>

#include "core/graphics/raster_context.h"
#include "core/graphics/raster_context_p.h"
#include "core/graphics/raster_fill_p.h"
#include "core/graphics/raster_stack_p.h"

namespace vexel {

bool RasterContext::isRegistered(const RenderFill* f) const {
    return f->rank < rankCount && rankFills[f->rank] == f;
}

void RasterContext::registerFill(RenderFill* f) {
    if (rankCount >= rankFills.size()) {
        size_t grown = std::max<size_t>(64, rankFills.size() * 2);
        rankFills.resize(grown);
        rankStates.resize(grown);
        rankColours.resize(grown);
    }
    f->rank = rankCount;
    rankFills[rankCount] = f;
    rankStates[rankCount] = RankState();
    rankCount++;
    f->cacheX = f->cacheRow = -1;
}

// Ranks follow `order`: the object's fills are sorted by it (stably, so equal orders keep
// their list order) and ranked after every fill of the objects added before.
void RasterContext::rankObjectFills(RenderFill* fills) {
    objectFills.clear();
    for (RenderFill* f = fills; f; f = f->next) {
        RenderFill** at = &objectFills.emplace_back(f);
        // Insertion sort: a shape's fills are few and mostly in order already.
        while (at != objectFills.data() && at[-1]->order > f->order) {
            at[0] = at[-1];
            --at;
        }
        *at = f;
    }
    for (RenderFill* f : objectFills) registerFill(f);
}

// Fills keep their kind, transparency and clip reference through a scan; the walk reads
// them as flags beside the inside state.
void RasterContext::computeRankFlags() {
    for (uint32_t r = 0; r < rankCount; r++) {
        const RenderFill& f = *rankFills[r];
        uint8_t flags = 0;
        if (!f.transparent && f.clip == nullptr) flags |= kRankOccludes;
        if (f.kind == kFillMask) flags |= kRankMask;
        if (f.clip != nullptr) flags |= kRankClipped;
        if (f.transparent) flags |= kRankTransparent;
        if (isSolidFill(f) && f.highlight == kHighlightNone) flags |= kRankSolid;
        rankStates[r].flags = flags;
        rankColours[r] = uint64_t(f.colour.blue) | uint64_t(f.colour.green) << 16 |
                         uint64_t(f.colour.red) << 32 | uint64_t(f.colour.alpha) << 48;
    }
}

bool RasterContext::isLeftOfClip(const Edge& e) const {
    int32_t right = std::max({e.x0, e.cx, e.x1});
    return right < clipLeft && right + stepSlack(e) < clipLeft;
}

void RasterContext::flipLeft(uint32_t rank, int delta, bool toggle) {
    if (rank == kNoRank) return;
    RankState& s = rankStates[rank];
    s.left = toggle ? (s.left ? 0 : 1) : s.left + delta;
    if (!(s.flags & kRankLeftListed)) {
        s.flags |= kRankLeftListed;
        leftRanks.push_back(rank);
    }
}

// The crossing of a left edge is always left of the clip: only its parity or winding
// matters, and that is the same on every sub-scanline it spans. `sign` is +1 when it
// starts and -1 when it stops.
void RasterContext::addLeftEdge(const Edge* e, int sign) {
    uint32_t a = e->fillA ? e->fillA->rank : kNoRank;
    uint32_t b = e->fillB ? e->fillB->rank : kNoRank;
    switch (e->rule) {
        case kRuleTwoFill:
            flipLeft(a, 0, true);
            flipLeft(b, 0, true);
            break;
        case kRuleNonZero:
            flipLeft(a, sign * e->direction, false);
            break;
        default:
            flipLeft(a, 0, true);
            break;
    }
    leftEdgeCount += sign;
    assert(leftEdgeCount >= 0);
}

void RasterContext::endLeftEdges(int32_t y) {
    Edge*& slot = leftEnds[size_t(y - clipTop)];
    for (Edge* e = slot; e; e = e->bucketNext) addLeftEdge(e, -1);
    slot = nullptr;
}

// Puts the fills that left edges leave inside on the stack at the start of a walk; the
// list drops fills whose left state went back to outside.
void RasterContext::enterLeftFills() {
    size_t kept = 0;
    for (uint32_t r : leftRanks) {
        RankState& s = rankStates[r];
        if (s.left == 0) {
            s.flags &= uint8_t(~kRankLeftListed);
            continue;
        }
        leftRanks[kept++] = r;
        s.inside = s.left;
        enterStack(r);
    }
    leftRanks.resize(kept);
}

void RasterContext::clearLeftState() {
    for (uint32_t r : leftRanks) {
        rankStates[r].left = 0;
        rankStates[r].flags &= uint8_t(~kRankLeftListed);
    }
    leftRanks.clear();
    leftEdgeCount = 0;
}

}  // namespace vexel
