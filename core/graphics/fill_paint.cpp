#include "core/graphics/fill_paint.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/graphics/bitmap_image.h"
#include "core/graphics/raster_context.h"

namespace vexel {

namespace {

constexpr int32_t kPaintsPerBlock = 16;

int32_t saturate(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

int32_t saturate(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return int32_t(std::lround(v));
}

Matrix scaledTranslation(Matrix m, int32_t k) {
    m.tx = saturate(int64_t(m.tx) * k);
    m.ty = saturate(int64_t(m.ty) * k);
    return m;
}

// Matrix terms as real numbers; translations in the units they are stored in.
struct RealMatrix {
    double a, b, c, d, tx, ty;
};

RealMatrix toReal(const Matrix& m, double translationScale) {
    return {m.a / 65536.0, m.b / 65536.0, m.c / 65536.0, m.d / 65536.0, m.tx * translationScale,
            m.ty * translationScale};
}

RealMatrix concatReal(const RealMatrix& m1, const RealMatrix& m2) {
    return {m2.a * m1.a + m2.c * m1.b, m2.b * m1.a + m2.d * m1.b, m2.a * m1.c + m2.c * m1.d,
            m2.b * m1.c + m2.d * m1.d, m2.a * m1.tx + m2.c * m1.ty + m2.tx,
            m2.b * m1.tx + m2.d * m1.ty + m2.ty};
}

Matrix invertReal(const RealMatrix& m) {
    const double det = m.a * m.d - m.b * m.c;
    if (det == 0) return Matrix();
    const double ia = m.d / det, ib = -m.b / det, ic = -m.c / det, id = m.a / det;
    Matrix r;
    r.a = saturate(ia * 65536.0);
    r.b = saturate(ib * 65536.0);
    r.c = saturate(ic * 65536.0);
    r.d = saturate(id * 65536.0);
    r.tx = saturate(-(ia * m.tx + ic * m.ty));
    r.ty = saturate(-(ib * m.tx + id * m.ty));
    return r;
}

// Large device translations would overflow once multiplied; the combination is then done
// in floating point.
Matrix fillInverseReal(const Matrix& style, const Matrix& instance, int factor, int version,
                       int32_t translationScale) {
    const RealMatrix g = toReal(style, translationScale);
    const RealMatrix m = toReal(instance, translationScale);
    const double s = 1.0 / factor;
    const RealMatrix scale{s, 0, 0, s, 0, 0};
    const RealMatrix f = version >= 7 ? concatReal(concatReal(g, m), scale) : concatReal(g, concatReal(m, scale));
    return invertReal(f);
}

// Divides every term by the anti-aliasing factor rounding down: a term rounded to nearest can
// land above its exact value, and the inverse then maps the pixel at the fill's origin to the
// texel before the first.
Matrix scaledDown(const Matrix& m, int factor) {
    auto down = [factor](int32_t v) {
        const int64_t q = int64_t(v) / factor;
        return int32_t(q * factor > v ? q - 1 : q);
    };
    Matrix r;
    r.a = down(m.a);
    r.b = down(m.b);
    r.c = down(m.c);
    r.d = down(m.d);
    r.tx = down(m.tx);
    r.ty = down(m.ty);
    return r;
}

}  // namespace

Matrix fillInverse(const Matrix& style, const Matrix& instance, int factor, int version,
                   int32_t translationScale) {
    if (factor < 1) factor = 1;
    const Matrix scaled = scaledDown(instance, factor);
    const int64_t limit = int64_t(std::numeric_limits<int32_t>::max()) / translationScale;
    if (std::llabs(int64_t(scaled.tx)) > limit || std::llabs(int64_t(scaled.ty)) > limit ||
        std::llabs(int64_t(instance.tx)) > limit || std::llabs(int64_t(instance.ty)) > limit ||
        std::llabs(int64_t(style.tx)) > limit || std::llabs(int64_t(style.ty)) > limit)
        return fillInverseReal(style, instance, factor, version, translationScale);
    const Matrix g = scaledTranslation(style, translationScale);
    const Matrix m = scaledTranslation(instance, translationScale);
    const Matrix forward = version >= 7 ? scaledDown(concat(g, m), factor) : concat(g, scaledDown(m, factor));
    return invert(forward);
}

Matrix bitmapFillInverse(const Matrix& style, const Matrix& instance, int factor, int version) {
    // A 32nd of a pixel covers what the stage scale's rounding adds up to, at worst, across
    // 200 pixels of the stage at factor 1 and 800 at factor 4, and stays far below what a
    // smoothed sample shows.
    constexpr int kEdgeBiasShift = 5;
    auto stepBias = [](int32_t p, int32_t q) { return int64_t(std::llabs(p) + std::llabs(q)) >> kEdgeBiasShift; };
    Matrix m = fillInverse(style, instance, factor, version, kFixedOne);
    m.tx = saturate(int64_t(m.tx) + stepBias(m.a, m.c));
    m.ty = saturate(int64_t(m.ty) + stepBias(m.b, m.d));
    return m;
}

FillPaint* newFillPaint(RenderFill& fill) {
    if (fill.context == nullptr) return nullptr;
    // A fill prepared again gives back the record of its earlier preparation first.
    releaseFillPaint(fill.context->pools(), fill);
    FixedPool& pool = fill.context->pools().paints;
    if (pool.elementSize() == 0) pool.init(sizeof(FillPaint), kPaintsPerBlock, false);
    void* p = pool.allocate();
    if (p == nullptr) return nullptr;
    std::memset(p, 0, sizeof(FillPaint));
    return static_cast<FillPaint*>(p);
}

void releaseFillPaint(RenderPools& pools, RenderFill& fill) {
    FillPaint* paint = fill.paint;
    if (paint == nullptr) return;
    if (paint->image != nullptr) paint->image->unlock();
    fill.paint = nullptr;
    pools.paints.release(paint);
}

}  // namespace vexel
