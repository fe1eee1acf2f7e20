#include <algorithm>
#include <cassert>
#include <new>

#include "core/graphics/raster_context.h"
#include "core/graphics/raster_context_p.h"
#include "core/graphics/raster_stack_p.h"

namespace vexel {

void RasterContext::scan() {
    if (!frameOpen) return;
    addFocusEdges();
    if (activePool.elementSize() == 0) activePool.init(sizeof(ActiveEdge), 64, true);
    insideSet.prepare(rankCount);
    occluderSet.prepare(rankCount);
    topOccluder = RankSet::kNone;
    computeRankFlags();
    int32_t mask = factor - 1;
    // With no edges the lowest row is still maximal; adding the clip top would overflow.
    if (lowestRow > highestRow) lowestRow = highestRow;
    int32_t start = std::max(clipTop, (lowestRow + clipTop) & ~mask);
    int32_t end = std::min(clipBottom, (highestRow + clipTop + mask) & ~mask);
    for (int32_t y = start; y < end; y++) {
        if (!activeHead && leftEdgeCount == 0 && (y & mask) == 0) {
            int32_t busy = nextBusyRow(y, end);
            if (busy >= end) break;
            y = busy & ~mask;
        }
        currentRow = y;
        if (leftEdgeCount > 0) endLeftEdges(y);
        // Only the first row and rows after a skip still hold their bucket: every walk
        // merges the next row's edges.
        activateBucket(y);
        if (factor == 1) {
            selectRow(y);
        } else if ((y & mask) == 0) {
            startRowRuns();
        }
        walkRow(y, y + 1 < end);
        if (factor > 1 && (y & mask) == mask) {
            resolveRow(y >> factorShift);
            freeRuns();
        }
        if ((y & 31) == 0 && service != nullptr) {
            service->serviceDuringRender();
            serviceCalls++;
        }
    }
    releaseActive();
    freeRuns();
    clearStack();
    clearLeftState();
    freeTemporaries();
    frameOpen = false;
}

int32_t RasterContext::nextBusyRow(int32_t y, int32_t end) const {
    for (int32_t row = y; row < end; row++) {
        if (buckets[size_t(row - clipTop)]) return row;
    }
    return end;
}

// Empties the bucket of row y into `newcomers`, set up for that row and sorted by x;
// edges left of the clip only record their fills' flips and where they stop.
size_t RasterContext::takeNewcomers(int32_t y) {
    newcomers.clear();
    Edge*& slot = buckets[size_t(y - clipTop)];
    Edge* e = slot;
    slot = nullptr;
    for (Edge* next; e; e = next) {
        next = e->bucketNext;
        if (e->y1 <= y) continue;
        if (isLeftOfClip(*e)) {
            addLeftEdge(e, 1);
            if (e->y1 - clipTop < bucketCount) {
                e->bucketNext = leftEnds[size_t(e->y1 - clipTop)];
                leftEnds[size_t(e->y1 - clipTop)] = e;
            }
            continue;
        }
        void* memory = activePool.allocate();
        if (!memory) break;
        ActiveEdge* a = new (memory) ActiveEdge();
        setupActiveEdge(*a, *e, std::max<int32_t>(y, e->y0), factor == 1);
        newcomers.push_back(a);
    }
    std::sort(newcomers.begin(), newcomers.end(),
              [](const ActiveEdge* p, const ActiveEdge* q) { return p->x < q->x; });
    return newcomers.size();
}

void RasterContext::activateBucket(int32_t y) {
    if (!buckets[size_t(y - clipTop)]) return;
    size_t count = takeNewcomers(y);
    // Merge into the sorted list from its tail backwards.
    ActiveEdge* tail = activeHead;
    while (tail && tail->next) tail = tail->next;
    for (size_t i = 0; i < count; i++) tail = insertFrom(newcomers[i], tail);
    newcomers.clear();
}

// Links `a` into the sorted list after the last edge at or left of its x, searching back
// from `tail` (the list's last edge, or null for an empty list); returns the new tail.
ActiveEdge* RasterContext::insertFrom(ActiveEdge* a, ActiveEdge* tail) {
    ActiveEdge* at = tail;
    while (at && at->x > a->x) at = at->prev;
    a->prev = at;
    a->next = at ? at->next : activeHead;
    if (a->next) a->next->prev = a;
    if (at) at->next = a;
    else activeHead = a;
    return (at == tail) ? a : tail;
}

// `a` has just been stepped and follows `tail`, the last edge of the already stepped and
// sorted front of the list; it moves back to its place there. Returns the new tail.
ActiveEdge* RasterContext::placeStepped(ActiveEdge* a, ActiveEdge* tail) {
    if (!tail || tail->x <= a->x) return a;
    tail->next = a->next;
    if (a->next) a->next->prev = tail;
    ActiveEdge* at = tail->prev;
    while (at && at->x > a->x) at = at->prev;
    a->prev = at;
    a->next = at ? at->next : activeHead;
    a->next->prev = a;
    if (at) at->next = a;
    else activeHead = a;
    return tail;
}

// One sub-scanline: every crossing's event left to right, then each edge is stepped to the
// next row and kept sorted, and the next row's new edges are merged in on the way.
void RasterContext::walkRow(int32_t y, bool mergeNext) {
    clearStack();
    if (!leftRanks.empty()) enterLeftFills();
    lastX = clipLeft;
    runCursor = runHead;
    size_t count = mergeNext && buckets[size_t(y + 1 - clipTop)] ? takeNewcomers(y + 1) : 0;
    size_t merged = 0;
    ActiveEdge* tail = nullptr;
    for (ActiveEdge* a = activeHead; a;) {
        ActiveEdge* next = a->next;
        edgeEvent(*a);
        if (y + 1 >= a->lastRow) {
            removeActive(a);
        } else {
            stepToRow(*a, y + 1);
            tail = placeStepped(a, tail);
            while (merged < count && newcomers[merged]->x <= tail->x) {
                tail = insertFrom(newcomers[merged++], tail);
            }
        }
        a = next;
    }
    while (merged < count) tail = insertFrom(newcomers[merged++], tail);
    newcomers.clear();
    // Edges right of the clip are never bucketed; what is still inside reaches the clip's end.
    if (!insideSet.empty()) paintTo(clipRight);
}

void RasterContext::removeActive(ActiveEdge* a) {
    if (a->prev) a->prev->next = a->next;
    else activeHead = a->next;
    if (a->next) a->next->prev = a->prev;
    activePool.release(a);
}

void RasterContext::releaseActive() {
    while (activeHead) removeActive(activeHead);
    for (ActiveEdge* a : newcomers) activePool.release(a);
    newcomers.clear();
}

}  // namespace vexel
