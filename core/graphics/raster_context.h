// The scanline rasterizer of one player display. Edges of every visible object are
// bucketed by first sub-scanline, walked in an x-sorted active list, and each crossing
// flips its fills' inside state; the topmost visible fills between two crossings are
// painted (A = 1) or recorded as coverage runs that each pixel row resolves (A = 2, 4).
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/geometry.h"
#include "core/graphics/pixel_buffer.h"
#include "core/graphics/pixel_format_p.h"
#include "core/graphics/raster_rank_set_p.h"
#include "core/graphics/render_edge.h"
#include "core/base/memory_pool.h"

namespace vexel {

struct ActiveEdge;
struct CoverageRun;

// Work that must not wait for a long render to end (the sound device's buffers): the
// rasterizer calls it every 32 sub-scanlines.
class RasterService {
public:
    virtual ~RasterService() = default;
    virtual void serviceDuringRender() = 0;
};

class RasterContext {
public:
    static constexpr int32_t kMaxStackFills = 255;
    static constexpr int kRunSlotFills = 12;
    static constexpr int32_t kSpanPiece = 256;
    // Sub-pixel coordinates are stored in 16 bits; the clip never reaches past this.
    static constexpr int32_t kCoordinateLimit = 32000;

    RasterContext();
    RasterContext(const RasterContext&) = delete;
    RasterContext& operator=(const RasterContext&) = delete;
    ~RasterContext();
    void reset();

    // The anti-aliasing factor 1, 2 or 4 (anything else is taken as 4). Setting it
    // re-derives the dither mode and the smoothing choice.
    void setAntialias(int factor);
    int antialias() const { return factor; }
    int antialiasShift() const { return factorShift; }
    void setBuffer(PixelBuffer* target);
    PixelBuffer* buffer() const { return pixels; }
    void setBackground(bool present, Rgba colour);
    // A sub-pixel focus rectangle drawn above everything, or none when empty.
    void setFocusRect(const Rect& subPixels) { focus = subPixels; }
    void setNoSmoothing(bool flag);
    bool bitmapSmoothing() const { return smoothing; }
    void setService(RasterService* hook) { service = hook; }

    // Rendering of one pixel rectangle; false when there is nothing to render into.
    bool beginFrame(const PixelRect& rect);
    // clipFill: the mask fill of the innermost covering clip layer (or null); for a clip
    // layer's own edges, the enclosing layer's mask fill or clipRootMarker().
    void addObjectEdges(Edge* edges, RenderFill* fills, const RenderFill* clipFill);
    void scan();

    RenderPools& pools() { return renderPools; }
    const PixelRect& clipPixels() const { return clipPixelRect; }

    // Public so tests and printing can choose; setAntialias derives the default.
    uint8_t ditherMode = kDitherDiffusion;
    bool printPath = false;
    // At A > 1 with a background, spans of solid fills are summed straight into per-pixel
    // accumulators instead of coverage runs; the pixels are the same either way.
    bool accumulateRows = true;
    int32_t serviceCalls = 0;

private:
    friend struct RasterAccess;

    // Scanning.
    void activateBucket(int32_t y);
    size_t takeNewcomers(int32_t y);
    void walkRow(int32_t y, bool mergeNext);
    ActiveEdge* placeStepped(ActiveEdge* a, ActiveEdge* tail);
    ActiveEdge* insertFrom(ActiveEdge* a, ActiveEdge* tail);
    void removeActive(ActiveEdge* e);
    void releaseActive();
    int32_t nextBusyRow(int32_t y, int32_t end) const;
    // Edges wholly left of the clip only flip inside states; they are never stepped.
    bool isLeftOfClip(const Edge& e) const;
    void addLeftEdge(const Edge* e, int sign);
    void flipLeft(uint32_t rank, int delta, bool toggle);
    void computeRankFlags();
    void endLeftEdges(int32_t y);
    void enterLeftFills();
    void clearLeftState();
    void registerFill(RenderFill* f);
    bool isRegistered(const RenderFill* f) const;
    void rankObjectFills(RenderFill* fills);
    void addFocusEdges();
    void addTemporaryRect(int32_t x0, int32_t x1, int32_t y0, int32_t y1, RenderFill* fill,
                          uint8_t rule);
    void addTemporaryFill(RenderFill* fill);
    void freeTemporaries();

    // Edge events and the fill stack.
    void edgeEvent(const ActiveEdge& e);
    void toggleRank(uint32_t r, int32_t x);
    void windRank(uint32_t r, int delta, int32_t x);
    void insertRank(uint32_t r, int32_t x);
    void removeRank(uint32_t r, int32_t x);
    void paintTo(int32_t x);
    void clearStack();
    void enterStack(uint32_t r);
    void leaveStack(uint32_t r);
    bool clipChainInside(const RenderFill* f) const;
    int collectVisible(uint32_t* out, int limit) const;

    // Painting.
    void composeSpan(RenderFill* const* fills, int n, int32_t x0, int32_t x1, int32_t row);
    void composePiece(RenderFill* const* fills, int n, int32_t x, int32_t count, int32_t row);
    void recordCoverage(int32_t x0, int32_t x1);
    void recordRuns(RenderFill* const* list, int n, int32_t x0, int32_t x1);
    void accumulateSpan(int32_t x0, int32_t x1, uint64_t colour);
    void accumulateRun(const CoverageRun& run, int32_t row);
    void accumulateInner(const CoverageRun& run, int32_t px0, int32_t px1, int32_t row);
    void writeAccumulated(int32_t row);
    bool composeColours(RenderFill* const* fills, int n, int32_t x, int32_t count, int32_t row,
                        RgbaWide* out);
    CoverageRun* splitRun(CoverageRun* run, int32_t at);
    void startRowRuns();
    void resolveRow(int32_t pixelRow);
    void resolveRun(const CoverageRun& run, int32_t row);
    void flushPixel(int32_t px, int32_t row);
    void writeInner(const CoverageRun& run, int32_t px0, int32_t px1, int32_t row);
    void freeRuns();
    void selectRow(int32_t pixelRow);

    int factor = 4;
    int factorShift = 2;
    bool noBackground = false;
    bool smoothing = true;
    bool noSmoothingFlag = false;

    PixelBuffer* pixels = nullptr;
    PixelTarget target;
    DitherState dither;

    bool hasBackground = false;
    Rgba backgroundColour = 0;
    Rect focus;

    PixelRect clipPixelRect;
    int32_t clipLeft = 0, clipRight = 0, clipTop = 0, clipBottom = 0;
    int32_t bucketCount = 0;
    std::vector<Edge*> buckets;
    ActiveEdge* activeHead = nullptr;
    // Edges starting on the next row, set up and sorted by x, merged in during a walk.
    std::vector<ActiveEdge*> newcomers;
    int32_t lowestRow = 0;
    int32_t highestRow = 0;
    int32_t currentRow = 0;
    bool frameOpen = false;

    // The fill stack: the ranks of the fills inside, and of those among them that hide
    // everything below (opaque, unclipped).
    RankSet insideSet;
    RankSet occluderSet;
    int64_t topOccluder = RankSet::kNone;
    std::vector<RenderFill*> rankFills;
    std::vector<RankState> rankStates;
    // Each rank's colour as four 16-bit lanes, for the solid ones.
    std::vector<uint64_t> rankColours;
    uint32_t rankCount = 0;
    std::vector<RenderFill*> objectFills;
    int32_t lastX = 0;

    // Edges left of the clip: where each stops (linked through bucketNext, by row), the
    // fills they leave inside, and how many are live.
    std::vector<Edge*> leftEnds;
    std::vector<uint32_t> leftRanks;
    int32_t leftEdgeCount = 0;

    // Row accumulation: per pixel of the clip row, the sums of partly covered samples and
    // the steps whose running total gives the fully covered ones (four 16-bit lanes each).
    bool accumulating = false;
    std::vector<uint64_t> rowSums;
    std::vector<uint64_t> rowSteps;
    CoverageRun* runHead = nullptr;
    CoverageRun* runCursor = nullptr;
    uint32_t layerCounter = 0;

    // Edges and fills made for one frame (background, focus), freed after the scan.
    Edge* temporaryEdges = nullptr;
    RenderFill* temporaryFills = nullptr;

    // Row resolution accumulator: the pixel where the previous run ended and its sums.
    int32_t accPixel = -1;
    uint32_t accBg = 0, accRa = 0;

    RasterService* service = nullptr;

    RenderPools renderPools;
    FixedPool activePool;
    FixedPool runPool;
    RenderFill* collected[kMaxStackFills] = {};
    uint32_t collectedRanks[kMaxStackFills] = {};
    RgbaWide spanBuffer[kSpanPiece];
    RgbaWide spanScratch[kSpanPiece];
};

}  // namespace vexel
