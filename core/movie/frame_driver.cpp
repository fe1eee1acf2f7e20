/*
 * Works out how many frames a tick owes, steps the timelines, drains queued actions and turns
 * dirty instances into invalidated device areas. The timeline from findSyncedTimeline is the one
 * framesDue counts against and advanceTimelines never holds back. The stage display list is the
 * shared state: timelines, action queues and dirty flags all hang off it. Script, sound and
 * rendering are reached through pointers that start out at members of the driver itself.
 */
#include "core/movie/frame_driver.h"

#include <cassert>

#include "core/host/host_services.h"
#include "core/movie/stream_owner.h"
#include "core/movie/timeline.h"

namespace vexel {

namespace {

// Twips to device pixels until the view mapping sets the real stage matrix.
constexpr Fixed kTwipsToPixels = 3277;
// A bound on frames taken in one tick, so a bogus sound position cannot stall the player.
constexpr int32_t kMaxFramesPerTick = 120;

// The far edges move out by one, so 10..19 becomes 10..20 and a zero-width rectangle still covers
// one unit.
DirtyRect toDirty(const Rect& r) { return {r.xmin, r.ymin, r.xmax + 1, r.ymax + 1}; }

}  // namespace

Rect RenderSeam::deviceBounds(const DisplayObject& object, const Matrix& full) {
    if (object.character == nullptr || object.character->bounds.isEmpty()) return Rect();
    return transformRect(full, object.character->bounds);
}

TickFloatMode::TickFloatMode() {
    // Saves the caller's environment before the rounding mode changes, clears the exception flags
    // and stops exceptions from trapping.
    std::feholdexcept(&saved);
    std::fesetround(FE_TONEAREST);
}

TickFloatMode::~TickFloatMode() { std::fesetenv(&saved); }

// The three seam pointers refer to members of this same object, so a copy would point into the
// original; that is why copying is deleted.
FrameDriver::FrameDriver() {
    stage.driver = this;
    actions = &recorder;
    soundClock = &silentClock;
    render = &boundsOnly;
    stageMatrix.setScale(kTwipsToPixels, kTwipsToPixels);
}

void FrameDriver::attach(StreamOwner* streamOwner, HostServices* hostServices) {
    owner = streamOwner;
    host = hostServices;
}

// The quality counters, mouse state, stage matrix and seam pointers are left as they are.
void FrameDriver::reset() {
    stage.reset();
    modalBlock = tickBusy = false;
    actionDepth = 0;
    nextFrameTime = 0;
    for (int32_t& sample : lateness) sample = 0;
    latenessIndex = 0;
    dragPending = updateAfterEvent = false;
    repaintArea = PixelRect();
    recorder.clear();
}

// The mask keeps the result non-negative; it wraps to 0 after 2^31 ms, about 24.8 days. Without a
// host the time stands at 0.
int32_t FrameDriver::now() const { return host != nullptr ? int32_t(host->milliseconds() & 0x7FFFFFFF) : 0; }

bool DisplayList::actionRunningNow() const { return driver != nullptr && driver->actionDepth > 0; }

void DisplayList::requestAbort() {
    if (driver != nullptr && driver->owner != nullptr) driver->owner->requestAbort();
}

Timeline* FrameDriver::findSyncedTimeline() {
    // The first playing timeline in list order wins.
    for (Timeline* t = stage.timelines; t != nullptr; t = t->nextTimeline)
        if (soundClock->isPlaying(*t)) return t;
    return nullptr;
}

int32_t FrameDriver::latenessBonus(int32_t nowMs, int32_t interval, Timeline& synced) {
    lateness[latenessIndex] = nowMs - nextFrameTime;
    latenessIndex = (latenessIndex + 1) % kLatenessSamples;
    int32_t sum = 0, largest = lateness[0];
    for (int32_t sample : lateness) {
        sum += sample;
        if (sample > largest) largest = sample;
    }
    if (largest < 0) largest = 0;
    const int32_t avg = (sum - largest) / 4;
    const int shift = 3 - soundClock->rateIndex(synced);
    // Brings the frame's sample count to 44.1 kHz and converts it to milliseconds: 1837 samples at
    // rate index 2 shift to 3674, and 36740 / 441 gives 83.
    const int32_t frameMs = shift >= 0 ? (soundClock->samplesPerFrame(synced) << shift) * 10 / 441 : 0;
    if (avg > 10 && avg < 1000 && frameMs > 0) return (avg + interval + interval / 2) / frameMs;
    if (largest >= 1)
        for (int32_t& sample : lateness) sample = 0;
    return 0;
}

int32_t FrameDriver::framesDue(Timeline* synced, int32_t nowMs, bool frameTick, int32_t interval, int version) {
    if (synced == nullptr) {
        // The clock is 31 bits wide: compare in that modulus so a wrap does not stall frames.
        const bool due = int32_t(uint32_t(nowMs - nextFrameTime) << 1) >= 0;
        // With nextFrameTime 0x7FFFFFF0 and nowMs 0x10 the difference is 0x80000020; shifted left
        // it is 0x40, not negative, so the frame is due.
        return frameTick && due ? 1 : 0;
    }
    // Sound at frame 14 with the timeline at 12 gives 2 frames; a sound that is behind gives none.
    int32_t n = soundClock->reachedFrame(*synced) - synced->currentFrame;
    if (version >= 6) n += latenessBonus(nowMs, interval, *synced);
    if (n <= 0) return 0;
    return n < kMaxFramesPerTick ? n : kMaxFramesPerTick;
}

void FrameDriver::advanceTimelines(Timeline* synced) {
    for (Timeline* t = stage.timelines; t != nullptr; t = stage.advanceNext) {
        // The successor is stored before advanceFrame runs and read back from the stage
        // afterwards, so a change made to it meanwhile redirects the walk.
        stage.advanceNext = t->nextTimeline;
        // A timeline with its own playing stream stands still while its sound is behind it, at
        // frame 8 against 10 for example, unless the sound has run out of data.
        const bool waits = t != synced && soundClock->isPlaying(*t) &&
                           soundClock->reachedFrame(*t) < t->currentFrame && !soundClock->outOfData(*t);
        if (!waits) t->advanceFrame();
    }
    stage.advanceNext = nullptr;
    ++framesAdvanced;
}

void FrameDriver::runQueuedActions() {
    ActionQueue* queues = stage.queues;
    const auto anyQueued = [queues] {
        for (int i = 0; i < kQueueCount; ++i)
            if (!queues[i].isEmpty()) return true;
        return false;
    };
    if (!anyQueued() || actions->overflowed()) return;
    // Calls can nest while an entry runs; only the outermost one begins and ends the run.
    if (actionDepth++ == 0) {
        actionRunStart = now();
        actions->beginRun();
    }
    ActionEntry entry;
    for (;;) {
        // The search restarts at the first queue after every entry, so higher-priority work queued
        // by an entry runs before older, lower-priority work.
        int q = kQueueInit;
        while (q < kQueueCount && queues[q].isEmpty()) ++q;
        if (q == kQueueCount || !queues[q].pop(entry)) break;
        actions->runEntry(QueueKind(q), entry);
        if (actions->overflowed()) break;
    }
    if (actionDepth == 1 && actions->overflowed())
        for (int i = 0; i < kQueueCount; ++i) queues[i].close();
    // Removals are flushed while actionDepth still counts this run, so actionRunningNow stays true
    // during them.
    stage.flushDeferredRemovals();
    if (--actionDepth == 0) actions->endRun();
}

void FrameDriver::updateSubtree(DisplayObject* object, const Matrix& parentMatrix, bool parentDirty) {
    for (DisplayObject* c = object->firstChild; c != nullptr; c = c->nextSibling) {
        const bool dirty = parentDirty || c->dirty;
        // A clean subtree is skipped whole; a clean child with dirty descendants is still entered
        // for their sake.
        if (!dirty && !c->dirtyBelow) continue;
        const Matrix full = concat(c->matrix, parentMatrix);
        if (dirty) {
            render->refreshRenderData(*c);
            // The old area must be invalidated before drawnBounds is overwritten, or the place the
            // object left would not be repainted.
            stage.invalidateDrawnBounds(c);
            const Rect bounds = render->deviceBounds(*c, full);
            if (!bounds.isEmpty()) {
                c->drawnBounds = bounds;
                c->hasDrawnBounds = 1;
                stage.invalidate(toDirty(bounds));
            }
            c->dirty = 0;
        }
        updateSubtree(c, full, dirty);
        c->dirtyBelow = 0;
    }
}

void FrameDriver::updatePass() {
    if (!stage.dirty) return;
    // The root's children get stageMatrix as their parent matrix, and the root's own flags are
    // cleared here because updateSubtree only clears those of children.
    updateSubtree(&stage.root, stageMatrix, stage.root.dirty != 0);
    stage.root.dirty = stage.root.dirtyBelow = 0;
    stage.dirty = false;
}

bool FrameDriver::sampleQuality(int32_t elapsed, int32_t interval, bool severalFrames) {
    // With an interval of 80 ms, a tick over 80 is slow, one under 20 is fast, and those between
    // count only as sampled.
    if (elapsed > interval || severalFrames) ++slowTicks;
    else if (elapsed < interval / 4) ++fastTicks;
    ++sampledTicks;
    if (sampledTicks <= 4 || framesSinceSwitch <= 10) return false;
    // More than a third of the ticks must agree: of 6 sampled, 3 slow ones switch (9 > 6) and 2 do
    // not (6 > 6).
    const bool toLow = quality == kQualityHigh && 3 * slowTicks > sampledTicks;
    const bool toHigh = quality != kQualityHigh && 3 * fastTicks > sampledTicks;
    if (!toLow && !toHigh) return false;
    quality = toLow ? kQualityLow : kQualityHigh;
    framesSinceSwitch = 0;
    return true;
}

}  // namespace vexel
