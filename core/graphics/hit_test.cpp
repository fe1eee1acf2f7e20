/*
 * Tests a point against filled edges by casting a ray towards +x, halving a curve only while the
 * point lies inside its control box.
 */
#include <algorithm>

#include "core/graphics/edge_builder.h"

namespace vexel {

namespace {

constexpr int kMaxHitDepth = 12;

Point half(Point a, Point b) { return {(a.x + b.x) >> 1, (a.y + b.y) >> 1}; }

// Crossings of the ray from p towards +x with the curve p0, c, p1.
int crossings(Point p0, Point c, Point p1, Point p, int depth) {
    int32_t xmin = std::min({p0.x, c.x, p1.x}), xmax = std::max({p0.x, c.x, p1.x});
    int32_t ymin = std::min({p0.y, c.y, p1.y}), ymax = std::max({p0.y, c.y, p1.y});
    // The lower bound is included and the upper one excluded, so a vertex shared by two stacked
    // edges counts once.
    if (xmax < p.x || p.y < ymin || p.y >= ymax) return 0;
    bool inBox = p.x >= xmin && p.x <= xmax;
    if (inBox && depth < kMaxHitDepth && vectorLength({xmax - xmin, ymax - ymin}) > 4) {
        Point a = half(p0, c), b = half(c, p1), m = half(a, b);
        return crossings(p0, a, m, p, depth + 1) + crossings(m, b, p1, p, depth + 1);
    }
    // With the point left of the box, or the piece tiny, the end points alone decide.
    int32_t lo = std::min(p0.y, p1.y), hi = std::max(p0.y, p1.y);
    return (p0.y != p1.y && p.y >= lo && p.y < hi) ? 1 : 0;
}

}  // namespace

int hitTestEdges(const Edge* list, Point p) {
    int sum = 0;
    for (const Edge* e = list; e; e = e->next) {
        if (p.y < e->y0 || p.y >= e->y1) continue;
        int n = crossings({e->x0, e->y0}, {e->cx, e->cy}, {e->x1, e->y1}, p, 0);
        // An even count cancels out, and edges with fills on both sides add nothing.
        if ((n & 1) && e->fillA && !e->fillB) sum += e->direction;
    }
    return sum;
}

}  // namespace vexel
