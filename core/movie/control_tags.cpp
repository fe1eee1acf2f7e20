/*
 * Carries out the tags that place, move and remove instances, queue actions, set the background or
 * play sound. Place and remove handlers confine the reader to the tag body and act on the
 * timeline's display list, with its rootInstance as the parent. Placement data is first gathered
 * in a PlaceRequest, so both tag formats share one path into the list. Action bytes are queued
 * here, not run, and sound tags are handed on to the MovieSound.
 */
#include "core/movie/control_tags.h"
#include "core/movie/movie_sound.h"

#include "core/movie/display_list.h"
#include "core/movie/movie_stream.h"
#include "core/base/tag_reader.h"
#include "core/movie/timeline.h"

namespace vexel {

namespace {

constexpr int kTagPlace1 = 4;
constexpr int kTagRemove1 = 5;

// Confines the reader to the current tag body while a handler reads it.
class TagBodyLimit {
public:
    // The limit is only ever tightened: with tagEnd 500, a limit of 900 becomes 500 while one of
    // 300 stays.
    explicit TagBodyLimit(TagReader& r) : reader(r), saved(r.limit) {
        if (reader.limit == TagReader::kUnlimited || reader.tagEnd < reader.limit) reader.limit = reader.tagEnd;
    }
    // Restoring here covers the early returns of the handlers as well.
    ~TagBodyLimit() { reader.limit = saved; }
    TagBodyLimit(const TagBodyLimit&) = delete;
    TagBodyLimit& operator=(const TagBodyLimit&) = delete;

private:
    TagReader& reader;
    int32_t saved;
};

bool ready(const Timeline& t) {
    return t.rootInstance != nullptr && t.displayList != nullptr && t.ownerStream != nullptr;
}

const Character* lookUp(Timeline& t, uint16_t id, PlaceRequest& request) {
    const Character* c = t.ownerStream->dictionary.findCharacter(id);
    // The version comes from the movie that defined the character, which may differ from the one
    // placing it. DisplayList::placeObject later uses it to decide whether an occupied depth can
    // take another instance.
    if (c != nullptr) request.characterVersion = c->ownerStream != nullptr ? c->ownerStream->version : t.movieVersion();
    return c;
}

// Place 1: id, depth, matrix and, when bytes remain, a colour transform without alpha.
bool readPlace1(Timeline& t, TagReader& r, PlaceRequest& request) {
    const uint16_t id = r.readU16();
    request.depth = r.readU16();
    request.matrix = r.readMatrix();
    request.flags = kPlaceHasCharacter | kPlaceHasMatrix;
    // This format has no flag for the colour transform; leftover bytes are the only sign of it.
    if (r.pos < r.tagEnd) {
        request.colorTransform = r.readColorTransform(false);
        request.flags |= kPlaceHasColorTransform;
    }
    request.character = lookUp(t, id, request);
    return request.character != nullptr;
}

// The fields have no markers of their own, so they must be read in exactly this order, each only
// when its flag is set. An unknown character ends the read early and drops the whole placement.
bool readPlace2(Timeline& t, TagReader& r, PlaceRequest& request) {
    request.flags = r.readU8();
    request.depth = r.readU16();
    if (request.flags & kPlaceHasCharacter) {
        request.character = lookUp(t, r.readU16(), request);
        if (request.character == nullptr) return false;
    }
    if (request.flags & kPlaceHasMatrix) request.matrix = r.readMatrix();
    if (request.flags & kPlaceHasColorTransform) request.colorTransform = r.readColorTransform(true);
    if (request.flags & kPlaceHasRatio) request.ratio = r.readU16();
    if (request.flags & kPlaceHasName) request.name = r.readString();
    if (request.flags & kPlaceHasClipDepth) request.clipDepth = r.readU16();
    if ((request.flags & kPlaceHasClipActions) && r.pos < r.tagEnd) {
        // Clip actions take whatever is left of the tag. The request points into the reader's data
        // instead of holding a copy.
        request.clipActions = r.data + r.pos;
        request.clipActionsLength = r.tagEnd - r.pos;
    }
    return true;
}

}  // namespace

int placeObjectTag(Timeline& t, TagReader& r, int code) {
    if (!ready(t)) return 0;
    TagBodyLimit body(r);
    PlaceRequest request;
    request.version = t.movieVersion();
    const bool known = code == kTagPlace1 ? readPlace1(t, r, request) : readPlace2(t, r, request);
    // A missing character is not a load error: the tag is skipped and the status stays 0.
    if (!known) return 0;
    DisplayList& list = *t.displayList;
    // Place 1 never sets the move flag, so it always creates an instance.
    if (request.flags & kPlaceMove) list.moveObject(t.rootInstance, request);
    else list.placeObject(t.rootInstance, request);
    return 0;
}

int removeObjectTag(Timeline& t, TagReader& r, int code) {
    if (!ready(t)) return 0;
    TagBodyLimit body(r);
    // Remove 1 stores a character id ahead of the depth. It is skipped, since removal goes by
    // depth alone.
    if (code == kTagRemove1) r.readU16();
    if (r.tagEnd - r.pos < 2) return 0;
    t.displayList->removeAtDepth(t.rootInstance, r.readU16());
    return 0;
}

void queueFrameActions(Timeline& t, const uint8_t* actions, int32_t length) {
    // Frame actions are dropped while the timeline is seeking; init actions below are queued
    // regardless.
    if (t.displayList == nullptr || t.seeking) return;
    // Method -1 marks plain action bytes, which queueAction accepts for any movie version.
    t.displayList->queueAction(kQueueFrame, {actions, length, &t, -1, nullptr});
}

void queueInitActions(Timeline& t, const uint8_t* actions, int32_t length) {
    if (t.displayList == nullptr) return;
    t.displayList->queueAction(kQueueInit, {actions, length, &t, -1, nullptr});
}

void setBackgroundFromTag(Timeline& t, Rgba colour) {
    // DisplayList::setBackground refuses an equal priority, so the first background tag wins until
    // the background is reset.
    if (t.displayList != nullptr) t.displayList->setBackground(colour, kBackgroundFromMovie);
}

void startSoundTag(Timeline& t, TagReader& r) {
    if (MovieSound* sound = movieSoundOf(t)) sound->startSoundTag(t, r);
}

void streamSoundHeaderTag(Timeline& t, TagReader& r, int code) {
    if (MovieSound* sound = movieSoundOf(t)) sound->streamHeadTag(t, r, code);
}

void streamSoundBlockTag(Timeline& t, TagReader& r) {
    if (MovieSound* sound = movieSoundOf(t)) sound->streamBlockTag(t, r);
}

void setTabIndexTag(Timeline& t, int32_t depth, int32_t tabIndex) {
    if (!ready(t)) return;
    if (DisplayObject* o = t.displayList->findChild(t.rootInstance, depth)) o->tabIndex = tabIndex;
}

}  // namespace vexel
