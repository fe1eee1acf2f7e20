// Number text of the action engine: the digit generator that turns doubles into at most
// 15 significant digits and the decimal and radix readers that turn text into numbers.
// They are pure functions of their input, so conversions, natives and tools share them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexel {

// Longest text formatNumber writes, with its terminating zero.
constexpr int kNumberTextCapacity = 32;

// 10^k by binary powering: multiplying for k > 0, dividing by successive squares for k < 0.
double powerOfTen(int32_t k);

// Writes the text of `value` into `out` (kNumberTextCapacity bytes); returns its length.
int formatNumber(double value, char* out);

// Reads decimal text (leading blanks, sign, digits, fraction, exponent). With
// `rejectTrailing`, characters after the number fail the read.
bool parseDecimal(const char* text, size_t length, double& out, bool rejectTrailing);

// Reads an integer in `radix` (2 to 36) with 32-bit wrapping arithmetic.
bool parseIntegerRadix(const char* text, size_t length, int32_t& out, int radix,
                       bool rejectTrailing);

// The engine's 32-bit conversions of doubles.
int32_t toInt32(double value);
int32_t toIntegerTruncate(double value);

}  // namespace vexel
