// The sound format byte of sound definitions, stream heads and the mixer's output: the
// coding in the high nibble, then the rate index, the sample size and the channel count.
#pragma once

#include <cstdint>

namespace vexel {

enum SoundCoding : int {
    kCodingPcmNative = 0,
    kCodingAdpcm = 1,
    kCodingMp3 = 2,
    kCodingPcmLittle = 3,
    kCodingNelly16k = 4,
    kCodingNelly8k = 5,
    kCodingNelly = 6,
};

inline int soundCoding(uint8_t format) { return format >> 4; }
// 0..3 for 5512, 11025, 22050 and 44100 Hz.
inline int soundRateIndexOf(uint8_t format) { return (format >> 2) & 3; }
// How many halvings of 44.1 kHz the rate is.
inline int soundRateShift(uint8_t format) { return 3 - soundRateIndexOf(format); }
inline bool soundIs16Bit(uint8_t format) { return (format & 0x2) != 0; }
inline bool soundIsStereo(uint8_t format) { return (format & 0x1) != 0; }
inline int soundChannelsOf(uint8_t format) { return soundIsStereo(format) ? 2 : 1; }
inline int32_t soundRateOf(uint8_t format) {
    static constexpr int32_t rates[4] = {5512, 11025, 22050, 44100};
    return rates[soundRateIndexOf(format)];
}
// Nellymoser at 16 kHz and codings above 6 have no decoder.
inline bool soundCodingSupported(int coding) { return coding >= 0 && coding <= 6 && coding != kCodingNelly16k; }

// Samples of a block of 44.1 kHz time at the format's rate.
inline int32_t soundSamplesAtRate(int32_t samples44k, uint8_t format) { return samples44k >> soundRateShift(format); }

}  // namespace vexel
