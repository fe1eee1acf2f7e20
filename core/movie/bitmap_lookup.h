// Bitmap characters found by id in a movie's dictionary: the bitmap record of a character,
// made on first use and freed with it, and the resources shapes name their bitmaps through.
#pragma once

#include <cstdint>

#include "core/graphics/bitmap_image.h"
#include "core/graphics/shape.h"

namespace vexel {

class CharacterDictionary;
struct Character;

// The bitmap record of a dictionary character of kind bitmap, made on first use and freed
// with the character; null for other kinds or when memory is exhausted.
BitmapCharacter* bitmapCharacterFor(Character& character, CharacterDictionary& dictionary);
// The bitmap named by `id` in the dictionary (imports followed), or null.
BitmapCharacter* findBitmap(CharacterDictionary& dictionary, uint16_t id);
// Frees the pixels of every unlocked decoded bitmap of the dictionary; returns how many.
int32_t purgeDecodedBitmaps(CharacterDictionary& dictionary);

// The bitmaps a movie's shapes may name, found in the movie's dictionary.
class MovieBitmapResources : public ShapeResources {
public:
    explicit MovieBitmapResources(CharacterDictionary* movieDictionary) : dictionary(movieDictionary) {}
    BitmapCharacter* findBitmap(uint16_t id) override;

private:
    CharacterDictionary* dictionary;
};

}  // namespace vexel
