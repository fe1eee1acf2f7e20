/*
 * Turns movie state into the text of the window title and the status line, and measures the frame
 * rate actually reached. FrameRateMeter takes samples of the current frame with their times and
 * stores when the frame changed; rate counts the changes inside a recent time window. The text
 * functions keep no state and work from the values passed in.
 */
#include "host/shell/status_text.h"

#include <algorithm>
#include <cstdio>

namespace vexel::shell {
namespace {

int percentLoaded(const MovieStatus& s) {
    if (s.bytesTotal <= 0) return 0;
    // Widened to 64 bits before the multiplication, since 30,000,000 bytes times 100 does not fit
    // in 32. The result is rounded down, so 2 of 3 bytes give 66, and is capped at 100.
    return int(std::min<int64_t>(100, int64_t(s.bytesLoaded) * 100 / s.bytesTotal));
}

std::string number(double value) {
    char text[32];
    // Whole rates show no decimals: 24.0 gives "24" and 12.5 gives "12.5".
    std::snprintf(text, sizeof text, value == int64_t(value) ? "%.0f" : "%.1f", value);
    return text;
}

const char* qualityName(int quality) {
    switch (quality) {
        case 0: return "Low";
        case 1: return "Medium";
        default: return "High";
    }
}

}  // namespace

void FrameRateMeter::sample(int32_t frame, int64_t nowMs) {
    if (startMs_ < 0) startMs_ = nowMs;
    if (frame == lastFrame_) return;
    const bool first = lastFrame_ < 0;
    lastFrame_ = frame;
    // The first frame seen is a starting point, not a change, so it is remembered but not counted.
    if (first) return;
    changes_[next_] = nowMs;
    // Ring buffer: once it is full, the newest time overwrites the oldest, and count_ stays at
    // kCapacity.
    next_ = (next_ + 1) % kCapacity;
    count_ = std::min(count_ + 1, kCapacity);
}

double FrameRateMeter::rate(int64_t nowMs) const {
    if (startMs_ < 0) return 0;
    int inWindow = 0;
    for (int i = 0; i < count_; ++i) inWindow += nowMs - changes_[i] < kWindowMs;
    // Shortly after the start the time elapsed is used instead of the full window, so the rate
    // does not begin too low: 12 changes in the first 500 ms give 24. A span of 0 gives 0 instead
    // of a division by zero.
    const int64_t span = std::min(kWindowMs, nowMs - startMs_);
    return span > 0 ? inWindow * 1000.0 / double(span) : 0.0;
}

void FrameRateMeter::reset() { *this = FrameRateMeter(); }

std::string displayName(const std::string& location) {
    // Addresses with a scheme are shown whole; a path is cut to its last part, so "/films/a.swf"
    // becomes "a.swf".
    if (location.find("://") != std::string::npos) return location;
    const size_t slash = location.find_last_of('/');
    return slash == std::string::npos ? location : location.substr(slash + 1);
}

std::string windowTitleText(const std::string& location, const MovieStatus& status) {
    if (location.empty()) return kProductName;
    std::string title = displayName(location);
    if (status.transferring) title += " (" + std::to_string(percentLoaded(status)) + "%)";
    return title + " - " + kProductName;
}

std::string statusLineText(const MovieStatus& s, double actualFps, int quality) {
    if (!s.loaded) return s.transferring ? "Loading..." : "No movie";
    // currentFrame counts from 0, while the text counts from 1.
    std::string text = "Frame " + std::to_string(s.currentFrame + 1) + " of " +
                       std::to_string(s.frameCount);
    if (!s.allFramesLoaded) {
        text += " | Loaded " + std::to_string(s.framesLoaded) + " of " + std::to_string(s.frameCount) +
                " frames (" + std::to_string(percentLoaded(s)) + "%)";
    }
    text += " | " + number(actualFps) + " of " + number(s.frameRate) + " fps";
    return text + " | Quality: " + qualityName(quality);
}

}  // namespace vexel::shell
