/*
 * Moves a timeline between frames and keeps its play state. A frame tick enters at advanceFrame,
 * script control at play, stop and gotoFrame, and both reach seekFrame, which runs tags forward or
 * has rebuildTo replay them from the first one. The seeking flag marks frames that are only passed
 * through and is cleared for the frame where the playhead lands. Status values below zero are
 * errors, and kEnded makes the timeline loop or halt.
 */
#include "core/movie/timeline.h"

#include <climits>
#include <cmath>

#include "core/movie/display_list.h"
#include "core/movie/movie_stream.h"
#include "core/movie/stream_owner.h"

namespace vexel {

namespace {

constexpr int kTagFrame = 1;
constexpr int kTagEnd = 0;
constexpr int kTagFrameLabel = 43;

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Compares a zero-terminated text with a label that may end at `end` without a terminator.
bool labelEquals(const char* text, const uint8_t* label, const uint8_t* end) {
    for (; label < end && *label != 0; ++label, ++text)
        if (*text == 0 || upperAscii(*text) != upperAscii(char(*label))) return false;
    // Both texts must end together: "in" does not match the label "intro", nor the other way
    // round.
    return *text == 0;
}

}  // namespace

int32_t Timeline::framesLoadedLimit() const {
    if (!movieRoot) return INT32_MAX;
    return static_cast<const MovieStream*>(this)->framesLoaded;
}

int32_t Timeline::readableEnd() const {
    if (!movieRoot) return available;
    return static_cast<const MovieStream*>(this)->bytesLoaded;
}

void Timeline::refreshTransformCache(const Matrix& m) {
    // Matrix terms are 16.16 fixed point, so a = 65536 with b = 0 gives 100 percent.
    xScale = std::hypot(double(m.a), double(m.b)) / 65536.0 * 100.0;
    yScale = std::hypot(double(m.c), double(m.d)) / 65536.0 * 100.0;
    const double r = std::atan2(double(m.b), double(m.a));
    rotation = r * 180.0 / M_PI;
    axisAngle = std::atan2(-double(m.c), double(m.d)) - r;
}

void Timeline::resetTimeline() {
    reader.pos = firstTagPos;
    reader.startBits();
    // -1 means that no frame has run yet, so the next step aims at frame 0.
    currentFrame = -1;
    currentLabel = nullptr;
    ended = seeking = skipNextAdvance = false;
    available = 0;
    frameCount = 0;
    errorState = 0;
    xScale = yScale = 100;
    rotation = axisAngle = 0;
    stopStreamSound();
    playing = playRequested = looping = true;
}

// Defines the level's root character on first use and places it on the stage root at a depth equal
// to the level number, which is how levelRoot finds it. Call it only for a movie's root timeline,
// because of the cast. Returns 0, or -2 on failure.
int Timeline::placeLevelRoot() {
    auto* stream = static_cast<MovieStream*>(this);
    if (displayList == nullptr && stream->owner != nullptr) displayList = &stream->owner->stageList();
    if (displayList == nullptr) return -2;
    Character* c = stream->dictionary.findOwn(kLevelRootId);
    if (c == nullptr) c = stream->dictionary.defineCharacter(kLevelRootId, stream);
    if (c == nullptr) return -2;
    c->kind = kKindLevelRoot;
    c->bounds = stream->stageRect;
    PlaceRequest request;
    request.character = c;
    request.depth = stream->levelNumber;
    request.flags = kPlaceHasCharacter | kPlaceHasMatrix;
    request.version = request.characterVersion = stream->version;
    request.movieTimeline = this;
    return displayList->placeObject(&displayList->root, request) != nullptr ? 0 : -2;
}

int Timeline::rebuildTo(int32_t n) {
    // A rebuild inside another one would lose the outer merge's old list.
    if (displayList == nullptr || rootInstance == nullptr || displayList->rebuilding()) return 0;
    reader.pos = firstTagPos;
    reader.startBits();
    currentFrame = -1;
    currentLabel = nullptr;
    ended = false;
    displayList->beginRebuild(rootInstance);
    seeking = soundRestart = true;
    // Frames before n replay with seeking set; frame n itself then runs normally.
    runToFrame(n - 1);
    seeking = false;
    const int status = runToFrame(n);
    displayList->finishRebuild();
    return status;
}

int Timeline::seekFrame(int32_t n, bool withRebuild) {
    if (errorState != 0) return errorState;
    // Nothing can be placed before the header is known, so the caller tries again later.
    if (movieRoot && !static_cast<MovieStream*>(this)->headerParsed) return kWaitForData;
    if (removed) return kDone;
    // The level's root instance is created lazily by the first seek.
    if (movieRoot && rootInstance == nullptr && placeLevelRoot() != 0) return -2;
    if (!withRebuild) return runToFrame(n);
    if (n < currentFrame) return rebuildTo(n);
    // Going from frame 2 to 5 passes 3 and 4 with seeking set and runs 5 without it. When n is the
    // current frame both runs do nothing.
    seeking = soundRestart = true;
    runToFrame(n - 1);
    seeking = false;
    return runToFrame(n);
}

void Timeline::advanceFrame() {
    if (skipNextAdvance) {
        skipNextAdvance = false;
        return;
    }
    if (removed) return;
    // Sent before the playing test, so stopped clips get the event too.
    if (displayList != nullptr) displayList->dispatchClipEvent(*this, kEventEnterFrame);
    if (!playing) return;
    int32_t target = currentFrame + 1;
    // At the last loaded frame the target is not beyond the playhead, so the movie waits for data.
    if (movieRoot) target = target < framesLoadedLimit() ? target : framesLoadedLimit();
    const int status = seekFrame(target, false);
    if (status < 0) {
        stopStreamSound();
        playing = false;
    } else if (status == kEnded) {
        stopStreamSound();
        // Ending on frame 0 means there is nothing to loop through, so such a timeline just halts.
        if (looping && currentFrame != 0) seekFrame(0, true);
        else playing = false;
    }
}

void Timeline::play(bool fromUser) {
    soundRestart = true;
    if (fromUser && !looping && currentFrame >= int32_t(frameCount) - 1) gotoFrame(0);
    // Set after gotoFrame, which stops the timeline.
    playing = playRequested = true;
}

void Timeline::stop() {
    playing = playRequested = false;
    stopStreamSound();
}

int Timeline::gotoFrame(int32_t n) {
    stop();
    return seekFrame(n > 0 ? n : 0, true);
}

int32_t Timeline::findLabel(const char* text, int32_t from) const {
    if (text == nullptr || reader.data == nullptr) return -1;
    // A separate reader leaves the timeline's own position alone.
    TagReader scan(reader.data, firstTagPos, reader.limit, reader.version);
    const int32_t end = readableEnd();
    int32_t frame = 0;
    for (;;) {
        const int code = scan.nextTag(end);
        if (code == -2 && displayList != nullptr) displayList->requestAbort();
        if (code < 0 || code == kTagEnd) return -1;
        // Labels stand before the frame tag that closes their frame, so one found before the first
        // such tag is in frame 0.
        if (code == kTagFrame) ++frame;
        if (code == kTagFrameLabel && frame >= from &&
            labelEquals(text, scan.data + scan.pos, scan.data + scan.tagEnd))
            return frame;
        scan.pos = scan.tagEnd;
    }
}

}  // namespace vexel
