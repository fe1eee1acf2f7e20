// The decoders of the sound codings. Every decoder turns a sound's data (or a stream's
// blocks) into 16-bit sample frames with the channel count of the sound's format; 8-bit
// samples are widened by (v - 128) << 8 as they are read.
#pragma once

#include <cstdint>
#include <memory>

namespace vexel {

class SoundDecoder {
public:
    virtual ~SoundDecoder() = default;
    // Starts over on `data`: a sound's data or a stream's first block.
    virtual void reset(uint8_t format, const uint8_t* data, int32_t length) = 0;
    // Moves on to the next block of a stream, keeping what carries across blocks.
    virtual void nextBlock(const uint8_t* data, int32_t length) = 0;
    // Up to `frames` sample frames, channels interleaved, into `out`; a null `out` skips
    // them. Returns the frames produced; fewer than asked means the data is exhausted.
    virtual int32_t decode(int16_t* out, int32_t frames) = 0;
    // Skips `frames` sample frames, avoiding decoding where the coding allows it.
    virtual int32_t skip(int32_t frames) { return decode(nullptr, frames); }
};

// The decoder of a format's coding; null for a coding without one (or when the codec
// library cannot start one). `mp3Seek` is the decoder delay an MP3 skip keeps decoding.
std::unique_ptr<SoundDecoder> createSoundDecoder(uint8_t format, int32_t mp3Seek = 0);

}  // namespace vexel
