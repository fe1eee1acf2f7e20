/*
 * Converts between premultiplied colours and the stored bits of each pixel format. Writing goes
 * pixel by pixel through writeOne, which packs 16-bit values, stores bytes, or looks up a palette
 * index. The index may first be dithered, either by a fixed matrix or by spreading errors held in
 * the shared DitherState. Solid runs on a dithered palette buffer instead use a 4x4 pattern of two
 * entries. Error diffusion depends on order: prepare() comes first, then pixels from left to right
 * and rows from top to bottom.
 */
#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "core/graphics/pixel_format_p.h"

namespace vexel {

// Offsets of 0 to 7, less than the step of 8 that a 5-bit channel can show, so they only decide
// whether a value reaches the next level.
const uint8_t kDither4[4][4] = {{7, 0, 5, 1}, {2, 6, 4, 3}, {4, 3, 7, 2}, {0, 6, 1, 5}};

// Offsets of 0 to 15, less than the step of 16 in the palette key, so a channel moves up by one
// key level at most. With offset 9, a value of 72 becomes 81 and its key digit goes from 4 to 5.
const uint8_t kDither8[8][8] = {
    {0, 8, 0, 8, 1, 9, 15, 7},   {10, 6, 2, 14, 11, 7, 3, 13}, {4, 14, 10, 2, 5, 15, 11, 1},
    {12, 4, 12, 6, 13, 3, 5, 9}, {1, 9, 15, 7, 2, 10, 0, 6},   {11, 7, 3, 13, 12, 8, 4, 12},
    {5, 15, 9, 1, 6, 14, 10, 0}, {13, 3, 11, 5, 14, 2, 4, 8}};

const uint8_t kNoise8[8][8] = {
    {7, 0, 0, 7, 0, 7, 7, 0}, {0, 7, 0, 7, 0, 7, 0, 7}, {0, 7, 7, 0, 7, 0, 7, 7},
    {0, 7, 7, 0, 7, 0, 7, 7}, {7, 0, 7, 0, 0, 7, 0, 7}, {0, 7, 0, 7, 7, 0, 7, 0},
    {7, 7, 0, 7, 0, 7, 0, 0}, {0, 7, 7, 0, 7, 0, 7, 7}};

void DitherState::prepare(int32_t width) {
    // Each row has a spare entry at both ends, so the pixel at the right edge can pass its error
    // on without a bounds check.
    size_t needed = size_t(width + 2) * 3 * 2;
    if (errors.size() < needed) errors.resize(needed);
    errorWidth = width;
    std::fill(errors.begin(), errors.end(), int16_t(0));
    errorRow = -1;
}

// The two rows swap roles by parity. Going from row 4 to row 5, slot 0 is cleared and slot 1,
// which gathered the errors for row 5, becomes current when errorRow changes. After any other jump
// the old errors belong elsewhere, so both slots are cleared.
void DitherState::enterRow(int32_t row) {
    if (row == errorRow || errorWidth == 0) return;
    int16_t* next = following();
    size_t rowLength = size_t(errorWidth + 2) * 3;
    if (row == errorRow + 1) {
        // The old current row becomes the following row and starts clean.
        std::memset(current(), 0, rowLength * sizeof(int16_t));
    } else {
        std::memset(current(), 0, rowLength * sizeof(int16_t));
        std::memset(next, 0, rowLength * sizeof(int16_t));
    }
    errorRow = row;
}

namespace {

inline int clampByte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

uint16_t pack16(RgbaWide c, int x, int row, bool dither, bool is565) {
    int d = dither ? kDither4[row & 3][x & 3] : 0;
    // Six-bit green has steps of 4 instead of 8, so its offset is halved to 0 to 3.
    int dg = is565 ? d >> 1 : d;
    // The cap of 254 loses nothing: 254 >> 3 is 31 and 254 >> 2 is 63, the top levels. Without a
    // cap, the sum could carry into the neighbouring field.
    int r = std::min(int(c.red) + d, 254), g = std::min(int(c.green) + dg, 254);
    int b = std::min(int(c.blue) + d, 254);
    if (is565) return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    return uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}

// Channels are clamped: colours composited from unpremultiplied sources (a highlighted
// fill, say) can exceed 255, and the key must stay inside the 4096-entry map.
int nearestIndex(const PaletteBlock& p, int r, int g, int b) {
    return p.inverse[PaletteBlock::key(clampByte(r), clampByte(g), clampByte(b))];
}

int paletteIndex(PixelTarget& t, RgbaWide c, int x) {
    const PaletteBlock& p = *t.buffer->palette;
    DitherState* ds = t.dither;
    int mode = ds ? int(ds->mode) : int(kDitherNone);
    if (mode == kDitherOrdered) {
        int d = kDither8[t.row & 7][x & 7];
        return nearestIndex(p, std::min(c.red + d, 255), std::min(c.green + d, 255),
                            std::min(c.blue + d, 255));
    }
    // Pixels outside the prepared width have no error entries, so they take the plain nearest
    // entry.
    if (mode != kDitherDiffusion || x < 0 || x >= ds->errorWidth) {
        return nearestIndex(p, c.red, c.green, c.blue);
    }
    ds->enterRow(t.row);
    int16_t* cur = ds->current() + (x + 1) * 3;
    int16_t* below = ds->following() + (x + 1) * 3;
    int noise = kNoise8[t.row & 7][x & 7];
    // The order is blue, green, red, like the bytes of a palette entry, so the same index serves
    // both when the error is taken below.
    int want[3] = {clampByte(c.blue + cur[0]), clampByte(c.green + cur[1]), clampByte(c.red + cur[2])};
    // The noise affects only the choice of entry. The error is measured from `want` without it, so
    // the noise itself is not counted as part of the wanted colour.
    int index = nearestIndex(p, clampByte(want[2] + noise), clampByte(want[1] + noise),
                             clampByte(want[0] + noise));
    // Half of the error goes to the right, a quarter below and a quarter below right: 40 becomes
    // 20, 10 and 10. Division cuts toward zero, so small remainders are dropped.
    for (int ch = 0; ch < 3; ch++) {
        int error = want[ch] - p.entries[index][ch];
        cur[3 + ch] = int16_t(cur[3 + ch] + error / 2);
        below[ch] = int16_t(below[ch] + error / 4);
        below[3 + ch] = int16_t(below[3 + ch] + error / 4);
    }
    return index;
}

// The leftmost pixel sits in the high bits, and the other pixels of the byte are kept. At 2 bits,
// x = 5 means byte 1 with a shift of 4. loadIndex uses the same layout, so the two must change
// together.
void storeIndex(uint8_t* bits, int format, int x, int index) {
    switch (format) {
        case kFormat1Bit: {
            uint8_t mask = uint8_t(0x80 >> (x & 7));
            bits[x >> 3] = uint8_t((bits[x >> 3] & ~mask) | ((index & 1) ? mask : 0));
            break;
        }
        case kFormat2Bit: {
            int shift = 6 - 2 * (x & 3);
            bits[x >> 2] = uint8_t((bits[x >> 2] & ~(3 << shift)) | ((index & 3) << shift));
            break;
        }
        case kFormat4Bit: {
            int shift = (x & 1) ? 0 : 4;
            bits[x >> 1] = uint8_t((bits[x >> 1] & ~(0xF << shift)) | ((index & 0xF) << shift));
            break;
        }
        default:
            bits[x] = uint8_t(index);
            break;
    }
}

int loadIndex(const uint8_t* bits, int format, int x) {
    switch (format) {
        case kFormat1Bit: return (bits[x >> 3] >> (7 - (x & 7))) & 1;
        case kFormat2Bit: return (bits[x >> 2] >> (6 - 2 * (x & 3))) & 3;
        case kFormat4Bit: return (bits[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
        default: return bits[x];
    }
}

void writeOne(PixelTarget& t, int x, RgbaWide c) {
    uint8_t* bits = t.rowBits;
    bool dither = t.dither && t.dither->mode != kDitherNone;
    switch (t.buffer->format) {
        case kFormat555:
        case kFormat565: {
            uint16_t v = pack16(c, x, t.row, dither, t.buffer->format == kFormat565);
            std::memcpy(bits + 2 * x, &v, 2);
            break;
        }
        case kFormatBgr24:
            bits[3 * x] = uint8_t(c.blue);
            bits[3 * x + 1] = uint8_t(c.green);
            bits[3 * x + 2] = uint8_t(c.red);
            break;
        case kFormatBgra32:
        case kFormatBgra32Plain: {
            uint8_t* p = bits + 4 * x;
            p[0] = uint8_t(c.blue), p[1] = uint8_t(c.green), p[2] = uint8_t(c.red), p[3] = uint8_t(c.alpha);
            break;
        }
        default:
            // Without a palette there is no index to choose, so the pixel is left as it was.
            if (t.buffer->palette) storeIndex(bits, t.buffer->format, x, paletteIndex(t, c, x));
            break;
    }
}

// The 4x4 masks of the solid-colour pattern, level 0 (all 16 pixels the first entry)
// down to level 15 (one pixel), one row per hexadecimal digit, top row first.
const uint16_t kPatternMasks[16] = {0xFFFF, 0x7FFF, 0x7FDF, 0x5FDF, 0x5F5F, 0x5B5F, 0x5B5E, 0x5A5E,
                                    0x5A5A, 0x1A5A, 0x1A4A, 0x0A4A, 0x0A0A, 0x020A, 0x0208, 0x0008};

int entryDistance(const PaletteBlock& p, int index, int r, int g, int b) {
    const uint8_t* e = p.entries[index];
    return std::abs(r - e[2]) + std::abs(g - e[1]) + std::abs(b - e[0]);
}

// Black and white at equal steps: level 16 (white) sets no bit of the first, black, entry.
SolidPattern monochromePattern(const PaletteBlock& p, int r, int g, int b) {
    // The sum of 0 to 765 gives levels 0 to 16. Mid grey 128 gives 387 / 48 = 8, whose mask 0x5A5A
    // sets half of the pixels black.
    const int level = (r + g + b + 3) / 48;
    return {uint8_t(nearestIndex(p, 0, 0, 0)), uint8_t(nearestIndex(p, 255, 255, 255)),
            level >= 16 ? uint16_t(0) : kPatternMasks[level]};
}

}  // namespace

// Mixes two entries in proportion to their distance from the colour. On the 2-bit grey ramp, grey
// 120 gets first entry 85 with distance 105 and second entry 170 with distance 150. The level is
// 16 * 105 / 255 = 6, so 10 of 16 pixels take 85 and 6 take 170, an average of about 117.
SolidPattern solidPattern(const PaletteBlock& p, int format, RgbaWide c) {
    const int r = clampByte(c.red), g = clampByte(c.green), b = clampByte(c.blue);
    if (format == kFormat1Bit) return monochromePattern(p, r, g, b);
    const int first = nearestIndex(p, r, g, b);
    const int e1 = entryDistance(p, first, r, g, b);
    // A close match is drawn plain. Returning here also means that e1 is at least 8 below, so the
    // division cannot be by zero.
    if (e1 < 8) return {uint8_t(first), uint8_t(first), 0xFFFF};
    // The second entry is the nearest to the colour pushed away from the first.
    const uint8_t* e = p.entries[first];
    const int second = nearestIndex(p, 2 * r - e[2], 2 * g - e[1], 2 * b - e[0]);
    const int e2 = entryDistance(p, second, r, g, b);
    // The cap is needed when the second entry matches exactly: e2 is then 0 and the quotient is
    // 16, one past the last mask.
    const int level = std::min(15, 16 * e1 / (e1 + e2));
    return {uint8_t(first), uint8_t(second), kPatternMasks[level]};
}

void writePattern(PixelTarget& t, int32_t x, int32_t count, const SolidPattern& pattern) {
    const int format = t.buffer->format;
    // Row and column are taken from the buffer, not from the start of the run, so neighbouring
    // runs join without a seam. For row 1 of 0x5A5A the digit is A, which gives the first entry to
    // even columns.
    const int rowBits = pattern.mask >> (4 * (3 - (t.row & 3))) & 0xF;
    for (int32_t i = x; i < x + count; i++) {
        const bool set = (rowBits >> (3 - (i & 3))) & 1;
        storeIndex(t.rowBits, format, i, set ? pattern.first : pattern.second);
    }
}

void writePixels(PixelTarget& t, int32_t x, int32_t count, const RgbaWide* colours) {
    assert(x >= 0 && x + count <= t.buffer->width);
    // Left to right matters here, since error diffusion passes half of each error to the next
    // pixel.
    for (int32_t i = 0; i < count; i++) writeOne(t, x + i, colours[i]);
}

void writeSolid(PixelTarget& t, int32_t x, int32_t count, RgbaWide c) {
    assert(x >= 0 && x + count <= t.buffer->width);
    int format = t.buffer->format;
    if (isPaletteFormat(format) && t.buffer->palette && t.dither && t.dither->mode != kDitherNone) {
        writePattern(t, x, count, solidPattern(*t.buffer->palette, format, c));
        return;
    }
    if (format == kFormatBgra32 || format == kFormatBgra32Plain) {
        uint32_t v = uint32_t(c.blue) | uint32_t(c.green) << 8 | uint32_t(c.red) << 16 |
                     uint32_t(c.alpha) << 24;
        uint8_t* p = t.rowBits + 4 * x;
        for (int32_t i = 0; i < count; i++) std::memcpy(p + 4 * i, &v, 4);
        return;
    }
    for (int32_t i = 0; i < count; i++) writeOne(t, x + i, c);
}

namespace {

// Repeats the high bits in the low ones so that the full range is reached: 31 becomes 255, where a
// plain shift would stop at 248, and 16 becomes 132.
struct ExpandTables {
    uint8_t five[32];
    uint8_t six[64];
    ExpandTables() {
        for (int i = 0; i < 32; i++) five[i] = uint8_t(i << 3 | i >> 2);
        for (int i = 0; i < 64; i++) six[i] = uint8_t(i << 2 | i >> 4);
    }
};

const ExpandTables& expandTables() {
    static const ExpandTables tables;
    return tables;
}

// The initializers run blue, green, red, alpha. Formats that store no alpha read as opaque, and a
// palette format without a palette reads as opaque black.
RgbaWide readOne(const PixelBuffer& b, const uint8_t* bits, int x) {
    const ExpandTables& e = expandTables();
    switch (b.format) {
        case kFormat555:
        case kFormat565: {
            uint16_t v;
            std::memcpy(&v, bits + 2 * x, 2);
            if (b.format == kFormat565) {
                return {e.five[v & 31], e.six[(v >> 5) & 63], e.five[v >> 11], 255};
            }
            return {e.five[v & 31], e.five[(v >> 5) & 31], e.five[(v >> 10) & 31], 255};
        }
        case kFormatBgr24:
            return {bits[3 * x], bits[3 * x + 1], bits[3 * x + 2], 255};
        case kFormatBgra32:
        case kFormatBgra32Plain:
            return {bits[4 * x], bits[4 * x + 1], bits[4 * x + 2], bits[4 * x + 3]};
        default: {
            if (!b.palette) return {0, 0, 0, 255};
            const uint8_t* entry = b.palette->entries[loadIndex(bits, b.format, x)];
            return {entry[0], entry[1], entry[2], entry[3]};
        }
    }
}

}  // namespace

void readPixels(const PixelBuffer& buffer, const uint8_t* rowBits, int32_t x, int32_t count,
                RgbaWide* out) {
    assert(x >= 0 && x + count <= buffer.width);
    for (int32_t i = 0; i < count; i++) out[i] = readOne(buffer, rowBits, x + i);
}

}  // namespace vexel
