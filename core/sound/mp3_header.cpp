/*
 * Checks the four header bytes and derives the frame's size and format from them, which lets a
 * caller step from frame to frame without decoding. `out` is written only on success.
 */
#include "core/sound/mp3_header.h"

namespace vexel {

namespace {

constexpr int kBitratesV1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr int kBitratesV2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
constexpr int kRatesV1[3] = {44100, 48000, 32000};

}  // namespace

bool parseMp3FrameHeader(const uint8_t* p, size_t available, Mp3FrameHeader& out) {
    if (p == nullptr || available < 4) return false;
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
    int versionBits = p[1] >> 3 & 3;
    int layerBits = p[1] >> 1 & 3;
    int bitrateIndex = p[2] >> 4;
    int rateIndex = p[2] >> 2 & 3;
    // Version 1 is reserved, layer bits 01 are Layer III; bitrate 0 ("free") has no length.
    if (versionBits == 1 || layerBits != 1 || rateIndex == 3) return false;
    if (bitrateIndex == 0 || bitrateIndex == 15) return false;
    bool v1 = versionBits == 3;
    Mp3FrameHeader h;
    h.mpegVersion = v1 ? 10 : (versionBits == 2 ? 20 : 25);
    h.bitrate = v1 ? kBitratesV1[bitrateIndex] : kBitratesV2[bitrateIndex];
    // The lower versions halve or quarter the MPEG-1 rates: 44100 becomes 22050 or 11025.
    h.sampleRate = kRatesV1[rateIndex] >> (v1 ? 0 : (versionBits == 2 ? 1 : 2));
    h.padding = (p[2] >> 1 & 1) != 0;
    h.channels = (p[3] >> 6) == 3 ? 1 : 2;
    h.samplesPerFrame = v1 ? 1152 : 576;
    int32_t factor = v1 ? 144000 : 72000;
    // For MPEG-1 at 128 kbit/s and 44100 Hz, 144000 * 128 / 44100 rounds down to 417, or 418 with
    // padding.
    h.frameLength = factor * h.bitrate / h.sampleRate + (h.padding ? 1 : 0);
    out = h;
    return true;
}

// The limits lie between the nominal rates, so 48000 and 32000 both count as 3.
int soundRateIndex(int sampleRate) {
    if (sampleRate >= 32000) return 3;
    if (sampleRate >= 16000) return 2;
    if (sampleRate >= 8000) return 1;
    return 0;
}

}  // namespace vexel
