/*
 * Collects the fills seen on each sub-scanline of a pixel row and blends them into that row's
 * pixels. Spans go into a list of coverage runs laid out from the clip's left to its right, with
 * one slot of fills per sub-scanline that covered the run; when accumulating, spans of
 * single-colour fills bypass the runs and go straight into per-pixel sums. startRowRuns has to
 * precede the row's first span and resolveRow has to follow its last, after which freeRuns can
 * drop the list. A fully covered pixel weighs factor * factor samples.
 */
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

// Order counts as well: the same fills stacked differently can give another colour.
bool sameSlot(const CoverageRun& run, int s, RenderFill* const* fills, int n) {
    return run.counts[s] == n && std::equal(fills, fills + n, run.fills[s]);
}

// The list runs from the topmost fill down, so compositing starts at entry n - 1 and works back to
// entry 0. It needs at least one fill, which recordCoverage ensures by dropping empty lists.
Lanes slotColour(const CoverageRun& run, int s, int32_t x, int32_t row) {
    int n = run.counts[s];
    Lanes c = toLanes(fetchPixel(*run.fills[s][n - 1], x, row));
    for (int i = n - 2; i >= 0; i--) c = over(toLanes(fetchPixel(*run.fills[s][i], x, row)), c);
    return c;
}

// The sum over the run's slots of their composited colours at pixel x.
Lanes runColour(const CoverageRun& run, int32_t x, int32_t row) {
    // Identical slots are fetched once and multiplied. Sub-scanlines without a slot add nothing
    // and so lower the alpha: with factor 4 and 3 slots of alpha 255 the sum is 765 out of 1020.
    if (run.identical) return scaleLanes(slotColour(run, 0, x, row), run.slots);
    Lanes sum;
    for (int s = 0; s < run.slots; s++) sum = addLanes(sum, slotColour(run, s, x, row));
    return sum;
}

// The four 16-bit lanes blue, green, red, alpha of one 64-bit accumulator word.
inline uint64_t packLanes(Lanes c) { return uint64_t(c.bg) | uint64_t(c.ra) << 32; }

}  // namespace

void RasterContext::startRowRuns() {
    freeRuns();
    if (runPool.elementSize() == 0) runPool.init(sizeof(CoverageRun), 128, true);
    void* memory = runPool.allocate();
    // Without a first run runHead stays null, and recordRuns then returns without storing anything
    // for this row.
    if (!memory) return;
    runHead = new (memory) CoverageRun();
    // One run without slots spans the whole clip; spans only cut it up, so the list keeps covering
    // the clip without gaps or overlaps.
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

// Cuts a run at a column strictly inside it and returns the right part; on a null result the run
// is unchanged.
CoverageRun* RasterContext::splitRun(CoverageRun* run, int32_t at) {
    assert(at > run->xs && at < run->xe);
    void* memory = runPool.allocate();
    if (!memory) return nullptr;
    CoverageRun* second = static_cast<CoverageRun*>(memory);
    // What lies before the fill lists is copied as one block, then only the used entries of each
    // slot, since entries past counts[s] are not read.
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
    uint32_t ranks[kRunSlotFills];
    int n = collectVisible(ranks, kRunSlotFills);
    if (n == 0) return;
    if (accumulating) {
        // The bit survives the ANDs only if every visible fill has it; one fill without it sends
        // the span to the runs.
        uint8_t all = kRankSolid;
        for (int i = 0; i < n; i++) all &= rankStates[ranks[i]].flags;
        if (all) {
            // The list composited bottom-up, as a slot of one colour resolves.
            uint64_t c = rankColours[ranks[n - 1]];
            for (int i = n - 2; i >= 0; i--) {
                uint64_t src = rankColours[ranks[i]];
                c = packLanes(over({uint32_t(src), uint32_t(src >> 32)}, {uint32_t(c), uint32_t(c >> 32)}));
            }
            accumulateSpan(x0, x1, c);
            return;
        }
    }
    RenderFill* list[kRunSlotFills];
    for (int i = 0; i < n; i++) list[i] = rankFills[ranks[i]];
    recordRuns(list, n, x0, x1);
}

void RasterContext::recordRuns(RenderFill* const* list, int n, int32_t x0, int32_t x1) {
    // Spans of a sub-scanline arrive from left to right, and walkRow puts the cursor back to the
    // head for the next one, so the search can resume at the last run written.
    CoverageRun* run = runCursor ? runCursor : runHead;
    while (run && run->xe <= x0) run = run->next;
    if (!run) return;
    // Cutting at x0 here and at x1 below confines the slot to the span: a run 0..40 that gets the
    // span 8..24 becomes 0..8, 8..24 and 24..40, and only the middle one gains a slot.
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
            // Slot 0 is enough to compare with, because while identical holds all earlier slots
            // equal it.
            if (s > 0 && run->identical && !sameSlot(*run, 0, list, n)) run->identical = false;
            run->slots = uint8_t(s + 1);
        }
        runCursor = run;
        run = run->next;
    }
}

// One sub-scanline span of a constant colour, without branches: the first pixel gets the
// samples from x0 to its right end, the last pixel those from its left end to x1, and the
// steps add A samples to every pixel from the first's right neighbour up to the last. In
// one pixel, the shares add to A + (x1 - x0) and the steps take the A away again.
void RasterContext::accumulateSpan(int32_t x0, int32_t x1, uint64_t colour) {
    // With factor 4 and the clip at 0, the span 5..14 adds 3 samples to pixel 1 and 2 to pixel 3,
    // and the steps give pixel 2 its 4: 9 in all. The span 5..7 adds 3 + 3 to pixel 1, and the
    // step takes 4 away, leaving 2.
    int32_t mask = factor - 1;
    int32_t p0 = (x0 >> factorShift) - clipPixelRect.left;
    int32_t p1 = (x1 >> factorShift) - clipPixelRect.left;
    assert(p0 >= 0 && p1 <= clipPixelRect.right - clipPixelRect.left && p0 <= p1);
    uint64_t whole = colour * uint64_t(factor);
    rowSums[size_t(p0)] += colour * uint64_t(factor - (x0 & mask));
    rowSums[size_t(p1)] += colour * uint64_t(x1 & mask);
    rowSteps[size_t(p0 + 1)] += whole;
    // This may wrap below zero; unsigned arithmetic brings the running total back to the exact
    // value once the matching step is added.
    rowSteps[size_t(p1)] -= whole;
}

void RasterContext::resolveRow(int32_t row) {
    selectRow(row);
    if (accumulating) {
        for (const CoverageRun* run = runHead; run; run = run->next) {
            if (run->slots > 0) accumulateRun(*run, row);
        }
        writeAccumulated(row);
        return;
    }
    accPixel = -1;
    accBg = accRa = 0;
    for (const CoverageRun* run = runHead; run; run = run->next) {
        if (run->slots > 0) resolveRun(*run, row);
    }
    // The last run can end inside a pixel that no later run closes.
    flushPixel(accPixel, row);
    accPixel = -1;
}

// Neighbouring runs can share a pixel, so its sums stay open in accBg and accRa until a run starts
// in another pixel. Each run weighs its colour by the sample columns it covers there.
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
    // A run ending on a pixel boundary leaves the next pixel open with zero sums, which flushPixel
    // skips if nothing is added.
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
    // Every sample of these pixels has the same fill list, so no averaging is needed.
    if (run.slots == factor && run.identical) {
        composeSpan(run.fills[0], run.counts[0], px0, px1, row);
        return;
    }
    for (int32_t x = px0; x < px1; x += kSpanPiece) {
        int32_t count = std::min(kSpanPiece, px1 - x);
        bool readBack = false;
        for (int32_t i = 0; i < count; i++) {
            // Inner pixels have all their columns covered, so only the sum over the slots is
            // divided, by factor and not by its square.
            Lanes c = shiftLanes(runColour(run, x + i, row), factorShift);
            spanBuffer[i] = fromLanes(c);
            // One pixel below full alpha makes the whole piece read the target; opaque pieces
            // avoid that read.
            readBack |= laneAlpha(c) < 255;
        }
        if (readBack && noBackground) {
            readPixels(*pixels, target.rowBits, x, count, spanScratch);
            for (int32_t i = 0; i < count; i++) spanBuffer[i] = overWide(spanBuffer[i], spanScratch[i]);
        }
        writePixels(target, x, count, spanBuffer);
    }
}

// A coverage run's samples added to the accumulators, pixel by pixel, as resolveRun would
// weigh them; inner pixels of a run that is whole and identical take the span colours.
void RasterContext::accumulateRun(const CoverageRun& run, int32_t row) {
    int32_t mask = factor - 1;
    int32_t base = clipPixelRect.left;
    int32_t px0 = run.xs >> factorShift, px1 = run.xe >> factorShift;
    uint64_t c = packLanes(runColour(run, px0, row));
    if (px0 == px1) {
        rowSums[size_t(px0 - base)] += c * uint64_t(run.xe - run.xs);
        return;
    }
    rowSums[size_t(px0 - base)] += c * uint64_t(factor - (run.xs & mask));
    if (px1 > px0 + 1) accumulateInner(run, px0 + 1, px1, row);
    // On a pixel boundary no sample falls into px1, so its colour is not fetched.
    if (run.xe & mask) rowSums[size_t(px1 - base)] += packLanes(runColour(run, px1, row)) * uint64_t(run.xe & mask);
}

void RasterContext::accumulateInner(const CoverageRun& run, int32_t px0, int32_t px1, int32_t row) {
    // Shifted by the clip's left side so that x indexes it directly.
    uint64_t* sums = rowSums.data() - clipPixelRect.left;
    if (run.slots == factor && run.identical) {
        // All factor * factor samples share one colour, so the shift replaces the multiplication.
        int samplesShift = 2 * factorShift;
        for (int32_t x = px0; x < px1; x += kSpanPiece) {
            int32_t count = std::min(kSpanPiece, px1 - x);
            if (composeColours(run.fills[0], run.counts[0], x, count, row, spanBuffer)) {
                uint64_t c = packLanes(toLanes(spanBuffer[0])) << samplesShift;
                for (int32_t i = 0; i < count; i++) sums[x + i] += c;
            } else {
                for (int32_t i = 0; i < count; i++) sums[x + i] += packLanes(toLanes(spanBuffer[i])) << samplesShift;
            }
        }
        return;
    }
    // runColour has already summed the sub-scanlines; the multiplication adds the columns.
    for (int32_t x = px0; x < px1; x++) sums[x] += packLanes(runColour(run, x, row)) * uint64_t(factor);
}

// Turns the row's sums into pixels: the running total of the steps plus the partial sums,
// divided by A * A with rounding. Pixels no sample reached are left as they are.
void RasterContext::writeAccumulated(int32_t row) {
    const int shift = 2 * factorShift;
    const uint64_t lanes = 0x0001000100010001ull;
    // Half the divisor in each lane rounds to nearest. With factor 4 the shift is 4 and a full
    // lane gives (4080 + 8) >> 4 = 255; keep then clears the bits that slid in from the lane
    // above.
    const uint64_t half = (uint64_t(1) << (shift - 1)) * lanes;
    const uint64_t keep = (uint64_t(0xFFFF) >> shift) * lanes;
    const int32_t width = clipPixelRect.right - clipPixelRect.left;
    const bool direct = pixels->format == kFormatBgra32 || pixels->format == kFormatBgra32Plain;
    uint8_t* out = target.rowBits + 4 * size_t(clipPixelRect.left);
    uint64_t running = 0;
    int32_t pending = 0;
    for (int32_t i = 0; i < width; i++) {
        running += rowSteps[size_t(i)];
        uint64_t v = running + rowSums[size_t(i)];
        // Cleared as they are read, so the next row starts from zero.
        rowSteps[size_t(i)] = rowSums[size_t(i)] = 0;
        if (v != 0) {
            v = ((v + half) >> shift) & keep;
            if (direct) {
                uint32_t p = uint32_t(v & 0xFF) | uint32_t((v >> 16) & 0xFF) << 8 |
                             uint32_t((v >> 32) & 0xFF) << 16 | uint32_t(v >> 48) << 24;
                std::memcpy(out + 4 * size_t(i), &p, 4);
                continue;
            }
            spanBuffer[pending++] = {uint16_t(v), uint16_t(v >> 16), uint16_t(v >> 32), uint16_t(v >> 48)};
            if (pending < kSpanPiece) continue;
        }
        if (pending > 0) {
            int32_t end = v != 0 ? i + 1 : i;
            writePixels(target, clipPixelRect.left + end - pending, pending, spanBuffer);
            pending = 0;
        }
    }
    // Spans that reach the last pixel leave their steps here, one past the pixels the loop visits.
    rowSteps[size_t(width)] = 0;
    if (pending > 0) writePixels(target, clipPixelRect.right - pending, pending, spanBuffer);
}

}  // namespace vexel
