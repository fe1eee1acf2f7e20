// Fixed-point arithmetic, angles and vector lengths.
#include "core/base/geometry.h"

#include "core/base/geometry_p.h"

#include <algorithm>
#include <cassert>

namespace vexel {

using namespace geometry_detail;

namespace {

constexpr Fixed kQuarterTurn = 90 << 16;
constexpr Fixed kHalfTurn = 180 << 16;
constexpr Fixed kThreeQuarterTurn = 270 << 16;
constexpr Fixed kFullTurn = 360 << 16;

// The remainder keeps the sign of the angle, so a negative one is lifted by a full turn: -90
// degrees becomes 270. The result is at least 0 and below 360.
Fixed reduceAngle(Fixed angle) {
    Fixed a = angle % kFullTurn;
    return a < 0 ? a + kFullTurn : a;
}

// Sine of an angle folded into 0..90 degrees, scale 2^31, interpolated between the
// quarter-degree table entries with the product rounded half up.
uint32_t quarterSine(Fixed folded) {
    // A quarter degree is 0x4000, so 30.125 degrees gives entry 120 and a rest of half a step. At
    // exactly 90 degrees j is 360 and entry 361 is still read, with weight 0, so the table must
    // extend that far.
    int j = folded >> 14;
    int64_t rest = folded & 0x3FFF;
    int64_t product = (int64_t(kQuarterSine[j + 1]) - int64_t(kQuarterSine[j])) * rest;
    int64_t step = (product >> 14) + ((product >> 13) & 1);
    return static_cast<uint32_t>(int64_t(kQuarterSine[j]) + step);
}

// The 2^31-scaled table value rounded half up to 16 fraction bits, with its sign.
Fixed sineToFixed(uint32_t value, bool negative) {
    Fixed f = static_cast<Fixed>((value >> 15) + ((value >> 14) & 1));
    return negative ? -f : f;
}

// Expects 0 to 360 degrees. The second half turn repeats the first with the sign flipped, and
// angles past 90 mirror back: 210 degrees becomes minus the sine of 30.
Fixed sineOfReduced(Fixed a) {
    bool negative = a >= kHalfTurn;
    if (negative) a -= kHalfTurn;
    if (a > kQuarterTurn) a = kHalfTurn - a;
    return sineToFixed(quarterSine(a), negative);
}

// atan(x) in degrees for 0 <= x <= 1, evaluated by Horner's rule with 25 fraction bits.
Fixed atanUnit(Fixed x) {
    constexpr int kBits = kAtanFractionBits;
    constexpr int64_t kHalf = int64_t(1) << (kBits - 1);
    constexpr int kCount = sizeof(kAtanCoefficients) / sizeof(kAtanCoefficients[0]);
    // The polynomial runs in x squared and is multiplied by x at the end, which yields the odd
    // powers of the arctangent.
    int64_t xs = int64_t(x) << (kBits - 16);
    int64_t t = (xs * xs + kHalf) >> kBits;
    int64_t acc = kAtanCoefficients[kCount - 1];
    for (int k = kCount - 2; k >= 0; --k)
        acc = kAtanCoefficients[k] + ((acc * t + kHalf) >> kBits);
    int64_t degrees = (acc * xs + kHalf) >> kBits;
    constexpr int kDrop = kBits - 16;
    return static_cast<Fixed>((degrees + (int64_t(1) << (kDrop - 1))) >> kDrop);
}

} // namespace

// Ties round upward, so a product of -0.5 units gives 0 and +0.5 gives 1. A result beyond 32 bits
// is not saturated.
Fixed fixedMul(Fixed a, Fixed b) {
    return static_cast<Fixed>((int64_t(a) * b + 0x8000) >> 16);
}

Fixed fixedDiv(Fixed a, Fixed b) {
    bool negative = (a < 0) != (b < 0);
    uint32_t num = static_cast<uint32_t>(magnitude(a));
    uint32_t den = static_cast<uint32_t>(magnitude(b));
    Fixed saturated = negative ? INT32_MIN : INT32_MAX;
    // Division by zero saturates by sign, with 0/0 giving the maximum. The test also catches
    // quotients too large for 16.16 before the shift.
    if (den == 0 || num / den >= 32768) return saturated;
    uint64_t wide = uint64_t(num) << 16;
    uint64_t q = wide / den;
    // Rounding works on magnitudes, so ties go away from zero: 2/3 gives 43691 and -2/3 gives
    // -43691.
    if (2 * (wide % den) >= den) ++q;
    // An integer quotient below 32768 keeps even the rounded-up quotient within 31 bits.
    assert(q <= uint64_t(INT32_MAX));
    Fixed result = static_cast<Fixed>(q);
    return negative ? -result : result;
}

Fixed sinDeg(Fixed angle) {
    return sineOfReduced(reduceAngle(angle));
}

Fixed cosDeg(Fixed angle) {
    Fixed a = reduceAngle(angle);
    // Each branch shifts the angle so that the sine receives 0 to 180 degrees, never a negative
    // value: 120 degrees becomes minus the sine of 30.
    if (a <= kQuarterTurn) return sineOfReduced(kQuarterTurn - a);
    if (a < kThreeQuarterTurn) return -sineOfReduced(a - kQuarterTurn);
    return sineOfReduced(a - kThreeQuarterTurn);
}

Fixed atan2Deg(int32_t dy, int32_t dx) {
    // A vertical vector has no quotient; the zero vector also lands here and gives 90 degrees.
    if (dx == 0) return dy >= 0 ? kQuarterTurn : -kQuarterTurn;
    Fixed q = fixedDiv(dy, dx);
    Fixed size = magnitude(q);
    // The polynomial covers only slopes up to 1, so steeper ones use 90 degrees minus the
    // arctangent of the reciprocal.
    Fixed angle =
        size <= kFixedOne ? atanUnit(size) : kQuarterTurn - atanUnit(fixedDiv(kFixedOne, size));
    if (q < 0) angle = -angle;
    // The quotient cannot tell opposite quadrants apart, so a negative dx turns the angle by half
    // a turn towards the side of dy. For dy 1, dx -1, -45 becomes 135.
    if (dx < 0) angle += dy < 0 ? -kHalfTurn : kHalfTurn;
    return angle;
}

Point scaleVector(Point v, Fixed f) {
    return {fixedMul(v.x, f), fixedMul(v.y, f)};
}

// The end point comes first: t = 0 gives p0 and t = 1.0 gives p1.
Point lerpPoint(Point p1, Point p0, Fixed t) {
    return {wrapAdd(p0.x, fixedMul(wrapSub(p1.x, p0.x), t)),
            wrapAdd(p0.y, fixedMul(wrapSub(p1.y, p0.y), t))};
}

int32_t vectorLength(Point v) {
    int32_t ax = magnitude(v.x);
    int32_t ay = magnitude(v.y);
    int32_t m = std::max(ax, ay);
    int32_t n = std::min(ax, ay);
    // Without this exit 0/0 would saturate and index far outside the table.
    if (m == 0) return 0;
    Fixed t = fixedDiv(n, m);
    // The ratio of shorter to longer side picks one of 64 steps, and its low 10 bits interpolate.
    // Equal sides reach entry 64 and read entry 65 with weight 0. k is the 16.16 factor applied to
    // the longer side.
    int i = t >> 10;
    int64_t f = t & 0x3FF;
    const uint32_t* table = kLengthTable.value;
    int64_t k = ((1024 - f) * table[i] + f * table[i + 1]) >> 14;
    // Vectors near the corners of the 32-bit range are longer than any int32: saturate.
    int64_t length = (int64_t(m) * k + 0x8000) >> 16;
    return length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
}

// Longer side plus half the shorter, never below the true length unless saturated: (3, 4) gives 6,
// not 5. Widening first keeps the negation of INT32_MIN in range.
int32_t approxLength(Point v) {
    int64_t ax = v.x < 0 ? -int64_t(v.x) : v.x;
    int64_t ay = v.y < 0 ? -int64_t(v.y) : v.y;
    int64_t length = ax + ay - (std::min(ax, ay) >> 1);
    return length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
}

int32_t approxDistance(Point p, Point q) {
    return approxLength({wrapSub(q.x, p.x), wrapSub(q.y, p.y)});
}

int32_t distance(Point p, Point q) {
    return vectorLength({wrapSub(p.x, q.x), wrapSub(p.y, q.y)});
}

Fixed vectorAngle(Point v) {
    return atan2Deg(v.y, v.x);
}

Fixed vectorAngle(Point v, Point origin) {
    return atan2Deg(wrapSub(v.y, origin.y), wrapSub(v.x, origin.x));
}

Point polarPoint(int32_t length, Fixed angle) {
    return {fixedMul(length, cosDeg(angle)), fixedMul(length, sinDeg(angle))};
}

Point polarPoint(int32_t length, Fixed angle, Point origin) {
    Point p = polarPoint(length, angle);
    return {wrapAdd(p.x, origin.x), wrapAdd(p.y, origin.y)};
}

// A vector of length 0 has no direction and stays unchanged. Otherwise both coordinates are scaled
// by one ratio: (30, 40) set to 100 becomes (60, 80). A negative length reverses the vector.
void setLength(Point& v, int32_t len) {
    int32_t current = vectorLength(v);
    if (current < 1) return;
    v = scaleVector(v, fixedDiv(len, current));
}

} // namespace vexel
