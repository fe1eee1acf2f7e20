/*
 * Turns the set of fills that are inside into pixels or coverage for the span between two edge
 * crossings. paintTo clips the span and picks a route: direct accumulation for a lone solid
 * colour, immediate compositing at factor 1, or recorded coverage otherwise. Compositing takes the
 * visible fills top first from collectVisible and blends them from the bottom up in pieces.
 * selectRow must have set the target row before anything is composed, because reads and writes go
 * through it.
 */
#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "core/graphics/fill_procs.h"
#include "core/graphics/raster_colour_p.h"
#include "core/graphics/raster_context.h"
#include "core/graphics/raster_context_p.h"
#include "core/graphics/raster_fill_p.h"
#include "core/graphics/raster_stack_p.h"

namespace vexel {

void RasterContext::clearStack() {
    // Only ranks still in the set need their inside state zeroed, so the whole rank table is not
    // walked.
    insideSet.drain([this](uint32_t r) { rankStates[r].inside = 0; });
    occluderSet.drain([](uint32_t) {});
    topOccluder = RankSet::kNone;
}

// Every mask up the chain must be inside; a mask that was not added this frame is not.
bool RasterContext::clipChainInside(const RenderFill* f) const {
    const RenderFill* root = clipRootMarker();
    int guard = 0;
    for (const RenderFill* m = f->clip; m && m != root; m = m->clip) {
        // Registration is checked before the state is read, because an unregistered mask's rank
        // may be out of range or belong to another fill. The guard ends a chain that loops,
        // treating it as outside.
        if (!isRegistered(m) || rankStates[m->rank].inside == 0 || ++guard > 1000) return false;
    }
    return true;
}

int RasterContext::collectVisible(uint32_t* out, int limit) const {
    int n = 0;
    for (int64_t r = insideSet.highest(); r >= 0; r = insideSet.below(uint32_t(r))) {
        uint8_t flags = rankStates[size_t(r)].flags;
        if (flags & kRankMask) continue;
        if ((flags & kRankClipped) && !clipChainInside(rankFills[size_t(r)])) continue;
        if (n < limit) {
            out[n++] = uint32_t(r);
        } else {
            // Past the limit the last slot is overwritten by each lower fill, so the list still
            // ends with the bottommost one: with a limit of 255 and 300 transparent fills over an
            // opaque one, entry 254 is the opaque fill.
            out[limit - 1] = uint32_t(r);
        }
        if (!(flags & kRankTransparent)) break;
    }
    return n;
}

void RasterContext::paintTo(int32_t x) {
    int32_t x0 = std::max(lastX, clipLeft);
    int32_t x1 = std::min(x, clipRight);
    // Advances even when nothing is painted, so that the next span starts at this crossing and not
    // at an older one.
    lastX = x;
    if (x1 <= x0 || insideSet.empty()) return;
    int64_t top = insideSet.highest();
    if (accumulating && top == topOccluder && (rankStates[size_t(top)].flags & kRankSolid)) {
        // The topmost fill is opaque, unclipped and solid: the span is its colour alone.
        accumulateSpan(x0, x1, rankColours[size_t(top)]);
        return;
    }
    if (factor == 1) {
        int n = collectVisible(collectedRanks, kMaxStackFills);
        for (int i = 0; i < n; i++) collected[i] = rankFills[collectedRanks[i]];
        if (n > 0) composeSpan(collected, n, x0, x1, currentRow);
    } else {
        recordCoverage(x0, x1);
    }
}

void RasterContext::selectRow(int32_t pixelRow) {
    target.row = pixelRow;
    target.rowBits = pixels->row(pixelRow);
}

void RasterContext::composeSpan(RenderFill* const* fills, int n, int32_t x0, int32_t x1,
                                int32_t row) {
    const RenderFill* top = fills[0];
    if (n == 1 && !top->transparent && isSolidFill(*top) && top->highlight == kHighlightNone) {
        writeSolid(target, x0, x1 - x0, top->colour);
        return;
    }
    // The span buffers hold kSpanPiece pixels, so a span of 600 is composed as 256, 256 and 88.
    for (int32_t x = x0; x < x1; x += kSpanPiece) {
        composePiece(fills, n, x, std::min(kSpanPiece, x1 - x), row);
    }
}

void RasterContext::composePiece(RenderFill* const* fills, int n, int32_t x, int32_t count,
                                 int32_t row) {
    if (composeColours(fills, n, x, count, row, spanBuffer)) {
        writeSolid(target, x, count, spanBuffer[0]);
    } else {
        writePixels(target, x, count, spanBuffer);
    }
}

// The colours of `fills` (top first) composited over pixels x .. x + count - 1 of a row;
// true when they are one colour, which is then only in out[0].
bool RasterContext::composeColours(RenderFill* const* fills, int n, int32_t x, int32_t count,
                                   int32_t row, RgbaWide* out) {
    assert(count <= kSpanPiece);
    const RenderFill* bottom = fills[n - 1];
    int next = n - 1;
    if (bottom->transparent) {
        // No opaque fill lies beneath, so blending starts from the pixels already in the row or
        // from white with zero alpha. next still points at the bottom fill, which is blended like
        // the others.
        if (noBackground) {
            readPixels(*pixels, target.rowBits, x, count, out);
        } else {
            std::fill(out, out + count, makeWide(255, 255, 255, 0));
        }
    } else if (isSolidFill(*bottom) && bottom->highlight == kHighlightNone) {
        Lanes c = toLanes(bottom->colour);
        next = n - 2;
        // Solid fills at the bottom fold into one colour before any per-pixel work. With four
        // fills of which only fills[1] is not solid, fills[3] and fills[2] fold together, and the
        // loop below blends fills[1] and then fills[0].
        while (next >= 0 && isSolidFill(*fills[next]) && fills[next]->highlight == kHighlightNone) {
            c = over(toLanes(fills[next]->colour), c);
            next--;
        }
        out[0] = fromLanes(c);
        if (next < 0) return true;
        std::fill(out + 1, out + count, out[0]);
    } else {
        fetchSpan(*bottom, x, count, row, out);
        next = n - 2;
    }
    for (int i = next; i >= 0; i--) {
        const RenderFill& f = *fills[i];
        if (isSolidFill(f) && f.highlight == kHighlightNone) {
            Lanes src = toLanes(f.colour);
            for (int32_t k = 0; k < count; k++) out[k] = fromLanes(over(src, toLanes(out[k])));
        } else {
            // out holds the result so far, so the fill's own colours need a separate buffer.
            fetchSpan(f, x, count, row, spanScratch);
            for (int32_t k = 0; k < count; k++) out[k] = overWide(spanScratch[k], out[k]);
        }
    }
    return false;
}

}  // namespace vexel
