// Internals of content recognition shared by its source files.
#pragma once

#include <cstdint>

namespace vexel {

// Scans for MP3 frames from `from`; on failure *resumeAt (when given) receives the first
// position that more data could still turn into a match.
int32_t scanMp3Frames(const uint8_t* data, int32_t size, int32_t from, int32_t* resumeAt);

}  // namespace vexel
