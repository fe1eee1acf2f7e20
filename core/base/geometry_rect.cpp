// Rectangle operations. Only xmin tells an empty rectangle apart; every operation keeps
// the empty value intact.
#include "core/base/geometry.h"
#include "core/base/geometry_p.h"

#include <algorithm>

namespace vexel {

using namespace geometry_detail;

namespace {

// Midpoint of two coordinates; the sum is formed in 64 bits so it cannot overflow.
int32_t midpoint(int32_t lo, int32_t hi) {
    // The shift rounds down, also below zero: -3 and 0 give -2.
    return static_cast<int32_t>((int64_t(lo) + hi) >> 1);
}

} // namespace

bool operator==(const Rect& a, const Rect& b) {
    return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax;
}

Rect fromCorners(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return Rect::make(std::min(x1, x2), std::max(x1, x2), std::min(y1, y2), std::max(y1, y2));
}

Rect fromPoint(Point p) {
    return Rect::make(p.x, p.x, p.y, p.y);
}

void offset(Rect& r, int32_t dx, int32_t dy) {
    // Moving xmin of an empty rectangle would overwrite the mark that makes it empty.
    if (r.isEmpty()) return;
    r.xmin = wrapAdd(r.xmin, dx);
    r.xmax = wrapAdd(r.xmax, dx);
    r.ymin = wrapAdd(r.ymin, dy);
    r.ymax = wrapAdd(r.ymax, dy);
}

// A negative n grows the rectangle, which is how outset uses it. Edges that cross make it empty:
// 0..10 inset by 6 would be 6..4, while inset by 5 leaves a zero-width 5..5.
void inset(Rect& r, int32_t n) {
    if (r.isEmpty()) return;
    r.xmin = wrapAdd(r.xmin, n);
    r.xmax = wrapSub(r.xmax, n);
    r.ymin = wrapAdd(r.ymin, n);
    r.ymax = wrapSub(r.ymax, n);
    normalize(r);
}

void outset(Rect& r, int32_t n) {
    inset(r, wrapSub(0, n));
}

void normalize(Rect& r) {
    // Equal edges are kept, so a point or a line does not count as empty.
    if (r.xmax < r.xmin || r.ymax < r.ymin) r.setEmpty();
}

// Corners 0 to 3 run round the rectangle from (xmin, ymax), and 4 + k is the middle of the side
// from corner k to the next; other values give the centre. transformRect depends on 0 to 3 being
// the corners.
Point anchor(const Rect& r, int k) {
    switch (k) {
    case 0: return {r.xmin, r.ymax};
    case 1: return {r.xmax, r.ymax};
    case 2: return {r.xmax, r.ymin};
    case 3: return {r.xmin, r.ymin};
    case 4: return {midpoint(r.xmin, r.xmax), r.ymax};
    case 5: return {r.xmax, midpoint(r.ymin, r.ymax)};
    case 6: return {midpoint(r.xmin, r.xmax), r.ymin};
    case 7: return {r.xmin, midpoint(r.ymin, r.ymax)};
    default: return {midpoint(r.xmin, r.xmax), midpoint(r.ymin, r.ymax)};
    }
}

Rect unionRect(const Rect& r1, const Rect& r2) {
    // An empty operand must not reach min and max, where its coordinates would count as real ones.
    if (r1.isEmpty()) return r2;
    if (r2.isEmpty()) return r1;
    return Rect::make(std::min(r1.xmin, r2.xmin), std::max(r1.xmax, r2.xmax),
                      std::min(r1.ymin, r2.ymin), std::max(r1.ymax, r2.ymax));
}

void includePoint(Rect& r, Point p) {
    // The first point replaces the empty value, so a box can be grown from an empty Rect, as
    // transformRect does.
    if (r.isEmpty()) {
        r = fromPoint(p);
        return;
    }
    r.xmin = std::min(r.xmin, p.x);
    r.xmax = std::max(r.xmax, p.x);
    r.ymin = std::min(r.ymin, p.y);
    r.ymax = std::max(r.ymax, p.y);
}

Rect intersect(const Rect& r1, const Rect& r2) {
    if (r1.isEmpty() || r2.isEmpty()) return Rect();
    Rect r = Rect::make(std::max(r1.xmin, r2.xmin), std::min(r1.xmax, r2.xmax),
                        std::max(r1.ymin, r2.ymin), std::min(r1.ymax, r2.ymax));
    // Disjoint inputs leave crossed edges such as 20..10, which become the empty value here;
    // inputs that only touch give a zero-width or zero-height result.
    normalize(r);
    return r;
}

bool overlaps(const Rect& r1, const Rect& r2) {
    if (r1.isEmpty()) return false;
    // Edges are inclusive: 0..10 and 10..20 overlap, in step with intersect.
    return r1.xmin <= r2.xmax && r2.xmin <= r1.xmax && r1.ymin <= r2.ymax && r2.ymin <= r1.ymax;
}

bool containsPoint(const Rect& r, Point p) {
    return p.x >= r.xmin && p.x <= r.xmax && p.y >= r.ymin && p.y <= r.ymax;
}

bool nearlyEqual(const Rect& r1, const Rect& r2, int32_t tol) {
    if (r1.isEmpty() || r2.isEmpty()) return r1.isEmpty() && r2.isEmpty();
    return withinTolerance(r1.xmin, r2.xmin, tol) && withinTolerance(r1.xmax, r2.xmax, tol) &&
           withinTolerance(r1.ymin, r2.ymin, tol) && withinTolerance(r1.ymax, r2.ymax, tol);
}

} // namespace vexel
