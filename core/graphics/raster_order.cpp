#include <algorithm>
#include <cassert>

#include "core/graphics/raster_context.h"
#include "core/graphics/raster_context_p.h"

namespace vexel {

bool RasterContext::isRegistered(const RenderFill* f) const {
    return f->rank < rankCount && rankFills[f->rank] == f;
}

void RasterContext::registerFill(RenderFill* f) {
    if (rankCount >= rankFills.size()) rankFills.resize(std::max<size_t>(64, rankFills.size() * 2));
    f->rank = rankCount;
    rankFills[rankCount++] = f;
    f->inside = 0;
    f->leftInside = 0;
    f->leftListed = false;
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

bool RasterContext::isLeftOfClip(const Edge& e) const {
    return std::max({e.x0, e.cx, e.x1}) + stepSlack(e) < clipLeft;
}

// The crossing of a left edge is always left of the clip: only its parity or winding
// matters, and that is the same on every sub-scanline it spans. `sign` is +1 when it
// starts and -1 when it stops.
void RasterContext::addLeftEdge(Edge* e, int sign) {
    auto flip = [this](RenderFill* f, int delta, bool toggle) {
        if (!f) return;
        f->leftInside = toggle ? (f->leftInside ? 0 : 1) : f->leftInside + delta;
        if (!f->leftListed) {
            f->leftListed = true;
            leftFills.push_back(f);
        }
    };
    switch (e->rule) {
        case kRuleTwoFill:
            flip(e->fillA, 0, true);
            flip(e->fillB, 0, true);
            break;
        case kRuleNonZero:
            flip(e->fillA, sign * e->direction, false);
            break;
        default:
            flip(e->fillA, 0, true);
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
    for (RenderFill* f : leftFills) {
        if (f->leftInside == 0) {
            f->leftListed = false;
            continue;
        }
        leftFills[kept++] = f;
        f->inside = f->leftInside;
        enterStack(f);
    }
    leftFills.resize(kept);
}

void RasterContext::clearLeftState() {
    for (RenderFill* f : leftFills) {
        f->leftInside = 0;
        f->leftListed = false;
    }
    leftFills.clear();
    leftEdgeCount = 0;
}

}  // namespace vexel
