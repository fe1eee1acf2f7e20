/*
 * Turns the bit-packed records of a stored shape into edges for one placed instance. decodeShape
 * fills the style tables, then reads records in a loop: a style change moves the pen or picks
 * fills and a line, and an edge record moves the pen and hands one device-space segment to emit.
 * From there the segment goes to the fill builder and, while a stroke is open, to the stroker.
 * ShapeDecoder and RecordState carry the shared state, and d.failed stops the loop.
 */
#include "core/graphics/shape.h"

#include <algorithm>
#include <cassert>

#include "core/graphics/fill_procs.h"
#include "core/graphics/raster_context.h"
#include "core/graphics/shape_p.h"

namespace vexel {

namespace {

// Pen positions stay well inside 32 bits so that midpoints and splits cannot overflow.
constexpr int64_t kPenLimit = 1 << 28;

int32_t clampPen(int64_t v) { return int32_t(std::clamp(v, -kPenLimit, kPenLimit)); }

// Rounds a 16.16 product to the nearest integer, halves upwards: 1.5 (0x18000) times 3 is 294912,
// plus 32768 is 327680, which shifts down to 5; -4.5 becomes -4.
int64_t roundedProduct(Fixed f, int32_t v) { return (int64_t(f) * v + 0x8000) >> 16; }

// transformPoint with every sum formed in 64 bits and the result kept in range.
Point devicePoint(const Matrix& m, Point p) {
    int64_t x = roundedProduct(m.a, p.x) + int64_t(m.tx);
    int64_t y = roundedProduct(m.d, p.y) + int64_t(m.ty);
    if (m.c != 0) x += roundedProduct(m.c, p.y);
    if (m.b != 0) y += roundedProduct(m.b, p.x);
    return {clampPen(x), clampPen(y)};
}

// Fills are kept as pointers but the line as an index, so after a new style array the chosen fills
// stay, while the index is looked up in the new table at the next move.
struct RecordState {
    Point pen;
    RenderFill* fill0 = nullptr;
    RenderFill* fill1 = nullptr;
    int32_t line = 0;
    EdgeBuilder builder;
    Stroker stroker;
};

void startStroke(ShapeDecoder& d, RecordState& s) {
    s.stroker.endStroke();
    RenderFill* lineFill = d.lines.at(s.line);
    if (lineFill) s.stroker.beginStroke(s.builder, d.lines.width(s.line), lineFill, d.context->antialias());
}

// A style change record; false at the end of the shape.
bool styleChange(ShapeDecoder& d, RecordState& s, uint32_t flags) {
    TagReader& r = d.reader;
    if (flags & 0x01) {
        int n = int(r.readUBits(5));
        int32_t x = r.readSBits(n);
        int32_t y = r.readSBits(n);
        s.pen = {clampPen(x), clampPen(y)};
    }
    // -1 means "not sent", which differs from index 0, "no fill". The indices must be read before
    // readStyles replaces the bit counts, yet are looked up after it, in the new tables.
    int64_t fs0 = (flags & 0x02) ? int64_t(r.readUBits(d.fillBits)) : -1;
    int64_t fs1 = (flags & 0x04) ? int64_t(r.readUBits(d.fillBits)) : -1;
    int64_t ls = (flags & 0x08) ? int64_t(r.readUBits(d.lineBits)) : -1;
    if (flags & 0x10) {
        if (d.mode == kShapeGlyph) return false;
        // Keeps order numbers rising across style arrays, so it must run before readStyles
        // overwrites the counts: after 3 fills and 2 lines the base is 5 and the next fill gets
        // order 6.
        d.styleBase += uint32_t(d.fills.count() + d.lines.count());
        r.startBits();
        readStyles(d);
        if (d.failed) return false;
    }
    if (fs0 >= 0) s.fill0 = d.fills.at(int32_t(std::min<int64_t>(fs0, 0x7FFFFFFF)));
    if (fs1 >= 0) s.fill1 = d.fills.at(int32_t(std::min<int64_t>(fs1, 0x7FFFFFFF)));
    if (ls >= 0) s.line = ls <= d.lines.count() ? int32_t(ls) : 0;
    // A move or a new line style ends the running stroke. A change of fills alone does not, so the
    // outline keeps its joins there.
    if (flags & 0x09) startStroke(d, s);
    return true;
}

void emit(ShapeDecoder& d, RecordState& s, const CurveSegment& segment) {
    RenderFill* a = s.fill0;
    RenderFill* b = s.fill1;
    // A lone fill is always put in fillA; only the local copies are swapped, so the chosen sides
    // stay as they were.
    if (!a && b) std::swap(a, b);
    if (a) {
        s.builder.fillA = a;
        s.builder.fillB = b;
        s.builder.rule = b ? kRuleTwoFill
                           : (d.mode == kShapeGlyph && d.options->glyphNonZero ? kRuleNonZero
                                                                                : kRuleEvenOdd);
        addCurve(s.builder, segment);
    }
    if (s.stroker.isOpen()) s.stroker.strokeSegment(segment);
    if (s.builder.failed || s.stroker.failed()) d.failed = true;
}

void edgeRecord(ShapeDecoder& d, RecordState& s) {
    TagReader& r = d.reader;
    bool straight = r.readUBits(1) != 0;
    int n = int(r.readUBits(4)) + 2;
    // Each end is transformed from the absolute pen position, not from a device-space delta, so
    // neighbouring segments meet exactly and rounding errors do not add up.
    Point from = devicePoint(d.matrix, s.pen);
    if (straight) {
        int32_t dx = 0, dy = 0;
        if (r.readUBits(1)) {
            dx = r.readSBits(n);
            dy = r.readSBits(n);
        } else if (r.readUBits(1)) {
            dy = r.readSBits(n);
        } else {
            dx = r.readSBits(n);
        }
        s.pen = {clampPen(int64_t(s.pen.x) + dx), clampPen(int64_t(s.pen.y) + dy)};
        emit(d, s, lineSegment(from, devicePoint(d.matrix, s.pen)));
        return;
    }
    int32_t cdx = r.readSBits(n), cdy = r.readSBits(n);
    int32_t adx = r.readSBits(n), ady = r.readSBits(n);
    Point control = {clampPen(int64_t(s.pen.x) + cdx), clampPen(int64_t(s.pen.y) + cdy)};
    s.pen = {clampPen(int64_t(control.x) + adx), clampPen(int64_t(control.y) + ady)};
    emit(d, s, curveSegment(from, devicePoint(d.matrix, control), devicePoint(d.matrix, s.pen)));
}

bool needsClamp(const ShapeDefinition& shape, const Matrix& m) {
    // Empty bounds tell nothing about the extent, so clamping stays on. Otherwise all four corners
    // are tested, because under rotation or skew two opposite corners do not give the extremes.
    if (shape.bounds.isEmpty()) return true;
    Point corners[4] = {{shape.bounds.xmin, shape.bounds.ymin}, {shape.bounds.xmax, shape.bounds.ymin},
                        {shape.bounds.xmin, shape.bounds.ymax}, {shape.bounds.xmax, shape.bounds.ymax}};
    for (const Point& c : corners) {
        Point p = devicePoint(m, c);
        if (p.x < -EdgeBuilder::kClampLimit || p.x > EdgeBuilder::kClampLimit ||
            p.y < -EdgeBuilder::kClampLimit || p.y > EdgeBuilder::kClampLimit) {
            return true;
        }
    }
    return false;
}

void setUpTables(ShapeDecoder& d) {
    if (d.mode != kShapeGlyph) {
        readStyles(d);
        return;
    }
    // Slot 0 is not counted: a glyphFillCount of 2 gives one usable fill, at index 1. A count of 0
    // never touches glyphFills.
    int32_t count = std::max(d.options->glyphFillCount - 1, int32_t(0));
    d.fills.prepare(std::min(count, int32_t(255)));
    for (int32_t i = 1; i <= d.fills.count(); i++) d.fills.fill(i) = d.options->glyphFills[i];
    d.lines.prepare(0);
    d.reader.startBits();
    d.fillBits = int(d.reader.readUBits(4));
    d.lineBits = int(d.reader.readUBits(4));
}

}  // namespace

bool defineShape(TagReader& reader, int tagCode, ShapeDefinition& out) {
    out = ShapeDefinition();
    if (reader.remaining() < 3) return false;
    out.id = reader.readU16();
    out.tagCode = tagCode;
    if (reader.version >= 0) out.version = uint8_t(std::min(reader.version, 255));
    out.bounds = reader.readRect();
    // Only the pointer is kept, so the tag's bytes must outlive the definition.
    out.data = reader.data;
    out.stylesPos = reader.pos;
    out.limit = reader.limit;
    return reader.pos <= reader.limit;
}

bool decodeShape(RasterContext& context, const ShapeDefinition& shape, const Matrix& matrix,
                 const ColorTransform& colorTransform, ShapeMode mode, EdgeList& out,
                 const ShapeOptions& options) {
    if (!shape.data) return true;
    ShapeDecoder d;
    d.context = &context;
    d.pools = &context.pools();
    d.shape = &shape;
    d.options = &options;
    d.reader = TagReader(shape.data, shape.stylesPos, shape.limit);
    d.matrix = matrix;
    d.colorTransform = colorTransform;
    d.mode = mode;
    d.out = &out;
    if (mode == kShapeClipLayer) {
        // The mask must exist before setUpTables, which points every fill slot of a clip layer at
        // it.
        d.mask = d.newFill();
        if (!d.mask) return false;
        d.mask->kind = kFillMask;
        d.mask->transparent = true;
        d.mask->order = 0;
        prepareFill(*d.mask, matrix);
    }
    setUpTables(d);
    RecordState s;
    s.builder.pools = d.pools;
    s.builder.head = &out.edges;
    s.builder.clamp = needsClamp(shape, matrix);
    s.builder.printPath = context.printPath;
    int32_t edgeRecords = 0;
    while (!d.failed) {
        if (d.reader.readUBits(1)) {
            if (++edgeRecords > kMaxShapeEdgeRecords) break;
            edgeRecord(d, s);
            continue;
        }
        uint32_t flags = d.reader.readUBits(5);
        if (flags == 0 || !styleChange(d, s, flags)) break;
    }
    // Ending the last stroke can still add a closing join or caps, so the failure flags are read
    // after it.
    s.stroker.endStroke();
    return !d.failed && !s.builder.failed && !s.stroker.failed();
}

}  // namespace vexel
