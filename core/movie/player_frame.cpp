// The Player's frame-driver operations: the tick, the action drain and the screen update.
#include "core/graphics/pixel_buffer.h"
#include "core/movie/frame_driver.h"
#include "core/host/host_services.h"
#include "core/movie/player.h"

namespace vexel {

namespace {

// Empty rectangles are left out because their coordinates would stretch the result: joining an
// empty one at 0,0 with 100,100 to 200,200 would cover everything from the origin.
PixelRect uniteRects(const PixelRect& a, const PixelRect& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return {a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
            a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}

// Clears the busy flag however the tick ends.
class BusyScope {
public:
    explicit BusyScope(bool& flag) : flag(flag) { flag = true; }
    ~BusyScope() { flag = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& flag;
};

}  // namespace

void Player::runQueuedActions() {
    if (!started) return;
    frameDriver.runQueuedActions();
}

void Player::tick(bool frameTick) {
    // An abort resets the whole player, so it is handled before any timeline or interval is read.
    if (checkAbort()) return;
    FrameDriver& fd = frameDriver;
    if (fd.modalBlock || fd.tickBusy || !started || fd.actionDepth > 0) return;
    const TickFloatMode floatMode;
    const BusyScope busy(fd.tickBusy);
    const int32_t now = fd.now();
    const int32_t interval = level0.frameInterval;
    Timeline* synced = fd.findSyncedTimeline();
    const int32_t due = fd.framesDue(synced, now, frameTick, interval, level0.version);
    // Between frames, timers and sound completions are still served. From version 6 on, the
    // actions they queue run at once; in older movies they wait for the next frame.
    if (due <= 0) {
        fd.actions->pollTimers();
        fd.soundClock->deliverCompletions(16);
        if (level0.version >= 6) runQueuedActions();
        fd.soundClock->feedStreams();
        return;
    }
    fd.nextFrameTime = now + interval;
    // With three frames due, timelines and actions run three times but the screen is drawn once,
    // after the loop.
    for (int32_t i = 0; i < due; ++i) {
        fd.advanceTimelines(synced);
        fd.actions->pollTimers();
        fd.soundClock->deliverCompletions(16);
        // Event actions go ahead of the frame's own actions, so they run first.
        fd.stage.queues[kQueueFrame].prependAll(fd.stage.queues[kQueueEvent]);
        runQueuedActions();
        if (fd.advanceObserver != nullptr) fd.advanceObserver->frameAdvanced(fd.framesAdvanced);
    }
    fd.dragPending = false;
    fd.soundClock->feedStreams();
    updateScreen();
    // The time sampled covers the scripts and the drawing of this tick, and more than one due
    // frame is reported as running late.
    if (fd.autoQuality && fd.sampleQuality(fd.now() - now, interval, due > 1)) relayout(kRepaintRequest);
    ++fd.framesSinceSwitch;
}

void Player::updateScreen() {
    FrameDriver& fd = frameDriver;
    fd.updatePass();
    DirtyRegion& region = fd.stage.dirtyRegion;
    // Taken before the region is cleared, and joined with the area the host asked to have
    // repainted, which need not be dirty.
    const PixelRect area = uniteRects(region.pixelBounds(), fd.repaintArea);
    fd.repaintArea = PixelRect();
    if (area.isEmpty() || host == nullptr) {
        region.clear();
        return;
    }
    // The buffer is made at the first paint that needs it. A new one has no picture yet, so the
    // whole screen is invalidated rather than just the dirty part.
    if (fd.pixelBuffer == nullptr) {
        const PixelRect client = host->getClientRect();
        fd.pixelBuffer = host->createPixelBuffer(client.width(), client.height());
        if (fd.pixelBuffer != nullptr) {
            fd.bufferWidth = client.width();
            fd.bufferHeight = client.height();
            region.setScreen(fd.bufferWidth, fd.bufferHeight);
            relayout(kRepaintRequest);
            region.invalidateAll();
        }
    }
    // Without a buffer only the background is shown. The pointer stays null, so the next update
    // with something to paint tries again.
    if (fd.pixelBuffer == nullptr) {
        host->fillBackground(fd.stage.background);
        region.clear();
        return;
    }
    region.prepareForRender();
    for (int i = 0; i < region.count(); ++i) fd.render->renderRect(fd.pixelBuffer, region.pixelRect(i));
    // The bounds are read again because a new buffer may have enlarged the region, and must be
    // read before the clear below.
    const PixelRect painted = uniteRects(region.pixelBounds(), area);
    region.clear();
    host->present(painted.left, painted.top, painted.width(), painted.height());
}

}  // namespace vexel
