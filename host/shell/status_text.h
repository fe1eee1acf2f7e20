// What the window tells about the movie: the title, the status line, and the frame rate
// actually reached, measured from the frames the root timeline shows.
#pragma once

#include <cstdint>
#include <string>

#include "host/shell/engine_bridge.h"

namespace vexel::shell {

constexpr char kProductName[] = "Quorvadyne Vexel Player 7";

// Frames shown per second over the last second, from the frame number seen on each tick.
class FrameRateMeter {
public:
    void sample(int32_t frame, int64_t nowMs);
    double rate(int64_t nowMs) const;
    void reset();

private:
    static constexpr int kCapacity = 256;  // more frames than any movie shows in a second
    static constexpr int64_t kWindowMs = 1000;
    int64_t changes_[kCapacity] = {};
    int count_ = 0;
    int next_ = 0;
    int32_t lastFrame_ = -1;
    int64_t startMs_ = -1;
};

// The movie's name for the title: a local file's name, or the URL as given.
std::string displayName(const std::string& location);

// "NAME - PRODUCT", with the percentage loaded while a transfer runs; the product alone
// without a movie.
std::string windowTitleText(const std::string& location, const MovieStatus& status);

// "Frame 3 of 10 | Loaded 4 of 10 frames (40%) | 11.9 of 12 fps | Quality: High"; the load
// part only while frames are missing.
std::string statusLineText(const MovieStatus& status, double actualFps, int quality);

}  // namespace vexel::shell
