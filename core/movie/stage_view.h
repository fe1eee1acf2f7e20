// The mapping from stage twips to device sub-pixels and the view operations that drive it:
// scale modes and alignment, the zoom rectangle, panning, quality and bitmap smoothing, the
// stage size that scripts see. The stage matrix is stored (and the screen invalidated) only
// when it, the anti-aliasing factor or the smoothing choice changed.
#pragma once

#include <cstdint>

#include "core/base/geometry.h"
#include "core/host/host_services.h"

namespace vexel {

class FrameDriver;
class MovieStream;

// Told when the stage size that scripts see changes in the noScale mode (the script work
// broadcasts "onResize" to the listeners of "Stage").
class ResizeListener {
public:
    virtual ~ResizeListener() = default;
    virtual void stageResized() = 0;
};

enum ScaleMode : uint32_t { kScaleShowAll = 0, kScaleNoBorder = 1, kScaleExactFit = 2, kScaleNoScale = 3 };

constexpr uint32_t kScaleModeMask = 0x0F;
constexpr uint32_t kAlignLeft = 0x10;
constexpr uint32_t kAlignRight = 0x20;
constexpr uint32_t kAlignTop = 0x40;
constexpr uint32_t kAlignBottom = 0x80;
constexpr uint32_t kAlignMask = 0xF0;

// Pixels of the screen rectangle when no pixel buffer is attached.
constexpr int32_t kNoBufferScreen = 2000;

// The stage matrix for a source rectangle (twips) shown in a client rectangle (pixels) at a
// quality (0..2) with the view flags: scales 16.16, translation in sub-pixels rounded down
// to a multiple of the factor. An empty or degenerate client means the movie's natural size.
Matrix stageMatrixFor(const Rect& source, const Rect& client, int quality, uint32_t viewFlags);

Rect toRect(const PixelRect& r);

// What a relayout does once the stage matrix is recomputed.
enum RelayoutRepaint : uint8_t {
    kRepaintNone = 0,     // nothing: the caller invalidates or paints itself
    kRepaintNow = 1,      // the changed part of the stage is drawn and presented at once
    kRepaintRequest = 2,  // the host is asked to repaint
};

class StageView {
public:
    // The view maps level 0's stage into the driver's device; the driver's owner repaints.
    StageView(FrameDriver& driver, const MovieStream& level0) : driver(driver), level0(level0) {
        zoomRect.setEmpty();
    }
    StageView(const StageView&) = delete;
    StageView& operator=(const StageView&) = delete;

    // Recomputes the stage size and matrix, then repaints as `repaint` asks.
    void relayout(RelayoutRepaint repaint);
    // Stores the mapping for these inputs unless nothing changed; true when it was stored.
    bool computeStageMatrix(const Rect& source, const Rect& client, int quality, uint32_t flags,
                            bool noSmoothing);
    void updateStageSize();
    void requestRepaint();

    // factor is 16.16 (0x8000 zooms in, 0x20000 out); point in window pixels, or null for
    // the centre of the view.
    void zoomBy(Fixed factor, const Point* point);
    void zoomToRect(int32_t width, int32_t height, Point centre);
    void resetZoom();
    void zoomActualSize();
    void startPan(Point anchor) { panAnchor = anchor; }
    void panView(Point mouse);
    // The host command "allowscale": the whole word is replaced.
    void allowScale(bool allow);
    // Back to the state after construction (the view word and the menu flag persist).
    void resetForNewMovie();

    // Twips to window pixels, and its inverse.
    Matrix viewMatrix() const;
    uint32_t scaleMode() const { return viewFlags & kScaleModeMask; }
    void setScaleMode(uint32_t mode) { viewFlags = (viewFlags & ~kScaleModeMask) | mode; }

    HostServices* host() const;

    FrameDriver& driver;
    const MovieStream& level0;
    uint32_t viewFlags = 0;
    int32_t stageWidth = 0;
    int32_t stageHeight = 0;
    Rect zoomRect;
    bool showMenu = true;
    bool resetting = false;

    // The mapping in force.
    Matrix stageMatrix;
    int factor = 0;
    bool smoothBitmaps = false;
    int renderingMode = 0;
    Rect screenRect;
    Point panAnchor;

    // Null: nobody listens.
    ResizeListener* resizeListener = nullptr;
    int32_t relayoutCount = 0;
    int32_t storedCount = 0;

private:
    Rect clientRect() const;
    Rect stageRect() const;
};

}  // namespace vexel
