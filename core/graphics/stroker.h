// Strokes become fills: each stroked path is turned into edges that enclose the stroke,
// all carrying the line's fill with the non-zero rule, so overlapping parts of one stroke
// do not cancel. Thin strokes (at most 3 sub-pixels) are displaced parallelograms; thick
// ones are offset outlines with round joins and caps.
#pragma once

#include <cstdint>

#include "core/graphics/edge_builder.h"

namespace vexel {

class Stroker {
public:
    static constexpr int kMaxBendDepth = 5;

    // `out` supplies the pools, the list and the clamp and print-path flags; `antialias`
    // is the factor A of the device space.
    void beginStroke(const EdgeBuilder& out, int32_t width, RenderFill* fill, int antialias);
    void strokeSegment(const CurveSegment& segment);
    void endStroke();
    bool isOpen() const { return open; }
    bool failed() const { return builder.failed; }

private:
    void snap(CurveSegment& s) const;
    void thinSegment(const CurveSegment& s, int depth);
    void thinPiece(const CurveSegment& s);
    void thickSegment(const CurveSegment& s, int depth);
    void thickJoin(Point at, Point plus, Point minus);
    void roundArc(Point p, Point q, Point centre);
    void edge(Point a, Point b);
    void curve(Point a, Point c, Point b);

    EdgeBuilder builder;
    int32_t width = 0;
    int factor = 1;
    bool thick = false;
    bool open = false;
    bool any = false;
    Point firstStart, firstPlus, firstMinus;
    Point lastEnd, lastPlus, lastMinus;
    Point firstNormal, lastNormal;
};

}  // namespace vexel
