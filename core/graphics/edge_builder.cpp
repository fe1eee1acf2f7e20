/*
 * Turns line and curve segments into Edge records and pushes them onto the front of the builder's
 * list. addAt is the recursive core: it orients a segment towards increasing y, splits curves
 * until each piece is monotonic in y and at most 256 units tall, deals with far-away coordinates
 * and passes the rest to store. Split halves go back through addAt with a greater depth, which
 * bounds the recursion. A failed edge allocation sets the builder's failed flag, and later
 * segments are then ignored.
 */
#include "core/graphics/edge_builder.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace vexel {

namespace {

// Clamping before narrowing keeps far coordinates from wrapping round to the opposite side.
int16_t to16(int32_t v) {
    return int16_t(std::clamp(v, -EdgeBuilder::kClampLimit, EdgeBuilder::kClampLimit));
}

Point midpoint(Point a, Point b) { return {(a.x + b.x) >> 1, (a.y + b.y) >> 1}; }

void store(EdgeBuilder& b, Point p0, Point c, Point p1, int direction, bool isLine) {
    Edge* e = b.pools->newEdge();
    if (!e) {
        b.failed = true;
        return;
    }
    e->x0 = to16(p0.x), e->y0 = to16(p0.y);
    e->cx = to16(c.x), e->cy = to16(c.y);
    e->x1 = to16(p1.x), e->y1 = to16(p1.y);
    // Offset of the control point from the chord's midpoint; when its length is under 2 units the
    // curve is treated as a line.
    Point bend = {c.x - ((p0.x + p1.x) >> 1), c.y - ((p0.y + p1.y) >> 1)};
    e->straight = isLine || approxLength(bend) < 2;
    e->fillA = b.fillA;
    e->fillB = b.fillB;
    e->rule = b.rule;
    e->direction = int8_t(direction);
    e->next = *b.head;
    *b.head = e;
}

void addAt(EdgeBuilder& b, const CurveSegment& s, int depth);

void splitHalf(EdgeBuilder& b, const CurveSegment& s, int depth) {
    Point a = midpoint(s.start, s.control), c = midpoint(s.control, s.anchor);
    Point m = midpoint(a, c);
    addAt(b, curveSegment(s.start, a, m), depth);
    addAt(b, curveSegment(m, c, s.anchor), depth);
}

void splitAt(EdgeBuilder& b, const CurveSegment& s, Fixed t, int depth) {
    Point a = lerpPoint(s.control, s.start, t), c = lerpPoint(s.anchor, s.control, t);
    Point m = lerpPoint(c, a, t);
    addAt(b, curveSegment(s.start, a, m), depth);
    addAt(b, curveSegment(m, c, s.anchor), depth);
}

// The clamping step; true when the segment was fully handled here.
// `s` is the segment as given (so that halves keep their direction), p0 / c / p1 oriented.
bool clampSegment(EdgeBuilder& b, const CurveSegment& s, Point p0, Point c, Point p1, int dir,
                  int depth) {
    constexpr int32_t kLimit = EdgeBuilder::kClampLimit, kInner = EdgeBuilder::kClampInner;
    int32_t minX = std::min({p0.x, c.x, p1.x}), maxX = std::max({p0.x, c.x, p1.x});
    int32_t minY = std::min({p0.y, c.y, p1.y}), maxY = std::max({p0.y, c.y, p1.y});
    bool inside = minX >= -kLimit && maxX <= kLimit && minY >= -kLimit && maxY <= kLimit;
    // Coordinates beyond the limit are clamped even when the shape's bounds said otherwise.
    if (!b.clamp && inside) return false;
    if (maxY < -kInner || minY > kInner) return true;
    if (inside) return false;
    if (maxX < -kInner || minX > kInner) {
        // A vertical stand-in keeps the winding of fills that reach into the view.
        int32_t x = maxX < -kInner ? -kLimit : kLimit;
        Point top = {x, std::max(p0.y, -kLimit)}, bottom = {x, std::min(p1.y, kLimit)};
        if (top.y < bottom.y) store(b, top, midpoint(top, bottom), bottom, dir, true);
        return true;
    }
    // Halving goes on until the pieces fall into a case above; at kMaxDepth the segment is stored
    // as it is and to16 clamps its points.
    if (depth < EdgeBuilder::kMaxDepth) {
        splitHalf(b, s, depth + 1);
        return true;
    }
    return false;
}

void addAt(EdgeBuilder& b, const CurveSegment& s, int depth) {
    if (b.failed) return;
    // Print paths keep their given direction and are neither split nor dropped for being level.
    if (b.printPath) {
        store(b, s.start, s.control, s.anchor, 1, s.isLine);
        return;
    }
    Point p0 = s.start, c = s.control, p1 = s.anchor;
    int dir = 1;
    if (p1.y < p0.y) {
        std::swap(p0, p1);
        dir = -1;
    }
    if (!s.isLine) {
        if (c.y < p0.y || c.y > p1.y) {
            // An overshoot of up to 2 units at either end is flattened instead of split.
            if (c.y < p0.y && p0.y - c.y < 3) {
                c.y = p0.y;
            } else if (c.y > p1.y && c.y - p1.y <= 2) {
                c.y = p1.y;
            } else {
                if (depth + 1 > EdgeBuilder::kMaxDepth) return;
                int32_t y0 = s.start.y, y1 = s.anchor.y, cy = s.control.y;
                // Splits where the curve turns in y. For y0 = 0, cy = 100 and y1 = 50, t is -100 /
                // -150 = 2/3. cy lies strictly beyond both ends here, so the divisor cannot be 0.
                splitAt(b, s, fixedDiv(y0 - cy, y0 + y1 - 2 * cy), depth + 1);
                return;
            }
        }
        if (p1.y - p0.y > 256) {
            if (depth + 1 > EdgeBuilder::kMaxDepth) return;
            splitHalf(b, s, depth + 1);
            return;
        }
    }
    // A level edge adds no height to a fill. The test comes after the bulge split, because a curve
    // with level ends can still rise or dip between them.
    if (p0.y == p1.y) return;
    if (clampSegment(b, s, p0, c, p1, dir, depth)) return;
    store(b, p0, c, p1, dir, s.isLine);
}

}  // namespace

void addCurve(EdgeBuilder& builder, const CurveSegment& segment) {
    assert(builder.pools && builder.head);
    addAt(builder, segment, 0);
}

}  // namespace vexel
