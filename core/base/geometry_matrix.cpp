// Matrix operations in 16.16 fixed point; every product is rounded on its own.
#include "core/base/geometry.h"
#include "core/base/geometry_p.h"

#include <algorithm>
#include <cassert>

namespace vexel {

using namespace geometry_detail;

namespace {

// Negating in unsigned arithmetic gives INT32_MIN the magnitude 0x80000000, where -v would
// overflow.
uint32_t unsignedMagnitude(int32_t v) {
    return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

// A 64-bit product shifted right by `g` (> 0) with the last shifted-out bit added.
int64_t shiftRounded(int64_t product, int g) {
    return (product >> g) + ((product >> (g - 1)) & 1);
}

// Shifts that bring the largest term up to 0x20000000 or more: coarse steps of 6, then 1.
int normalisationShift(uint32_t bits) {
    // bits must be non-zero or the first loop never ends. For 0x10000, two coarse steps reach
    // 0x10000000 and one fine step 0x20000000, giving 13.
    int s = 0;
    while (bits < 0x1000000) {
        bits <<= 6;
        s += 6;
    }
    while (bits < 0x20000000) {
        bits <<= 1;
        ++s;
    }
    return s;
}

Matrix invertScale(const Matrix& m) {
    Matrix r;
    r.a = fixedDiv(kFixedOne, m.a);
    r.d = fixedDiv(kFixedOne, m.d);
    r.tx = negateSaturated(fixedMul(r.a, m.tx));
    r.ty = negateSaturated(fixedMul(r.d, m.ty));
    return r;
}

// The determinant scaled down by 2^g; `g` is set to the scale actually used.
int32_t scaledDeterminant(const Matrix& m, int& g) {
    int64_t det;
    if (g > 0) {
        det = shiftRounded(int64_t(m.a) * m.d, g) - shiftRounded(int64_t(m.b) * m.c, g);
    } else {
        // Here the terms are small enough for exact products, and shiftRounded cannot take a shift
        // of 0.
        det = int64_t(m.a) * m.d - int64_t(m.b) * m.c;
        g = 0;
    }
    // Only terms near -2^31 can push the difference out of 32 bits.
    return static_cast<int32_t>(std::clamp<int64_t>(det, INT32_MIN, INT32_MAX));
}

int32_t shiftBy(int32_t v, int h) {
    return h >= 0 ? static_cast<int32_t>(static_cast<uint32_t>(v) << h) : v >> -h;
}

} // namespace

bool operator==(const Matrix& a, const Matrix& b) {
    return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.tx == b.tx && a.ty == b.ty;
}

void Matrix::setRotation(Fixed angle) {
    a = cosDeg(angle);
    b = sinDeg(angle);
    c = -b;
    d = a;
    tx = ty = 0;
}

Point transformVector(const Matrix& m, Point v) {
    Point r{fixedMul(m.a, v.x), fixedMul(m.d, v.y)};
    if (m.c != 0) r.x = wrapAdd(r.x, fixedMul(m.c, v.y));
    if (m.b != 0) r.y = wrapAdd(r.y, fixedMul(m.b, v.x));
    return r;
}

Point transformPoint(const Matrix& m, Point p) {
    Point r = transformVector(m, p);
    return {wrapAdd(r.x, m.tx), wrapAdd(r.y, m.ty)};
}

Rect transformRect(const Matrix& m, const Rect& r) {
    Rect out;
    if (r.isEmpty()) return out;
    // Anchors 0 to 3 are the corners; taking all four keeps the result a bounding box when the
    // matrix rotates or mirrors.
    for (int k = 0; k < 4; ++k)
        includePoint(out, transformPoint(m, anchor(r, k)));
    return out;
}

// The result applies m1 first and m2 second, so m1's translation also passes through m2's linear
// part.
Matrix concat(const Matrix& m1, const Matrix& m2) {
    Matrix r;
    r.a = fixedMul(m2.a, m1.a);
    r.d = fixedMul(m2.d, m1.d);
    r.tx = wrapAdd(fixedMul(m2.a, m1.tx), m2.tx);
    r.ty = wrapAdd(fixedMul(m2.d, m1.ty), m2.ty);
    if (m1.b == 0 && m1.c == 0 && m2.b == 0 && m2.c == 0) return r;
    r.a = wrapAdd(r.a, fixedMul(m2.c, m1.b));
    r.b = wrapAdd(fixedMul(m2.b, m1.a), fixedMul(m2.d, m1.b));
    r.c = wrapAdd(fixedMul(m2.a, m1.c), fixedMul(m2.c, m1.d));
    r.d = wrapAdd(fixedMul(m2.b, m1.c), r.d);
    r.tx = wrapAdd(r.tx, fixedMul(m2.c, m1.ty));
    r.ty = wrapAdd(r.ty, fixedMul(m2.b, m1.tx));
    return r;
}

Matrix invert(const Matrix& m) {
    if (m.b == 0 && m.c == 0) return invertScale(m);
    uint32_t bits = unsignedMagnitude(m.a) | unsignedMagnitude(m.b) | unsignedMagnitude(m.c) |
                    unsignedMagnitude(m.d);
    assert(bits != 0); // b or c is non-zero here
    // A product holds two terms, hence the factor 2. For a quarter turn (b = 0x10000, c =
    // -0x10000) the shift is 13, g is 6, det is 2^26 and h is 10; b shifted by 10 is also 2^26, so
    // their quotient is 1.0.
    int g = 2 * (16 - normalisationShift(bits));
    int32_t det = scaledDeterminant(m, g);
    // A determinant that is zero, or rounds to zero, yields a default Matrix instead of a division
    // by zero.
    if (det == 0) return Matrix();
    // Brings the 16.16 terms to the 32 - g fraction bits of det, so the scales cancel in fixedDiv.
    // scaledDeterminant may have reset g, so this must follow it.
    int h = 16 - g;
    Matrix r;
    r.a = fixedDiv(shiftBy(m.d, h), det);
    r.b = negateSaturated(fixedDiv(shiftBy(m.b, h), det));
    r.c = negateSaturated(fixedDiv(shiftBy(m.c, h), det));
    r.d = fixedDiv(shiftBy(m.a, h), det);
    // The inverse translation is the original one sent through the inverted linear part and
    // negated, so a to d must be set first.
    Point t = transformVector(r, {m.tx, m.ty});
    r.tx = negateSaturated(t.x);
    r.ty = negateSaturated(t.y);
    return r;
}

Matrix rectToRect(const Rect& src, const Rect& dst) {
    Matrix r;
    r.a = fixedDiv(dst.width(), std::max(src.width(), 1));
    r.d = fixedDiv(dst.height(), std::max(src.height(), 1));
    // Pins xmin to xmin and, below, ymax to ymax. Source x 50..250 onto 100..500 gives a = 2.0 and
    // tx = 100 - 100 = 0, so 250 lands on 500.
    r.tx = wrapSub(dst.xmin, fixedMul(src.xmin, r.a));
    r.ty = wrapSub(dst.ymax, fixedMul(src.ymax, r.d));
    return r;
}

int32_t lengthScale(const Matrix& m, int32_t len) {
    // The vector (len, len) is longer than len by the square root of 2, and 46341/65536, about
    // 0.7071, takes that out again: under identity 1000 becomes 1414, then 1000.
    int32_t result = fixedMul(vectorLength(transformVector(m, {len, len})), 46341);
    // A positive length stays at least 1 however small the scale.
    return len > 0 && result <= 0 ? 1 : result;
}

bool nearlyEqual(const Matrix& m1, const Matrix& m2, int32_t tol) {
    return withinTolerance(m1.a, m2.a, tol) && withinTolerance(m1.b, m2.b, tol) &&
           withinTolerance(m1.c, m2.c, tol) && withinTolerance(m1.d, m2.d, tol) &&
           withinTolerance(m1.tx, m2.tx, tol) && withinTolerance(m1.ty, m2.ty, tol);
}

bool isPlainScale(const Matrix& m) {
    // The skew terms may be off by 16/65536, about 0.00024; mirrored or collapsed axes fail
    // because a and d must be positive.
    return m.b >= -16 && m.b <= 16 && m.c >= -16 && m.c <= 16 && m.a > 0 && m.d > 0;
}

} // namespace vexel
