// A HostServices with a virtual millisecond clock, so a movie plays deterministically
// with no window: tests and tools advance the clock and the timer ticks the player.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/graphics/pixel_buffer.h"
#include "core/host/host_services.h"
#include "core/host/window_limit.h"

namespace vexel {

class Player;

class HeadlessHost : public HostServices {
public:
    bool startTimer(int32_t tickIntervalMs, int32_t caretIntervalMs) override;
    void stopTimer() override { timerRunning = false; }
    uint32_t milliseconds() override { return now; }
    // The virtual clock stands still while a script runs, so runaway scripts are timed on
    // real time, sped up by `scriptClockScale`; with no one to ask, the answer is to abort.
    uint32_t scriptClock() override;
    bool askAbortSlowScript() override { return abortSlowScripts; }
    void stageSizeKnown(int32_t width, int32_t height) override;
    PixelRect getClientRect() override { return {0, 0, clientWidth, clientHeight}; }
    void invalidate(const PixelRect& rect) override { invalidated.push_back(rect); }
    void fillBackground(Rgba colour) override;
    PixelBuffer* createPixelBuffer(int32_t width, int32_t height) override;
    void present(int32_t x, int32_t y, int32_t width, int32_t height) override;
    bool hostCommand(const char* command, const char* argument) override;
    // Traced strings go one per line to `traceSink` (null discards them, as the player does).
    void trace(const char* text) override;
    // Notes go to `noteSink` as "note: TEXT", a note that repeats the last one only once.
    void note(const char* text) override;
    // No sound device unless one is installed.
    SoundDevice* soundDevice() override { return sound; }

    uint32_t now = 0;
    FILE* traceSink = nullptr;
    FILE* noteSink = stderr;
    std::string lastNote;
    int noteCount = 0;
    SoundDevice* sound = nullptr;
    uint32_t scriptClockScale = 1;
    bool abortSlowScripts = true;
    bool timerRunning = false;
    int32_t tickInterval = 0;
    int32_t caretInterval = 0;
    int32_t stageWidth = 0;
    int32_t stageHeight = 0;
    // The window's client area; follows the stage size, each side clamped to
    // `maxClientSide` with a note, unless a test or tool fixes it.
    int32_t clientWidth = 0;
    int32_t clientHeight = 0;
    bool fixedClientSize = false;
    int32_t maxClientSide = kDefaultMaxWindowSide;
    // Whether createPixelBuffer hands out a buffer (false simulates a window without one).
    bool provideBuffer = true;
    int bufferFormat = kFormatBgra32;
    std::unique_ptr<PixelBuffer> buffer;
    std::vector<PixelRect> presented;
    std::vector<PixelRect> invalidated;
    int backgroundFills = 0;
    Rgba lastFill = 0;
    int hostCommandCount = 0;
    char lastCommand[64] = {};
};

// Drives a player as the host timer would: the clock moves in timer steps and every step
// ticks the player. Without a running timer the clock still moves but nothing ticks.
class HeadlessDriver {
public:
    HeadlessDriver(HeadlessHost& host, Player& player) : host(host), player(player) {}

    // Advances the clock by `ms` milliseconds; returns the number of ticks delivered.
    int advance(uint32_t ms);
    // Advances until `frames` more frames have been taken or `limitMs` has passed.
    int advanceFrames(int frames, uint32_t limitMs = 600000);

    HeadlessHost& host;
    Player& player;

private:
    uint32_t sinceTick = 0;
};

}  // namespace vexel
