// The per-player state of the frame driver: the stage display list (with the action queues
// and the dirty region), the frame clock, the lateness samples and the automatic quality
// counters, and the seams through which the sound, script and rendering work plug in.
// Its owner's tick, screen update and action drain work on it.
#pragma once

#include <cfenv>
#include <cstdint>

#include "core/movie/action_queue.h"
#include "core/movie/display_list.h"

namespace vexel {

class StreamOwner;
class HostServices;
class PixelBuffer;
class Timeline;

// The streaming-sound position that keeps picture and sound in step (the sound work fills it).
class StreamSoundClock {
public:
    virtual ~StreamSoundClock() = default;
    // True when the timeline owns a streaming sound that is playing, unpaused, not finished
    // and not itself a streaming-sound load.
    virtual bool isPlaying(const Timeline& timeline) { return false; }
    // The frame the timeline's sound has reached.
    virtual int32_t reachedFrame(const Timeline& timeline) { return 0; }
    virtual bool outOfData(const Timeline& timeline) { return false; }
    // Samples per frame and the rate index (0..3 for 5.5, 11, 22, 44 kHz) of the sound.
    virtual int32_t samplesPerFrame(const Timeline& timeline) { return 0; }
    virtual int rateIndex(const Timeline& timeline) { return 3; }
    // Delivers up to `limit` pending sound-completion notifications.
    virtual void deliverCompletions(int limit) {}
    // Hands the streams what the timelines' tags hold ahead, at the end of every tick.
    virtual void feedStreams() {}
};

// Told at the end of every frame advance (once per frame of a tick that takes several).
class FrameAdvanceObserver {
public:
    virtual ~FrameAdvanceObserver() = default;
    virtual void frameAdvanced(int32_t advance) = 0;
};

// Device bounds and rendering (the rasterizer fills it). The default bounds are the
// character's bounds record under the full matrix; the default renders nothing.
class RenderSeam {
public:
    virtual ~RenderSeam() = default;
    virtual Rect deviceBounds(const DisplayObject& object, const Matrix& full);
    virtual void refreshRenderData(DisplayObject& object) {}
    virtual void renderRect(PixelBuffer* buffer, const PixelRect& pixels) {}
    // The instance is being destroyed: whatever was cached for drawing it goes with it.
    virtual void releaseRenderData(DisplayObject& object) {}
};

enum Quality : int { kQualityLow = 0, kQualityMedium = 1, kQualityHigh = 2 };

// The mouse as the frame driver last saw it: outside the window, or inside with the button
// up or down.
enum MouseState : int8_t { kMouseOutside = -1, kMouseUp = 0, kMouseDown = 1 };

class FrameDriver {
public:
    static constexpr int kLatenessSamples = 5;

    FrameDriver();
    FrameDriver(const FrameDriver&) = delete;
    FrameDriver& operator=(const FrameDriver&) = delete;

    void attach(StreamOwner* streamOwner, HostServices* hostServices);
    // Back to the state after construction (the counters that are never reset stay).
    void reset();

    // The 31-bit millisecond clock of the host.
    int32_t now() const;

    StreamOwner* owner = nullptr;
    HostServices* host = nullptr;
    DisplayList stage;

    bool modalBlock = false;
    bool tickBusy = false;
    int32_t actionDepth = 0;
    int32_t actionRunStart = 0;
    int32_t nextFrameTime = 0;
    int32_t lateness[kLatenessSamples] = {};
    int latenessIndex = 0;

    int quality = kQualityHigh;
    bool bestQuality = false;
    bool autoQuality = false;
    int32_t slowTicks = 0;
    int32_t fastTicks = 0;
    int32_t sampledTicks = 0;
    int32_t framesSinceSwitch = 1000;

    bool dragPending = false;
    Point mousePosition;
    MouseState mouseState = kMouseOutside;
    bool mouseCaptured = false;
    bool updateAfterEvent = false;

    // The stage-to-device matrix (twips to sub-pixels) and the shell's repaint area.
    Matrix stageMatrix;
    PixelRect repaintArea;
    PixelBuffer* pixelBuffer = nullptr;
    int32_t bufferWidth = 0;
    int32_t bufferHeight = 0;
    int32_t framesAdvanced = 0;

    ActionRunner* actions = nullptr;
    StreamSoundClock* soundClock = nullptr;
    RenderSeam* render = nullptr;
    FrameAdvanceObserver* advanceObserver = nullptr;
    ActionRecorder recorder;

    // Frames due at `nowMs` given the sound-synchronised timeline (or none).
    int32_t framesDue(Timeline* synced, int32_t nowMs, bool frameTick, int32_t interval, int version);
    Timeline* findSyncedTimeline();
    void advanceTimelines(Timeline* synced);
    // Drains the queues in priority order through the action runner.
    void runQueuedActions();
    // The update pass: new device bounds for every dirty instance, invalidating old and new.
    void updatePass();
    // Counts the tick for automatic quality; true when the quality was switched.
    bool sampleQuality(int32_t elapsed, int32_t interval, bool severalFrames);

private:
    void updateSubtree(DisplayObject* object, const Matrix& parentMatrix, bool parentDirty);
    int32_t latenessBonus(int32_t nowMs, int32_t interval, Timeline& synced);

    StreamSoundClock silentClock;
    RenderSeam boundsOnly;
};

// While alive, holds the floating-point environment of a tick (double precision,
// round-to-nearest, exceptions masked); restores the caller's on destruction.
class TickFloatMode {
public:
    TickFloatMode();
    ~TickFloatMode();
    TickFloatMode(const TickFloatMode&) = delete;
    TickFloatMode& operator=(const TickFloatMode&) = delete;

private:
    std::fenv_t saved;
};

}  // namespace vexel
