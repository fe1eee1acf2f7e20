// Nellymoser through libavcodec's decoder: 64-byte blocks of 256 mono samples.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include "core/sound/codec_decoders_p.h"
#include "core/sound/sound_format.h"

namespace vexel {

namespace {

constexpr int32_t kBlockBytes = 64;
constexpr int32_t kBlockSamples = 256;

// Whole 64-byte blocks go through the library one at a time into `samples`, from which decode
// hands out frames. The codec is mono, so the sound's channel count matters only when samples are
// written out.
class NellymoserDecoder final : public SoundDecoder {
public:
    // The library's free functions accept pointers that are still null, so a decoder whose start
    // failed halfway can be destroyed too.
    ~NellymoserDecoder() override {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }

    bool start();
    void reset(uint8_t format, const uint8_t* bytes, int32_t length) override;
    void nextBlock(const uint8_t* bytes, int32_t length) override;
    int32_t decode(int16_t* out, int32_t frames) override;

private:
    bool decodeBlock();

    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int channels = 1;
    BlockBytes block;
    int16_t samples[kBlockSamples] = {};
    int32_t sampleCount = 0;
    int32_t sampleAt = 0;
};

bool NellymoserDecoder::start() {
    // The engine reports nothing; the library would print its warnings.
    av_log_set_level(AV_LOG_QUIET);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_NELLYMOSER);
    if (codec == nullptr || (context = avcodec_alloc_context3(codec)) == nullptr) return false;
    // The rate and layout have to be set before avcodec_open2.
    context->sample_rate = 44100;
    av_channel_layout_default(&context->ch_layout, 1);
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    return packet != nullptr && frame != nullptr && avcodec_open2(context, codec, nullptr) == 0;
}

void NellymoserDecoder::reset(uint8_t format, const uint8_t* bytes, int32_t size) {
    channels = soundChannelsOf(format);
    // Only reset flushes the codec and drops samples not yet handed out; nextBlock does neither,
    // so the blocks of a stream run on without a break.
    avcodec_flush_buffers(context);
    sampleCount = sampleAt = 0;
    nextBlock(bytes, size);
}

void NellymoserDecoder::nextBlock(const uint8_t* bytes, int32_t size) {
    block.point(bytes, size);
}

bool NellymoserDecoder::decodeBlock() {
    // A tail shorter than 64 bytes is never decoded.
    while (block.position + kBlockBytes <= block.length) {
        packet->data = const_cast<uint8_t*>(block.data + block.position);
        packet->size = kBlockBytes;
        // Moved on before the block is sent, so that `continue` after a failure tries the next
        // block and not the same one again.
        block.position += kBlockBytes;
        if (avcodec_send_packet(context, packet) < 0) continue;
        if (avcodec_receive_frame(context, frame) < 0) continue;
        const int32_t n = frame->nb_samples < kBlockSamples ? frame->nb_samples : kBlockSamples;
        const float* in = reinterpret_cast<const float*>(frame->data[0]);
        for (int32_t i = 0; i < n; ++i) {
            // Written so that a NaN from bad data becomes a bound too.
            const float v = in[i] * 32768.0f;
            // Full scale is 1.0: 0.5 becomes 16384, while 1.0 would be 32768 and is held at 32767.
            samples[i] = int16_t(v >= 32767.0f ? 32767 : (v > -32768.0f ? int32_t(v) : -32768));
        }
        av_frame_unref(frame);
        sampleCount = n;
        sampleAt = 0;
        return n > 0;
    }
    return false;
}

int32_t NellymoserDecoder::decode(int16_t* out, int32_t frames) {
    int32_t done = 0;
    while (done < frames) {
        if (sampleAt == sampleCount && !decodeBlock()) break;
        for (; sampleAt < sampleCount && done < frames; ++sampleAt, ++done) {
            // Without an output buffer the loop header still advances both counters, so the frames
            // are consumed.
            if (out == nullptr) continue;
            for (int c = 0; c < channels; ++c) *out++ = samples[sampleAt];
        }
    }
    return done;
}

}  // namespace

std::unique_ptr<SoundDecoder> createNellymoserDecoder() {
    auto decoder = std::make_unique<NellymoserDecoder>();
    if (!decoder->start()) return nullptr;
    return decoder;
}

}  // namespace vexel
