/*
 * Reads the style arrays of a shape into pooled fills that the record loop then finds by index.
 * readStyles takes the fill array, the line array and the two index bit counts in stream order, at
 * the start of a shape and again at each new style array. Records a mode has no use for are still
 * read in full, because the next one starts where the last one ends.
 */
#include <algorithm>
#include <cassert>

#include "core/graphics/fill_procs.h"
#include "core/graphics/raster_colour_p.h"
#include "core/graphics/raster_context.h"
#include "core/graphics/shape_p.h"

namespace vexel {

void StyleTable::prepare(int32_t count) {
    // Counts up to 255 use the arrays inside the object; 256 needs 257 slots and goes to the
    // vectors. As fills and widths may point into the object itself, a table must not be copied or
    // moved.
    int32_t slots = std::max(count, int32_t(255)) + 1;
    if (slots <= 256) {
        fills = smallFills;
        widths = smallWidths;
    } else {
        bigFills.assign(size_t(slots), nullptr);
        bigWidths.assign(size_t(slots), 0);
        fills = bigFills.data();
        widths = bigWidths.data();
    }
    // The inline arrays are reused by each later style array, so entries of the previous one must
    // be cleared.
    std::fill(fills, fills + slots, nullptr);
    std::fill(widths, widths + slots, 0);
    used = count;
}

RenderFill* ShapeDecoder::newFill() {
    RenderFill* f = pools->newFill();
    if (!f) {
        failed = true;
        return nullptr;
    }
    f->context = context;
    // New fills go to the front, so the list runs from newest to oldest; the order field, not the
    // list position, keeps the style's number.
    f->next = out->fills;
    out->fills = f;
    return f;
}

namespace {

int32_t readCount(TagReader& r) {
    int32_t count = r.readU8();
    // 0xFF announces a 16-bit count: a byte of 5 means 5, while 0xFF followed by 300 means 300.
    if (count == 0xFF) count = r.readU16();
    return count;
}

RgbaWide readColour(ShapeDecoder& d) {
    return d.shape->hasAlpha() ? d.reader.readRgbaWide() : d.reader.readRgbWide();
}

// Tints a colour through the instance's transform; true when it came out see-through.
bool tint(const ColorTransform& ct, RgbaWide& c) {
    applyToWide(ct, &c, 1);
    if (c.alpha > 254) return false;
    // Premultiplying comes after the transform, so that the colour is scaled by its final alpha.
    c = premultiply(c);
    return true;
}

void readGradient(ShapeDecoder& d, RenderFill& f) {
    TagReader& r = d.reader;
    f.kind = kFillGradient;
    f.colour = makeWide(255, 0, 0, 255);
    f.fillMatrix = r.readMatrix();
    int count = r.readU8();
    GradientColorList& g = f.gradient;
    g.count = std::min(count, GradientColorList::kMaxRecords);
    for (int k = 0; k < count; k++) {
        uint8_t ratio = r.readU8();
        Rgba c = d.shape->hasAlpha() ? r.readRgba() : r.readRgb();
        // Surplus records are read but not stored, which leaves the reader at the next style.
        if (k >= GradientColorList::kMaxRecords) continue;
        g.ratio[k] = ratio;
        g.rgba[k][0] = uint8_t(rgbaRed(c));
        g.rgba[k][1] = uint8_t(rgbaGreen(c));
        g.rgba[k][2] = uint8_t(rgbaBlue(c));
        g.rgba[k][3] = uint8_t(rgbaAlpha(c));
        if (rgbaAlpha(c) != 255) f.transparent = true;
    }
    const ColorTransform& ct = d.colorTransform;
    if (ct.flags != 0) {
        applyToGradient(ct, g);
        // A multiplier of 256 is one, so anything less, or a negative addend, can lower an opaque
        // record's alpha.
        if (ct.aMult < 256 || ct.aAdd < 0) f.transparent = true;
    }
}

void readBitmap(ShapeDecoder& d, RenderFill& f) {
    f.bitmapId = d.reader.readU16();
    f.fillMatrix = d.reader.readMatrix();
    f.colour = makeWide(255, 0, 0, 255);
    BitmapCharacter* bitmap = d.options->resources ? d.options->resources->findBitmap(f.bitmapId) : nullptr;
    // Without a bitmap the kind is left alone and the fill keeps the plain colour set above.
    if (bitmap) {
        f.kind = kFillBitmap;
        f.bitmap = bitmap;
        f.colorTransform = d.colorTransform;
    }
}

void readFillStyle(ShapeDecoder& d, RenderFill& f) {
    f.version = d.shape->version;
    f.typeByte = d.reader.readU8();
    // The 0x10 bit is tested first, so 0x50 is a gradient; a byte with neither bit is read as a
    // plain colour.
    if (f.typeByte & 0x10) {
        readGradient(d, f);
    } else if (f.typeByte & 0x40) {
        readBitmap(d, f);
    } else {
        f.colour = readColour(d);
        f.transparent = tint(d.colorTransform, f.colour);
    }
    prepareFill(f, d.matrix);
}

void readFillArray(ShapeDecoder& d) {
    int32_t count = readCount(d.reader);
    d.fills.prepare(count);
    for (int32_t i = 1; i <= count; i++) {
        // Styles past the end of the tag would only be zeros: the array ends there.
        if (d.reader.remaining() <= 0) {
            d.fills.setCount(i - 1);
            break;
        }
        // In a clip layer each style is read into a throwaway fill just to move the reader on.
        RenderFill scratch;
        RenderFill* f = d.makesFills() ? d.newFill() : &scratch;
        if (!f) return;
        readFillStyle(d, *f);
        f->order = uint32_t(i) + d.styleBase;
        if (d.makesFills()) d.fills.fill(i) = f;
    }
    if (d.mode == kShapeClipLayer) {
        for (int32_t i = 1; i <= d.fills.count(); i++) d.fills.fill(i) = d.mask;
    }
}

void readLineArray(ShapeDecoder& d) {
    int32_t count = readCount(d.reader);
    d.lines.prepare(count);
    for (int32_t i = 1; i <= count; i++) {
        if (d.reader.remaining() <= 0) {
            d.lines.setCount(i - 1);
            break;
        }
        int32_t width = d.reader.readU16();
        RgbaWide colour = readColour(d);
        if (!d.keepsLines()) continue;
        RenderFill* f = d.newFill();
        if (!f) return;
        f->colour = colour;
        f->transparent = tint(d.colorTransform, f->colour);
        f->order = d.styleBase + uint32_t(d.fills.count()) + uint32_t(i);
        prepareFill(*f, d.matrix);
        d.lines.fill(i) = f;
        // A width that scales to 0 is kept; beginStroke raises it to the antialias factor.
        d.lines.width(i) = std::clamp(lengthScale(d.matrix, width), 0, 0xFFFF);
    }
    // With a count of 0 each line index resolves to null, so no stroke is ever opened.
    if (!d.keepsLines()) d.lines.setCount(0);
}

}  // namespace

void readStyles(ShapeDecoder& d) {
    readFillArray(d);
    if (d.failed) return;
    readLineArray(d);
    if (d.failed) return;
    d.reader.startBits();
    d.fillBits = int(d.reader.readUBits(4));
    d.lineBits = int(d.reader.readUBits(4));
}

}  // namespace vexel
