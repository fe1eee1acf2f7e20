/*
 * Converts between doubles and text without touching any shared state. Formatting sends integers
 * of the 32-bit range to an exact integer writer and the rest to a digit generator that scales the
 * value to one leading digit, emits 15 digits and rounds on the sixteenth. Reading goes the other
 * way, adding up each nonzero digit times its power of ten. Both directions rest on powerOfTen, so
 * a change to its rounding alters printed and parsed results alike.
 */
#include "core/script/number_format.h"

#include <cassert>
#include <cmath>
#include <cstring>

namespace vexel {

namespace {

bool isBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Caps a decimal exponent so that huge exponent texts cannot overflow the counters.
constexpr int64_t kExponentCap = 100000;

int writeInteger(int64_t v, char* out) {
    char tmp[24];
    int n = 0;
    bool negative = v < 0;
    // The callers pass 32-bit values or small exponents, so the negation cannot overflow.
    uint64_t u = negative ? uint64_t(-v) : uint64_t(v);
    do {
        tmp[n++] = char('0' + u % 10);
        u /= 10;
    } while (u != 0);
    int len = 0;
    if (negative) out[len++] = '-';
    while (n > 0) out[len++] = tmp[--n];
    out[len] = 0;
    return len;
}

// x × 10^-n; denormal magnitudes are scaled in two steps because 10^323 overflows.
double scaleDown(double x, int32_t n) {
    if (n < -300) return (x * powerOfTen(100)) * powerOfTen(-n - 100);
    return x * powerOfTen(-n);
}

// Adds one to the last written digit, carrying left over the point; returns the new length.
int roundUp(char* buf, int len) {
    for (int i = len - 1; i >= 0; --i) {
        if (buf[i] == '.') continue;
        if (buf[i] != '9') {
            buf[i]++;
            return len;
        }
        buf[i] = '0';
    }
    // Reached when all digits were nines: "9.99" has become "0.00", and the shift makes it
    // "10.00". The buffer needs room for one more character.
    std::memmove(buf + 1, buf, size_t(len));
    buf[0] = '1';
    return len + 1;
}

int trimZeros(char* buf, int len) {
    // Without a point the zeros belong to the whole number and must stay.
    if (std::memchr(buf, '.', size_t(len)) == nullptr) return len;
    while (len > 0 && buf[len - 1] == '0') --len;
    if (len > 0 && buf[len - 1] == '.') --len;
    return len;
}

// Yields decimal digits from a value scaled to below 10: 1.5 gives 1, then 5, then zeros. The cap
// at 9 keeps the output a single digit if the scaled value reaches 10.
struct DigitSource {
    double m;
    int next() {
        if (m == 0) return 0;
        int d = int(m);
        if (d > 9) d = 9;
        m = (m - d) * 10.0;
        return d;
    }
};

// Formats a positive finite non-integer magnitude.
int formatMagnitude(double x, char* out) {
    int e = 0;
    std::frexp(x, &e);
    // The binary exponent times log10(2) estimates the decimal exponent, and the next two checks
    // correct it by one. For 0.5 the estimate is 0 and m is 0.5, so n drops to -1 and m becomes 5.
    int32_t n = int32_t(std::round((e - 1) * 0.301029995663981));
    double m = scaleDown(x, n);
    if (std::floor(m) == 0) m = scaleDown(x, --n);
    if (std::floor(m) >= 10) m = scaleDown(x, ++n);
    DigitSource digits{m};
    bool exponentForm = n >= 15 || n <= -6;
    char buf[kNumberTextCapacity];
    int len = 0;
    if (n <= -1 && n >= -5) {
        buf[len++] = '0';
        buf[len++] = '.';
        for (int i = 0; i < -n - 1; ++i) buf[len++] = '0';
        for (int i = 0; i < 15; ++i) buf[len++] = char('0' + digits.next());
    } else {
        // In plain form n + 1 digits stand before the point: 1234.5 has n = 3, so four digits, the
        // point and eleven more, with the trailing zeros trimmed later.
        int whole = exponentForm ? 1 : n + 1;
        for (int i = 0; i < whole; ++i) buf[len++] = char('0' + digits.next());
        buf[len++] = '.';
        for (int i = 0; i < 15 - whole; ++i) buf[len++] = char('0' + digits.next());
    }
    if (digits.next() >= 5) len = roundUp(buf, len);
    len = trimZeros(buf, len);
    // Rounding 9.99... up leaves "10" where the exponent form wants one leading digit, so the text
    // becomes "1" and the exponent grows by one.
    if (exponentForm && len == 2 && buf[0] == '1' && buf[1] == '0') {
        len = 1;
        ++n;
    }
    std::memcpy(out, buf, size_t(len));
    if (exponentForm) {
        out[len++] = 'e';
        if (n > 0) out[len++] = '+';
        len += writeInteger(n, out + len);
    }
    out[len] = 0;
    return len;
}

}  // namespace

double powerOfTen(int32_t k) {
    double result = 1.0;
    double base = 10.0;
    // Widening before the negation keeps the most negative k from overflowing. For k = 5, binary
    // 101, the loop multiplies by 10 and by 10^4.
    uint32_t n = k < 0 ? uint32_t(-int64_t(k)) : uint32_t(k);
    while (n != 0) {
        if (n & 1) result = k > 0 ? result * base : result / base;
        n >>= 1;
        if (n != 0) base *= base;
    }
    return result;
}

int formatNumber(double value, char* out) {
    if (std::isnan(value)) return int(std::strlen(std::strcpy(out, "NaN")));
    if (std::isinf(value)) {
        return int(std::strlen(std::strcpy(out, value > 0 ? "Infinity" : "-Infinity")));
    }
    // Negative zero passes this test and prints as "0". Whole numbers outside the range,
    // -2147483648 included, go through the digit generator.
    if (value > -2147483648.0 && value <= 2147483647.0 && value == std::trunc(value)) {
        return writeInteger(int64_t(value), out);
    }
    if (value < 0) {
        out[0] = '-';
        return 1 + formatMagnitude(-value, out + 1);
    }
    return formatMagnitude(value, out);
}

bool parseDecimal(const char* text, size_t length, double& out, bool rejectTrailing) {
    size_t i = 0;
    while (i < length && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    size_t intStart = i;
    while (i < length && isDigit(text[i])) ++i;
    size_t intEnd = i, fracStart = i, fracEnd = i;
    if (i < length && text[i] == '.') {
        fracStart = ++i;
        while (i < length && isDigit(text[i])) ++i;
        fracEnd = i;
    }
    // At least one digit is needed on either side of the point, so "5." and ".5" are read but "."
    // is not. On failure out is left unchanged.
    if (intEnd == intStart && fracEnd == fracStart) return false;
    int64_t exponent = 0;
    if (i < length && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        bool expNegative = false;
        if (j < length && (text[j] == '+' || text[j] == '-')) expNegative = text[j++] == '-';
        // An exponent mark without digits is not consumed: "2e" reads as 2, or fails when trailing
        // text is rejected.
        if (j < length && isDigit(text[j])) {
            while (j < length && isDigit(text[j])) {
                if (exponent < kExponentCap) exponent = exponent * 10 + (text[j] - '0');
                ++j;
            }
            if (expNegative) exponent = -exponent;
            i = j;
        }
    }
    if (rejectTrailing && i != length) return false;
    // k is the power of ten of the first digit. For "1.5e2" it is 1 - 1 + 2 = 2, so the sum is 1 *
    // 100 + 5 * 10 = 150.
    int64_t k = int64_t(intEnd - intStart) - 1 + exponent;
    double sum = 0;
    auto addDigit = [&](char c) {
        // Zeros are skipped because a huge exponent makes the power infinite, and zero times
        // infinity would turn the sum into NaN.
        if (c != '0') {
            int64_t kk = k < -kExponentCap ? -kExponentCap : (k > kExponentCap ? kExponentCap : k);
            sum += (c - '0') * powerOfTen(int32_t(kk));
        }
        --k;
    };
    for (size_t p = intStart; p < intEnd; ++p) addDigit(text[p]);
    for (size_t p = fracStart; p < fracEnd; ++p) addDigit(text[p]);
    out = negative ? -sum : sum;
    return true;
}

bool parseIntegerRadix(const char* text, size_t length, int32_t& out, int radix,
                       bool rejectTrailing) {
    if (radix < 2 || radix > 36) return false;
    size_t i = 0;
    while (i < length && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == length) return false;
    uint32_t value = 0;
    size_t first = i;
    for (; i < length; ++i) {
        char c = text[i];
        int d = isDigit(c) ? c - '0'
                : (c >= 'a' && c <= 'z') ? c - 'a' + 10
                : (c >= 'A' && c <= 'Z') ? c - 'A' + 10
                                         : 99;
        if (d >= radix) break;
        // Unsigned arithmetic wraps modulo 2^32, so "ffffffff" in radix 16 comes out as -1.
        value = value * uint32_t(radix) + uint32_t(d);
    }
    if (i != length && (rejectTrailing || i == first)) return false;
    out = int32_t(negative ? 0u - value : value);
    return true;
}

// Drops the fraction and wraps modulo 2^32, so 4294967295 and -1 both give -1; NaN and the
// infinities give 0.
int32_t toInt32(double value) {
    if (!std::isfinite(value)) return 0;
    double t = std::floor(std::fabs(value));
    if (value < 0) t = -t;
    if (std::fabs(t) > 4294967296.0) t = std::fmod(t, 4294967296.0);
    if (t < 0) t += 4294967296.0;
    assert(t >= 0 && t <= 4294967296.0);
    // The step through 64 bits is needed because t can be exactly 2^32, which does not fit in 32
    // bits and must wrap to 0.
    return int32_t(uint32_t(uint64_t(t)));
}

// Out-of-range input does not wrap here: 3000000000 gives INT32_MIN, where toInt32 gives
// -1294967296. A caller cannot tell this result from a true -2147483648.
int32_t toIntegerTruncate(double value) {
    if (!std::isfinite(value)) return INT32_MIN;
    double t = std::trunc(value);
    if (t < -2147483648.0 || t > 2147483647.0) return INT32_MIN;
    return int32_t(t);
}

}  // namespace vexel
