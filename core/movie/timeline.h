// A timeline executes the control tags of one movie (the root timeline, as part of its
// MovieStream) or of one sprite instance, frame by frame, editing the children of its clip.
// Every timeline reads the same movie buffer through a TagReader of its own.
#pragma once

#include <cstdint>

#include "core/base/tag_reader.h"
#include "core/sound/sound_channel.h"
#include "core/sound/sound_info.h"

namespace vexel {

class MovieStream;
class DisplayList;
struct DisplayObject;
class StreamingSound;

// The clip-action data attached to a clip by its placement: the raw event records (the rest
// of a place-2 record), read again each time an event is dispatched.
struct ClipActionBlock {
    const uint8_t* data = nullptr;  // first event record, after the reserved word and union
    int32_t length = 0;             // bytes of event records
    uint32_t allEvents = 0;         // union of the event flags of every record
    int flagBytes = 2;              // 2 in movies of version 5 and lower, 4 from version 6

    bool isEmpty() const { return data == nullptr; }
};

// Clip event bits used by the timeline and display list.
enum ClipEvent : uint32_t {
    kEventLoad = 0x1,
    kEventEnterFrame = 0x2,
    kEventUnload = 0x4,
    kEventMouseMove = 0x8,
    kEventMouseDown = 0x10,
    kEventMouseUp = 0x20,
    kEventKeyDown = 0x40,
    kEventKeyUp = 0x80,
    kEventData = 0x100,
    kEventInitialize = 0x200,
    kEventConstruct = 0x40000,
    kEventKeyPress = 0x20000,
};

class Timeline : public SoundOwner {
public:
    // Status values of executeTag, runToFrame and seekFrame.
    enum Status { kDone = 0, kWaitForData = 1, kEnded = 2 };

    Timeline() = default;
    Timeline(const Timeline&) = delete;
    Timeline& operator=(const Timeline&) = delete;
    ~Timeline() override;

    // Executes one tag at the reader's position (the dispatcher). For every timeline the
    // bound passed to nextTag is `available`.
    int executeTag();
    // Executes tags while the current frame is below n and the status is 0.
    int runToFrame(int32_t n);

    // Goes to frame n: forwards by replaying silently, backwards (with the rebuild flag) by
    // rebuilding the clip's children and merging them with the old ones.
    int seekFrame(int32_t n, bool withRebuild);
    // One frame step on a frame tick.
    void advanceFrame();
    void play(bool fromUser);
    void stop();
    int gotoFrame(int32_t n);
    // Frame index of the first label equal to `text` (ASCII case ignored) in a frame >= from;
    // -1 when none is found within the readable data.
    int32_t findLabel(const char* text, int32_t from) const;

    // Returns the timeline to the state of a freshly created one.
    void resetTimeline();

    bool isMovieRoot() const { return movieRoot; }
    // The version of the movie whose tags this timeline executes.
    int movieVersion() const { return reader.version; }
    // Refreshes the script-visible scale and rotation from the clip's matrix.
    void refreshTransformCache(const Matrix& m);
    // The root MovieStream's framesLoaded for a root timeline; INT32_MAX for sprites.
    int32_t framesLoadedLimit() const;
    // End of the readable tag data: bytesLoaded for a movie, the data length for a sprite.
    int32_t readableEnd() const;

    TagReader reader;
    bool playing = true;
    bool looping = true;
    bool playRequested = true;
    MovieStream* ownerStream = nullptr;
    int32_t firstTagPos = 0;
    int32_t available = 0;
    bool ended = false;
    int32_t currentFrame = -1;
    bool skipNextAdvance = false;
    bool seeking = false;
    bool soundRestart = false;
    bool soundActive = false;
    uint16_t frameCount = 0;
    int32_t errorState = 0;
    int32_t depth = 0;
    const char* currentLabel = nullptr;
    DisplayList* displayList = nullptr;
    DisplayObject* rootInstance = nullptr;

    // The clip event set (clip actions and the once-per-frame record).
    ClipActionBlock clipActions;
    uint32_t firedOnce = 0;
    bool loadSent = false;
    // The streaming sound this timeline plays (null when none) and the last stream head.
    StreamingSound* streamSound = nullptr;
    StreamHead streamHead;
    bool hasStreamHead = false;
    // Volume and pan of this clip's sounds, and their product with the enclosing clips'.
    SoundTransform ownSoundTransform;
    SoundTransform soundTransform() const override;
    // Script-visible transform values, refreshed from the matrix.
    double xScale = 100;
    double yScale = 100;
    double rotation = 0;
    // The angle between the y axis and the x axis turned a quarter, in radians (skew).
    double axisAngle = 0;
    bool removed = false;
    // The slot through which the stage's queued entries refer to this timeline, or -1.
    int32_t queueSlot = -1;

    // Position in the stage's list of live timelines (newest first).
    Timeline* nextTimeline = nullptr;
    Timeline* prevTimeline = nullptr;
    // How many sprite timelines enclose this one; bounds the nesting of self-placing sprites.
    int nestingLevel = 0;

protected:
    // Set by MovieStream: this is the root timeline of a movie.
    bool movieRoot = false;

public:
    // Stops and forgets the timeline's streaming sound.
    void stopStreamSound();

private:
    int placeLevelRoot();
    int rebuildTo(int32_t n);
};

}  // namespace vexel
