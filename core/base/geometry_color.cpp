// Colour transforms: 8.8 multipliers and channel-unit add terms, clamped to 0..255.
#include "core/base/geometry.h"

#include <algorithm>

namespace vexel {

namespace {

int clampChannel(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, 0, 255));
}

// Folds inner, which acts on the channel first, into outer: m(m'x + a') + a has multiplier m*m'
// and add term a + m*a'. With outer 128 and 10 and inner 128 and 20, the add becomes 10 + 10 = 20
// and the multiplier 64.
void concatChannel(int16_t& mult, int16_t& add, int16_t innerMult, int16_t innerAdd) {
    // The add term needs the old multiplier, so it is worked out before mult is overwritten.
    int32_t newAdd = add + ((int32_t(mult) * innerAdd) >> 8);
    int32_t newMult = (int32_t(mult) * innerMult) >> 8;
    add = static_cast<int16_t>(newAdd);
    mult = static_cast<int16_t>(newMult);
}

} // namespace

// Needed after the terms change: a multiplier of 256 means 1.0, and the apply functions and concat
// go by flags without looking at the terms.
void ColorTransform::classify() {
    bool scaled = aMult != 256 || rMult != 256 || gMult != 256 || bMult != 256;
    bool shifted = aAdd != 0 || rAdd != 0 || gAdd != 0 || bAdd != 0;
    flags = (scaled ? 1 : 0) | (shifted ? 2 : 0);
}

// Flags take part, so equal terms with different flags compare unequal.
bool ColorTransform::equals(const ColorTransform& o) const {
    return flags == o.flags && aMult == o.aMult && aAdd == o.aAdd && rMult == o.rMult &&
           rAdd == o.rAdd && gMult == o.gMult && gAdd == o.gAdd && bMult == o.bMult &&
           bAdd == o.bAdd;
}

int applyChannel(int x, int mult, int add) {
    // Clamping waits until after the add: 200 with multiplier 512 and add -200 gives 400 - 200 =
    // 200, where an earlier clamp would give 55.
    return clampChannel(((int64_t(x) * mult) >> 8) + add);
}

int applyAdd(int x, int add) {
    return clampChannel(int64_t(x) + add);
}

Rgba applyToRgba(const ColorTransform& ct, Rgba colour) {
    if (ct.flags == 0) return colour;
    return makeRgba(applyChannel(rgbaRed(colour), ct.rMult, ct.rAdd),
                    applyChannel(rgbaGreen(colour), ct.gMult, ct.gAdd),
                    applyChannel(rgbaBlue(colour), ct.bMult, ct.bAdd),
                    applyChannel(rgbaAlpha(colour), ct.aMult, ct.aAdd));
}

void applyToWide(const ColorTransform& ct, RgbaWide* colours, int n) {
    if (ct.flags == 0) return;
    // A shift without a scale can skip the multiply, since (x * 256) >> 8 is x.
    bool scaled = (ct.flags & 1) != 0;
    for (int i = 0; i < n; ++i) {
        RgbaWide& c = colours[i];
        if (scaled) {
            c.red = static_cast<uint16_t>(applyChannel(c.red, ct.rMult, ct.rAdd));
            c.green = static_cast<uint16_t>(applyChannel(c.green, ct.gMult, ct.gAdd));
            c.blue = static_cast<uint16_t>(applyChannel(c.blue, ct.bMult, ct.bAdd));
            c.alpha = static_cast<uint16_t>(applyChannel(c.alpha, ct.aMult, ct.aAdd));
        } else {
            c.red = static_cast<uint16_t>(applyAdd(c.red, ct.rAdd));
            c.green = static_cast<uint16_t>(applyAdd(c.green, ct.gAdd));
            c.blue = static_cast<uint16_t>(applyAdd(c.blue, ct.bAdd));
            c.alpha = static_cast<uint16_t>(applyAdd(c.alpha, ct.aAdd));
        }
    }
}

void applyToGradient(const ColorTransform& ct, GradientColorList& list) {
    if (ct.flags == 0) return;
    // A count from movie data outside 0..8 must not index past the records.
    list.count = std::clamp(list.count, 0, GradientColorList::kMaxRecords);
    // Both arrays follow the red, green, blue, alpha order of a gradient record, so ch indexes all
    // three.
    const int16_t mult[4] = {ct.rMult, ct.gMult, ct.bMult, ct.aMult};
    const int16_t add[4] = {ct.rAdd, ct.gAdd, ct.bAdd, ct.aAdd};
    for (int i = 0; i < list.count; ++i) {
        for (int ch = 0; ch < 4; ++ch) {
            list.rgba[i][ch] =
                static_cast<uint8_t>(applyChannel(list.rgba[i][ch], mult[ch], add[ch]));
        }
    }
}

void concat(ColorTransform& outer, const ColorTransform& inner) {
    if (inner.flags == 0) return;
    if (outer.flags == 0) {
        outer = inner;
        return;
    }
    concatChannel(outer.aMult, outer.aAdd, inner.aMult, inner.aAdd);
    concatChannel(outer.rMult, outer.rAdd, inner.rMult, inner.rAdd);
    concatChannel(outer.gMult, outer.gAdd, inner.gMult, inner.gAdd);
    concatChannel(outer.bMult, outer.bAdd, inner.bMult, inner.bAdd);
    // Terms can cancel, as multipliers 512 and 128 give 256, so the flags are derived afresh.
    outer.classify();
}

} // namespace vexel
