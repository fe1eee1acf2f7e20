/*
 * Stands in for a window and its timer: the host records what the player asks of it, and the
 * driver moves the virtual clock and ticks the player. Host fields are the shared state, with
 * startTimer setting the interval that advance steps by. Only scriptClock reads real time.
 */
#include "host/headless/headless_host.h"

#include <chrono>
#include <cstring>

#include "core/movie/player.h"

namespace vexel {

bool HeadlessHost::startTimer(int32_t tickIntervalMs, int32_t caretIntervalMs) {
    timerRunning = tickIntervalMs > 0;
    tickInterval = tickIntervalMs;
    caretInterval = caretIntervalMs;
    return timerRunning;
}

void HeadlessHost::stageSizeKnown(int32_t width, int32_t height) {
    stageWidth = width;
    stageHeight = height;
    if (fixedClientSize) return;
    std::string clamped;
    if (clampWindowSize(width, height, maxClientSide, clamped)) note(clamped.c_str());
    clientWidth = width;
    clientHeight = height;
}

void HeadlessHost::fillBackground(Rgba colour) {
    ++backgroundFills;
    lastFill = colour;
}

// The host owns the buffer and the caller gets a plain pointer, valid until the next successful
// call replaces it. A failed allocation leaves the previous buffer in place.
PixelBuffer* HeadlessHost::createPixelBuffer(int32_t width, int32_t height) {
    if (!provideBuffer || width <= 0 || height <= 0) return nullptr;
    auto fresh = std::make_unique<PixelBuffer>();
    if (!fresh->allocate(width, height, bufferFormat)) return nullptr;
    buffer = std::move(fresh);
    return buffer.get();
}

void HeadlessHost::present(int32_t x, int32_t y, int32_t width, int32_t height) {
    presented.push_back({x, y, x + width, y + height});
}

bool HeadlessHost::hostCommand(const char* command, const char* argument) {
    ++hostCommandCount;
    // Copies at most 63 characters; the last byte of the zero-initialized array is never written,
    // so the string stays terminated.
    std::strncpy(lastCommand, command ? command : "", sizeof lastCommand - 1);
    return true;
}

// Time short of a full interval is kept in sinceTick for the next call. With a 20 ms interval,
// advance(50) ticks at 20 and 40 and keeps 10, so advance(10) then ticks once. The timer state is
// read again on each pass because a tick may change it.
int HeadlessDriver::advance(uint32_t ms) {
    int ticks = 0;
    for (uint32_t left = ms; left > 0;) {
        if (!host.timerRunning || host.tickInterval <= 0) {
            host.now += left;
            break;
        }
        const uint32_t step = uint32_t(host.tickInterval) - sinceTick;
        if (left < step) {
            host.now += left;
            sinceTick += left;
            break;
        }
        host.now += step;
        left -= step;
        sinceTick = 0;
        player.tick(true);
        ++ticks;
    }
    return ticks;
}

// The limit is checked between steps, so the time spent can pass it by part of a step: limit 50
// with interval 20 stops at 60. The result is the number of frames really taken.
int HeadlessDriver::advanceFrames(int frames, uint32_t limitMs) {
    const int32_t target = player.frameDriver.framesAdvanced + frames;
    uint32_t spent = 0;
    while (player.frameDriver.framesAdvanced < target && spent < limitMs) {
        const uint32_t step = host.tickInterval > 0 ? uint32_t(host.tickInterval) : 1;
        advance(step);
        spent += step;
    }
    return player.frameDriver.framesAdvanced - (target - frames);
}

uint32_t HeadlessHost::scriptClock() {
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return uint32_t(uint64_t(elapsed) * scriptClockScale);
}

void HeadlessHost::trace(const char* text) {
    if (traceSink == nullptr) return;
    std::fputs(text != nullptr ? text : "", traceSink);
    std::fputc('\n', traceSink);
}

// Repeats still raise noteCount; only printing is skipped, and only against the note just before,
// so A, B, A prints three lines.
void HeadlessHost::note(const char* text) {
    ++noteCount;
    if (lastNote == text) return;
    lastNote = text;
    if (noteSink != nullptr) std::fprintf(noteSink, "note: %s\n", text);
}

}  // namespace vexel
