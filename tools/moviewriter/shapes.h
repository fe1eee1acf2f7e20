// Shape tags for the movie-writing library: fill and line styles (solid, gradient and
// bitmap records), pen moves, straight and curved edges, style changes and new style
// arrays, emitted as the body of a shape tag 2, 22 or 32 (32 writes RGBA colours).
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/geometry.h"
#include "tools/moviewriter/movie_writer.h"

namespace vexel::writer {

struct GradientRecord {
    uint8_t ratio = 0;
    Rgba colour = 0;
};

struct FillStyle {
    uint8_t type = 0x00;
    Rgba colour = makeRgba(0, 0, 0);
    Matrix matrix;
    std::vector<GradientRecord> gradient;
    uint16_t bitmapId = 0;

    static FillStyle solid(Rgba colour);
    static FillStyle linear(const Matrix& m, std::vector<GradientRecord> records);
    static FillStyle radial(const Matrix& m, std::vector<GradientRecord> records);
    // type 0x40 repeating smoothed, 0x41 clipped smoothed, 0x42 and 0x43 not smoothed.
    static FillStyle bitmap(uint16_t id, const Matrix& m, uint8_t type = 0x41);
};

struct LineStyle {
    uint16_t width = 20;
    Rgba colour = makeRgba(0, 0, 0);
};

class ShapeBuilder {
public:
    explicit ShapeBuilder(int tagCode = 2) : tagCode_(tagCode) { segments_.emplace_back(); }

    // Styles of the current array; the returned index is the 1-based style index.
    int addFill(const FillStyle& style);
    int addLine(const LineStyle& style);
    // Starts new style arrays; edges after this use them (indexes start at 1 again).
    void newStyles();

    void setFill0(int index);
    void setFill1(int index);
    void setLine(int index);
    void moveTo(int32_t x, int32_t y);
    void lineTo(int32_t x, int32_t y);
    void curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y);
    // A closed rectangle path from the current style settings.
    void rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // A closed circle of eight quadratic curves (within a twip of the true circle for the
    // radii of movies).
    void circle(int32_t cx, int32_t cy, int32_t r);

    // Points seen so far (controls included), grown by half the widest line.
    Rect bounds() const;
    std::vector<uint8_t> body(uint16_t id) const { return body(id, bounds()); }
    std::vector<uint8_t> body(uint16_t id, const Rect& bounds) const;
    // Only the two index bit counts and the records, as glyph outlines are stored.
    std::vector<uint8_t> glyphRecords() const;
    void writeTag(MovieWriter& movie, uint16_t id) const;
    int tagCode() const { return tagCode_; }

private:
    enum OpKind { kChange, kLine, kCurve };
    struct Op {
        OpKind kind = kChange;
        uint32_t flags = 0;
        int32_t v[4] = {};
        int fill0 = 0, fill1 = 0, line = 0;
    };
    struct Segment {
        std::vector<FillStyle> fills;
        std::vector<LineStyle> lines;
        std::vector<Op> ops;
    };

    Op& pendingChange();
    void includePoint(int32_t x, int32_t y);
    void writeStyles(ByteWriter& out, const Segment& s) const;
    void writeRecords(ByteWriter& out, bool withStyles) const;
    static int fillBits(const Segment& s);
    static int lineBits(const Segment& s);

    int tagCode_;
    std::vector<Segment> segments_;
    int32_t penX_ = 0, penY_ = 0;
    bool hasPoints_ = false;
    Rect box_;
    int maxLine_ = 0;
};

}  // namespace vexel::writer
