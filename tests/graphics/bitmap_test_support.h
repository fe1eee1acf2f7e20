// Bitmap characters built from movie-writer tags for the bitmap tests: a dictionary that
// owns the tag bytes and records of kind bitmap pointing into them.
#pragma once

#include <cstring>
#include <vector>

#include "core/graphics/bitmap_image.h"
#include "core/movie/bitmap_lookup.h"
#include "core/movie/character_dictionary.h"
#include "tools/moviewriter/bitmaps.h"
#include "tools/moviewriter/definitions.h"

namespace vexel::testing {

struct BitmapMovie {
    CharacterDictionary dictionary;
    std::vector<std::vector<uint8_t>> tags;

    // Adds the single tag that `write` emits as bitmap `id`.
    template <class F>
    BitmapCharacter* add(uint16_t id, F&& write) {
        writer::MovieWriter w;
        write(w);
        tags.push_back(w.tags());
        Character* c = dictionary.defineCharacter(id, nullptr);
        if (c == nullptr) return nullptr;
        c->kind = kKindBitmap;
        c->data = tags.back().data();
        c->dataLength = int32_t(tags.back().size());
        return bitmapCharacterFor(*c, dictionary);
    }

    // Tables as the tag dispatcher would keep them from tag 8.
    void setTables(const std::vector<uint8_t>& tables) {
        tags.push_back(tables);
        dictionary.jpegTables.set(tags.back().data(), int32_t(tags.back().size()));
    }
};

inline uint32_t pixelAt(const BitmapImage& im, int x, int y) {
    uint32_t v;
    std::memcpy(&v, im.row(y) + 4 * x, 4);
    return v;
}

// blue | green << 8 | red << 16 | alpha << 24, the order of decoded 32-bit pixels.
constexpr uint32_t bgra(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
    return b | g << 8 | r << 16 | a << 24;
}

}  // namespace vexel::testing
