// MPEG audio Layer III frame headers: the four bytes that start every frame, from which the
// frame's length in bytes, its sample count and the stream format follow.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexel {

struct Mp3FrameHeader {
    int mpegVersion = 0;  // 10 = MPEG-1, 20 = MPEG-2, 25 = MPEG-2.5
    int bitrate = 0;      // kilobits per second
    int sampleRate = 0;   // Hz
    int channels = 0;     // 1 or 2
    bool padding = false;
    int32_t frameLength = 0;  // bytes, header included
    int32_t samplesPerFrame = 0;
};

// Parses the header at p (at least 4 bytes must be available); false when the bytes are
// not a Layer III frame header with a valid bitrate and sample rate.
bool parseMp3FrameHeader(const uint8_t* p, size_t available, Mp3FrameHeader& out);

// The sound-format rate index of a sample rate: 0 for 5.5 kHz, 1 for 11, 2 for 22, 3 for 44.
int soundRateIndex(int sampleRate);

}  // namespace vexel
