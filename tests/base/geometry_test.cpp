// Fixed-point arithmetic, angles, lengths and points: exact values where the rules fix
// them, and sweeps against long-double references with the tolerances the tables allow.
#include "core/base/geometry.h"
#include "core/base/geometry_p.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>

namespace vexel {
namespace {

// Checks the fixed-point helpers in two ways: tables of fixed cases pin rounding, saturation and
// axis results to the exact unit, and loops compare long runs of inputs with long double results
// from the standard library. Angles are degrees in 16.16 form, so kDeg stands for one degree, and
// radians() converts for std::sin and std::cos. The sine and length tables are also tested
// directly, which tells a wrong entry apart from a wrong interpolation. The tests share no mutable
// state, so they can run in any order.
constexpr long double kPi = 3.141592653589793238462643383279502884L;
constexpr Fixed kDeg = 0x10000;

long double radians(long double degrees) {
    return degrees * kPi / 180;
}

struct BinaryCase {
    Fixed a, b, expected;
};

// Ties go towards plus infinity, not away from zero: 1 * 0.5 gives 1, but -1 * 0.5 gives 0 and -3
// * 0.5 gives -1.
TEST(FixedArithmetic, MulRoundsHalfUp) {
    const BinaryCase cases[] = {
        {0x18000, 0x18000, 0x24000},
        {1, 0x8000, 1},
        {-1, 0x8000, 0},
        {-3, 0x8000, -1},
        {0x10000, 12345, 12345},
        {-0x18000, 0x18000, -0x24000},
        {0x7FFF0000, 0x10000, 0x7FFF0000},
        {0, INT32_MIN, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fixedMul(c.a, c.b), c.expected) << c.a << " * " << c.b;
    }
}

// Ties move away from zero here, unlike in fixedMul: -1 / 131072 is exactly half a unit and gives
// -1. A zero divisor saturates by the sign of the numerator, with 0 / 0 counted as positive. 32768
// / 1 would need 2^31 and saturates, while 32767 / 1 still fits.
TEST(FixedArithmetic, DivRoundsAwayFromZeroAndSaturates) {
    const BinaryCase cases[] = {
        {0x10000, 0, 0x7FFFFFFF},
        {-0x10000, 0, INT32_MIN},
        {1, 3, 21845},
        {2, 3, 43691},
        {-2, 3, -43691},
        {2, -3, -43691},
        {-2, -3, 43691},
        {32768, 1, 0x7FFFFFFF},
        {-32768, 1, INT32_MIN},
        {32767, 1, 0x7FFF0000},
        {1, 2, 0x8000},
        {-1, 131072, -1},
        {INT32_MIN, 0x10000, INT32_MIN + 1}, // |INT32_MIN| is taken as INT32_MAX
        {0, 0, 0x7FFFFFFF},
        {0x10000, INT32_MIN, -2},
        {3, 2, 0x18000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fixedDiv(c.a, c.b), c.expected) << c.a << " / " << c.b;
    }
}

TEST(AngleTables, QuarterSineIsFlooredSineTimes2To31) {
    using geometry_detail::kQuarterSine;
    EXPECT_EQ(kQuarterSine[0], 0u);
    EXPECT_EQ(kQuarterSine[1], 9370135u);
    // Entry 180 is 45 degrees, as entries are a quarter of a degree apart. Its exact value is
    // about 1518500249.99, so rounding instead of flooring would be caught here.
    EXPECT_EQ(kQuarterSine[180], 1518500249u);
    EXPECT_EQ(kQuarterSine[360], 0x80000000u);
    // One entry past the quarter turn mirrors the one before it, since sin(90.25) equals
    // sin(89.75).
    EXPECT_EQ(kQuarterSine[361], kQuarterSine[359]);
    for (int j = 1; j < 360; ++j) {
        long double exact = std::sin(radians(j / 4.0L)) * 2147483648.0L;
        EXPECT_EQ(kQuarterSine[j], static_cast<uint32_t>(std::floor(exact))) << "entry " << j;
    }
}

TEST(AngleTables, LengthTableIsRoundedHypotenuse) {
    const uint32_t* t = geometry_detail::kLengthTable.value;
    EXPECT_EQ(t[0], 1048576u);
    EXPECT_EQ(t[32], 1172344u);
    EXPECT_EQ(t[64], 1482910u);
    // The last entry is repeated, so an interpolation that starts at ratio 1 and reads the
    // following entry finds the same value.
    EXPECT_EQ(t[65], t[64]);
    for (int i = 0; i <= 64; ++i) {
        long double exact = std::sqrt(1.0L + (i / 64.0L) * (i / 64.0L)) * 1048576.0L;
        EXPECT_EQ(t[i], static_cast<uint32_t>(std::llround(exact))) << "entry " << i;
    }
}

struct AngleCase {
    Fixed angle, sine, cosine;
};

// 56756 is sqrt(3)/2 in 16.16, rounded up from 55755.84 + 1000. Angles beyond one turn and
// negative ones must fold back: 450 degrees acts as 90, -1080 as 0.
TEST(Trigonometry, ExactAngles) {
    const AngleCase cases[] = {
        {0, 0, 0x10000},
        {30 * kDeg, 0x8000, 56756},
        {60 * kDeg, 56756, 0x8000},
        {90 * kDeg, 0x10000, 0},
        {180 * kDeg, 0, -0x10000},
        {270 * kDeg, -0x10000, 0},
        {360 * kDeg, 0, 0x10000},
        {-90 * kDeg, -0x10000, 0},
        {450 * kDeg, 0x10000, 0},
        {-1080 * kDeg, 0, 0x10000},
        {150 * kDeg, 0x8000, -56756},
        {210 * kDeg, -0x8000, -56756},
        {330 * kDeg, -0x8000, 56756},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sinDeg(c.angle), c.sine) << "sin " << c.angle / double(kDeg);
        EXPECT_EQ(cosDeg(c.angle), c.cosine) << "cos " << c.angle / double(kDeg);
    }
}

TEST(Trigonometry, SweepWithinOneUnitOfReference) {
    // Quarter-degree linear interpolation is off by at most 0.16 of a unit, plus rounding.
    for (int64_t a = -720LL * kDeg; a <= 720LL * kDeg; a += 997) {
        Fixed angle = static_cast<Fixed>(a);
        long double rad = radians(angle / 65536.0L);
        EXPECT_NEAR(sinDeg(angle), std::sin(rad) * 65536, 1.0) << angle;
        EXPECT_NEAR(cosDeg(angle), std::cos(rad) * 65536, 1.0) << angle;
    }
}

TEST(Trigonometry, SymmetriesHoldExactly) {
    for (Fixed angle = 0; angle < 360 * kDeg; angle += 4093) {
        EXPECT_EQ(sinDeg(-angle), -sinDeg(angle)) << angle;
        EXPECT_EQ(cosDeg(-angle), cosDeg(angle)) << angle;
        EXPECT_EQ(cosDeg(angle), sinDeg(angle + 90 * kDeg)) << angle;
        EXPECT_EQ(sinDeg(angle), sinDeg(angle + 720 * kDeg)) << angle;
    }
    // INT32_MIN cannot be negated in 32 bits, so the extremes get their own check. The remainder
    // keeps the sign of the dividend: INT32_MIN leaves -8 degrees, and the added turn makes it
    // 352.
    EXPECT_EQ(sinDeg(INT32_MIN), sinDeg(INT32_MIN % (360 * kDeg) + 360 * kDeg));
    EXPECT_EQ(cosDeg(INT32_MAX), cosDeg(INT32_MAX % (360 * kDeg)));
}

struct AtanCase {
    int32_t dy, dx;
    Fixed expected;
};

// The arguments are dy, then dx. With dx zero the result is vertical, and a dy of zero counts as
// positive. The ratio 1 / 100000000 rounds to zero, yet the sign of dy still chooses between 180
// and -180.
TEST(Trigonometry, AtanAxesAndHalfPlanes) {
    const AtanCase cases[] = {
        {0, 0, 90 * kDeg},
        {5, 0, 90 * kDeg},
        {-5, 0, -90 * kDeg},
        {0, 5, 0},
        {0, -5, 180 * kDeg},
        {7, 7, 45 * kDeg},
        {-7, 7, -45 * kDeg},
        {7, -7, 135 * kDeg},
        {-7, -7, -135 * kDeg},
        {-1, -100000000, -180 * kDeg},
        {1, -100000000, 180 * kDeg},
        // Saturated ratios: 90 degrees less atan(2/65536), which is 115 units.
        {INT32_MIN, 1, -90 * kDeg + 115},
        {INT32_MAX, -1, 90 * kDeg + 115},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(atan2Deg(c.dy, c.dx), c.expected) << c.dy << ", " << c.dx;
    }
}

TEST(Trigonometry, AtanPolynomialIsAccurateToTheFixedFraction) {
    // Every ratio 0..1 that a Fixed can hold: the polynomial stays within 0.52 of a unit.
    for (int32_t x = 0; x <= 0x10000; ++x) {
        long double exact = std::atan(x / 65536.0L) * 180 / kPi * 65536;
        // Dividing by 0x10000 makes the ratio exactly x, so no ratio rounding enters. ASSERT stops
        // at the first miss instead of reporting up to 65537 of them.
        ASSERT_NEAR(atan2Deg(x, 0x10000), exact, 0.52) << x;
    }
}

TEST(Trigonometry, AtanSweepMatchesReferenceInEveryQuadrant) {
    // The ratio is rounded to 1/65536 (and its reciprocal once more above 45 degrees), which
    // moves the angle by at most 2^-16 radians: 57 units of the fraction.
    for (int i = 0; i < 3600; ++i) {
        long double rad = radians(i / 10.0L - 180);
        int32_t dy = static_cast<int32_t>(std::lround(std::sin(rad) * 1000000));
        int32_t dx = static_cast<int32_t>(std::lround(std::cos(rad) * 1000000));
        // The reference is taken from the rounded dy and dx, not from the angle that produced
        // them. At i = 0 the angle is -180 but dy rounds to 0, so both sides give +180.
        long double exact = std::atan2(static_cast<long double>(dy), dx) * 180 / kPi * 65536;
        Fixed got = atan2Deg(dy, dx);
        EXPECT_NEAR(got, exact, 60) << dy << ", " << dx;
    }
}

struct LengthCase {
    Point v;
    int32_t exact, approx;
};

// The expected estimates equal the longer side plus half the shorter, rounded up: (3, 4) gives 4 +
// 1.5, so 6, and (5, 5) gives 8. Results too large for int32_t stop at INT32_MAX.
TEST(VectorLength, ExactValuesAndSaturation) {
    const LengthCase cases[] = {
        {{0, 0}, 0, 0},
        {{3, 4}, 5, 6},
        {{-4, -3}, 5, 6},
        {{100, 0}, 100, 100},
        {{0, -7}, 7, 7},
        {{5, 5}, 7, 8},
        {{INT32_MAX, 0}, INT32_MAX, INT32_MAX},
        {{INT32_MIN, INT32_MIN}, INT32_MAX, INT32_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vectorLength(c.v), c.exact) << c.v.x << ", " << c.v.y;
        EXPECT_EQ(approxLength(c.v), c.approx) << c.v.x << ", " << c.v.y;
    }
}

TEST(VectorLength, SweepWithinTableResolution) {
    // Interpolating the 64-step table and truncating k leaves a relative error below 4e-5.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> coord(-50000000, 50000000);
    for (int i = 0; i < 20000; ++i) {
        Point v{coord(rng), coord(rng)};
        long double exact =
            std::hypot(static_cast<long double>(v.x), static_cast<long double>(v.y));
        // The extra 1 covers rounding to a whole number, which would exceed the relative bound on
        // short vectors.
        EXPECT_NEAR(vectorLength(v), exact, exact * 4e-5 + 1) << v.x << ", " << v.y;
    }
}

TEST(Points, DistancesAnglesAndPolarForm) {
    Point p{10, 20}, q{13, 24};
    EXPECT_EQ(distance(p, q), 5);
    EXPECT_EQ(approxDistance(p, q), 6);
    EXPECT_EQ(vectorAngle({0, 10}), 90 * kDeg);
    // With two points the angle is that of the first as seen from the second: (10, 30) lies at (0,
    // 10) from (10, 20).
    EXPECT_EQ(vectorAngle({10, 30}, {10, 20}), 90 * kDeg);
    EXPECT_EQ(vectorAngle({0, 20}, {10, 20}), 180 * kDeg);
    Point polar = polarPoint(1000, 90 * kDeg);
    EXPECT_EQ(polar.x, 0);
    EXPECT_EQ(polar.y, 1000);
    Point shifted = polarPoint(1000, 180 * kDeg, {5, 6});
    EXPECT_EQ(shifted.x, -995);
    EXPECT_EQ(shifted.y, 6);
}

TEST(Points, ScaleLerpAndSetLength) {
    Point s = scaleVector({100, -100}, 0x18000);
    EXPECT_EQ(s.x, 150);
    EXPECT_EQ(s.y, -150);
    const Point p0{0, 100}, p1{200, -100};
    // The first point is the one reached at 1.0 and the second the one at 0. At a quarter, x is 0
    // + 200 / 4 = 50 and y is 100 - 200 / 4 = 50.
    EXPECT_EQ(lerpPoint(p1, p0, 0).x, 0);
    EXPECT_EQ(lerpPoint(p1, p0, 0).y, 100);
    EXPECT_EQ(lerpPoint(p1, p0, 0x10000).x, 200);
    EXPECT_EQ(lerpPoint(p1, p0, 0x10000).y, -100);
    EXPECT_EQ(lerpPoint(p1, p0, 0x4000).x, 50);
    EXPECT_EQ(lerpPoint(p1, p0, 0x4000).y, 50);

    Point v{3, 4};
    setLength(v, 10);
    EXPECT_EQ(v.x, 6);
    EXPECT_EQ(v.y, 8);
    // A zero vector has no direction to stretch along, so it must stay zero.
    Point zero{0, 0};
    setLength(zero, 10);
    EXPECT_EQ(zero.x, 0);
    EXPECT_EQ(zero.y, 0);
}

} // namespace
} // namespace vexel
