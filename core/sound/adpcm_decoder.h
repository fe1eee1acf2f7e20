// ADPCM of 2 to 5 bits per code: an MSB-first bit stream of packets of 4096 samples per
// channel, each packet starting with a 16-bit sample and a 6-bit step index per channel.
#pragma once

#include <cstdint>

#include "core/sound/sound_decoder.h"

namespace vexel {

class AdpcmDecoder final : public SoundDecoder {
public:
    static constexpr int32_t kPacketSamples = 4096;

    void reset(uint8_t format, const uint8_t* data, int32_t length) override;
    void nextBlock(const uint8_t* data, int32_t length) override { reset(format, data, length); }
    int32_t decode(int16_t* out, int32_t frames) override;
    int32_t skip(int32_t frames) override;

    // The code size read from the stream's first two bits (0 before it was read).
    int codeBits() const { return bits; }

private:
    bool available(int n) const { return bitPos + n <= bitEnd; }
    // Reads n (at most 16) bits that `available` has vouched for.
    uint32_t readBits(int n) {
        if (cached < n) refill();
        cached -= n;
        bitPos += n;
        return uint32_t(cache >> cached) & ((1u << n) - 1);
    }
    void refill();
    // Moves the read position to `bit`, dropping what was fetched ahead.
    void seekBit(int64_t bit);
    bool startPacket();
    void buildTables();
    template <int Channels>
    int16_t* decodeRun(int16_t* out, int32_t frames);

    uint8_t format = 0;
    const uint8_t* data = nullptr;
    int64_t bitPos = 0;
    int64_t bitEnd = 0;
    // Bits fetched ahead of bitPos: the low `cached` bits of `cache`.
    uint64_t cache = 0;
    int cached = 0;
    int64_t fetched = 0;  // the next byte to fetch
    int bits = 0;
    int channels = 1;
    int32_t packetLeft = 0;  // codes left in the current packet, per channel
    int32_t sample[2] = {};
    int index[2] = {};
    int16_t frame[2] = {};
    // For the code size of `tableBits`, by step index and whole code: the signed difference
    // the code adds and the step index that follows.
    int tableBits = 0;
    int32_t diffs[89 * 32] = {};
    uint8_t nextIndex[89 * 32] = {};
};

}  // namespace vexel
