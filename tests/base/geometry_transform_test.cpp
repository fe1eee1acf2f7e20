// Rectangles, matrices and colour transforms: the empty-rectangle rules, exact transform
// arithmetic, inversion in every normalisation range, and colour clamping and composition.
#include "core/base/geometry.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>

namespace vexel {
namespace {

// Checks rectangles, matrices and colour transforms against exact expected values, and matrix
// inversion also against a long double reference and by composing a matrix with its inverse.
// Matrix terms are 16.16 while offsets are whole units; colour multipliers count 256 as 1.0. The
// helpers makeMatrix, makeColor and expectRect build the inputs and compare the results, and each
// test sets up its own data, so order does not matter. Many cases sit at the edge of a rule: an
// edge that just touches, a tolerance missed by one, a sum that leaves 32 bits.
constexpr Fixed kOne = kFixedOne;
constexpr Fixed kDeg = 0x10000;

// The terms act as x' = a*x + c*y + tx and y' = b*x + d*y + ty, so b and c are easily swapped: a
// quarter turn has b = 1 and c = -1.
Matrix makeMatrix(Fixed a, Fixed b, Fixed c, Fixed d, int32_t tx, int32_t ty) {
    Matrix m;
    m.a = a;
    m.b = b;
    m.c = c;
    m.d = d;
    m.tx = tx;
    m.ty = ty;
    return m;
}

// The edges are compared one by one, so a failure names the edge that differs. Failures are
// reported at these lines rather than at the caller, which is why the label is needed.
void expectRect(const Rect& got, const Rect& want, const char* what) {
    EXPECT_EQ(got.xmin, want.xmin) << what;
    EXPECT_EQ(got.xmax, want.xmax) << what;
    EXPECT_EQ(got.ymin, want.ymin) << what;
    EXPECT_EQ(got.ymax, want.ymax) << what;
}

TEST(RectBasics, EmptyUnboundedAndConstruction) {
    Rect r;
    EXPECT_TRUE(r.isEmpty());
    // The empty marker has seven hex digits: 134217727, far below INT32_MAX.
    EXPECT_EQ(r.xmin, 0x7FFFFFF);
    EXPECT_EQ(r.ymax, 0x7FFFFFF);
    r.setUnbounded();
    expectRect(r, Rect::make(-4194304, 4194303, -4194304, 4194303), "unbounded");
    EXPECT_FALSE(r.isEmpty());
    // The corners come as x, y, x, y and are sorted on each axis: x 30 and 10 become 10..30.
    expectRect(fromCorners(30, 5, 10, 40), Rect::make(10, 30, 5, 40), "corners");
    expectRect(fromPoint({7, -3}), Rect::make(7, 7, -3, -3), "point");
    Rect box = Rect::make(10, 30, -5, 40);
    EXPECT_EQ(box.width(), 20);
    EXPECT_EQ(box.height(), 45);
}

TEST(RectBasics, OffsetInsetOutsetKeepEmptyEmpty) {
    Rect r = Rect::make(0, 100, 0, 50);
    offset(r, 5, -5);
    expectRect(r, Rect::make(5, 105, -5, 45), "offset");
    inset(r, 10);
    expectRect(r, Rect::make(15, 95, 5, 35), "inset");
    outset(r, 20);
    expectRect(r, Rect::make(-5, 115, -15, 55), "outset");
    inset(r, 36); // ymax 19 < ymin 21
    EXPECT_TRUE(r.isEmpty());
    // One crossed axis empties the whole rectangle, although x would still run from 31 to 79. The
    // result is the standard empty value, not the crossed edges.
    expectRect(r, Rect(), "inset past the middle");

    // Moving the edges of an empty rectangle would shift them off the marker value, and it would
    // no longer compare equal to Rect().
    Rect empty;
    offset(empty, 3, 3);
    inset(empty, -3);
    outset(empty, 3);
    expectRect(empty, Rect(), "empty stays empty");

    // Equal edges still hold a point, so zero width and height must not be taken for empty.
    Rect line = Rect::make(0, 10, 0, 10);
    inset(line, 5);
    expectRect(line, Rect::make(5, 5, 5, 5), "inset to a point is not empty");
}

TEST(RectBasics, Anchors) {
    const Rect r = Rect::make(-11, 20, 4, 9);
    // Corners 0 to 3 run from (xmin, ymax) through (xmax, ymax) and (xmax, ymin) to (xmin, ymin).
    // Then come the edge midpoints, in the order ymax, xmax, ymin, xmin. 8, 9 and -1 give the
    // centre, whose halves round down: (-11 + 20) >> 1 = 4 and (4 + 9) >> 1 = 6.
    const Point expected[] = {{-11, 9}, {20, 9}, {20, 4},  {-11, 4}, {4, 9},
                              {20, 6},  {4, 4},  {-11, 6}, {4, 6},   {4, 6}};
    for (int k = 0; k < 10; ++k) {
        Point p = anchor(r, k);
        EXPECT_EQ(p.x, expected[k].x) << "anchor " << k;
        EXPECT_EQ(p.y, expected[k].y) << "anchor " << k;
    }
    EXPECT_EQ(anchor(r, -1).x, 4);
    // The midpoint shift is arithmetic: (-11 + -2) >> 1 = -7.
    EXPECT_EQ(anchor(Rect::make(-11, -2, 0, 0), 8).x, -7);
    // The sum of these two edges does not fit in 32 bits, so the midpoint needs a wider
    // intermediate.
    EXPECT_EQ(anchor(Rect::make(INT32_MAX - 2, INT32_MAX, 0, 0), 8).x, INT32_MAX - 1);
}

struct RectPairCase {
    const char* name;
    Rect r1, r2;
    Rect unionResult, intersection;
    bool overlap;
};

// Edges are inclusive: 0..10 and 10..20 overlap, and their intersection is the zero-width 10..10,
// while 11..20 is already disjoint. A union ignores an empty operand, and an intersection without
// common points is Rect().
TEST(RectBasics, UnionIntersectOverlap) {
    const Rect a = Rect::make(0, 10, 0, 10);
    const RectPairCase cases[] = {
        {"overlapping", a, Rect::make(5, 20, -5, 5), Rect::make(0, 20, -5, 10),
         Rect::make(5, 10, 0, 5), true},
        {"touching edge", a, Rect::make(10, 20, 0, 10), Rect::make(0, 20, 0, 10),
         Rect::make(10, 10, 0, 10), true},
        {"disjoint", a, Rect::make(11, 20, 0, 10), Rect::make(0, 20, 0, 10), Rect(), false},
        {"disjoint in y", a, Rect::make(0, 10, -9, -1), Rect::make(0, 10, -9, 10), Rect(), false},
        {"empty first", Rect(), a, a, Rect(), false},
        {"empty second", a, Rect(), a, Rect(), false},
        {"both empty", Rect(), Rect(), Rect(), Rect(), false},
        {"nested", a, Rect::make(2, 3, 4, 5), a, Rect::make(2, 3, 4, 5), true},
    };
    for (const auto& c : cases) {
        expectRect(unionRect(c.r1, c.r2), c.unionResult, c.name);
        expectRect(intersect(c.r1, c.r2), c.intersection, c.name);
        EXPECT_EQ(overlaps(c.r1, c.r2), c.overlap) << c.name;
    }
    // Only the first rectangle is tested for emptiness.
    const Rect huge = Rect::make(0, Rect::kEmpty, 0, Rect::kEmpty);
    // The edges of Rect() are the marker kEmpty, and a first rectangle that extends to kEmpty
    // touches them.
    EXPECT_TRUE(overlaps(huge, Rect()));
}

TEST(RectBasics, IncludeContainsNearlyEqual) {
    Rect r;
    // The first point must replace the empty edges. Taking minimum and maximum alone would leave
    // xmax and ymax at the marker.
    includePoint(r, {5, 6});
    expectRect(r, Rect::make(5, 5, 6, 6), "first point");
    includePoint(r, {-1, 10});
    expectRect(r, Rect::make(-1, 5, 6, 10), "second point");

    struct ContainsCase {
        Point p;
        bool inside;
    };
    // Points on the edges count as inside, at the minimum as well as the maximum.
    const ContainsCase points[] = {{{-1, 6}, true}, {{5, 10}, true},  {{2, 8}, true},
                                   {{6, 8}, false}, {{2, 11}, false}, {{-2, 8}, false}};
    for (const auto& c : points) {
        EXPECT_EQ(containsPoint(r, c.p), c.inside) << c.p.x << ", " << c.p.y;
    }

    EXPECT_TRUE(nearlyEqual(Rect::make(0, 10, 0, 10), Rect::make(2, 8, -2, 12), 2));
    EXPECT_FALSE(nearlyEqual(Rect::make(0, 10, 0, 10), Rect::make(3, 10, 0, 10), 2));
    EXPECT_TRUE(nearlyEqual(Rect(), Rect(), 0));
    EXPECT_FALSE(nearlyEqual(Rect(), Rect::make(0, 0, 0, 0), 1000));
    // The difference here is 2^32 - 1. In 32 bits it would wrap to one unit and pass the tolerance
    // of 5, so it must be computed wider.
    EXPECT_FALSE(nearlyEqual(Rect::make(INT32_MIN, 0, 0, 0), Rect::make(INT32_MAX, 0, 0, 0), 5));
}

TEST(MatrixTransform, PointsVectorsAndRects) {
    Matrix m = makeMatrix(0x20000, 0, 0, 0x8000, 100, -50);
    Point p = transformPoint(m, {10, 10});
    EXPECT_EQ(p.x, 120);
    EXPECT_EQ(p.y, -45);
    // A vector is a displacement, so the translation is left out: (20, 5) instead of (120, -45).
    Point v = transformVector(m, {10, 10});
    EXPECT_EQ(v.x, 20);
    EXPECT_EQ(v.y, 5);

    Matrix rot;
    rot.setRotation(90 * kDeg);
    EXPECT_EQ(rot.a, 0);
    EXPECT_EQ(rot.b, kOne);
    EXPECT_EQ(rot.c, -kOne);
    EXPECT_EQ(rot.d, 0);
    Point turned = transformPoint(rot, {100, 20});
    EXPECT_EQ(turned.x, -20);
    EXPECT_EQ(turned.y, 100);

    // Turning swaps the axes and flips a sign: x' = -y runs from 0 down to -20, so the edges must
    // be sorted again after the transform.
    expectRect(transformRect(rot, Rect::make(0, 100, 0, 20)), Rect::make(-20, 0, 0, 100), "rot");
    expectRect(transformRect(m, Rect::make(0, 10, -10, 10)), Rect::make(100, 120, -55, -45),
               "scale");
    expectRect(transformRect(rot, Rect()), Rect(), "empty");
}

TEST(MatrixTransform, ConcatAppliesFirstOperandFirst) {
    Matrix translate = makeMatrix(kOne, 0, 0, kOne, 10, 0);
    Matrix scale = makeMatrix(0x20000, 0, 0, 0x30000, 0, 0);
    // Translating first lets the scale act on the offset, 10 * 2 = 20. In the other order the
    // offset stays 10.
    Matrix ts = concat(translate, scale);
    EXPECT_EQ(ts, makeMatrix(0x20000, 0, 0, 0x30000, 20, 0));
    Matrix st = concat(scale, translate);
    EXPECT_EQ(st, makeMatrix(0x20000, 0, 0, 0x30000, 10, 0));

    Matrix rot;
    rot.setRotation(90 * kDeg);
    Matrix rs = concat(rot, makeMatrix(0x20000, 0, 0, kOne, 5, 7));
    EXPECT_EQ(rs, makeMatrix(0, kOne, -0x20000, 0, 5, 7));
    Point p = transformPoint(rs, {3, 4});
    EXPECT_EQ(p.x, -3); // rotate (3, 4) to (-4, 3), scale x by 2, then translate
    EXPECT_EQ(p.y, 10);

    // Each product is rounded on its own: 0.5 * 3 + 0.5 * 3 gives 2 + 2, not 3.
    Matrix half = makeMatrix(0x8000, 0x8000, 0x8000, 0x8000, 3, 3);
    Matrix sum =
        concat(makeMatrix(kOne, 0, 0, kOne, 3, 3), makeMatrix(0x8000, 0, 0x8000, 0x8000, 0, 0));
    EXPECT_EQ(sum.tx, 4);
    EXPECT_EQ(sum.ty, 2);
    EXPECT_EQ(concat(Matrix(), half), half);
    EXPECT_EQ(concat(half, Matrix()), half);
}

struct InvertCase {
    const char* name;
    Matrix m;
    Matrix expected;
};

// Without skew the axes are inverted separately, so a zero scale saturates on its own axis and the
// offset follows: -10 * 32767.99998 rounds to -327680. With skew a zero determinant, 1*4 - 2*2,
// gives the plain identity, and the offsets 9, 9 are dropped. Comparison is exact.
TEST(MatrixInvert, EdgeCases) {
    const InvertCase cases[] = {
        {"plain scale", makeMatrix(0x20000, 0, 0, 0x40000, 100, -100),
         makeMatrix(0x8000, 0, 0, 0x4000, -50, 25)},
        {"zero scale saturates", makeMatrix(0, 0, 0, kOne, 10, 0),
         makeMatrix(0x7FFFFFFF, 0, 0, kOne, -327680, 0)},
        {"singular rotated", makeMatrix(kOne, 2 * kOne, 2 * kOne, 4 * kOne, 9, 9), Matrix()},
        {"quarter turn", makeMatrix(0, kOne, -kOne, 0, 10, 20),
         makeMatrix(0, -kOne, kOne, 0, -20, 10)},
        {"identity skew", makeMatrix(kOne, 0, kOne, kOne, 0, 0),
         makeMatrix(kOne, 0, -kOne, kOne, 0, 0)},
        // b*c / 2^6 = 66695805.55 rounds up, so det is 413058 rather than 413059.
        {"determinant rounds half up", makeMatrix(kOne, 0xFF37, 0xFF35, kOne, 0, 0),
         makeMatrix(10647528, -10614872, -10614547, 10647528, 0, 0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(invert(c.m), c.expected) << c.name;
    }
}

// Inverse computed in long double, terms as Fixed.
Matrix referenceInverse(const Matrix& m) {
    long double a = m.a / 65536.0L, b = m.b / 65536.0L, c = m.c / 65536.0L, d = m.d / 65536.0L;
    // The determinant must not be zero: the terms would become infinite or NaN, which llround
    // cannot convert.
    long double det = a * d - b * c;
    long double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    // The inverse offset is the original one sent through the inverse terms and negated. It uses
    // the terms before rounding, so their error is not multiplied by the offset.
    long double tx = -(ia * m.tx + ic * m.ty), ty = -(ib * m.tx + id * m.ty);
    return makeMatrix(
        static_cast<Fixed>(std::llround(ia * 65536)), static_cast<Fixed>(std::llround(ib * 65536)),
        static_cast<Fixed>(std::llround(ic * 65536)), static_cast<Fixed>(std::llround(id * 65536)),
        static_cast<int32_t>(std::llround(tx)), static_cast<int32_t>(std::llround(ty)));
}

TEST(MatrixInvert, EveryNormalisationRangeMatchesReference) {
    // Tiny terms invert through the unscaled 32-bit determinant, huge ones through a 2^32
    // scaled one; the middle through the shifts in between.
    const struct {
        Matrix m;
        int32_t tol;
    } cases[] = {
        {makeMatrix(0x400, 0x10, 0x20, 0x300, 0, 0), 1},
        {makeMatrix(0x4000, 0x1000, -0x800, 0x6000, 10, 10), 1},
        {makeMatrix(0x30000, 0x8000, 0x4000, 0x28000, 1000, -300), 1},
        {makeMatrix(0x40000000, 1, 2, 0x20000000, 0, 0), 1},
        {makeMatrix(-0x7000000, 0x100000, -0x300000, 0x6000000, 0, 0), 1},
    };
    for (const auto& c : cases) {
        Matrix want = referenceInverse(c.m);
        Matrix got = invert(c.m);
        EXPECT_TRUE(nearlyEqual(got, want, c.tol))
            << c.m.a << " " << c.m.b << " " << c.m.c << " " << c.m.d << " -> " << got.a << " "
            << got.b << " " << got.c << " " << got.d << " want " << want.a << " " << want.b << " "
            << want.c << " " << want.d;
    }
}

TEST(MatrixInvert, InverseAfterMatrixIsNearlyIdentity) {
    // Scales 0.1..10, any rotation, translations up to 100000 twips: the rounded inverse
    // composes back to the identity within 16/65536 on the terms and 2 twips on the offsets.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> scale(6554, 655360), angle(-180 * kDeg, 180 * kDeg),
        shift(-100000, 100000);
    for (int i = 0; i < 5000; ++i) {
        Matrix rot;
        rot.setRotation(angle(rng));
        // Scale and shift are applied first and the rotation after them, so the shift is turned as
        // well and the result generally has skew terms.
        Matrix m = concat(makeMatrix(scale(rng), 0, 0, scale(rng), shift(rng), shift(rng)), rot);
        Matrix round = concat(m, invert(m));
        // nearlyEqual takes one tolerance for terms and offsets alike. Zeroing the offsets in a
        // copy lets the terms be held to 16 while the offsets are checked against 2 below.
        Matrix loose = round;
        loose.tx = loose.ty = 0;
        ASSERT_TRUE(nearlyEqual(loose, Matrix(), 16))
            << i << ": " << round.a << " " << round.b << " " << round.c << " " << round.d;
        ASSERT_LE(std::abs(round.tx), 2) << i;
        ASSERT_LE(std::abs(round.ty), 2) << i;
    }
}

// A source side of zero length counts as 1, so the point rectangle scales by 3 and 2 instead of
// dividing by zero.
TEST(MatrixMisc, RectToRectLengthScalePlainScale) {
    Matrix fit = rectToRect(Rect::make(0, 100, 0, 50), Rect::make(10, 210, 20, 120));
    EXPECT_EQ(fit, makeMatrix(0x20000, 0, 0, 0x20000, 10, 20));
    Matrix fromPointRect = rectToRect(Rect::make(5, 5, 5, 5), Rect::make(0, 3, 0, 2));
    EXPECT_EQ(fromPointRect.a, 3 * kOne);
    EXPECT_EQ(fromPointRect.d, 2 * kOne);
    EXPECT_EQ(fromPointRect.tx, -15);
    // The y offset lines up the ymax edges, 2 - 5 * 2 = -8, whereas x lines up the xmin edges, 0 -
    // 5 * 3 = -15.
    EXPECT_EQ(fromPointRect.ty, -8);

    const struct {
        Matrix m;
        int32_t len, expected;
    } widths[] = {
        {Matrix(), 20, 20},
        {Matrix(), 0, 0},
        {makeMatrix(0x20000, 0, 0, 0x20000, 0, 0), 100, 200},
        {makeMatrix(0x4000, 0, 0, 0x4000, 0, 0), 1, 1}, // shrinks to zero: stays visible
        {makeMatrix(0, 0, 0, 0, 0, 0), 20, 1},
    };
    // A nonzero length never comes out below 1 in these rows, even under an all-zero matrix, but a
    // length of 0 stays 0.
    for (const auto& w : widths) {
        EXPECT_EQ(lengthScale(w.m, w.len), w.expected) << w.len;
    }

    // Skew up to 16 units either way is tolerated and 17 is not; a zero or negative scale is
    // refused. INT32_MIN has no positive counterpart in 32 bits, so a magnitude test that negates
    // it could take it for small.
    const struct {
        Matrix m;
        bool plain;
    } scales[] = {
        {Matrix(), true},
        {makeMatrix(kOne, 16, -16, kOne, 0, 0), true},
        {makeMatrix(kOne, 17, 0, kOne, 0, 0), false},
        {makeMatrix(kOne, 0, -17, kOne, 0, 0), false},
        {makeMatrix(0, 0, 0, kOne, 0, 0), false},
        {makeMatrix(kOne, 0, 0, -kOne, 0, 0), false},
        {makeMatrix(kOne, INT32_MIN, 0, kOne, 0, 0), false},
    };
    for (const auto& s : scales) {
        EXPECT_EQ(isPlainScale(s.m), s.plain) << s.m.a << " " << s.m.b << " " << s.m.c;
    }

    EXPECT_TRUE(nearlyEqual(makeMatrix(10, 0, 0, 10, 5, 5), makeMatrix(12, -2, 2, 8, 3, 7), 2));
    // The offsets count too: ty differs by 3 against a tolerance of 2.
    EXPECT_FALSE(nearlyEqual(makeMatrix(10, 0, 0, 10, 5, 5), makeMatrix(10, 0, 0, 10, 5, 8), 2));
}

// Gives the four channels the same terms. The flags are stored as passed, without classify(), so a
// test can make them disagree with the terms. Bit 1 stands for multipliers, bit 2 for add terms.
ColorTransform makeColor(int flags, int16_t mult, int16_t add) {
    ColorTransform ct;
    ct.flags = flags;
    ct.aMult = ct.rMult = ct.gMult = ct.bMult = mult;
    ct.aAdd = ct.rAdd = ct.gAdd = ct.bAdd = add;
    return ct;
}

// The result is (x * mult >> 8) + add, clamped to 0..255 at the end. Clamping the product first
// would turn 255 * -256 with add 255 into 255 instead of 0. The shift rounds down: 3 * -100 = -300
// gives -2, hence 253.
TEST(ColorChannel, ApplyClampsAfterFloorShift) {
    const struct {
        int x, mult, add, expected;
    } cases[] = {
        {200, 512, 0, 255}, {10, 256, -20, 0},   {255, -256, 255, 0}, {100, 128, 5, 55},
        {3, 100, 0, 1},     {3, -100, 255, 253}, {1, -1, 1, 0},       {128, 256, 127, 255},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(applyChannel(c.x, c.mult, c.add), c.expected)
            << c.x << " " << c.mult << " " << c.add;
    }
    EXPECT_EQ(applyAdd(250, 10), 255);
    EXPECT_EQ(applyAdd(5, -10), 0);
    EXPECT_EQ(applyAdd(5, 10), 15);
}

TEST(ColorTransformOps, ClassifyAndEquals) {
    ColorTransform ct;
    ct.classify();
    EXPECT_EQ(ct.flags, 0);
    ct.gMult = 255;
    ct.classify();
    EXPECT_EQ(ct.flags, 1);
    ct.aAdd = -1;
    ct.classify();
    EXPECT_EQ(ct.flags, 3);
    ct.gMult = 256;
    // classify() works the flags out afresh, so bit 1 goes away once the multiplier is back at
    // 256.
    ct.classify();
    EXPECT_EQ(ct.flags, 2);

    ColorTransform other = ct;
    EXPECT_TRUE(ct.equals(other));
    // Flags take part in equality, so transforms with identical terms can still differ.
    other.flags = 3;
    EXPECT_FALSE(ct.equals(other));
    other = ct;
    other.bAdd = 1;
    EXPECT_FALSE(ct.equals(other));
    ct.setIdentity();
    EXPECT_TRUE(ct.equals(ColorTransform()));
}

TEST(ColorTransformOps, ApplyHonoursFlags) {
    const Rgba colour = makeRgba(100, 150, 200, 250);
    // Flags 0 means identity even when the terms say otherwise.
    EXPECT_EQ(applyToRgba(makeColor(0, 0, 99), colour), colour);
    ColorTransform ct = makeColor(3, 128, 10);
    ct.aMult = 256;
    ct.aAdd = 0;
    // Red is 100 * 128 >> 8 = 50, plus 10. Alpha keeps 250 because its terms were reset to 1.0 and
    // 0.
    EXPECT_EQ(applyToRgba(ct, colour), makeRgba(60, 85, 110, 250));

    // The initialisers run blue, green, red, alpha.
    RgbaWide wide[2] = {{200, 150, 100, 250}, {0, 0, 0, 0}};
    applyToWide(makeColor(2, 0, 10), wide, 2); // add terms only: multipliers are not used
    EXPECT_EQ(wide[0].blue, 210);
    EXPECT_EQ(wide[0].green, 160);
    EXPECT_EQ(wide[0].red, 110);
    EXPECT_EQ(wide[0].alpha, 255);
    EXPECT_EQ(wide[1].red, 10);
    applyToWide(makeColor(1, 128, 0), wide, 1);
    EXPECT_EQ(wide[0].blue, 105);
    // The earlier add clamped alpha to 255, and 255 * 128 >> 8 is 127.
    EXPECT_EQ(wide[0].alpha, 127);
    EXPECT_EQ(wide[1].red, 10); // beyond n
    applyToWide(makeColor(0, 0, 0), wide, 2);
    EXPECT_EQ(wide[0].blue, 105);
}

TEST(ColorTransformOps, GradientCountIsClampedToEight) {
    GradientColorList list;
    list.count = 12;
    for (int i = 0; i < 16; ++i) {
        for (int ch = 0; ch < 4; ++ch)
            list.rgba[i][ch] = 100;
    }
    applyToGradient(makeColor(0, 512, 0), list);
    // With flags 0 the call changes nothing, so even a count above eight is left as it was.
    EXPECT_EQ(list.count, 12);
    EXPECT_EQ(list.rgba[0][0], 100);

    ColorTransform ct = makeColor(1, 512, 0);
    ct.aMult = 128;
    applyToGradient(ct, list);
    EXPECT_EQ(list.count, 8);
    // Entries 0 to 7 are doubled, while alpha in slot 3 is halved to 50. Entry 8 lies past the
    // clamped count and keeps 100.
    EXPECT_EQ(list.rgba[7][0], 200);
    EXPECT_EQ(list.rgba[7][3], 50);
    EXPECT_EQ(list.rgba[8][0], 100);

    // A negative count becomes 0 and no entry is touched, so the 200 from the previous call
    // remains.
    list.count = -3;
    applyToGradient(ct, list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.rgba[0][0], 200);
}

// The second transform is the inner one, applied to the colour first, and the result is written
// into the first argument.
TEST(ColorTransformOps, Concat) {
    const ColorTransform outer = makeColor(3, 128, 10);
    ColorTransform result = outer;
    concat(result, ColorTransform());
    EXPECT_TRUE(result.equals(outer));

    ColorTransform decoded; // as read from a tag: the presence bit is set, the terms are 1.0
    decoded.flags = 1;
    ColorTransform identityOuter;
    concat(identityOuter, decoded);
    // The inner flags survive although the terms are an identity; working them out from the terms
    // would give 0.
    EXPECT_EQ(identityOuter.flags, 1);

    result = outer;
    concat(result, makeColor(3, 512, 20));
    // The multiplier is 128 * 512 >> 8 = 256. The inner add is scaled by the outer multiplier
    // before the outer add joins it: (128 * 20 >> 8) + 10 = 20. As 256 means 1.0, just the add bit
    // is set.
    EXPECT_EQ(result.rMult, 256);
    EXPECT_EQ(result.rAdd, 20);
    EXPECT_EQ(result.flags, 2);

    result = makeColor(1, 100, 0);
    concat(result, makeColor(2, 256, -3));
    EXPECT_EQ(result.gAdd, -2); // (100 * -3) >> 8 rounds towards minus infinity
    EXPECT_EQ(result.gMult, 100);
    EXPECT_EQ(result.flags, 3);

    result = makeColor(1, 0x4000, 0);
    concat(result, makeColor(1, 0x4000, 0));
    EXPECT_EQ(result.bMult, 0); // 2^20 stored into 16 bits
    // A multiplier of 0 differs from 256, so the multiplier bit stays set.
    EXPECT_EQ(result.flags, 1);
}

} // namespace
} // namespace vexel
