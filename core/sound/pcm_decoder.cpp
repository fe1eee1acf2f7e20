// Uncompressed samples (both codings 0 and 3 are stored little-endian) and the choice of
// decoder by coding.
#include "core/sound/adpcm_decoder.h"
#include "core/sound/codec_decoders_p.h"
#include "core/sound/sound_format.h"

namespace vexel {

namespace {

// Reads straight from the caller's bytes without copying them, so they must stay in place until
// the next reset or nextBlock. reset must come first, as it sets the frame size that nextBlock
// divides by.
class PcmDecoder final : public SoundDecoder {
public:
    void reset(uint8_t format, const uint8_t* bytes, int32_t length) override {
        wide = soundIs16Bit(format);
        channels = soundChannelsOf(format);
        frameBytes = channels * (wide ? 2 : 1);
        nextBlock(bytes, length);
    }
    void nextBlock(const uint8_t* bytes, int32_t length) override {
        data = bytes;
        // An incomplete last frame is dropped: 7 bytes of 16-bit stereo make one frame.
        frameCount = bytes != nullptr && length > 0 ? length / frameBytes : 0;
        position = 0;
    }
    int32_t decode(int16_t* out, int32_t frames) override {
        const int32_t n = frames < frameCount - position ? frames : frameCount - position;
        if (n <= 0) return 0;
        if (out != nullptr) copy(out, n);
        position += n;
        return n;
    }

private:
    void copy(int16_t* out, int32_t n) const {
        const uint8_t* p = data + int64_t(position) * frameBytes;
        const int32_t count = n * channels;
        if (wide) {
            for (int32_t i = 0; i < count; ++i, p += 2) out[i] = int16_t(p[0] | (p[1] << 8));
        } else {
            // Eight-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255
            // becomes 32512.
            for (int32_t i = 0; i < count; ++i) out[i] = int16_t((p[i] - 128) * 256);
        }
    }

    const uint8_t* data = nullptr;
    int32_t frameCount = 0;
    int32_t position = 0;
    int frameBytes = 1;
    int channels = 1;
    bool wide = false;
};

}  // namespace

// The caller owns the result. It is null for an unknown coding, and also when a codec library
// fails to start.
std::unique_ptr<SoundDecoder> createSoundDecoder(uint8_t format, int32_t mp3Seek) {
    switch (soundCoding(format)) {
        case kCodingPcmNative:
        case kCodingPcmLittle: return std::make_unique<PcmDecoder>();
        case kCodingAdpcm: return std::make_unique<AdpcmDecoder>();
        case kCodingMp3: return createMp3Decoder(mp3Seek);
        case kCodingNelly8k:
        case kCodingNelly: return createNellymoserDecoder();
        default: return nullptr;
    }
}

}  // namespace vexel
