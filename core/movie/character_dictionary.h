// The per-movie map from 16-bit ids to character records, the export table that names
// characters for other movies, and the import state of a movie waiting for a library.
// Records point into the movie buffer; no tag body is copied.
#pragma once

#include <cstdint>

#include "core/base/decoded_character.h"
#include "core/base/geometry.h"
#include "core/base/memory_pool.h"
#include "core/graphics/bitmap_image.h"

namespace vexel {

class MovieStream;
class CharacterDictionary;

enum CharacterKind : uint8_t {
    kKindShape = 0,
    kKindBitmap = 1,
    kKindButton = 2,
    kKindFont = 3,
    kKindStaticText = 4,
    kKindSound = 5,
    kKindSprite = 6,
    kKindMorphShape = 7,
    kKindEditText = 9,
    kKindVideoStream = 10,
    kKindImport = 96,
    kKindClipRoot = 97,
    kKindLevelRoot = 98,
};

// Ids the engine gives the roots of loaded movies.
constexpr uint16_t kClipRootId = 0xFFFD;
constexpr uint16_t kLevelRootId = 0xFFFE;

struct SpriteInfo {
    uint16_t frameCount;
    int32_t dataLength;
    bool initActionsDone;
};

struct ButtonInfo {
    const uint8_t* soundRecord;  // body of the button-sounds tag after the id, or null
    int32_t soundLength;
    const uint8_t* colorRecord;  // body of the button-colour tag after the id, or null
    int32_t colorLength;
    uint8_t flags;  // bit 0: track as menu
};

struct SoundInfo {
    uint8_t format;
    uint32_t sampleCount;
    int32_t dataLength;
    int32_t seekSamples;
};

struct VideoInfo {
    const uint8_t** frameData;  // frameCount entries, null until the frame arrives
    int32_t* frameLength;
    uint16_t frameCount;
    uint8_t codec;
    uint8_t flags;
    int32_t lastDecodedFrame;
};

struct FontInfo {
    int32_t dataLength;
    const uint8_t* info;  // body of the first font-info tag after the id, or null
    int32_t infoLength;
    uint8_t infoTagCode;
};

// An import placeholder names the character by its library's dictionary and id, so a
// library that frees the character leaves no dangling pointer behind.
struct ImportInfo {
    CharacterDictionary* source;
    uint16_t sourceId;
};

struct Character {
    Character* next;
    MovieStream* ownerStream;
    uint16_t id;
    uint8_t preloaded;
    uint8_t kind;
    uint8_t tagCode;
    const uint8_t* data;
    // Bytes from `data` to the end of the defining tag, so decoders read within the tag.
    int32_t dataLength;
    Rect bounds;
    char* exportName;  // owned by the record
    union {
        SpriteInfo sprite;
        ButtonInfo button;
        SoundInfo sound;
        VideoInfo video;
        FontInfo font;
        ImportInfo import;
    };
    Rect endBounds;  // morph shapes: bounds of the end shape
    // The decoded form kept by the subsystem that owns the kind (bitmap pixels, sound
    // samples), owned by the record and deleted with it; null until first needed.
    DecodedCharacter* decoded;
};

class CharacterDictionary : public BitmapOwner {
public:
    static constexpr int kBucketCount = 128;
    static constexpr int kCellsPerBlock = 32;
    static constexpr int kExportBuckets = 64;
    // Import placeholders are followed at most this far, so cycles between movies end.
    static constexpr int kMaxImportChain = 16;

    CharacterDictionary() = default;
    CharacterDictionary(const CharacterDictionary&) = delete;
    CharacterDictionary& operator=(const CharacterDictionary&) = delete;
    ~CharacterDictionary() override { reset(); }

    // A new zeroed record (bounds empty); null when the id exists or memory is exhausted.
    Character* defineCharacter(uint16_t id, MovieStream* owner);
    // The record for id, import placeholders followed to what they stand for.
    Character* findCharacter(uint16_t id) const;
    // The record for id as defined in this movie (a placeholder stays a placeholder).
    Character* findOwn(uint16_t id) const;
    void freeCharacter(uint16_t id);
    // Frees every record, export and import state; the dictionary allocates nothing after.
    void reset();
    int32_t characterCount() const { return count; }

    // Visits every record (bucket order, newest first inside a bucket).
    template <class F>
    void forEachCharacter(F&& visit) const {
        for (Character* head : buckets)
            for (Character* c = head; c != nullptr; c = c->next) visit(*c);
    }

    // Maps name (ASCII case ignored) to c, replacing an earlier export of that name.
    bool exportCharacter(const char* name, Character* c);
    Character* findExport(const char* name) const;
    template <class F>
    void forEachExport(F&& visit) const {
        for (ExportEntry* head : exports)
            for (ExportEntry* e = head; e != nullptr; e = e->next) visit(e->name, *e->character);
    }

    // Libraries whose initialisation actions have been queued for this movie.
    bool initActionsQueued(const MovieStream* library) const;
    bool markInitActionsQueued(const MovieStream* library);

    JpegTables& sharedJpegTables() override { return jpegTables; }
    int32_t purgeDecodedBitmaps() override;
    DecodedBitmapBudget* decodedBitmapBudget() override { return bitmapBudget; }
    // The player's budget the decoded pixels are charged to (none: not counted).
    DecodedBitmapBudget* bitmapBudget = nullptr;

    // The shared JPEG tables body (code 8) in the movie buffer and the decoder that read it.
    JpegTables jpegTables;
    // The import being waited for: the library's level (-1 none) and the import tag body.
    int32_t pendingImportLevel = -1;
    const uint8_t* pendingImportTag = nullptr;
    int32_t pendingImportLength = 0;

private:
    struct ExportEntry {
        ExportEntry* next;
        char* name;
        Character* character;
    };

    void releaseRecord(Character* c);
    void dropExportsOf(const Character* c);
    ExportEntry** findExportSlot(const char* name);

    Character* buckets[kBucketCount] = {};
    ExportEntry* exports[kExportBuckets] = {};
    FixedPool cells;
    int32_t count = 0;
    const MovieStream** libraries = nullptr;
    int32_t libraryCount = 0;
    int32_t libraryCapacity = 0;
};

// ASCII case-insensitive comparison and hash of 8-bit names (a-z fold to A-Z).
bool namesEqualIgnoringCase(const char* a, const char* b);
uint32_t nameHashIgnoringCase(const char* name);

}  // namespace vexel
