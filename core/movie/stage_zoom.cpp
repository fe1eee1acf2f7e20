// Zooming, panning and the view commands of the shell's menus.
#include <algorithm>

#include "core/movie/frame_driver.h"
#include "core/movie/stage_view.h"
#include "core/movie/stream_owner.h"

namespace vexel {

void StageView::zoomBy(Fixed zoom, const Point* point) {
    // The zoom is relative to what the window shows now: the client rectangle is mapped back to
    // twips and its size scaled, so 0x8000 turns a view 10000 twips wide into one of 5000.
    const Matrix inverse = invert(viewMatrix());
    const Rect visible = transformRect(inverse, clientRect());
    if (visible.isEmpty()) return;
    zoomRect = visible;
    const Point centre = point != nullptr ? transformPoint(inverse, *point)
                                          : Point{(visible.xmin + visible.xmax) / 2, (visible.ymin + visible.ymax) / 2};
    zoomToRect(fixedMul(zoom, visible.width()), fixedMul(zoom, visible.height()), centre);
}

namespace {

// Moves [lo, hi] inside [sMin, sMax] keeping its half-extent where it fits.
void clampAxis(int32_t& lo, int32_t& hi, int32_t half, int32_t sMin, int32_t sMax) {
    // With a stage of 0 to 100 and a half-extent of 30, the range -10 to 50 becomes 0 to 60. The
    // high edge is checked last, so a range wider than the stage can end with lo below sMin;
    // zoomToRect trims that by intersecting with the stage.
    if (lo < sMin) {
        lo = sMin;
        hi = sMin + 2 * half;
    }
    if (hi > sMax) {
        lo -= hi - sMax;
        hi = sMax;
    }
}

}  // namespace

void StageView::zoomToRect(int32_t w, int32_t h, Point centre) {
    // relayout uses the zoom rectangle only in the scaling modes. The alignment bits are kept.
    if (scaleMode() == kScaleNoScale) setScaleMode(kScaleShowAll);
    // Never beyond one twip per pixel: twenty times the natural size.
    const Rect client = clientRect();
    if (!client.isEmpty()) {
        w = std::max(w, client.width());
        h = std::max(h, client.height());
    }
    const int32_t hw = w / 2, hh = h / 2;
    Rect z = Rect::make(centre.x - hw, centre.x + hw, centre.y - hh, centre.y + hh);
    const Rect s = stageRect();
    clampAxis(z.xmin, z.xmax, hw, s.xmin, s.xmax);
    clampAxis(z.ymin, z.ymax, hh, s.ymin, s.ymax);
    zoomRect = intersect(s, z);
    // A request that covers the stage on both axes ends the zoom, so later relayouts follow the
    // stage rectangle again.
    if (zoomRect.isEmpty() || (w >= s.width() && h >= s.height())) {
        resetZoom();
        return;
    }
    relayout(kRepaintRequest);
}

void StageView::resetZoom() {
    if (scaleMode() == kScaleNoScale) setScaleMode(kScaleShowAll);
    zoomRect.setEmpty();
    relayout(kRepaintRequest);
}

void StageView::zoomActualSize() {
    zoomRect.setEmpty();
    setScaleMode(kScaleNoScale);
    relayout(kRepaintRequest);
}

void StageView::panView(Point p) {
    const Matrix view = viewMatrix();
    const Rect c = clientRect();
    const Rect m = transformRect(view, stageRect());
    if (c.isEmpty() || m.isEmpty()) return;
    // The shift is limited to how far the stage reaches past the client on each side. With the
    // stage at -100 to 700 and the client at 0 to 500, dx stays within -100 to 200; a stage that
    // lies inside the client cannot move.
    const int32_t lowX = std::min(0, m.xmin - c.xmin), highX = std::max(0, m.xmax - c.xmax);
    const int32_t lowY = std::min(0, m.ymin - c.ymin), highY = std::max(0, m.ymax - c.ymax);
    int32_t dx = panAnchor.x - p.x, dy = panAnchor.y - p.y;
    dx = dx < lowX ? lowX : std::min(dx, highX);
    dy = dy < lowY ? lowY : std::min(dy, highY);
    Rect moved = c;
    offset(moved, dx, dy);
    zoomRect = transformRect(invert(view), moved);
    relayout(kRepaintNow);
    if (driver.owner != nullptr) driver.owner->updateScreen();
    // Moving the anchor makes the next call measure only the movement since this one.
    panAnchor = p;
}

void StageView::allowScale(bool allow) {
    // This assignment clears the alignment bits as well, unlike setScaleMode.
    viewFlags = allow ? kScaleShowAll : kScaleNoScale;
    relayout(kRepaintRequest);
}

void StageView::resetForNewMovie() {
    zoomRect.setEmpty();
    // The flag keeps updateStageSize from notifying the resize listener during this relayout.
    resetting = true;
    relayout(kRepaintNone);
    resetting = false;
}

}  // namespace vexel
