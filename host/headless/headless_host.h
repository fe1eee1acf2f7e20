// A HostServices with a virtual millisecond clock, so a movie plays deterministically
// with no window: tests and tools advance the clock and call the player's tick.
#pragma once

#include "core/movie/host_services.h"

namespace vexel {

class HeadlessHost : public HostServices {
public:
    bool startTimer(int32_t tickIntervalMs, int32_t caretIntervalMs) override {
        timerRunning = true;
        tickInterval = tickIntervalMs;
        caretInterval = caretIntervalMs;
        return true;
    }
    void stopTimer() override { timerRunning = false; }
    uint32_t milliseconds() override { return now; }
    void stageSizeKnown(int32_t width, int32_t height) override {
        stageWidth = width;
        stageHeight = height;
    }
    bool hostCommand(const char* command, const char* argument) override;

    uint32_t now = 0;
    bool timerRunning = false;
    int32_t tickInterval = 0;
    int32_t caretInterval = 0;
    int32_t stageWidth = 0;
    int32_t stageHeight = 0;
    int hostCommandCount = 0;
    char lastCommand[64] = {};
};

}  // namespace vexel
