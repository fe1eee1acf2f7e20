// The largest window or output picture a host makes for a movie's stage: a stage larger
// than this a side is shown in a window clamped to it, scaled in as the scale mode says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexel {

constexpr int32_t kDefaultMaxWindowSide = 8192;

// Clamps each side of a window size to `maxSide`; when it had to, `note` says so.
inline bool clampWindowSize(int32_t& width, int32_t& height, int32_t maxSide, std::string& note) {
    if (width <= maxSide && height <= maxSide) return false;
    note = "the stage of " + std::to_string(width) + "x" + std::to_string(height) +
           " pixels is larger than the window limit of " + std::to_string(maxSide) +
           " pixels a side; it is shown scaled into ";
    width = width < maxSide ? width : maxSide;
    height = height < maxSide ? height : maxSide;
    note += std::to_string(width) + "x" + std::to_string(height);
    return true;
}

}  // namespace vexel
