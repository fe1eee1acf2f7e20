/*
 * Prepares bitmap fills and produces their colours in spans or single pixels. prepareBitmapFill
 * decodes and locks the image, copies its layout into a FillPaint, works out the device-to-bitmap
 * mapping and picks a span and a pixel procedure specialised by pixel type, smoothing and
 * clipping. Those procedures map device positions to 16.16 bitmap coordinates, sample texels, pass
 * them through the colour tables when there are any, and unpack them into RgbaWide. They read
 * fill.paint and fill.inverse, so preparation has to succeed before either runs.
 */
#include "core/graphics/bitmap_fill.h"

#include <algorithm>
#include <cassert>

#include "core/graphics/bitmap_sampling_p.h"
#include "core/graphics/fill_procs.h"
#include "core/graphics/raster_context.h"

namespace vexel {

BilinearTable::BilinearTable() {
    for (int fx = 0; fx <= 8; fx++)
        for (int fy = 0; fy <= 8; fy++) bilinearWeights(fx, fy, w[fx][fy]);
}

const BilinearTable kBilinear;
const uint8_t kExpand5[32] = {0,   8,   16,  24,  33,  41,  49,  57,  66,  74,  82,  90,  99,  107, 115, 123,
                              132, 140, 148, 156, 165, 173, 181, 189, 198, 206, 214, 222, 231, 239, 247, 255};

// Rounds each product from 64ths to eighths, then lets the largest weight absorb the rounding
// error. For fx = fy = 2 the products 36, 12, 12, 4 round to 5, 2, 2, 1, which sum to 10, so the 5
// becomes 3. The sum must be exactly 8 because blend4 shifts right by 3 and a flat colour has to
// come out unchanged.
void bilinearWeights(int fx, int fy, uint8_t* weights) {
    const int raw[4] = {(8 - fx) * (8 - fy), fx * (8 - fy), (8 - fx) * fy, fx * fy};
    int sum = 0, largest = 0;
    for (int k = 0; k < 4; k++) {
        weights[k] = uint8_t((raw[k] + 4) / 8);
        sum += weights[k];
        if (weights[k] > weights[largest]) largest = k;
    }
    weights[largest] = uint8_t(weights[largest] + 8 - sum);
}

// Needs room for 1025 bytes in tables: 256 entries each for red, green, blue and alpha, then the
// flag. Multipliers are in 256ths: with mult 128 and add 10, entry 200 is (2560 + 25600) >> 8 =
// 110.
void buildColorTables(const ColorTransform& ct, bool alreadyTransparent, uint8_t* tables) {
    const int mult[4] = {ct.rMult, ct.gMult, ct.bMult, ct.aMult};
    const int add[4] = {ct.rAdd, ct.gAdd, ct.bAdd, ct.aAdd};
    for (int ch = 0; ch < 4; ch++)
        for (int i = 0; i < 256; i++) tables[ch * 256 + i] = uint8_t(std::clamp((add[ch] * 256 + i * mult[ch]) >> 8, 0, 255));
    // Fully transparent texels stay transparent even when aAdd is positive; applyColorTables also
    // relies on this zero to avoid dividing by an alpha of 0.
    tables[3 * 256] = 0;
    tables[1024] = ct.aMult < 256 || ct.aAdd < 0 || alreadyTransparent;
}

uint32_t applyColorTables(const uint8_t* t, uint32_t c) {
    const uint32_t b = c & 0xFF, g = c >> 8 & 0xFF, r = c >> 16 & 0xFF, a = c >> 24;
    const uint8_t *mr = t, *mg = t + 256, *mb = t + 512, *ma = t + 768;
    // A clear flag means the colour is opaque before and after mapping, so there is no
    // premultiplication to undo.
    if (!t[1024]) return mb[b] | mg[g] << 8 | mr[r] << 16 | uint32_t(ma[a]) << 24;
    const uint32_t na = ma[a];
    if (na == 0) return 0;
    if (a == 255) {
        const uint32_t k = na + 1;
        return (k * mb[b]) >> 8 | ((k * mg[g]) >> 8) << 8 | ((k * mr[r]) >> 8) << 16 | na << 24;
    }
    // Un-premultiply, map, premultiply by the new alpha.
    const uint32_t un = 65280 / a, k = na + 1;
    // The min keeps the map index in range when a channel is larger than its alpha.
    auto channel = [&](const uint8_t* map, uint32_t v) { return (k * map[std::min<uint32_t>((un * v) >> 8, 255)]) >> 8; };
    return channel(mb, b) | channel(mg, g) << 8 | channel(mr, r) << 16 | na << 24;
}

namespace {

constexpr uint8_t kClippedBit = 0x01;
constexpr uint8_t kNoSmoothingBit = 0x02;
constexpr int32_t kPiece = 256;

struct SpanStart {
    int64_t u, v, du, dv;
};

SpanStart spanStart(const RenderFill& fill, int32_t x, int32_t row) {
    const Matrix& m = fill.inverse;
    return {int64_t(m.a) * x + int64_t(m.c) * row + m.tx, int64_t(m.b) * x + int64_t(m.d) * row + m.ty, m.a, m.b};
}

// The % operator keeps the sign of a, so -1 modulo 10 is corrected from -1 to 9. m must be
// positive.
int64_t floorMod(int64_t a, int64_t m) {
    const int64_t r = a % m;
    return r < 0 ? r + m : r;
}

template <int Type, bool Smooth>
uint32_t sampleClamped(const FillPaint& p, int64_t u, int64_t v) {
    if constexpr (Smooth) return smoothClamped<Type>(p, u, v);
    return nearestClamped<Type>(p, u, v);
}

template <int Type, bool Smooth>
uint32_t sampleInside(const FillPaint& p, int64_t u, int64_t v) {
    if constexpr (Smooth) return smoothInside<Type>(p, u, v);
    return texel<Type>(p, int32_t(u >> 16), int32_t(v >> 16));
}

// Clipped: pixels outside the bitmap are sampled one by one from both ends of the span
// with clamping; the inside stretch between them needs no tests.
template <int Type, bool Smooth>
void clippedSpan(const FillPaint& p, SpanStart s, int32_t count, uint32_t* out) {
    // Smoothing also reads the texels to the right and below, so its inside area ends one texel
    // earlier. For a bitmap one texel wide that area is empty and every pixel takes the clamped
    // path.
    const int64_t limU = int64_t(Smooth ? p.width - 1 : p.width) << 16;
    const int64_t limV = int64_t(Smooth ? p.height - 1 : p.height) << 16;
    auto inside = [&](int64_t u, int64_t v) { return u >= 0 && u < limU && v >= 0 && v < limV; };
    int32_t i = 0, j = count - 1;
    // A straight line crosses a rectangle in one unbroken stretch, so testing inward from both
    // ends is enough. With 10 columns, 20 pixels, u starting at -2.0, step 1.0 and v in range,
    // nearest sampling stops at i = 2 and j = 11.
    for (; i <= j && !inside(s.u + i * s.du, s.v + i * s.dv); i++)
        out[i] = sampleClamped<Type, Smooth>(p, s.u + i * s.du, s.v + i * s.dv);
    for (; j >= i && !inside(s.u + j * s.du, s.v + j * s.dv); j--)
        out[j] = sampleClamped<Type, Smooth>(p, s.u + j * s.du, s.v + j * s.dv);
    int64_t u = s.u + i * s.du, v = s.v + i * s.dv;
    for (; i <= j; i++, u += s.du, v += s.dv) out[i] = sampleInside<Type, Smooth>(p, u, v);
}

// Steps before a coordinate at `pos` moving by `step` leaves 0..limit.
int64_t stepsInside(int64_t pos, int64_t step, int64_t limit, int64_t most) {
    // A pos within the range yields at least 1, which keeps repeatingSpan advancing. For limit 10
    // and pos 5, step 2 gives (10 - 5 + 1) / 2 = 3 samples (5, 7, 9) and step -2 gives 5 / 2 + 1 =
    // 3 (5, 3, 1).
    if (step > 0) return std::min(most, (limit - pos + step - 1) / step);
    if (step < 0) return std::min(most, pos / -step + 1);
    return most;
}

// Repeating: the coordinate is wrapped into the bitmap, and the span is cut into pieces
// that end before it would cross an edge, so the inner loop never wraps.
template <int Type, bool Smooth>
void repeatingSpan(const FillPaint& p, SpanStart s, int32_t count, uint32_t* out) {
    const int64_t w = int64_t(p.width) << 16, h = int64_t(p.height) << 16;
    int64_t u = floorMod(s.u, w), v = floorMod(s.v, h);
    // Whole bitmap widths or heights in a step do not change the wrapped position; % keeps the
    // sign, so mirrored fills still step backwards.
    const int64_t du = s.du % w, dv = s.dv % h;
    for (int32_t i = 0; i < count;) {
        const int64_t n = stepsInside(v, dv, h, stepsInside(u, du, w, count - i));
        for (int64_t k = 0; k < n; k++, i++, u += du, v += dv) {
            if constexpr (Smooth) out[i] = smoothClamped<Type>(p, u, v);
            else out[i] = texel<Type>(p, int32_t(u >> 16), int32_t(v >> 16));
        }
        u = floorMod(u, w);
        v = floorMod(v, h);
    }
}

void finishSpan(const FillPaint& p, const uint32_t* colours, int32_t count, RgbaWide* out) {
    for (int32_t i = 0; i < count; i++)
        out[i] = unpackColour(p.hasTables ? applyColorTables(p.tables, colours[i]) : colours[i]);
}

template <int Type, bool Smooth, bool Clipped>
void bitmapSpan(const RenderFill& fill, int32_t x, int32_t count, int32_t row, RgbaWide* out) {
    assert(fill.paint != nullptr && count <= kPiece);
    const FillPaint& p = *fill.paint;
    uint32_t colours[kPiece];
    count = std::min(count, kPiece);
    if constexpr (Clipped) clippedSpan<Type, Smooth>(p, spanStart(fill, x, row), count, colours);
    else repeatingSpan<Type, Smooth>(p, spanStart(fill, x, row), count, colours);
    finishSpan(p, colours, count, out);
}

// Matches the colour bitmapSpan gives at the same position: inside the bitmap, or after wrapping,
// the clamped sampler reads the same texels with the same weights.
template <int Type, bool Smooth, bool Clipped>
RgbaWide bitmapPixel(const RenderFill& fill, int32_t x, int32_t row) {
    const FillPaint& p = *fill.paint;
    SpanStart s = spanStart(fill, x, row);
    if constexpr (!Clipped) {
        s.u = floorMod(s.u, int64_t(p.width) << 16);
        s.v = floorMod(s.v, int64_t(p.height) << 16);
    }
    const uint32_t c = sampleClamped<Type, Smooth>(p, s.u, s.v);
    return unpackColour(p.hasTables ? applyColorTables(p.tables, c) : c);
}

struct BitmapProcs {
    FillSpanProc span;
    FillPixelProc pixel;
};

template <int Type, bool Smooth, bool Clipped>
constexpr BitmapProcs procs() {
    return {bitmapSpan<Type, Smooth, Clipped>, bitmapPixel<Type, Smooth, Clipped>};
}

template <int Type>
BitmapProcs choose(bool smooth, bool clipped) {
    if (smooth) return clipped ? procs<Type, true, true>() : procs<Type, true, false>();
    return clipped ? procs<Type, false, true>() : procs<Type, false, false>();
}

BitmapProcs chooseProcs(int type, bool smooth, bool clipped) {
    switch (type) {
        case kPixels1Bit: return choose<kPixels1Bit>(smooth, clipped);
        case kPixels2Bit: return choose<kPixels2Bit>(smooth, clipped);
        case kPixels4Bit: return choose<kPixels4Bit>(smooth, clipped);
        case kPixels8Bit: return choose<kPixels8Bit>(smooth, clipped);
        case kPixels555: return choose<kPixels555>(smooth, clipped);
        case kPixelsHost: return clipped ? procs<kPixelsHost, false, true>() : procs<kPixelsHost, false, false>();
        default: return choose<kPixels32Bit>(smooth, clipped);
    }
}

// At natural size (one bitmap pixel per device pixel, unrotated, mirrored or not)
// smoothing would only blur.
bool naturalSize(const Matrix& inverse) {
    const int64_t a = std::abs(int64_t(inverse.a));
    // 1.0 is 65536, so the magnitude of a may be 15 below or 16 above it and still count as
    // natural size.
    return a >= 0xFFF1 && a <= 0x10010 && inverse.b == 0 && inverse.c == 0;
}

// Has to agree with the flag byte of buildColorTables, which applies the same alpha test.
bool lowersAlpha(const ColorTransform& ct) { return ct.flags != 0 && !(ct.aMult > 255 && ct.aAdd >= 0); }

// The lock keeps the copied pointers valid, as purging passes over locked images. Each call adds
// one lock, so one unlock must follow when the paint is finished with.
void cacheImage(FillPaint& p, BitmapImage& image) {
    image.lock();
    p.image = &image;
    p.pixels = image.pixels;
    p.palette = image.palette;
    p.width = image.width;
    p.height = image.height;
    p.stride = image.stride;
    p.pixelType = image.type;
}

}  // namespace

bool prepareBitmapFill(RenderFill& fill, const Matrix& instanceMatrix) {
    BitmapCharacter* bitmap = fill.bitmap;
    if (bitmap == nullptr || fill.context == nullptr || !ensureDecoded(*bitmap)) return false;
    BitmapImage& image = bitmap->image;
    if (image.width <= 0 || image.height <= 0) return false;
    FillPaint* p = newFillPaint(fill);
    if (p == nullptr) return false;
    fill.paint = p;
    cacheImage(*p, image);
    fill.inverse = bitmapFillInverse(fill.fillMatrix, instanceMatrix, fill.context->antialias(), fill.version);
    fill.transparent = image.hasAlpha || lowersAlpha(fill.colorTransform);
    if (fill.colorTransform.flags != 0) {
        buildColorTables(fill.colorTransform, image.hasAlpha, p->tables);
        p->hasTables = true;
    }
    p->clipped = fill.typeByte & kClippedBit;
    // Reads fill.inverse, so it must follow bitmapFillInverse.
    p->smooth = fill.context->bitmapSmoothing() && !(fill.typeByte & kNoSmoothingBit) &&
                !naturalSize(fill.inverse) && image.type != kPixelsHost;
    const BitmapProcs chosen = chooseProcs(image.type, p->smooth, p->clipped);
    fill.spanProc = chosen.span;
    fill.pixelProc = chosen.pixel;
    return true;
}

}  // namespace vexel
