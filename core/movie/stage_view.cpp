/*
 * Turns a source rectangle in twips and a client rectangle in pixels into the stage matrix, and
 * hands that mapping to the frame driver. A relayout refreshes the stage size first, then computes
 * the matrix from the stage rectangle or the zoom rectangle. When the mapping differs from the
 * stored one, it is kept here and in the driver, and the driver's dirty region is invalidated in
 * full. Repainting comes last, because it works from that region. The anti-aliasing factor ties
 * the steps together: the stored matrix maps to sub-pixels, and viewMatrix divides it back to
 * window pixels.
 */
#include "core/movie/stage_view.h"

#include <algorithm>

#include "core/movie/frame_driver.h"
#include "core/movie/movie_stream.h"
#include "core/movie/stream_owner.h"

namespace vexel {

namespace {

// Lower bound for both sides of the scale divisions, which also keeps the divisor above zero for
// an empty source.
constexpr int32_t kMinExtent = 16;
constexpr int32_t kTwipsPerPixel = 20;

Rect divideRect(const Rect& r, int32_t d) { return Rect::make(r.xmin / d, r.xmax / d, r.ymin / d, r.ymax / d); }

Rect multiplyRect(const Rect& r, int32_t m) { return Rect::make(r.xmin * m, r.xmax * m, r.ymin * m, r.ymax * m); }

// The device and stage anchors of one axis: the low edge, the high edge or the centres.
int32_t axisTranslation(int32_t dMin, int32_t dMax, int32_t sMin, int32_t sMax, Fixed scale, bool low,
                        bool high, int factor) {
    int32_t device, stage;
    if (low) {
        device = dMin;
        stage = sMin;
    } else if (high) {
        device = dMax;
        stage = sMax;
    } else {
        device = (dMin + dMax) >> 1;
        stage = (sMin + sMax) >> 1;
    }
    // The factor is 1, 2 or 4, so the AND with -factor clears the low bits and rounds down to a
    // whole pixel, for negative values too: with factor 4, 7 becomes 4 and -3 becomes -4.
    return (device - fixedMul(stage, scale)) & -factor;
}

}  // namespace

Rect toRect(const PixelRect& r) {
    if (r.isEmpty()) return Rect();
    return Rect::make(r.left, r.right, r.top, r.bottom);
}

Matrix stageMatrixFor(const Rect& source, const Rect& client, int quality, uint32_t flags) {
    const int factor = 1 << std::clamp(quality, 0, 2);
    const bool degenerate = client.isEmpty() || client.width() == 0 || client.height() == 0;
    // Without a usable client the source stands in for it at 20 twips per pixel: a width of 11000
    // twips gives 550 pixels, or 2200 sub-pixels at factor 4.
    const Rect d = multiplyRect(degenerate ? divideRect(source, kTwipsPerPixel) : client, factor);
    Fixed sx = fixedDiv(std::max(d.width(), kMinExtent), std::max(source.width(), kMinExtent));
    Fixed sy = fixedDiv(std::max(d.height(), kMinExtent), std::max(source.height(), kMinExtent));
    // The smaller scale keeps the whole source inside the client, the larger one covers the
    // client, and exact fit lets the axes differ. Any other mode fixes the scale at factor / 20
    // whatever the client size, so factor 4 gives about 0.2 sub-pixels per twip.
    switch (flags & kScaleModeMask) {
        case kScaleShowAll: sx = sy = std::min(sx, sy); break;
        case kScaleNoBorder: sx = sy = std::max(sx, sy); break;
        case kScaleExactFit: break;
        default: sx = sy = (factor * kFixedOne) / kTwipsPerPixel; break;
    }
    Matrix m;
    m.setScale(sx, sy);
    m.tx = axisTranslation(d.xmin, d.xmax, source.xmin, source.xmax, sx, flags & kAlignLeft, flags & kAlignRight, factor);
    m.ty = axisTranslation(d.ymin, d.ymax, source.ymin, source.ymax, sy, flags & kAlignTop, flags & kAlignBottom, factor);
    return m;
}

HostServices* StageView::host() const { return driver.host; }

Rect StageView::clientRect() const { return driver.host != nullptr ? toRect(driver.host->getClientRect()) : Rect(); }

Rect StageView::stageRect() const { return level0.stageRect; }

Matrix StageView::viewMatrix() const {
    // The factor is 0 until a mapping is first stored, so this test also keeps zero out of the
    // divisions below.
    if (factor <= 1) return stageMatrix;
    Matrix down;
    down.setScale(kFixedOne / factor, kFixedOne / factor);
    return concat(stageMatrix, down);
}

void StageView::relayout(RelayoutRepaint repaint) {
    ++relayoutCount;
    updateStageSize();
    const Rect client = clientRect();
    const bool noSmoothing = level0.frameCount >= 2 && !driver.bestQuality;
    // The noScale mode ignores a zoom rectangle, which is why the zoom operations leave that mode
    // first.
    const bool whole = zoomRect.isEmpty() || scaleMode() == kScaleNoScale;
    computeStageMatrix(whole ? stageRect() : zoomRect, client, driver.quality, viewFlags, noSmoothing);
    if (repaint == kRepaintNow && driver.owner != nullptr) driver.owner->updateScreen();
    if (repaint == kRepaintRequest) requestRepaint();
}

bool StageView::computeStageMatrix(const Rect& source, const Rect& client, int quality, uint32_t flags,
                                   bool noSmoothing) {
    const Matrix m = stageMatrixFor(source, client, quality, flags);
    const int newFactor = 1 << std::clamp(quality, 0, 2);
    const bool smooth = newFactor > 1 && !noSmoothing;
    // The factor starts at 0 and a computed one is at least 1, so the first call gets past this
    // test and stores its mapping.
    if (m == stageMatrix && newFactor == factor && smooth == smoothBitmaps) return false;
    const bool factorChanged = newFactor != factor;
    stageMatrix = m;
    factor = newFactor;
    smoothBitmaps = smooth;
    renderingMode = factor == 1 ? 1 : 2;
    ++storedCount;
    FrameDriver& fd = driver;
    fd.stageMatrix = m;
    const bool buffer = fd.pixelBuffer != nullptr;
    const int32_t w = buffer ? fd.bufferWidth : kNoBufferScreen, h = buffer ? fd.bufferHeight : kNoBufferScreen;
    // This rectangle is in sub-pixels while the dirty region is given plain pixels: with no buffer
    // and factor 2, 4000 here against 2000 there.
    screenRect = Rect::make(0, w * factor, 0, h * factor);
    DirtyRegion& region = fd.stage.dirtyRegion;
    if (factorChanged) region.setAntialias(factor);
    region.setScreen(w, h);
    region.invalidateAll();
    fd.stage.markDirty(&fd.stage.root);
    return true;
}

void StageView::updateStageSize() {
    int32_t w, h;
    bool notify = false;
    if (scaleMode() == kScaleNoScale) {
        const PixelRect c = driver.host != nullptr ? driver.host->getClientRect() : PixelRect();
        w = c.width();
        h = c.height();
        // A stored width or height of zero counts as a change even if the new size is equal; a
        // reset for a new movie stays silent.
        notify = !resetting && !(stageWidth != 0 && stageHeight != 0 && stageWidth == w && stageHeight == h);
    } else {
        const Rect s = stageRect();
        w = s.width() / kTwipsPerPixel;
        h = s.height() / kTwipsPerPixel;
    }
    stageWidth = w;
    stageHeight = h;
    // The new size is stored before the call, so a listener that reads it back sees the current
    // values.
    if (notify && resizeListener != nullptr) resizeListener->stageResized();
}

void StageView::requestRepaint() {
    FrameDriver& fd = driver;
    // The update pass must come before the bounds are read, so that what it adds to the dirty
    // region is part of the request.
    fd.updatePass();
    const PixelRect dirty = fd.stage.dirtyRegion.pixelBounds();
    PixelRect area = fd.repaintArea;
    if (!dirty.isEmpty()) {
        // An empty rectangle is kept out of the union, since its edges could stretch the result
        // over pixels that did not change.
        area = area.isEmpty() ? dirty
                              : PixelRect{std::min(area.left, dirty.left), std::min(area.top, dirty.top),
                                          std::max(area.right, dirty.right), std::max(area.bottom, dirty.bottom)};
    }
    fd.repaintArea = PixelRect();
    if (!area.isEmpty() && driver.host != nullptr) driver.host->invalidate(area);
}

}  // namespace vexel
