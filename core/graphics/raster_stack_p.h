// The crossing events of the walk and the fill stack they change, inline so that the
// walk over every edge of every sub-scanline makes no calls for them.
#pragma once

#include <algorithm>

#include "core/graphics/raster_context.h"
#include "core/graphics/raster_context_p.h"

namespace vexel {

VEXEL_HOT_INLINE void RasterContext::edgeEvent(const ActiveEdge& e) {
    switch (e.rule) {
        case kRuleTwoFill:
            if (e.rankA != kNoRank) toggleRank(e.rankA, e.x);
            if (e.rankB != kNoRank) toggleRank(e.rankB, e.x);
            break;
        case kRuleNonZero:
            if (e.rankA != kNoRank) windRank(e.rankA, e.direction, e.x);
            break;
        default:
            if (e.rankA != kNoRank) toggleRank(e.rankA, e.x);
            break;
    }
}

// Crossings of fills below the topmost occluder paint nothing and cannot change it; most
// crossings are such, so they only flip bits, without branches.
VEXEL_HOT_INLINE void RasterContext::toggleRank(uint32_t r, int32_t x) {
    RankState& s = rankStates[r];
    if (int64_t(r) < topOccluder) {
        s.inside = s.inside == 0;
        insideSet.flip(r, true);
        occluderSet.flip(r, s.flags & kRankOccludes);
        return;
    }
    if (s.inside) {
        removeRank(r, x);
        s.inside = 0;
    } else {
        insertRank(r, x);
        s.inside = 1;
    }
}

VEXEL_HOT_INLINE void RasterContext::windRank(uint32_t r, int delta, int32_t x) {
    RankState& s = rankStates[r];
    if (int64_t(r) < topOccluder) {
        int32_t before = s.inside;
        s.inside += delta;
        bool change = (before == 0) != (s.inside == 0);
        insideSet.flip(r, change);
        occluderSet.flip(r, change && (s.flags & kRankOccludes));
        return;
    }
    if (delta == 0) return;
    if (s.inside == 0) {
        insertRank(r, x);
        s.inside = delta;
    } else if (s.inside + delta == 0) {
        // Still inside while the span up to this crossing is painted.
        removeRank(r, x);
        s.inside = 0;
    } else {
        s.inside += delta;
    }
}

// A crossing is painted up to unless an opaque, unclipped fill above the changing one
// hides it; the fill's own rank never counts as above it.
VEXEL_HOT_INLINE void RasterContext::insertRank(uint32_t r, int32_t x) {
    if (topOccluder <= int64_t(r)) paintTo(x);
    enterStack(r);
}

VEXEL_HOT_INLINE void RasterContext::removeRank(uint32_t r, int32_t x) {
    if (topOccluder <= int64_t(r)) paintTo(x);
    leaveStack(r);
}

VEXEL_HOT_INLINE void RasterContext::enterStack(uint32_t r) {
    insideSet.insert(r);
    if (rankStates[r].flags & kRankOccludes) {
        occluderSet.insert(r);
        topOccluder = std::max(topOccluder, int64_t(r));
    }
}

VEXEL_HOT_INLINE void RasterContext::leaveStack(uint32_t r) {
    insideSet.erase(r);
    if (rankStates[r].flags & kRankOccludes) {
        occluderSet.erase(r);
        if (topOccluder == int64_t(r)) topOccluder = occluderSet.highest();
    }
}

}  // namespace vexel
