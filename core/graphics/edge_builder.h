// Turns curve segments in device sub-pixels into rasterizer edges: oriented downwards,
// curves split at their y extremum and into pieces at most 256 units tall, horizontal
// pieces dropped, and shapes far off screen clamped so that 16-bit storage cannot overflow.
#pragma once

#include <cstdint>

#include "core/graphics/render_edge.h"

namespace vexel {

struct EdgeBuilder {
    static constexpr int kMaxDepth = 16;
    static constexpr int32_t kClampLimit = 32000;
    static constexpr int32_t kClampInner = 16000;

    RenderPools* pools = nullptr;
    // The list that edges are pushed onto, front first.
    Edge** head = nullptr;
    RenderFill* fillA = nullptr;
    RenderFill* fillB = nullptr;
    uint8_t rule = kRuleEvenOdd;
    // Set when the instance's device bounds reach outside +-32000.
    bool clamp = false;
    // Vector output for printing: segments are kept as given.
    bool printPath = false;
    // Set once an edge could not be allocated; decoding then stops.
    bool failed = false;
};

void addCurve(EdgeBuilder& builder, const CurveSegment& segment);

// A straight segment from a to b (control point at the midpoint).
inline CurveSegment lineSegment(Point a, Point b) {
    CurveSegment s;
    s.start = a;
    s.anchor = b;
    s.control = {(a.x + b.x) >> 1, (a.y + b.y) >> 1};
    s.isLine = true;
    return s;
}

inline CurveSegment curveSegment(Point a, Point control, Point b) {
    CurveSegment s;
    s.start = a;
    s.control = control;
    s.anchor = b;
    return s;
}

// Winding sum at device point p over a list of edges.
int hitTestEdges(const Edge* list, Point p);

}  // namespace vexel
