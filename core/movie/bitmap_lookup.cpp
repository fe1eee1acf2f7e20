#include "core/movie/bitmap_lookup.h"

#include <new>

#include "core/movie/character_dictionary.h"
#include "core/movie/movie_stream.h"

namespace vexel {

namespace {

void releaseBitmap(Character& c) {
    delete static_cast<BitmapCharacter*>(c.decoded);
    c.decoded = nullptr;
    c.releaseDecoded = nullptr;
}

}  // namespace

BitmapCharacter* bitmapCharacterFor(Character& c, CharacterDictionary& dictionary) {
    if (c.kind != kKindBitmap) return nullptr;
    if (c.decoded != nullptr) return static_cast<BitmapCharacter*>(c.decoded);
    auto* b = new (std::nothrow) BitmapCharacter();
    if (b == nullptr) return nullptr;
    b->tag = c.data;
    b->tagLength = c.dataLength;
    b->owner = &dictionary;
    c.decoded = b;
    c.releaseDecoded = releaseBitmap;
    return b;
}

BitmapCharacter* findBitmap(CharacterDictionary& dictionary, uint16_t id) {
    Character* c = dictionary.findCharacter(id);
    if (c == nullptr || c->kind != kKindBitmap) return nullptr;
    // An imported bitmap decodes with the tables of the movie that defined it.
    CharacterDictionary& owner = c->ownerStream != nullptr ? c->ownerStream->dictionary : dictionary;
    return bitmapCharacterFor(*c, owner);
}

int32_t purgeDecodedBitmaps(CharacterDictionary& dictionary) {
    int32_t freed = 0;
    dictionary.forEachCharacter([&freed](Character& c) {
        if (c.kind != kKindBitmap || c.decoded == nullptr) return;
        BitmapImage& image = static_cast<BitmapCharacter*>(c.decoded)->image;
        if (image.locked() || image.pixels == nullptr) return;
        image.freePixels();
        ++freed;
    });
    return freed;
}

const void* MovieBitmapResources::findBitmap(uint16_t id) {
    return dictionary != nullptr ? vexel::findBitmap(*dictionary, id) : nullptr;
}

}  // namespace vexel
