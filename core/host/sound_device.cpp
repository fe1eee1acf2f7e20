/*
 * Converts a buffer's byte size into 44.1 kHz frames, and such a frame count into the service
 * timer's settings.
 */
#include "core/host/sound_device.h"

#include "core/base/geometry.h"

namespace vexel {

namespace {

constexpr Fixed kRate44k = 2890137;  // 44.1 in 16.16

}  // namespace

SoundServiceTiming soundServiceTiming(int32_t frames44k) {
    SoundServiceTiming timing;
    // An integer over a 16.16 rate gives whole milliseconds: 2048 frames last 46 ms, so the period
    // is 23 and the resolution 11.
    timing.durationMs = fixedDiv(frames44k, kRate44k);
    timing.periodMs = timing.durationMs / 2;
    timing.resolutionMs = timing.durationMs / 4;
    return timing;
}

int32_t soundBufferFrames44k(int32_t bytes, uint8_t format) {
    const int32_t block = soundFormatBits(format) * soundFormatChannels(format) / 8;
    // 8192 bytes of 16-bit stereo at 22050 Hz are 2048 frames, which count as 4096 here.
    return int32_t(int64_t(bytes / block) * 44100 / soundFormatRate(format));
}

}  // namespace vexel
