#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/graphics/bitmap_image.h"
#include "core/graphics/edge_builder.h"
#include "core/graphics/shape.h"
#include "tests/graphics/raster_helpers.h"
#include "tools/moviewriter/shapes.h"

namespace vexel {
namespace {

using testing::Canvas;
using writer::FillStyle;
using writer::LineStyle;
using writer::ShapeBuilder;

// Decodes a shape tag body kept in `bytes` (an exact-size copy, so any read past it is an
// out-of-bounds read the sanitizer reports).
struct Decoded {
    std::vector<uint8_t> bytes;
    ShapeDefinition def;
    EdgeList list;
    bool ok = false;

    int edgeCount() const {
        int n = 0;
        for (Edge* e = list.edges; e; e = e->next) n++;
        return n;
    }
    std::vector<RenderFill*> fills() const {
        std::vector<RenderFill*> v;
        for (RenderFill* f = list.fills; f; f = f->next) v.push_back(f);
        std::reverse(v.begin(), v.end());
        return v;
    }
};

Decoded decode(Canvas& canvas, std::vector<uint8_t> body, int tagCode, const Matrix& m = Matrix(),
               ShapeMode mode = kShapeNormal, const ColorTransform& ct = ColorTransform(),
               ShapeResources* resources = nullptr) {
    Decoded d;
    d.bytes = std::move(body);
    TagReader r(d.bytes.data(), 0, int32_t(d.bytes.size()));
    defineShape(r, tagCode, d.def);
    ShapeOptions options;
    options.resources = resources;
    d.ok = decodeShape(canvas.context, d.def, m, ct, mode, d.list, options);
    return d;
}

Matrix twipsToSubPixels(int a) {
    Matrix m;
    m.setScale(a * kFixedOne / 20, a * kFixedOne / 20);
    return m;
}

TEST(ShapeDecode, SolidSquareRendersAndStylesOrder) {
    Canvas canvas(10, 10, 4);
    ShapeBuilder s(2);
    int red = s.addFill(FillStyle::solid(makeRgba(255, 0, 0)));
    s.addLine(LineStyle{20, makeRgba(0, 0, 255)});
    s.setFill0(red);
    s.rect(40, 40, 160, 160);
    Decoded d = decode(canvas, s.body(1), 2, twipsToSubPixels(4));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.def.id, 1);
    EXPECT_EQ(d.edgeCount(), 2);  // the two horizontal sides are dropped
    std::vector<RenderFill*> fills = d.fills();
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0]->order, 1u);
    EXPECT_EQ(fills[1]->order, 2u);  // lines stack above the fills of their array
    canvas.draw({{d.list.edges, d.list.fills}});
    EXPECT_EQ(canvas.at(5, 5).red, 255);
    EXPECT_EQ(canvas.at(1, 1).alpha, 0);
    EXPECT_EQ(canvas.at(8, 8).alpha, 0);
}

// Only fill-style-1 set: the edges carry that fill as fill A with one-fill rules.
TEST(ShapeDecode, FillStyleOneMovesToFillA) {
    Canvas canvas(10, 10, 1);
    ShapeBuilder s(22);
    int f = s.addFill(FillStyle::solid(makeRgba(0, 255, 0)));
    s.setFill1(f);
    s.rect(0, 0, 100, 100);
    Decoded d = decode(canvas, s.body(2), 22, twipsToSubPixels(1));
    ASSERT_GT(d.edgeCount(), 0);
    for (Edge* e = d.list.edges; e; e = e->next) {
        EXPECT_NE(e->fillA, nullptr);
        EXPECT_EQ(e->fillB, nullptr);
        EXPECT_EQ(e->rule, kRuleEvenOdd);
    }
}

// A vertical straight edge changes only y; a general line both; a horizontal only x.
TEST(ShapeDecode, StraightEdgeForms) {
    Canvas canvas(10, 10, 1);
    ShapeBuilder s(2);
    int f = s.addFill(FillStyle::solid(makeRgba(1, 2, 3)));
    s.setFill0(f);
    s.moveTo(20, 20);
    s.lineTo(20, 180);   // vertical
    s.lineTo(100, 180);  // horizontal (dropped)
    s.lineTo(20, 20);    // general
    Decoded d = decode(canvas, s.body(3), 2);
    ASSERT_EQ(d.edgeCount(), 2);
    Edge* general = d.list.edges;
    Edge* vertical = general->next;
    EXPECT_EQ(vertical->x0, 20);
    EXPECT_EQ(vertical->x1, 20);
    EXPECT_EQ(vertical->y0, 20);
    EXPECT_EQ(vertical->y1, 180);
    EXPECT_EQ(vertical->direction, 1);
    EXPECT_EQ(general->x0, 20);
    EXPECT_EQ(general->x1, 100);
    EXPECT_EQ(general->direction, -1);
}

// Ten gradient records keep eight; the reader ends after all ten, so the next style reads right.
TEST(ShapeDecode, GradientKeepsEightRecordsAndSkipsTheRest) {
    Canvas canvas(10, 10, 1);
    ShapeBuilder s(32);
    std::vector<writer::GradientRecord> records;
    for (int i = 0; i < 10; i++) records.push_back({uint8_t(i * 25), makeRgba(uint32_t(i), 0, 0, 255)});
    s.addFill(FillStyle::linear(Matrix(), records));
    s.addFill(FillStyle::solid(makeRgba(10, 20, 30, 40)));
    s.setFill0(2);
    s.rect(0, 0, 50, 50);
    Decoded d = decode(canvas, s.body(4), 32);
    std::vector<RenderFill*> fills = d.fills();
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0]->kind, kFillGradient);
    EXPECT_EQ(fills[0]->gradient.count, 8);
    EXPECT_EQ(fills[0]->gradient.ratio[7], 175);
    EXPECT_EQ(fills[0]->colour.red, 255);  // the preset colour until a ramp exists
    EXPECT_TRUE(fills[1]->transparent);
    EXPECT_EQ(fills[1]->colour.alpha, 40);
    EXPECT_EQ(fills[1]->colour.red, (41 * 10) >> 8);
    EXPECT_EQ(fills[1]->colour.blue, (41 * 30) >> 8);
}

// Every term divided by 4 rounding down, as the 1/A scale of a fill mapping at A = 4.
Matrix quarter(Matrix m) {
    for (int32_t* t : {&m.a, &m.b, &m.c, &m.d, &m.tx, &m.ty}) *t >>= 2;
    return m;
}

// The movie version that the reader carries decides where a gradient's mapping rounds:
// from version 7 on the 1/A scale follows the style-then-instance product, before that the
// instance matrix is scaled first; either way the scale rounds down (21847 / 4 gives 5461).
TEST(ShapeDecode, GradientMappingRoundsByMovieVersion) {
    Canvas canvas(10, 10, 4);
    Matrix style;
    style.a = 0x2F357;
    style.d = 0x1FFFF;
    style.tx = 333;
    style.ty = -77;
    Matrix device;
    device.a = 0x5557;
    device.d = 0x5557;
    device.tx = 1003;
    device.ty = 517;
    ShapeBuilder s(2);
    s.setFill0(s.addFill(FillStyle::linear(style, {{0, makeRgba(0, 0, 0)}, {255, makeRgba(255, 255, 255)}})));
    s.rect(0, 0, 400, 400);
    const std::vector<uint8_t> body = s.body(13);

    Matrix g = style, m = device;
    g.tx *= 256, g.ty *= 256, m.tx *= 256, m.ty *= 256;
    const Matrix early = invert(concat(g, quarter(m)));
    const Matrix late = invert(quarter(concat(g, m)));
    ASSERT_FALSE(early == late) << "the matrices must tell the two orders apart";

    const struct {
        int readerVersion;
        uint8_t fillVersion;
        Matrix want;
    } cases[] = {{5, 5, early}, {6, 6, early}, {7, 7, late}, {8, 8, late}, {-1, 7, late}};
    for (const auto& c : cases) {
        TagReader r(body.data(), 0, int32_t(body.size()), c.readerVersion);
        ShapeDefinition def;
        ASSERT_TRUE(defineShape(r, 2, def));
        EXPECT_EQ(def.version, c.fillVersion);
        EdgeList list;
        ASSERT_TRUE(decodeShape(canvas.context, def, device, ColorTransform(), kShapeNormal, list));
        ASSERT_NE(list.fills, nullptr);
        ASSERT_EQ(list.fills->kind, kFillGradient);
        EXPECT_EQ(list.fills->version, c.fillVersion) << c.readerVersion;
        EXPECT_TRUE(list.fills->inverse == c.want) << c.readerVersion;
        freeEdgeList(canvas.context.pools(), list);
    }
}

class OneBitmap : public ShapeResources {
public:
    BitmapCharacter* findBitmap(uint16_t id) override { return id == 7 ? &bitmap : nullptr; }
    BitmapCharacter bitmap;
};

// A bitmap fill naming a missing character is an opaque red solid; a known one is kept.
TEST(ShapeDecode, BitmapFills) {
    Canvas canvas(10, 10, 1);
    ShapeBuilder s(2);
    s.addFill(FillStyle::bitmap(99, Matrix()));
    s.addFill(FillStyle::bitmap(7, Matrix(), 0x42));
    s.setFill0(1);
    s.rect(0, 0, 100, 100);
    OneBitmap resources;
    Decoded d = decode(canvas, s.body(5), 2, Matrix(), kShapeNormal, ColorTransform(), &resources);
    std::vector<RenderFill*> fills = d.fills();
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0]->kind, kFillSolid);
    EXPECT_EQ(fills[0]->colour.red, 255);
    EXPECT_EQ(fills[0]->colour.alpha, 255);
    EXPECT_FALSE(fills[0]->transparent);
    EXPECT_EQ(fills[1]->kind, kFillBitmap);
    EXPECT_EQ(fills[1]->bitmap, &resources.bitmap);
    EXPECT_EQ(fills[1]->typeByte, 0x42);
}

// Clip-layer mode points every fill at one mask and ignores lines; fills-only drops lines.
TEST(ShapeDecode, ClipLayerAndFillsOnlyModes) {
    Canvas canvas(10, 10, 1);
    ShapeBuilder s(2);
    int a = s.addFill(FillStyle::solid(makeRgba(1, 1, 1)));
    int b = s.addFill(FillStyle::solid(makeRgba(2, 2, 2)));
    int l = s.addLine(LineStyle{40, makeRgba(3, 3, 3)});
    s.setFill0(a);
    s.setFill1(b);
    s.setLine(l);
    s.rect(0, 0, 100, 100);
    Decoded clip = decode(canvas, s.body(6), 2, Matrix(), kShapeClipLayer);
    ASSERT_EQ(clip.fills().size(), 1u);
    EXPECT_EQ(clip.fills()[0]->kind, kFillMask);
    for (Edge* e = clip.list.edges; e; e = e->next) {
        EXPECT_EQ(e->fillA, clip.fills()[0]);
    }
    Decoded fillsOnly = decode(canvas, s.body(6), 2, Matrix(), kShapeFillsOnly);
    EXPECT_EQ(fillsOnly.fills().size(), 2u);
    Decoded normal = decode(canvas, s.body(6), 2, Matrix(), kShapeNormal);
    EXPECT_EQ(normal.fills().size(), 3u);
    EXPECT_GT(normal.edgeCount(), fillsOnly.edgeCount());
}

// A new-styles record adds the old counts to the style base.
TEST(ShapeDecode, NewStylesRaiseTheBase) {
    Canvas canvas(10, 10, 1);
    ShapeBuilder s(2);
    s.addFill(FillStyle::solid(makeRgba(1, 0, 0)));
    s.addLine(LineStyle{20, makeRgba(0, 1, 0)});
    s.setFill0(1);
    s.rect(0, 0, 60, 60);
    s.newStyles();
    int f = s.addFill(FillStyle::solid(makeRgba(0, 0, 9)));
    s.setFill0(f);
    s.rect(100, 0, 160, 60);
    Decoded d = decode(canvas, s.body(8), 2);
    std::vector<RenderFill*> fills = d.fills();
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_EQ(fills[2]->colour.blue, 9);
    EXPECT_EQ(fills[2]->order, 3u);  // base 2 (one fill, one line) + index 1
    bool usesNew = false;
    for (Edge* e = d.list.edges; e; e = e->next) usesNew |= e->fillA == fills[2];
    EXPECT_TRUE(usesNew);
}

// A 1-twip line under a strong reduction keeps at least one device unit.
TEST(ShapeDecode, ThinLineWidthNeverZero) {
    Canvas canvas(10, 10, 1);
    ShapeBuilder s(2);
    s.addLine(LineStyle{1, makeRgba(0, 0, 0)});
    s.setLine(1);
    s.moveTo(0, 0);
    s.lineTo(2000, 0);
    Matrix m;
    m.setScale(kFixedOne / 100, kFixedOne / 100);
    Decoded d = decode(canvas, s.body(9), 2, m);
    EXPECT_GT(d.edgeCount(), 0);
}

// Colour transforms tint solid colours; a lowered alpha makes the fill transparent.
TEST(ShapeDecode, ColourTransformTints) {
    Canvas canvas(10, 10, 1);
    ShapeBuilder s(2);
    s.addFill(FillStyle::solid(makeRgba(200, 100, 50)));
    s.setFill0(1);
    s.rect(0, 0, 20, 20);
    ColorTransform ct;
    ct.rMult = 128;
    ct.aMult = 128;
    ct.classify();
    Decoded d = decode(canvas, s.body(10), 2, Matrix(), kShapeNormal, ct);
    RenderFill* f = d.fills()[0];
    EXPECT_TRUE(f->transparent);
    EXPECT_EQ(f->colour.alpha, 127);
    EXPECT_EQ(f->colour.red, (128 * 100) >> 8);
}

struct CurveClampCase {
    int32_t controlY;
    bool split;
};

// A curve whose control point lies 2 units below its lower end is clamped; 3 units below
// it is split at its extremum (the piece beyond the extremum is flat and dropped, so the
// kept piece ends or starts at the extremum instead of the curve's end point).
TEST(EdgeBuilderCurves, ControlPointClampOrSplit) {
    for (CurveClampCase c : {CurveClampCase{102, false}, CurveClampCase{103, true},
                             CurveClampCase{-2, false}, CurveClampCase{-3, true}}) {
        RenderPools pools;
        Edge* list = nullptr;
        EdgeBuilder b;
        b.pools = &pools;
        b.head = &list;
        addCurve(b, curveSegment({0, 0}, {50, c.controlY}, {100, 100}));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->next, nullptr);
        EXPECT_LE(list->y0, list->cy);
        EXPECT_LE(list->cy, list->y1);
        bool endsMoved = list->x0 != 0 || list->x1 != 100;
        EXPECT_EQ(endsMoved, c.split) << "control y " << c.controlY;
        pools.freeEdges(list);
    }
}

// Tall curves are cut into pieces of at most 256 units; lines are not.
TEST(EdgeBuilderCurves, TallCurvesSplitAndStraightTest) {
    RenderPools pools;
    Edge* list = nullptr;
    EdgeBuilder b;
    b.pools = &pools;
    b.head = &list;
    addCurve(b, curveSegment({0, 0}, {300, 500}, {0, 1000}));
    addCurve(b, lineSegment({0, 0}, {7, 2000}));
    int curves = 0, lines = 0;
    for (Edge* e = list; e; e = e->next) {
        if (e->x1 == 7) {
            lines++;
            EXPECT_TRUE(e->straight);
        } else {
            curves++;
            EXPECT_LE(e->y1 - e->y0, 256);
        }
    }
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(curves, 4);
    pools.freeEdges(list);
}

// A shape far off screen to the left still fills the view through vertical stand-ins.
TEST(EdgeBuilderClamp, FarOffScreenShapeStillFills) {
    Canvas canvas(10, 10, 4);
    RenderFill* f = canvas.fill(0, 0, 255);
    Edge* list = nullptr;
    EdgeBuilder b;
    b.pools = &canvas.context.pools();
    b.head = &list;
    b.fillA = f;
    b.clamp = true;
    std::vector<Point> poly = {{-200000, -100}, {20, -100}, {20, 140}, {-200000, 140}};
    for (size_t i = 0; i < poly.size(); i++) addCurve(b, lineSegment(poly[i], poly[(i + 1) % 4]));
    bool standIn = false;
    for (Edge* e = list; e; e = e->next) standIn |= e->x0 == -32000 && e->x1 == -32000;
    EXPECT_TRUE(standIn);
    canvas.draw({{list, f}});
    EXPECT_EQ(canvas.at(0, 5).blue, 255);
    EXPECT_EQ(canvas.at(4, 5).blue, 255);
    EXPECT_EQ(canvas.at(5, 5).alpha, 0);
}

// The hit test counts a point on an edge's upper end and not on its lower end.
TEST(HitTest, WindingAndEndRules) {
    RenderPools pools;
    RenderFill fill;
    Edge* list = nullptr;
    EdgeBuilder b;
    b.pools = &pools;
    b.head = &list;
    b.fillA = &fill;
    std::vector<Point> sq = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    for (size_t i = 0; i < 4; i++) addCurve(b, lineSegment(sq[i], sq[(i + 1) % 4]));
    EXPECT_NE(hitTestEdges(list, {50, 50}), 0);
    EXPECT_NE(hitTestEdges(list, {50, 0}), 0);    // upper end counts
    EXPECT_EQ(hitTestEdges(list, {50, 100}), 0);  // lower end does not
    EXPECT_EQ(hitTestEdges(list, {150, 50}), 0);
    EXPECT_EQ(hitTestEdges(list, {-1, 50}), 0);
    // A curved edge bulging right: points inside the bulge hit, beyond it miss.
    Edge* curved = nullptr;
    b.head = &curved;
    addCurve(b, curveSegment({0, 0}, {200, 50}, {0, 100}));
    addCurve(b, lineSegment({0, 100}, {0, 0}));
    EXPECT_NE(hitTestEdges(curved, {90, 50}), 0);
    EXPECT_EQ(hitTestEdges(curved, {110, 50}), 0);
    // Two-fill edges never change the sum.
    b.head = &list;
    b.fillB = &fill;
    addCurve(b, lineSegment({50, -10}, {50, 200}));
    EXPECT_NE(hitTestEdges(list, {25, 50}), 0);
    pools.freeEdges(list);
    pools.freeEdges(curved);
}

// Hostile bodies: every truncation of a valid shape, absurd bit counts, huge indexes and
// matrices decode without reading outside the tag and without crashing.
TEST(ShapeBadInput, TruncationsAndGarbage) {
    ShapeBuilder s(32);
    std::vector<writer::GradientRecord> g = {{0, makeRgba(1, 2, 3, 4)}, {255, makeRgba(5, 6, 7, 8)}};
    s.addFill(FillStyle::radial(Matrix(), g));
    s.addFill(FillStyle::solid(makeRgba(9, 9, 9)));
    s.addLine(LineStyle{60, makeRgba(0, 0, 0)});
    s.setFill0(1);
    s.setLine(1);
    s.moveTo(-500, -500);
    s.curveTo(3000, 0, 500, 500);
    s.lineTo(-500, 500);
    s.lineTo(-500, -500);
    std::vector<uint8_t> body = s.body(11);
    Matrix matrices[3];
    matrices[1].setScale(0x7FFFFFFF, -0x7FFFFFFF);
    matrices[2].a = 0;
    matrices[2].b = 0x40000000;
    matrices[2].c = -0x40000000;
    matrices[2].d = 0;
    matrices[2].tx = 0x7FFFFFFF;
    for (const Matrix& m : matrices) {
        for (size_t cut = 0; cut <= body.size(); cut++) {
            Canvas canvas(16, 16, 4);
            Decoded d = decode(canvas, std::vector<uint8_t>(body.begin(), body.begin() + long(cut)), 32, m);
            canvas.draw({{d.list.edges, d.list.fills}});
        }
    }
    // A move-to with 31-bit coordinates, indexes past the arrays, and a 0xFF count escape.
    writer::ByteWriter w;
    w.u16(1);
    w.rect(Rect::make(0, 100, 0, 100));
    w.u8(0xFF);
    w.u16(0xFFFF);  // claims 65535 fill styles
    w.u8(0x00);
    w.rgb(makeRgba(1, 2, 3));
    w.ubits(0, 1);
    w.ubits(0x07, 5);
    w.ubits(31, 5);
    w.sbits(-0x40000000, 31);
    w.sbits(0x3FFFFFFF, 31);
    w.ubits(0x7FFF, 15);
    w.align();
    Canvas canvas(16, 16, 4);
    std::vector<uint8_t> bytes = w.data();
    Decoded d = decode(canvas, bytes, 2);
    EXPECT_LE(d.fills().size(), 2u);
    canvas.draw({{d.list.edges, d.list.fills}});
}

// When the edge pool runs out, decoding stops quietly with what it built.
TEST(ShapeBadInput, PoolExhaustionStopsQuietly) {
    Canvas canvas(16, 16, 4);
    canvas.context.pools().edgeLimit = 3;
    ShapeBuilder s(2);
    s.addFill(FillStyle::solid(makeRgba(9, 9, 9)));
    s.setFill0(1);
    for (int i = 0; i < 10; i++) s.rect(i * 100, 0, i * 100 + 50, 50);
    Decoded d = decode(canvas, s.body(12), 2);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.edgeCount(), 3);
}

}  // namespace
}  // namespace vexel
