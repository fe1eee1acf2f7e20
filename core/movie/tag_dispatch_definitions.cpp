// The definition tags filed or handled by the dispatcher. Kinds whose contents belong to
// another subsystem are filed with their id, bounds and data position and decoded there.
#include <cstring>

#include "core/graphics/jpeg_info.h"
#include "core/movie/display_list.h"
#include "core/movie/movie_stream.h"
#include "core/movie/stream_owner.h"
#include "core/movie/tag_dispatch.h"
#include "core/movie/tag_dispatch_p.h"
#include "core/base/tag_reader.h"

namespace vexel {

namespace {

// A new record of `kind` for the id at the reader; null when the id is taken.
Character* defineAtReader(MovieStream& stream, TagReader& r, int code, uint8_t kind) {
    uint16_t id = r.readU16();
    // A cut-off id must not claim a dictionary entry, so this is checked before anything is
    // defined.
    if (r.overrun) return nullptr;
    Character* c = stream.dictionary.defineCharacter(id, &stream);
    if (c == nullptr) return nullptr;
    c->kind = kind;
    // Several tags share one kind, such as the three shape tags, so the code is kept to tell their
    // formats apart.
    c->tagCode = uint8_t(code);
    return c;
}

// Takes everything from the reader's position to the tag's end, so callers must first read the
// fields that do not belong to the data. The record points into the stream's bytes and holds no
// copy.
void setData(Character* c, const TagReader& r) {
    c->data = r.data + r.pos;
    c->dataLength = r.tagEnd - r.pos;
}

void defineWithBounds(MovieStream& stream, TagReader& r, int code, uint8_t kind) {
    if (Character* c = defineAtReader(stream, r, code, kind)) {
        c->bounds = r.readRect();
        // Only a morph shape has a second rectangle; it has to be read before setData, or the data
        // would start too early.
        if (kind == kKindMorphShape) c->endBounds = r.readRect();
        setData(c, r);
    }
}

void defineBitmap(MovieStream& stream, TagReader& r, int code) {
    Character* c = defineAtReader(stream, r, code, kKindBitmap);
    if (c == nullptr) return;
    // The bitmap decoder re-reads the whole tag, so the record keeps its header's position
    // (the real one, whichever header form the tag used).
    c->data = r.data + r.tagStart;
    // Measured from the header as well, so this length is larger than the tag's body, unlike the
    // one setData stores.
    c->dataLength = r.tagEnd - r.tagStart;
}

void defineButton(MovieStream& stream, TagReader& r, int code) {
    Character* c = defineAtReader(stream, r, code, kKindButton);
    if (c == nullptr) return;
    // Only this tag form carries a flags byte before the data; reading it in the older form would
    // swallow the first data byte.
    if (code == kTagDefineButton2) c->button.flags = r.readU8();
    setData(c, r);
}

void recordButtonExtra(MovieStream& stream, TagReader& r, int code) {
    Character* c = stream.dictionary.findOwn(r.readU16());
    // The button must already be defined in this stream's own dictionary; an extra record that
    // comes before its button is dropped.
    if (r.overrun || c == nullptr || c->kind != kKindButton) return;
    const uint8_t* body = r.data + r.pos;
    int32_t length = r.tagEnd - r.pos;
    // The first record of each sort is kept and later ones are ignored. Sound and colour are
    // tracked separately, so a button can have both.
    if (code == kTagDefineButtonSound && c->button.soundRecord == nullptr) {
        c->button.soundRecord = body;
        c->button.soundLength = length;
    } else if (code == kTagDefineButtonColor && c->button.colorRecord == nullptr) {
        c->button.colorRecord = body;
        c->button.colorLength = length;
    }
}

void defineFont(MovieStream& stream, TagReader& r, int code) {
    if (Character* c = defineAtReader(stream, r, code, kKindFont)) {
        setData(c, r);
        c->font.dataLength = c->dataLength;
    }
}

void recordFontInfo(MovieStream& stream, TagReader& r, int code) {
    Character* c = stream.dictionary.findOwn(r.readU16());
    // The first info tag for a font wins. One that names an unknown id or a character of another
    // kind is ignored.
    if (r.overrun || c == nullptr || c->kind != kKindFont || c->font.info != nullptr) return;
    c->font.info = r.data + r.pos;
    c->font.infoLength = r.tagEnd - r.pos;
    // Two info tags share these fields, so the code is needed to know which layout the bytes
    // follow.
    c->font.infoTagCode = uint8_t(code);
}

void defineEditText(MovieStream& stream, TagReader& r, int code) {
    Character* c = defineAtReader(stream, r, code, kKindEditText);
    if (c == nullptr) return;
    c->bounds = r.readRect();
    // The data starts right after the bounds, at the first flags byte, so data[1] is the second
    // one; the length test keeps a short tag from being read past its end.
    setData(c, r);
    // The second flags byte without bit 0 asks for device fonts.
    if (c->dataLength >= 2 && !(c->data[1] & 1) && stream.owner != nullptr) stream.owner->useDeviceText();
}

void defineSprite(MovieStream& stream, TagReader& r, int code) {
    Character* c = defineAtReader(stream, r, code, kKindSprite);
    if (c == nullptr) return;
    // The frame count is taken off first, so the data begins with what follows it. Nothing in the
    // sprite's body is executed here.
    c->sprite.frameCount = r.readU16();
    setData(c, r);
    c->sprite.dataLength = c->dataLength;
    // Lets runInitActions queue this sprite's actions once; it sets the flag afterwards.
    c->sprite.initActionsDone = false;
}

void acceptJpegTables(MovieStream& stream, TagReader& r) {
    CharacterDictionary& dict = stream.dictionary;
    // The first readable tables serve the whole stream; later ones are ignored.
    if (dict.jpegTables.present()) return;
    const uint8_t* body = r.data + r.pos;
    int32_t length = r.tagEnd - r.pos;
    // Unreadable tables are not kept, so a later tables tag may try again.
    if (!jpegTablesReadable(body, size_t(length))) return;
    dict.jpegTables.set(body, length);
}

void applyScriptLimits(MovieStream& stream, TagReader& r) {
    uint16_t recursion = r.readU16();
    uint16_t seconds = r.readU16();
    if (r.overrun || stream.owner == nullptr) return;
    // Seconds become milliseconds, so 20 gives 20000. The value is widened before multiplying, and
    // even 65535 seconds, 65535000 ms, fits in 32 bits.
    stream.owner->setScriptLimits(recursion, int32_t(seconds) * 1000);
}

void defineSound(MovieStream& stream, TagReader& r, int code) {
    // The id is read here and not through defineAtReader, because the codec has to be accepted
    // before a dictionary entry is made.
    uint16_t id = r.readU16();
    uint8_t format = r.readU8();
    uint32_t samples = r.readU32();
    // The codec is the high four bits of the format byte: 0x2F gives codec 2.
    int codec = format >> 4;
    // Codec 4 and codecs above 6 have no decoder: such a sound leaves no character behind.
    if (r.overrun || codec == 4 || codec > 6) return;
    // Only codec 2 has this signed field ahead of its data. Reading it for another codec would eat
    // two bytes of sound, so the others get 0.
    int32_t seek = codec == 2 ? r.readS16() : 0;
    Character* c = stream.dictionary.defineCharacter(id, &stream);
    if (c == nullptr) return;
    c->kind = kKindSound;
    c->tagCode = uint8_t(code);
    c->sound.format = format;
    c->sound.sampleCount = samples;
    c->sound.seekSamples = seek;
    setData(c, r);
    c->sound.dataLength = c->dataLength;
}

void defineVideoStream(MovieStream& stream, TagReader& r, int code) {
    Character* c = defineAtReader(stream, r, code, kKindVideoStream);
    if (c == nullptr) return;
    uint16_t frames = r.readU16();
    int32_t width = r.readU16();
    int32_t height = r.readU16();
    // The size arrives in pixels and bounds are kept in twips: 320 by 240 becomes 6400 by 4800.
    c->bounds = Rect::make(0, width * 20, 0, height * 20);
    c->video.flags = r.readU8();
    c->video.codec = r.readU8();
    // Frame slots count from 0, so -1 stands for no frame decoded yet.
    c->video.lastDecodedFrame = -1;
    c->video.frameCount = frames;
    setData(c, r);
    // A video without frames stays in the dictionary but gets no tables; recordVideoFrame checks
    // the count before it touches them.
    if (frames == 0) return;
    GeneralAllocator& heap = generalAllocator();
    c->video.frameData = static_cast<const uint8_t**>(heap.allocate(sizeof(uint8_t*) * frames));
    c->video.frameLength = static_cast<int32_t*>(heap.allocate(sizeof(int32_t) * frames));
    if (c->video.frameData == nullptr || c->video.frameLength == nullptr) {
        // The kind and frame count are already set, so a record left behind without its tables
        // would be written to by the next video frame tag. Removing the character makes that tag
        // find nothing.
        stream.dictionary.freeCharacter(c->id);
        return;
    }
    // Frame tags arrive later and in part, so a null entry marks a frame whose data has not been
    // seen.
    std::memset(c->video.frameData, 0, sizeof(uint8_t*) * frames);
    std::memset(c->video.frameLength, 0, sizeof(int32_t) * frames);
}

}  // namespace

// Returns no status: a tag that one of these handlers turns down is passed over, and executeTag
// carries on with the next one.
void executeDefinitionTag(MovieStream& stream, TagReader& r, int code) {
    switch (code) {
        case kTagDefineShape: case kTagDefineShape2: case kTagDefineShape3:
            return defineWithBounds(stream, r, code, kKindShape);
        case kTagDefineText: case kTagDefineText2:
            return defineWithBounds(stream, r, code, kKindStaticText);
        case kTagDefineMorphShape:
            return defineWithBounds(stream, r, code, kKindMorphShape);
        case kTagFreeCharacter: {
            uint16_t id = r.readU16();
            if (r.overrun) return;
            // Instances still showing the character must not keep a pointer to the record.
            const Character* freed = stream.dictionary.findOwn(id);
            // The display list is told while the record still exists, so the pointer it compares
            // with is valid; freeing first would reverse that.
            if (freed != nullptr && stream.displayList != nullptr) stream.displayList->characterFreed(freed);
            stream.dictionary.freeCharacter(id);
            return;
        }
        case kTagDefineBits: case kTagDefineBitsLossless: case kTagDefineBitsJpeg2:
        case kTagDefineBitsJpeg3: case kTagDefineBitsLossless2:
            return defineBitmap(stream, r, code);
        case kTagDefineButton: case kTagDefineButton2:
            return defineButton(stream, r, code);
        case kTagDefineButtonSound: case kTagDefineButtonColor:
            return recordButtonExtra(stream, r, code);
        case kTagJpegTables:
            return acceptJpegTables(stream, r);
        case kTagDefineFont: case kTagDefineFont2:
            return defineFont(stream, r, code);
        case kTagDefineFontInfo: case kTagDefineFontInfo2:
            return recordFontInfo(stream, r, code);
        case kTagDefineSound:
            return defineSound(stream, r, code);
        case kTagDefineEditText:
            return defineEditText(stream, r, code);
        case kTagDefineSprite:
            return defineSprite(stream, r, code);
        case kTagExportAssets:
            return exportAssets(stream, r);
        case kTagImportAssets:
            return importAssets(stream, r);
        case kTagDefineVideoStream:
            return defineVideoStream(stream, r, code);
        case kTagScriptLimits:
            return applyScriptLimits(stream, r);
        default:
            return;
    }
}

}  // namespace vexel
