/*
 * Records a path as edges and style changes, then serialises it into bit-packed shape records.
 * Drawing calls append operations to the last segment, which pairs one set of style arrays with
 * the path that uses it, and newStyles() opens the next segment. Nothing is encoded until a body
 * is requested, because index widths depend on the finished style lists. The first segment's
 * styles precede the records, and later ones are embedded in the first change record of their
 * segment. Glyph outlines use the same records without style arrays.
 */
#include "tools/moviewriter/shapes.h"

#include <cmath>

#include <algorithm>
#include <cstdlib>

namespace vexel::writer {

FillStyle FillStyle::solid(Rgba colour) {
    FillStyle s;
    s.colour = colour;
    return s;
}

FillStyle FillStyle::linear(const Matrix& m, std::vector<GradientRecord> records) {
    FillStyle s;
    s.type = 0x10;
    s.matrix = m;
    s.gradient = std::move(records);
    return s;
}

FillStyle FillStyle::radial(const Matrix& m, std::vector<GradientRecord> records) {
    // Only the type differs from a linear gradient; both types contain bit 0x10, which
    // writeStyles() tests to choose the gradient layout.
    FillStyle s = linear(m, std::move(records));
    s.type = 0x12;
    return s;
}

FillStyle FillStyle::bitmap(uint16_t id, const Matrix& m, uint8_t type) {
    FillStyle s;
    s.type = type;
    s.bitmapId = id;
    s.matrix = m;
    return s;
}

int ShapeBuilder::addFill(const FillStyle& style) {
    segments_.back().fills.push_back(style);
    return int(segments_.back().fills.size());
}

int ShapeBuilder::addLine(const LineStyle& style) {
    segments_.back().lines.push_back(style);
    // The maximum runs over the styles of all segments and is not reset by newStyles(), because
    // bounds() covers the whole shape.
    maxLine_ = std::max(maxLine_, int(style.width));
    return int(segments_.back().lines.size());
}

void ShapeBuilder::newStyles() { segments_.emplace_back(); }

// Style and move calls made between two edges share one change record, and setting the same field
// twice keeps the last value. setFill1(1), setLine(1) and moveTo() together give flags 0x04 | 0x08
// | 0x01 = 0x0D. The reference is valid only until another operation is added, since the vector
// may move.
ShapeBuilder::Op& ShapeBuilder::pendingChange() {
    std::vector<Op>& ops = segments_.back().ops;
    if (ops.empty() || ops.back().kind != kChange) ops.push_back(Op());
    return ops.back();
}

void ShapeBuilder::setFill0(int index) {
    Op& op = pendingChange();
    op.flags |= 0x02;
    op.fill0 = index;
}

void ShapeBuilder::setFill1(int index) {
    Op& op = pendingChange();
    op.flags |= 0x04;
    op.fill1 = index;
}

void ShapeBuilder::setLine(int index) {
    Op& op = pendingChange();
    op.flags |= 0x08;
    op.line = index;
}

void ShapeBuilder::includePoint(int32_t x, int32_t y) {
    if (!hasPoints_) {
        box_ = Rect::make(x, x, y, y);
        hasPoints_ = true;
        return;
    }
    box_.xmin = std::min(box_.xmin, x), box_.xmax = std::max(box_.xmax, x);
    box_.ymin = std::min(box_.ymin, y), box_.ymax = std::max(box_.ymax, y);
}

void ShapeBuilder::moveTo(int32_t x, int32_t y) {
    Op& op = pendingChange();
    op.flags |= 0x01;
    // A move keeps its absolute position, whereas edges store differences from the pen.
    op.v[0] = x, op.v[1] = y;
    penX_ = x, penY_ = y;
    includePoint(x, y);
}

void ShapeBuilder::lineTo(int32_t x, int32_t y) {
    Op op;
    op.kind = kLine;
    op.v[0] = x - penX_, op.v[1] = y - penY_;
    segments_.back().ops.push_back(op);
    penX_ = x, penY_ = y;
    includePoint(x, y);
}

void ShapeBuilder::curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y) {
    Op op;
    op.kind = kCurve;
    // The control point is relative to the pen and the anchor relative to the control point: from
    // (0, 0) through (10, 0) to (10, 10) stores 10, 0, 0, 10.
    op.v[0] = cx - penX_, op.v[1] = cy - penY_, op.v[2] = x - cx, op.v[3] = y - cy;
    segments_.back().ops.push_back(op);
    penX_ = x, penY_ = y;
    // A quadratic curve stays inside the triangle of its start, control and end points, so
    // including the control point guarantees that the box encloses it, though perhaps loosely.
    includePoint(cx, cy);
    includePoint(x, y);
}

void ShapeBuilder::rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    moveTo(x0, y0);
    lineTo(x1, y0);
    lineTo(x1, y1);
    lineTo(x0, y1);
    lineTo(x0, y0);
}

void ShapeBuilder::circle(int32_t cx, int32_t cy, int32_t r) {
    // Eight quadratic curves, one per 45 degrees: the control points lie on the tangents,
    // r / cos(22.5°) from the centre, the anchors on the circle.
    const int32_t k = int32_t(std::lround(r * 0.41421356));  // r · tan(22.5°)
    const int32_t d = int32_t(std::lround(r * 0.70710678));  // r · cos(45°)
    // With r = 1000, k is 414 and d is 707, so the first curve runs from (1000, 0) by way of
    // (1000, 414) to (707, 707) around the centre. Each point is computed from the centre, so
    // rounding does not accumulate and the last curve ends exactly on the start.
    moveTo(cx + r, cy);
    curveTo(cx + r, cy + k, cx + d, cy + d);
    curveTo(cx + k, cy + r, cx, cy + r);
    curveTo(cx - k, cy + r, cx - d, cy + d);
    curveTo(cx - r, cy + k, cx - r, cy);
    curveTo(cx - r, cy - k, cx - d, cy - d);
    curveTo(cx - k, cy - r, cx, cy - r);
    curveTo(cx + k, cy - r, cx + d, cy - d);
    curveTo(cx + r, cy - k, cx + r, cy);
}

Rect ShapeBuilder::bounds() const {
    if (!hasPoints_) return Rect::make(0, 0, 0, 0);
    // Integer division rounds down, so a widest line of 21 grows the box by 10 on each side.
    int grow = maxLine_ / 2;
    return Rect::make(box_.xmin - grow, box_.xmax + grow, box_.ymin - grow, box_.ymax + grow);
}

// The width must hold the highest 1-based index, which equals the count: three fills need 2 bits,
// four need 3, and an empty list needs none.
int ShapeBuilder::fillBits(const Segment& s) { return unsignedBits({uint32_t(s.fills.size())}); }

int ShapeBuilder::lineBits(const Segment& s) { return unsignedBits({uint32_t(s.lines.size())}); }

namespace {

void writeCount(ByteWriter& out, size_t n) {
    // 0xFF marks the 16-bit form, so a count of exactly 255 must already use it; 254 is the
    // largest one-byte count.
    if (n >= 0xFF) {
        out.u8(0xFF);
        out.u16(uint32_t(n));
    } else {
        out.u8(uint32_t(n));
    }
}

void writeColour(ByteWriter& out, Rgba c, bool alpha) {
    if (alpha) out.rgba(c);
    else out.rgb(c);
}

}  // namespace

void ShapeBuilder::writeStyles(ByteWriter& out, const Segment& s) const {
    bool alpha = tagCode_ == 32;
    out.align();
    writeCount(out, s.fills.size());
    for (const FillStyle& f : s.fills) {
        out.u8(f.type);
        // The type bits select the layout: 0x10 a matrix and gradient records, 0x40 a bitmap id
        // and matrix, and neither of them a plain colour. The gradient count takes one byte.
        if (f.type & 0x10) {
            out.matrix(f.matrix);
            out.u8(uint32_t(f.gradient.size()));
            for (const GradientRecord& g : f.gradient) {
                out.u8(g.ratio);
                writeColour(out, g.colour, alpha);
            }
        } else if (f.type & 0x40) {
            out.u16(f.bitmapId);
            out.matrix(f.matrix);
        } else {
            writeColour(out, f.colour, alpha);
        }
    }
    writeCount(out, s.lines.size());
    for (const LineStyle& l : s.lines) {
        out.u16(l.width);
        writeColour(out, l.colour, alpha);
    }
    // The two four-bit widths fill one byte, so the records after them start on a byte boundary.
    out.ubits(uint32_t(fillBits(s)), 4);
    out.ubits(uint32_t(lineBits(s)), 4);
}

namespace {

void writeEdge(ByteWriter& out, bool curve, const int32_t* v) {
    if (curve) {
        // Widths are stored minus 2 in four bits, which limits them to 2 through 17. Deltas must
        // therefore stay within -65536 to 65535, or their high bits are lost.
        int n = std::clamp(signedBits({v[0], v[1], v[2], v[3]}), 2, 17);
        out.ubits(2, 2);
        out.ubits(uint32_t(n - 2), 4);
        for (int k = 0; k < 4; k++) out.sbits(v[k], n);
        return;
    }
    int32_t dx = v[0], dy = v[1];
    int n = std::clamp(signedBits({dx, dy}), 2, 17);
    out.ubits(3, 2);
    out.ubits(uint32_t(n - 2), 4);
    // A line along one axis stores a single delta after a flag telling which axis it is. For dx =
    // 0 and dy = 100 the width is 8, and the whole edge takes 2 + 4 + 1 + 1 + 8 = 16 bits. A
    // zero-length line goes out as a vertical one with delta 0.
    if (dx != 0 && dy != 0) {
        out.ubits(1, 1);
        out.sbits(dx, n);
        out.sbits(dy, n);
    } else {
        out.ubits(0, 1);
        out.ubits(dx == 0 ? 1 : 0, 1);
        out.sbits(dx == 0 ? dy : dx, n);
    }
}

}  // namespace

void ShapeBuilder::writeRecords(ByteWriter& out, bool withStyles) const {
    // Glyphs have no style lists to derive a width from, so the largest fill index in use decides
    // it. glyphRecords() has to reach the same number, because it writes the width ahead of these
    // records.
    int glyphBits = 0;
    for (const Segment& s : segments_) {
        for (const Op& op : s.ops) {
            glyphBits = std::max({glyphBits, unsignedBits({uint32_t(op.fill0)}), unsignedBits({uint32_t(op.fill1)})});
        }
    }
    // Indexes are written with the bit counts in force before a record's new styles.
    int fb = withStyles ? fillBits(segments_.front()) : glyphBits;
    int lb = withStyles ? lineBits(segments_.front()) : 0;
    for (size_t si = 0; si < segments_.size(); si++) {
        const Segment& s = segments_[si];
        std::vector<Op> ops = s.ops;
        if (si > 0) {
            // New styles can only travel in a change record, so a segment that is empty or begins
            // with an edge gets one inserted. The insertion goes into a copy, which leaves the
            // builder unchanged and lets the shape be written again.
            if (ops.empty() || ops.front().kind != kChange) ops.insert(ops.begin(), Op());
            ops.front().flags |= 0x10;
        }
        for (const Op& op : ops) {
            if (op.kind != kChange) {
                writeEdge(out, op.kind == kCurve, op.v);
                continue;
            }
            // A change without flags would come out as six zero bits, the same pattern as the end
            // mark after the loop, and would end the shape early.
            if (op.flags == 0) continue;
            out.ubits(0, 1);
            out.ubits(op.flags, 5);
            if (op.flags & 0x01) {
                int n = signedBits({op.v[0], op.v[1]});
                out.ubits(uint32_t(n), 5);
                out.sbits(op.v[0], n);
                out.sbits(op.v[1], n);
            }
            if (op.flags & 0x02) out.ubits(uint32_t(op.fill0), fb);
            if (op.flags & 0x04) out.ubits(uint32_t(op.fill1), fb);
            if (op.flags & 0x08) out.ubits(uint32_t(op.line), lb);
            // The new arrays come after the indexes of the same record, so the widths switch only
            // now. Going from three fills to one, this record's fill indexes take 2 bits and those
            // of later records take 1.
            if (op.flags & 0x10) {
                writeStyles(out, s);
                fb = fillBits(s);
                lb = lineBits(s);
            }
        }
    }
    out.ubits(0, 6);
    out.align();
}

std::vector<uint8_t> ShapeBuilder::body(uint16_t id, const Rect& bounds) const {
    ByteWriter out;
    out.u16(id);
    out.rect(bounds);
    writeStyles(out, segments_.front());
    writeRecords(out, true);
    return out.data();
}

std::vector<uint8_t> ShapeBuilder::glyphRecords() const {
    ByteWriter out;
    int fb = 0;
    for (const Segment& s : segments_) {
        for (const Op& op : s.ops) fb = std::max({fb, unsignedBits({uint32_t(op.fill0)}), unsignedBits({uint32_t(op.fill1)})});
    }
    // The fill and line index widths fill one byte. An outline that uses only fill index 1 starts
    // with 0x10, and line indexes take no bits at all.
    out.ubits(uint32_t(fb), 4);
    out.ubits(0, 4);
    writeRecords(out, false);
    return out.data();
}

void ShapeBuilder::writeTag(MovieWriter& movie, uint16_t id) const { movie.tag(tagCode_, body(id)); }

}  // namespace vexel::writer
