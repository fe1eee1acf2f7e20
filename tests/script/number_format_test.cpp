/*
 * Checks the conversions between numbers and text, and from doubles to 32-bit integers, mostly
 * through tables of inputs and exact results. The rows sit at the edges where a rule changes:
 * rounding, the switch to exponent form, partly numeric text, wrap-around and values without an
 * integer form. The readers return success separately from the value, so the value is compared
 * only where success is expected.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/script/number_format.h"

namespace vexel {
namespace {

// The buffer is stack memory of kNumberTextCapacity characters. The returned length must equal
// strlen, which also shows that the text is terminated.
std::string format(double v) {
    char buf[kNumberTextCapacity];
    int n = formatNumber(v, buf);
    EXPECT_EQ(size_t(n), std::strlen(buf));
    return buf;
}

// Numbers are rounded to 15 significant digits, so 0.9999999999999999 carries up to "1" and 1e14 +
// 0.5 becomes 100000000000001. Exponent form starts at 1e15 and below 1e-5, and negative zero
// loses its sign.
TEST(NumberFormat, DigitGeneratorTable) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.1, "0.1"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {100.5, "100.5"},
        {3e9, "3000000000"},
        {1e15, "1e+15"},
        {9007199254740992.0, "9.00719925474099e+15"},
        {1e-5, "0.00001"},
        {1e-6, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {1e14 + 0.5, "100000000000001"},
        {std::numeric_limits<double>::max(), "1.79769313486231e+308"},
        {1e21, "1e+21"},
        {0.000123, "0.000123"},
        {-0.0, "0"},
        {-2147483648.0, "-2147483648"},
        {2147483647.0, "2147483647"},
        {-1.5, "-1.5"},
        {inf, "Infinity"},
        {-inf, "-Infinity"},
        {std::nan(""), "NaN"},
        {0.9999999999999999, "1"},
        {9.9999999999999995e22, "1e+23"},
        {5e-324, "4.94065645841247e-324"},
    };
    for (const Case& c : cases) EXPECT_EQ(format(c.value), c.text) << c.value;
}

// With reject set, the whole text must be a number, and even a trailing space fails. Without it
// the longest numeric prefix counts, so "12abc" gives 12 and "1e" gives 1, but "abc" still fails
// because it has no prefix to read.
TEST(NumberFormat, DecimalReader) {
    struct Case {
        const char* text;
        bool reject;
        bool ok;
        double value;
    } cases[] = {
        {"12", true, true, 12},     {" \t\r\n12", true, true, 12}, {"12 ", true, false, 0},
        {"12 ", false, true, 12},   {"-1.5e2", true, true, -150},  {"+.5", true, true, 0.5},
        {"5.", true, true, 5},      {".", true, false, 0},         {"", true, false, 0},
        {"1e", true, false, 0},     {"1e", false, true, 1},        {"1E-2", true, true, 0.01},
        {"abc", false, false, 0},   {"12abc", false, true, 12},    {"0x10", true, false, 0},
        {"1e999999999999", true, true, std::numeric_limits<double>::infinity()},
    };
    for (const Case& c : cases) {
        double out = -1;
        EXPECT_EQ(parseDecimal(c.text, std::strlen(c.text), out, c.reject), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(out, c.value) << c.text;
        }
    }
    // Hundreds of leading zeros must not turn the sum into NaN.
    std::string zeros(400, '0');
    zeros += "7";
    double out = 0;
    // Scaling the first digit by powerOfTen(400) would compute 0 * infinity, which is NaN.
    ASSERT_TRUE(parseDecimal(zeros.data(), zeros.size(), out, true));
    EXPECT_EQ(out, 7);
}

// Values wrap modulo 2^32: FFFFFFFF becomes -1 and 100000000 in base 16 becomes 0. The digit 8 is
// invalid in base 8, so "08" fails or stops at 0 depending on reject. Radixes 1 and 37 are
// refused.
TEST(NumberFormat, RadixReaderWrapsAndStops) {
    struct Case {
        const char* text;
        int radix;
        bool reject;
        bool ok;
        int32_t value;
    } cases[] = {
        {"1A", 16, true, true, 26},     {"FFFFFFFF", 16, true, true, -1},
        {"-017", 8, true, true, -15},   {"08", 8, true, false, 0},
        {"08", 8, false, true, 0},      {"z", 36, true, true, 35},
        {"", 10, false, false, 0},      {"-", 10, false, false, 0},
        {"x1", 16, false, false, 0},    {"10", 37, true, false, 0},
        {"10", 1, true, false, 0},      {"100000000", 16, true, true, 0},
    };
    for (const Case& c : cases) {
        int32_t out = 99;
        EXPECT_EQ(parseIntegerRadix(c.text, std::strlen(c.text), out, c.radix, c.reject), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(out, c.value) << c.text;
        }
    }
}

TEST(NumberFormat, IntegerConversions) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(toInt32(4294967296.0 + 5), 5);
    EXPECT_EQ(toInt32(-1), -1);
    EXPECT_EQ(toInt32(-4294967297.0), -1);
    EXPECT_EQ(toInt32(2147483648.0), INT32_MIN);
    EXPECT_EQ(toInt32(1e300), 0);
    EXPECT_EQ(toInt32(-2.7), -2);
    EXPECT_EQ(toInt32(std::nan("")), 0);
    EXPECT_EQ(toInt32(inf), 0);
    // toInt32 wraps, but this conversion answers INT32_MIN for NaN, infinity and anything out of
    // range. The fraction is dropped first, so 2147483647.9 still fits.
    EXPECT_EQ(toIntegerTruncate(-2.7), -2);
    EXPECT_EQ(toIntegerTruncate(2147483648.0), INT32_MIN);
    EXPECT_EQ(toIntegerTruncate(std::nan("")), INT32_MIN);
    EXPECT_EQ(toIntegerTruncate(-inf), INT32_MIN);
    EXPECT_EQ(toIntegerTruncate(2147483647.9), 2147483647);
}

TEST(NumberFormat, PowerOfTenByBinaryPowering) {
    EXPECT_EQ(powerOfTen(0), 1.0);
    EXPECT_EQ(powerOfTen(3), 1000.0);
    // The comparison is exact, so the result must match repeated division; 0.1 * 0.1 would differ
    // in the last bit.
    EXPECT_EQ(powerOfTen(-2), 1.0 / 10 / 10);
    EXPECT_EQ(powerOfTen(400), std::numeric_limits<double>::infinity());
    EXPECT_EQ(powerOfTen(-400), 0.0);
}

}  // namespace
}  // namespace vexel
