/*
 * Hands out and takes back the edge and fill records of the rasterizer, and measures edge lists.
 * Each pool is set up on its first allocation, and callers must expect null when a limit is
 * reached or the pool has no memory.
 */
#include "core/graphics/render_edge.h"

#include "core/graphics/fill_paint.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace vexel {

// Only the address matters; it differs from null, which means that a fill has no clip.
const RenderFill* clipRootMarker() {
    static const RenderFill root;
    return &root;
}

Edge* RenderPools::newEdge() {
    // The limit counts live records, so freeing edges makes room again.
    if (edgeLimit > 0 && edges.liveCount() >= edgeLimit) return nullptr;
    if (edges.elementSize() == 0) edges.init(sizeof(Edge), kEdgesPerBlock, true);
    void* p = edges.allocate();
    return p ? new (p) Edge() : nullptr;
}

RenderFill* RenderPools::newFill() {
    if (fillLimit > 0 && fills.liveCount() >= fillLimit) return nullptr;
    if (fills.elementSize() == 0) fills.init(sizeof(RenderFill), kFillsPerBlock, true);
    void* p = fills.allocate();
    return p ? new (p) RenderFill() : nullptr;
}

void RenderPools::freeFill(RenderFill* f) {
    if (!f) return;
    // The paint state hangs off the fill, so it goes before the record does.
    releaseFillPaint(*this, *f);
    fills.release(f);
}

void RenderPools::freeEdges(Edge* list) {
    while (list) {
        // The link is read before its record returns to the pool.
        Edge* next = list->next;
        edges.release(list);
        list = next;
    }
}

void RenderPools::freeFills(RenderFill* list) {
    while (list) {
        RenderFill* next = list->next;
        releaseFillPaint(*this, *list);
        fills.release(list);
        list = next;
    }
}

void RenderPools::reset() {
    edges.reset();
    fills.reset();
    paints.reset();
}

void freeEdgeList(RenderPools& pools, EdgeList& list) {
    pools.freeEdges(list.edges);
    pools.freeFills(list.fills);
    // Clears the pointers to the freed records, so freeing the list again does nothing.
    list = EdgeList();
}

Rect edgeBounds(const Edge* list) {
    Rect r;
    for (const Edge* e = list; e; e = e->next) {
        // A quadratic curve stays within the triangle of its three points, so this box holds it,
        // though it may be larger.
        int32_t xmin = std::min({e->x0, e->cx, e->x1});
        int32_t xmax = std::max({e->x0, e->cx, e->x1});
        int32_t ymin = std::min({e->y0, e->cy, e->y1});
        int32_t ymax = std::max({e->y0, e->cy, e->y1});
        if (r.isEmpty()) {
            r = Rect::make(xmin, xmax, ymin, ymax);
        } else {
            r.xmin = std::min(r.xmin, xmin);
            r.xmax = std::max(r.xmax, xmax);
            r.ymin = std::min(r.ymin, ymin);
            r.ymax = std::max(r.ymax, ymax);
        }
    }
    return r;
}

int64_t edgeRows(const Edge* list) {
    int64_t rows = 0;
    // A span from 3 to 7 counts 5 rows, and a flat edge still counts 1.
    for (const Edge* e = list; e; e = e->next) rows += std::abs(int32_t(e->y1) - int32_t(e->y0)) + 1;
    return rows;
}

}  // namespace vexel
