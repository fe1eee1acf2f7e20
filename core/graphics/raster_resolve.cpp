#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "core/graphics/raster_colour_p.h"
#include "core/graphics/raster_context.h"
#include "core/graphics/raster_context_p.h"
#include "core/graphics/raster_fill_p.h"

namespace vexel {

namespace {

bool sameSlot(const CoverageRun& run, int s, RenderFill* const* fills, int n) {
    return run.counts[s] == n && std::equal(fills, fills + n, run.fills[s]);
}

Lanes slotColour(const CoverageRun& run, int s, int32_t x, int32_t row) {
    int n = run.counts[s];
    Lanes c = toLanes(fetchPixel(*run.fills[s][n - 1], x, row));
    for (int i = n - 2; i >= 0; i--) c = over(toLanes(fetchPixel(*run.fills[s][i], x, row)), c);
    return c;
}

// The sum over the run's slots of their composited colours at pixel x.
Lanes runColour(const CoverageRun& run, int32_t x, int32_t row) {
    if (run.identical) return scaleLanes(slotColour(run, 0, x, row), run.slots);
    Lanes sum;
    for (int s = 0; s < run.slots; s++) sum = addLanes(sum, slotColour(run, s, x, row));
    return sum;
}

}  // namespace

void RasterContext::startRowRuns() {
    freeRuns();
    if (runPool.elementSize() == 0) runPool.init(sizeof(CoverageRun), 128, true);
    void* memory = runPool.allocate();
    if (!memory) return;
    runHead = new (memory) CoverageRun();
    runHead->xs = clipLeft;
    runHead->xe = clipRight;
    runCursor = runHead;
}

void RasterContext::freeRuns() {
    while (runHead) {
        CoverageRun* next = runHead->next;
        runPool.release(runHead);
        runHead = next;
    }
    runCursor = nullptr;
}

CoverageRun* RasterContext::splitRun(CoverageRun* run, int32_t at) {
    assert(at > run->xs && at < run->xe);
    void* memory = runPool.allocate();
    if (!memory) return nullptr;
    CoverageRun* second = static_cast<CoverageRun*>(memory);
    std::memcpy(static_cast<void*>(second), run, offsetof(CoverageRun, fills));
    for (int s = 0; s < run->slots; s++) {
        std::memcpy(second->fills[s], run->fills[s], sizeof(RenderFill*) * run->counts[s]);
    }
    second->xs = at;
    run->xe = at;
    run->next = second;
    return second;
}

void RasterContext::recordCoverage(int32_t x0, int32_t x1) {
    RenderFill* list[kRunSlotFills];
    int n = collectVisible(list, kRunSlotFills);
    if (n == 0) return;
    CoverageRun* run = runCursor ? runCursor : runHead;
    while (run && run->xe <= x0) run = run->next;
    if (!run) return;
    if (run->xs < x0 && !(run = splitRun(run, x0))) return;
    uint8_t kinds = 0;
    bool transparent = false;
    for (int i = 0; i < n; i++) {
        kinds |= uint8_t(1 << list[i]->kind);
        transparent |= list[i]->transparent;
    }
    while (run && run->xs < x1) {
        if (run->xe > x1 && !splitRun(run, x1)) return;
        int s = run->slots;
        if (s < factor) {
            run->counts[s] = uint8_t(n);
            std::copy(list, list + n, run->fills[s]);
            run->kinds |= kinds;
            run->layered |= transparent || n > 1;
            if (s > 0 && run->identical && !sameSlot(*run, 0, list, n)) run->identical = false;
            run->slots = uint8_t(s + 1);
        }
        runCursor = run;
        run = run->next;
    }
}

void RasterContext::resolveRow(int32_t row) {
    selectRow(row);
    accPixel = -1;
    accBg = accRa = 0;
    for (const CoverageRun* run = runHead; run; run = run->next) {
        if (run->slots > 0) resolveRun(*run, row);
    }
    flushPixel(accPixel, row);
    accPixel = -1;
}

void RasterContext::resolveRun(const CoverageRun& run, int32_t row) {
    int32_t mask = factor - 1;
    int32_t px0 = run.xs >> factorShift, px1 = run.xe >> factorShift;
    if (px0 != accPixel) {
        flushPixel(accPixel, row);
        accPixel = px0;
        accBg = accRa = 0;
    }
    Lanes c = runColour(run, px0, row);
    if (px0 == px1) {
        accBg += c.bg * uint32_t(run.xe - run.xs);
        accRa += c.ra * uint32_t(run.xe - run.xs);
        return;
    }
    uint32_t first = uint32_t(factor - (run.xs & mask));
    accBg += c.bg * first;
    accRa += c.ra * first;
    flushPixel(px0, row);
    if (px1 > px0 + 1) writeInner(run, px0 + 1, px1, row);
    accPixel = px1;
    accBg = accRa = 0;
    uint32_t last = uint32_t(run.xe & mask);
    if (last > 0) {
        Lanes e = runColour(run, px1, row);
        accBg = e.bg * last;
        accRa = e.ra * last;
    }
}

void RasterContext::flushPixel(int32_t px, int32_t row) {
    if (px < 0 || (accBg == 0 && accRa == 0)) return;
    Lanes c = shiftLanes({accBg, accRa}, 2 * factorShift);
    if (laneAlpha(c) < 255 && noBackground) {
        RgbaWide dst;
        readPixels(*pixels, target.rowBits, px, 1, &dst);
        c = over(c, toLanes(dst));
    }
    RgbaWide out = fromLanes(c);
    writePixels(target, px, 1, &out);
    accBg = accRa = 0;
}

void RasterContext::writeInner(const CoverageRun& run, int32_t px0, int32_t px1, int32_t row) {
    if (run.slots == factor && run.identical) {
        composeSpan(run.fills[0], run.counts[0], px0, px1, row);
        return;
    }
    for (int32_t x = px0; x < px1; x += kSpanPiece) {
        int32_t count = std::min(kSpanPiece, px1 - x);
        bool readBack = false;
        for (int32_t i = 0; i < count; i++) {
            Lanes c = shiftLanes(runColour(run, x + i, row), factorShift);
            spanBuffer[i] = fromLanes(c);
            readBack |= laneAlpha(c) < 255;
        }
        if (readBack && noBackground) {
            readPixels(*pixels, target.rowBits, x, count, spanScratch);
            for (int32_t i = 0; i < count; i++) spanBuffer[i] = overWide(spanBuffer[i], spanScratch[i]);
        }
        writePixels(target, x, count, spanBuffer);
    }
}

}  // namespace vexel
