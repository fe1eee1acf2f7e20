/*
 * Builds the outline of a stroke as edges, one segment at a time. beginStroke sets the fill and
 * width, strokeSegment takes the segments in path order, and endStroke finishes the path. Thin
 * pieces are closed loops of their own and need nothing afterwards. Thick segments add only their
 * two sides; the first and last ends are remembered so that joins, and at the end caps or a
 * closing join, complete the loop.
 */
#include "core/graphics/stroker.h"

#include <algorithm>
#include <cstdlib>

namespace vexel {

namespace {

constexpr Fixed kDegree = 0x10000;

Point add(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point half(Point a, Point b) { return {(a.x + b.x) >> 1, (a.y + b.y) >> 1}; }
bool same(Point a, Point b) { return a.x == b.x && a.y == b.y; }
// The normal on the side that makes every outline run the same way round.
Point perpendicular(Point v) { return {v.y, -v.x}; }

Point scaledNormal(Point v, int32_t length) {
    Point n = perpendicular(v);
    setLength(n, length);
    return n;
}

}  // namespace

void Stroker::beginStroke(const EdgeBuilder& out, int32_t w, RenderFill* fill, int antialias) {
    // The copy has its own fill, rule and failed flag but shares the list head, so callers must
    // check both builders for failure.
    builder = out;
    builder.fillA = fill;
    builder.fillB = nullptr;
    builder.rule = kRuleNonZero;
    factor = antialias;
    // No stroke is thinner than the antialias factor: with a factor of 4, width 1 becomes 4 and
    // takes the thick path.
    width = std::max(w, int32_t(antialias));
    thick = width > 3;
    open = true;
    any = false;
}

void Stroker::edge(Point a, Point b) { addCurve(builder, lineSegment(a, b)); }

void Stroker::curve(Point a, Point c, Point b) { addCurve(builder, curveSegment(a, c, b)); }

void Stroker::strokeSegment(const CurveSegment& input) {
    if (!open || builder.failed) return;
    if (builder.printPath) {
        addCurve(builder, input);
        return;
    }
    // Without a chord there is no direction to take a normal from.
    if (same(input.start, input.anchor)) return;
    CurveSegment s = input;
    snap(s);
    if (thick) {
        thickSegment(s, 0);
    } else {
        thinSegment(s, 0);
    }
}

void Stroker::snap(CurveSegment& s) const {
    if (!s.isLine || (s.start.x != s.anchor.x && s.start.y != s.anchor.y)) return;
    bool horizontal = s.start.y == s.anchor.y;
    int32_t length = horizontal ? std::abs(s.anchor.x - s.start.x) : std::abs(s.anchor.y - s.start.y);
    int32_t v = horizontal ? s.start.y : s.start.x;
    if (factor == 4 && length > 12) {
        // Moves the centre line so that both sides fall on pixel boundaries. With factor 4 and
        // width 4, v = 9 becomes 10 and the stroke covers 8 to 12; with width 8 it becomes 8 and
        // covers 4 to 12.
        if (width == 4 || width == 12) v = (v & ~3) + 2;
        else if (width == 8) v = (v + 2) & ~3;
    } else if (factor == 2 && length > 6) {
        if (width == 2 || width == 6) v = v | 1;
        else if (width == 4) v = (v + 1) & ~1;
    }
    if (horizontal) {
        s.start.y = s.anchor.y = s.control.y = v;
    } else {
        s.start.x = s.anchor.x = s.control.x = v;
    }
}

void Stroker::thinSegment(const CurveSegment& s, int depth) {
    if (!s.isLine && depth < EdgeBuilder::kMaxDepth &&
        approxDistance(s.control, half(s.start, s.anchor)) > 2) {
        Point l0 = sub(s.control, s.start), l1 = sub(s.anchor, s.control);
        bool major0 = std::abs(l0.x) >= std::abs(l0.y), major1 = std::abs(l1.x) >= std::abs(l1.y);
        bool oppositeX = (l0.x > 0 && l1.x < 0) || (l0.x < 0 && l1.x > 0);
        bool oppositeY = (l0.y > 0 && l1.y < 0) || (l0.y < 0 && l1.y > 0);
        // thinPiece shifts a whole piece along one axis, so a curve that changes its main axis or
        // doubles back is halved first. Legs (10,0) and (0,10) differ in main axis and cause a
        // split.
        if (major0 != major1 || oppositeX || oppositeY) {
            Point a = half(s.start, s.control), c = half(s.control, s.anchor), m = half(a, c);
            thinSegment(curveSegment(s.start, a, m), depth + 1);
            thinSegment(curveSegment(m, c, s.anchor), depth + 1);
            return;
        }
    }
    thinPiece(s);
}

void Stroker::thinPiece(const CurveSegment& s) {
    Point d = sub(s.anchor, s.start);
    bool alongX = std::abs(d.x) >= std::abs(d.y);
    int sign = (alongX ? d.x : d.y) >= 0 ? 1 : -1;
    int32_t lo = 0, hi = sign;
    if (width == 2) lo = -1, hi = 1;
    // The offsets are always width apart: rightwards at width 3 they are -1 and 2 in y.
    if (width == 3) lo = -sign, hi = 2 * sign;
    Point oa = alongX ? Point{0, lo} : Point{lo, 0};
    Point ob = alongX ? Point{0, hi} : Point{hi, 0};
    // Every piece runs the same way round, so overlapping pieces add up.
    int64_t turn = int64_t(d.x) * (ob.y - oa.y) - int64_t(d.y) * (ob.x - oa.x);
    // At width 2 a rightward d of (10,0) gives turn 20 and stays; a leftward (-10,0) gives -20, so
    // the sides are swapped.
    if (turn < 0) std::swap(oa, ob);
    Point a0 = add(s.start, oa), a1 = add(s.anchor, oa), b0 = add(s.start, ob), b1 = add(s.anchor, ob);
    if (s.isLine) {
        edge(a0, a1);
        edge(b1, b0);
    } else {
        curve(a0, add(s.control, oa), a1);
        curve(b1, add(s.control, ob), b0);
    }
    edge(a1, b1);
    edge(b0, a0);
}

void Stroker::thickSegment(const CurveSegment& s, int depth) {
    Point chordMid = half(s.start, s.anchor);
    int32_t bend = s.isLine ? 0 : approxDistance(s.control, chordMid);
    // Offsetting a sharp bend as one curve would be too coarse. Ends (0,0) and (20,0) with control
    // (10,30) have a bend of 30 and a chord of 20, less than 60, so the curve is halved.
    if (bend > 6 && approxDistance(s.start, s.anchor) < 2 * bend && depth < kMaxBendDepth) {
        Point a = half(s.start, s.control), c = half(s.control, s.anchor), m = half(a, c);
        thickSegment(curveSegment(s.start, a, m), depth + 1);
        thickSegment(curveSegment(m, c, s.anchor), depth + 1);
        return;
    }
    int32_t r = width / 2;
    Point chord = sub(s.anchor, s.start);
    // A control point lying on an end gives a zero leg, so the chord supplies the direction there.
    Point legS = same(s.control, s.start) ? chord : sub(s.control, s.start);
    Point legE = same(s.anchor, s.control) ? chord : sub(s.anchor, s.control);
    Point nS = scaledNormal(s.isLine ? chord : legS, r);
    Point nE = s.isLine ? nS : scaledNormal(legE, r);
    Point plusS = add(s.start, nS), minusS = sub(s.start, nS);
    Point plusE = add(s.anchor, nE), minusE = sub(s.anchor, nE);
    if (any) {
        thickJoin(s.start, plusS, minusS);
    } else {
        firstStart = s.start, firstPlus = plusS, firstMinus = minusS, firstNormal = nS;
        any = true;
    }
    if (s.isLine) {
        // The plus side runs backwards and the minus side forwards; joins and caps rely on this to
        // link them into one loop.
        edge(plusE, plusS);
        edge(minusS, minusE);
    } else {
        int32_t chordLength = std::max(vectorLength(chord), 1);
        Point toStart = sub(s.start, s.control), toEnd = sub(s.anchor, s.control);
        bool endLeg = vectorLength(toEnd) >= vectorLength(toStart);
        // Scales the longer leg by the ratio of the offset chord to the centre chord: chords of
        // 120 and 100 turn a leg of 50 into 60. The other end is not used, since the longer leg
        // gives the steadier direction.
        auto offsetControl = [&](Point from, Point to) {
            Fixed ratio = fixedDiv(vectorLength(sub(to, from)), chordLength);
            Point leg = endLeg ? sub(s.control, s.anchor) : sub(s.control, s.start);
            return add(endLeg ? to : from, scaleVector(leg, ratio));
        };
        curve(plusE, offsetControl(plusS, plusE), plusS);
        curve(minusS, offsetControl(minusS, minusE), minusE);
    }
    lastEnd = s.anchor, lastPlus = plusE, lastMinus = minusE, lastNormal = nE;
}

// Both sides ask for an arc, but on the inside of a turn the sweep comes out above 180 degrees and
// roundArc draws a straight edge instead.
void Stroker::thickJoin(Point at, Point plus, Point minus) {
    roundArc(plus, lastPlus, at);
    roundArc(lastMinus, minus, at);
}

void Stroker::roundArc(Point p, Point q, Point centre) {
    if (approxDistance(p, q) <= 4) {
        edge(p, q);
        return;
    }
    Fixed a0 = vectorAngle(p, centre), a1 = vectorAngle(q, centre);
    while (a0 < a1) a0 += 360 * kDegree;
    Fixed sweep = a0 - a1;
    if (sweep <= kDegree || sweep > 180 * kDegree) {
        edge(p, q);
        return;
    }
    // At most about 45 degrees go to each curve: a sweep of 90 gives 134 / 45 = 2 pieces, 100
    // gives 3. The sweep is above one degree here, so n is at least 1.
    int32_t n = (sweep + 44 * kDegree) / (45 * kDegree);
    Fixed step = sweep / n;
    // Control points lie where the tangents meet, outside the circle: half width 10 and a 45
    // degree step give about 10.8. The midpoint of two neighbouring controls is then back on the
    // circle.
    int32_t radius = fixedDiv(width / 2, cosDeg(step / 2));
    Point from = p;
    Point control = polarPoint(radius, a0 - step / 2, centre);
    for (int32_t k = 0; k < n; k++) {
        Point nextControl = polarPoint(radius, a0 - step / 2 - (k + 1) * step, centre);
        // The last piece ends at q itself, so rounding cannot leave a gap in the outline.
        Point to = k == n - 1 ? q : half(control, nextControl);
        curve(from, control, to);
        from = to;
        control = nextControl;
    }
}

void Stroker::endStroke() {
    if (!open) return;
    open = false;
    // Thin and print-path strokes never set any, so they get no caps.
    if (!any || builder.failed) return;
    bool closed = same(lastEnd, firstStart);
    if (closed) {
        thickJoin(firstStart, firstPlus, firstMinus);
        return;
    }
    // Round caps, each as two quarter turns through the point straight behind or ahead.
    Point back = {firstStart.x + firstNormal.y, firstStart.y - firstNormal.x};
    // A single half turn could round to just over 180 degrees and become a straight edge. For a
    // path heading right with half width 2, the normal is (0,-2) and back lies 2 to the left of
    // the start.
    roundArc(firstPlus, back, firstStart);
    roundArc(back, firstMinus, firstStart);
    Point ahead = {lastEnd.x - lastNormal.y, lastEnd.y + lastNormal.x};
    roundArc(lastMinus, ahead, lastEnd);
    roundArc(ahead, lastPlus, lastEnd);
}

}  // namespace vexel
