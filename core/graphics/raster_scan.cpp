#include <algorithm>
#include <cassert>
#include <new>

#include "core/graphics/raster_context.h"
#include "core/graphics/raster_context_p.h"

namespace vexel {

void RasterContext::scan() {
    if (!frameOpen) return;
    addFocusEdges();
    if (activePool.elementSize() == 0) activePool.init(sizeof(ActiveEdge), 64, true);
    insideSet.prepare(rankCount);
    occluderSet.prepare(rankCount);
    topOccluder = RankSet::kNone;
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
        activateBucket(y);
        sortActive();
        if (factor == 1) {
            selectRow(y);
        } else if ((y & mask) == 0) {
            startRowRuns();
        }
        walkRow(y);
        if (factor > 1 && (y & mask) == mask) {
            resolveRow(y >> factorShift);
            freeRuns();
        }
        if ((y & 31) == 0 && service) {
            service(serviceData);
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

void RasterContext::activateBucket(int32_t y) {
    Edge* e = buckets[size_t(y - clipTop)];
    buckets[size_t(y - clipTop)] = nullptr;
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
        if (!memory) return;
        ActiveEdge* a = new (memory) ActiveEdge();
        setupActiveEdge(*a, *e, std::max<int32_t>(y, e->y0), factor == 1);
        insertActive(a);
    }
}

void RasterContext::insertActive(ActiveEdge* a) {
    ActiveEdge* at = lastInserted ? lastInserted : activeHead;
    lastInserted = a;
    if (!at) {
        activeHead = a;
        return;
    }
    // Walk from the previous insertion towards the new edge's x.
    while (at->x < a->x && at->next) at = at->next;
    while (at->x > a->x && at->prev) at = at->prev;
    if (at->x <= a->x) {
        a->prev = at;
        a->next = at->next;
        if (at->next) at->next->prev = a;
        at->next = a;
    } else {
        a->next = at;
        a->prev = at->prev;
        if (at->prev) at->prev->next = a;
        else activeHead = a;
        at->prev = a;
    }
}

// The list is nearly sorted: each edge that stepped past its left neighbour moves back to
// its place, which leaves the same order as repeated adjacent swaps.
void RasterContext::sortActive() {
    for (ActiveEdge* a = activeHead ? activeHead->next : nullptr; a;) {
        ActiveEdge* next = a->next;
        if (a->x < a->prev->x) {
            ActiveEdge* at = a->prev;
            a->prev->next = a->next;
            if (a->next) a->next->prev = a->prev;
            while (at->prev && at->prev->x > a->x) at = at->prev;
            // a goes just before `at`.
            a->next = at;
            a->prev = at->prev;
            if (at->prev) at->prev->next = a;
            else activeHead = a;
            at->prev = a;
        }
        a = next;
    }
}

void RasterContext::walkRow(int32_t y) {
    clearStack();
    if (!leftFills.empty()) enterLeftFills();
    lastX = clipLeft;
    runCursor = runHead;
    for (ActiveEdge* a = activeHead; a;) {
        ActiveEdge* next = a->next;
        edgeEvent(*a);
        if (y + 1 >= a->lastRow) {
            removeActive(a);
        } else {
            stepActiveEdge(*a, y + 1);
        }
        a = next;
    }
    // Edges right of the clip are never bucketed; what is still inside reaches the clip's end.
    if (!insideSet.empty()) paintTo(clipRight);
}

void RasterContext::removeActive(ActiveEdge* a) {
    if (a->prev) a->prev->next = a->next;
    else activeHead = a->next;
    if (a->next) a->next->prev = a->prev;
    if (lastInserted == a) lastInserted = a->prev ? a->prev : a->next;
    activePool.release(a);
}

void RasterContext::releaseActive() {
    while (activeHead) removeActive(activeHead);
    lastInserted = nullptr;
}

}  // namespace vexel
