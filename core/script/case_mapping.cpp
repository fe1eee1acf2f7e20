#include "core/script/case_mapping.h"

#include <cstdint>

namespace vexel {

namespace {

// A block of letters whose lower case is the upper case plus `delta`: every unit from
// `first` to `last` (upper case) when `step` is 1, every other one when it is 2.
struct CaseRange {
    char16_t first;
    char16_t last;
    int16_t delta;
    uint8_t step;
};

constexpr CaseRange kRanges[] = {
    {0x0041, 0x005A, 32, 1},  {0x00C0, 0x00D6, 32, 1},  {0x00D8, 0x00DE, 32, 1},
    {0x0100, 0x012E, 1, 2},   {0x0132, 0x0136, 1, 2},   {0x0139, 0x0147, 1, 2},
    {0x014A, 0x0176, 1, 2},   {0x0179, 0x017D, 1, 2},   {0x01CD, 0x01DB, 1, 2},
    {0x01DE, 0x01EE, 1, 2},   {0x01F8, 0x021E, 1, 2},   {0x0222, 0x0232, 1, 2},
    {0x0391, 0x03A1, 32, 1},  {0x03A3, 0x03AB, 32, 1},  {0x03D8, 0x03EE, 1, 2},
    {0x0400, 0x040F, 80, 1},  {0x0410, 0x042F, 32, 1},  {0x0460, 0x0480, 1, 2},
    {0x048A, 0x04BE, 1, 2},   {0x04C1, 0x04CD, 1, 2},   {0x04D0, 0x0526, 1, 2},
    {0x0531, 0x0556, 48, 1},  {0x1E00, 0x1E94, 1, 2},   {0x1EA0, 0x1EFE, 1, 2},
    {0x2160, 0x216F, 16, 1},  {0x24B6, 0x24CF, 26, 1},  {0xFF21, 0xFF3A, 32, 1},
};

}  // namespace

char16_t asciiCase(char16_t c, bool upper) {
    if (upper && c >= 'a' && c <= 'z') return char16_t(c - 32);
    if (!upper && c >= 'A' && c <= 'Z') return char16_t(c + 32);
    return c;
}

char16_t unicodeCase(char16_t c, bool upper) {
    if (upper && c == 0x00FF) return 0x0178;
    if (!upper && c == 0x0178) return 0x00FF;
    for (const CaseRange& r : kRanges) {
        char16_t lo = char16_t(r.first + r.delta), hi = char16_t(r.last + r.delta);
        if (upper ? (c < lo || c > hi) : (c < r.first || c > r.last)) continue;
        char16_t base = upper ? lo : r.first;
        if (r.step == 2 && (c - base) % 2 != 0) continue;
        return char16_t(upper ? c - r.delta : c + r.delta);
    }
    return c;
}

}  // namespace vexel
