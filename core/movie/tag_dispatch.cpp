/*
 * Steps a timeline through its movie data one tag at a time. Each step checks that the stream can
 * advance, reads a tag header, confines the reader to that tag, and lets the tag change the frame
 * counter, the dictionary or the timeline's clip, sounds and scripts. Afterwards the reader is put
 * at the tag's end however much the handler consumed, so one bad tag does not shift the next.
 * runToFrame repeats the step until the wanted frame is reached or a step reports something other
 * than kDone.
 */
#include "core/movie/tag_dispatch.h"

#include "core/movie/control_tags.h"
#include "core/movie/movie_stream.h"
#include "core/movie/stream_owner.h"
#include "core/base/tag_reader.h"
#include "core/movie/timeline.h"

namespace vexel {

// The end tag belongs to this set, but executeTag deals with it before asking here.
bool isDefinitionTag(int code) {
    switch (code) {
        case kTagEnd: case kTagDefineShape: case kTagFreeCharacter: case kTagDefineBits:
        case kTagDefineButton: case kTagJpegTables: case kTagDefineFont: case kTagDefineText:
        case kTagDefineFontInfo: case kTagDefineSound: case kTagDefineButtonSound:
        case kTagDefineBitsLossless: case kTagDefineBitsJpeg2: case kTagDefineShape2:
        case kTagDefineButtonColor: case kTagDefineShape3: case kTagDefineText2:
        case kTagDefineButton2: case kTagDefineBitsJpeg3: case kTagDefineBitsLossless2:
        case kTagDefineEditText: case kTagDefineSprite: case kTagDefineMorphShape:
        case kTagDefineFont2: case kTagExportAssets: case kTagImportAssets:
        case kTagDefineVideoStream: case kTagDefineFontInfo2: case kTagScriptLimits:
            return true;
        default:
            return false;
    }
}

bool isControlTag(int code) {
    switch (code) {
        case kTagShowFrame: case kTagPlaceObject: case kTagRemoveObject: case kTagBackgroundColor:
        case kTagDoAction: case kTagStartSound: case kTagSoundStreamHead: case kTagSoundStreamBlock:
        case kTagPlaceObject2: case kTagRemoveObject2: case kTagFrameLabel:
        case kTagSoundStreamHead2: case kTagInitActions: case kTagVideoFrame: case kTagTabIndex:
            return true;
        default:
            return false;
    }
}

namespace {

void recordVideoFrame(MovieStream& stream, TagReader& r) {
    uint16_t id = r.readU16();
    uint16_t frame = r.readU16();
    Character* c = stream.dictionary.findOwn(id);
    // The zero test also protects the modulo below.
    if (r.overrun || c == nullptr || c->kind != kKindVideoStream || c->video.frameCount == 0) return;
    // Frame numbers wrap around the declared count: frame 12 of a 10-frame video lands in slot 2,
    // so the index stays inside both tables.
    int32_t entry = frame % c->video.frameCount;
    // Only the position and length are recorded, so the stream's data has to stay in place as long
    // as the character uses it.
    c->video.frameData[entry] = r.data + r.pos;
    c->video.frameLength[entry] = r.tagEnd - r.pos;
}

void runInitActions(Timeline& t, MovieStream& stream, TagReader& r) {
    Character* c = stream.dictionary.findCharacter(r.readU16());
    // Only a sprite carries the done flag; anything else would corrupt another kind's fields.
    if (r.overrun || c == nullptr || c->kind != kKindSprite || c->sprite.initActionsDone) return;
    queueInitActions(t, r.data + r.pos, r.tagEnd - r.pos);
    // The flag lives on the character, not the timeline, so meeting the tag again, as when a movie
    // loops, queues nothing more.
    c->sprite.initActionsDone = true;
}

int executeSoundTag(Timeline& t, TagReader& r, int code) {
    // A timeline that owns a streaming-sound object lets that object read its own blocks.
    if (t.seeking || t.streamSound != nullptr) return 0;
    if (code == kTagStartSound)
        startSoundTag(t, r);
    else
        streamSoundBlockTag(t, r);
    return 0;
}

// Only the place and remove handlers can return a status other than 0; the remaining cases leave
// the outcome to the timeline's errorState.
int executeControlTag(Timeline& t, MovieStream& stream, TagReader& r, int code) {
    switch (code) {
        case kTagPlaceObject: case kTagPlaceObject2:
            return placeObjectTag(t, r, code);
        case kTagRemoveObject: case kTagRemoveObject2:
            return removeObjectTag(t, r, code);
        case kTagBackgroundColor:
            setBackgroundFromTag(t, r.readRgb());
            return 0;
        case kTagDoAction:
            // Script tags passed while the timeline is seeking are dropped, not queued for later.
            if (!t.seeking) queueFrameActions(t, r.data + r.pos, r.tagEnd - r.pos);
            return 0;
        case kTagStartSound: case kTagSoundStreamBlock:
            return executeSoundTag(t, r, code);
        case kTagSoundStreamHead: case kTagSoundStreamHead2:
            streamSoundHeaderTag(t, r, code);
            return 0;
        case kTagInitActions:
            runInitActions(t, stream, r);
            return 0;
        case kTagVideoFrame:
            recordVideoFrame(stream, r);
            return 0;
        case kTagTabIndex: {
            int32_t depth = r.readU16();
            int32_t index = r.readU16();
            // One overrun check after both reads covers either value being cut off.
            if (!r.overrun) setTabIndexTag(t, depth, index);
            return 0;
        }
        default:
            return 0;
    }
}

void requestAbort(MovieStream& stream) {
    if (stream.owner != nullptr) stream.owner->requestAbort();
}

}  // namespace

int Timeline::executeTag() {
    if (ended) return kEnded;
    if (ownerStream == nullptr) return kWaitForData;
    MovieStream& stream = *ownerStream;
    // A movie waiting for a library does not advance, except a streaming-sound load.
    if (!(stream.loadFlags & kLoadStreamSound) && !resolvePendingImport(stream)) return kWaitForData;
    int code = reader.nextTag(available);
    // Code -2 asks the owner to abort and fails this step, while -1 only means waiting, so the
    // caller can try again later.
    if (code == -2) {
        requestAbort(stream);
        return -1;
    }
    if (code == -1) return kWaitForData;
    int32_t end = reader.tagEnd;
    int32_t outerLimit = reader.limit;
    // Handlers read only inside the tag, whatever the tag claims about itself.
    reader.limit = end < outerLimit ? end : outerLimit;
    int status = 0;
    if (code == kTagShowFrame) {
        ++currentFrame;
    } else if (code == kTagFrameLabel) {
        if (const char* label = reader.readString()) currentLabel = label;
    } else if (code == kTagEnd) {
        ended = true;
    } else if (isDefinitionTag(code)) {
        executeDefinitionTag(stream, reader, code);
    } else if (isControlTag(code) && !(this == &stream && stream.isLibrary)) {
        status = executeControlTag(*this, stream, reader, code);
    }
    reader.limit = outerLimit;
    reader.pos = end;
    reader.startBits();
    // An overrun is confined to the tag that caused it; left set, it would make the next handlers
    // reject good tags.
    reader.overrun = false;
    // A negative handler status takes precedence over the timeline's own error state.
    return status < 0 ? status : errorState;
}

// Only moves forward: a target at or before the current frame executes nothing and returns kDone.
// Otherwise the result tells whether the frame was reached or which status stopped the run.
int Timeline::runToFrame(int32_t n) {
    int status = kDone;
    while (currentFrame < n && status == kDone) status = executeTag();
    return status;
}

}  // namespace vexel
