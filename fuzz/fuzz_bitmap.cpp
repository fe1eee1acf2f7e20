// Decodes arbitrary bitmap tags (codes 6, 20, 21, 35, 36, with shared tables for 6), then
// samples the result through clipped, repeating, smoothed and plain fills under a matrix
// taken from the input, purges it and decodes it again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/graphics/bitmap_image.h"
#include "core/graphics/fill_paint.h"
#include "core/graphics/fill_procs.h"
#include "core/graphics/raster_context.h"
#include "core/movie/bitmap_lookup.h"
#include "core/movie/character_dictionary.h"

namespace {

constexpr int kCodes[5] = {6, 20, 21, 35, 36};

// Reads four bytes in host byte order and moves the caller's cursor past them. With fewer than
// four left it returns 0 and consumes nothing, so up to three leftover bytes still reach the tag
// body.
int32_t take32(const uint8_t*& p, size_t& n) {
    int32_t v = 0;
    if (n >= 4) {
        std::memcpy(&v, p, 4);
        p += 4;
        n -= 4;
    }
    return v;
}

void sample(vexel::BitmapCharacter& bitmap, uint8_t type, const vexel::Matrix& style, const vexel::Matrix& device,
            int factor) {
    vexel::RasterContext context;
    context.setAntialias(factor);
    vexel::RenderFill* fill = context.pools().newFill();
    if (fill == nullptr) return;
    fill->context = &context;
    fill->kind = vexel::kFillBitmap;
    fill->typeByte = type;
    fill->bitmap = &bitmap;
    fill->fillMatrix = style;
    fill->colorTransform.aMult = int16_t(type & 0x80 ? 100 : 256);
    fill->colorTransform.rAdd = int16_t(type & 0x20 ? -40 : 0);
    fill->colorTransform.classify();
    vexel::prepareFill(*fill, device);
    vexel::RgbaWide out[256];
    // Rows run from -3 to 39 in steps of 7. Each span covers x from -50 to 205, exactly the 256
    // entries of out, so a wider span needs a larger array.
    for (int row = -3; row < 40; row += 7) {
        fill->spanProc(*fill, -50, 256, row, out);
        fill->pixelProc(*fill, row * 3, row);
    }
    context.pools().freeFill(fill);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint8_t* p = data;
    size_t n = size;
    const int code = kCodes[p[0] % 5];
    const uint8_t fillType = p[1];
    // Little-endian length of the shared tables, capped at what follows the four header bytes:
    // 0x10, 0x01 asks for 272. It takes effect only for code 6.
    const size_t tablesLength = std::min<size_t>(p[2] | p[3] << 8, n - 4);
    p += 4;
    n -= 4;
    // Exact-size copies so any read past the tables or the tag is caught.
    std::vector<uint8_t> tables(p, p + (code == 6 ? tablesLength : 0));
    p += tables.size();
    n -= tables.size();
    vexel::Matrix style, device;
    if (fillType & 0x04) {
        style.a = take32(p, n), style.b = take32(p, n), style.c = take32(p, n), style.d = take32(p, n);
        device.a = take32(p, n), device.d = take32(p, n), device.tx = take32(p, n), device.ty = take32(p, n);
    } else {
        style.setScale(20 * vexel::kFixedOne, 20 * vexel::kFixedOne);
        device.setScale(vexel::kFixedOne / 7, vexel::kFixedOne / 9);
    }
    // Six bytes of long-form tag header, a two-byte id and the remaining input. The length field
    // counts the id but not the header: with n = 10 it holds 12 and the vector has 18 bytes.
    std::vector<uint8_t> tag(6 + 2 + n);
    const uint16_t header = uint16_t(code << 6 | 0x3F);
    const uint32_t length = uint32_t(2 + n);
    std::memcpy(tag.data(), &header, 2);
    std::memcpy(tag.data() + 2, &length, 4);
    tag[6] = 1;
    tag[7] = 0;
    if (n > 0) std::memcpy(tag.data() + 8, p, n);

    vexel::CharacterDictionary dictionary;
    if (!tables.empty()) {
        dictionary.jpegTables.set(tables.data(), int32_t(tables.size()));
    }
    vexel::Character* c = dictionary.defineCharacter(1, nullptr);
    if (c == nullptr) return 0;
    c->kind = vexel::kKindBitmap;
    // The character only points into tag, which must therefore stay unchanged while the dictionary
    // is in use. Being declared before the dictionary, tag is also destroyed after it.
    c->data = tag.data();
    c->dataLength = int32_t(tag.size());
    vexel::BitmapCharacter* bitmap = vexel::bitmapCharacterFor(*c, dictionary);
    if (bitmap == nullptr || !vexel::ensureDecoded(*bitmap)) return 0;
    // A fillType of 0x0B gives type 0x43 and factor 2 here; the pass after the purge flips the
    // lowest bit, giving type 0x42, and uses factor 4.
    sample(*bitmap, uint8_t(0x40 | (fillType & 3)), style, device, 1 << ((fillType >> 3) % 3));
    vexel::purgeDecodedBitmaps(dictionary);
    if (vexel::ensureDecoded(*bitmap)) sample(*bitmap, uint8_t(0x40 | ((fillType & 3) ^ 1)), style, device, 4);
    return 0;
}
