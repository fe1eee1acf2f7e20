// MP3 through libmpg123, fed one frame at a time so whole frames can be skipped by their
// headers alone and a stream's blocks continue one decoder.
#include <mpg123.h>

#include <cstring>

#include "core/sound/codec_decoders_p.h"
#include "core/sound/mp3_header.h"
#include "core/sound/sound_format.h"

namespace vexel {

namespace {

// decode hands out frames from `output`; when these are used up, refill asks the library for more
// and feeds it one frame of the block each time it has nothing to give. `output` holds samples in
// the file's channel count, and copyOut converts them to the sound's.
class Mp3Decoder final : public SoundDecoder {
public:
    explicit Mp3Decoder(int32_t seek) : seekSamples(seek > 0 ? seek : 0) {}
    ~Mp3Decoder() override {
        if (handle != nullptr) mpg123_delete(handle);
    }
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    bool start();
    void reset(uint8_t format, const uint8_t* bytes, int32_t length) override;
    void nextBlock(const uint8_t* bytes, int32_t length) override;
    int32_t decode(int16_t* out, int32_t frames) override;
    int32_t skip(int32_t frames) override;

private:
    bool refill();
    bool feedFrame();
    int32_t frameAt(int32_t at, Mp3FrameHeader& header) const;
    void copyOut(int16_t* out, int32_t frames);

    static constexpr int32_t kOutBytes = 8192;

    mpg123_handle* handle = nullptr;
    int32_t seekSamples = 0;
    int channels = 1;
    int fileChannels = 1;
    BlockBytes block;
    int16_t output[kOutBytes / 2] = {};
    int32_t outFrames = 0;  // frames in `output`
    int32_t outAt = 0;      // next frame to hand out
};

// Must succeed before any other call, as the rest use `handle` unchecked. After a failure the
// destructor frees whatever was created.
bool Mp3Decoder::start() {
    int error = 0;
    handle = mpg123_new(nullptr, &error);
    if (handle == nullptr) return false;
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Clears the accepted formats, then allows just 16-bit output at each rate the library
    // supports, so `output` can be read as int16_t.
    mpg123_format_none(handle);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i) mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    return mpg123_open_feed(handle) == MPG123_OK;
}

void Mp3Decoder::reset(uint8_t format, const uint8_t* bytes, int32_t size) {
    channels = soundChannelsOf(format);
    fileChannels = channels;
    // Reopening the feed drops the library's state from the previous data. nextBlock alone leaves
    // that state, which lets a frame draw on data from the block before.
    mpg123_close(handle);
    mpg123_open_feed(handle);
    outFrames = outAt = 0;
    nextBlock(bytes, size);
}

void Mp3Decoder::nextBlock(const uint8_t* bytes, int32_t size) {
    block.point(bytes, size);
}

// The length of a valid frame header at `at` whose frame ends inside the block, else 0.
int32_t Mp3Decoder::frameAt(int32_t at, Mp3FrameHeader& header) const {
    if (!parseMp3FrameHeader(block.data + at, size_t(block.length - at), header)) return 0;
    return header.frameLength <= block.length - at ? header.frameLength : 0;
}

// Feeds the next frame; bytes that start no frame are passed over one at a time.
bool Mp3Decoder::feedFrame() {
    // Each frame must lie whole inside one block, because whatever is left at the end is discarded
    // and not joined to the next block.
    Mp3FrameHeader header;
    while (block.position + 4 <= block.length) {
        const int32_t size = frameAt(block.position, header);
        if (size > 0) {
            mpg123_feed(handle, block.data + block.position, size_t(size));
            block.position += size;
            return true;
        }
        ++block.position;
    }
    block.position = block.length;
    return false;
}

bool Mp3Decoder::refill() {
    for (;;) {
        size_t bytes = 0;
        const int status = mpg123_read(handle, output, kOutBytes, &bytes);
        // The library announces a format before the samples that use it, so `fileChannels` is up
        // to date when the next read fills `output`.
        if (status == MPG123_NEW_FORMAT) {
            long rate = 0;
            int count = 0, encoding = 0;
            mpg123_getformat(handle, &rate, &count, &encoding);
            fileChannels = count == 2 ? 2 : 1;
            continue;
        }
        if (bytes > 0) {
            // `bytes` counts both channels at two bytes a sample: 4608 bytes of stereo are 2304
            // samples and 1152 frames.
            outFrames = int32_t(bytes / 2) / fileChannels;
            outAt = 0;
            return true;
        }
        // Reached when the library gave no samples. Returning false leaves outAt equal to
        // outFrames, so a later decode tries again once nextBlock has supplied data.
        if (status == MPG123_ERR || !feedFrame()) return false;
    }
}

void Mp3Decoder::copyOut(int16_t* out, int32_t frames) {
    const int16_t* in = output + outAt * fileChannels;
    if (fileChannels == channels) {
        std::memcpy(out, in, size_t(frames * channels) * 2);
    } else if (channels == 2) {
        for (int32_t i = 0; i < frames; ++i) out[2 * i] = out[2 * i + 1] = in[i];
    } else {
        // The sum is formed as an int and so cannot overflow: 32767 and 32767 give 32767, and 100
        // and 201 give 150.
        for (int32_t i = 0; i < frames; ++i) out[i] = int16_t((in[2 * i] + in[2 * i + 1]) >> 1);
    }
}

// Counts in frames, not samples. With a null `out` the frames are decoded and dropped, which is
// how skip uses it. Fewer than asked come back when the block runs out.
int32_t Mp3Decoder::decode(int16_t* out, int32_t frames) {
    int32_t done = 0;
    while (done < frames) {
        if (outAt == outFrames && !refill()) break;
        int32_t n = outFrames - outAt;
        if (n > frames - done) n = frames - done;
        if (out != nullptr) copyOut(out + done * channels, n);
        outAt += n;
        done += n;
    }
    return done;
}

int32_t Mp3Decoder::skip(int32_t frames) {
    int32_t skipped = 0;
    Mp3FrameHeader header;
    // Whole frames are passed by their headers while the decoder delay still fits after them.
    if (outAt == outFrames) {
        // With 1152 samples a frame, seekSamples 500 and 3000 to skip, two frames pass (1652 <
        // 3000, then 1652 < 1848) and the last 696 samples are decoded. Decoding these lets the
        // library settle before the first frame that is heard. Bytes that are no frame end the
        // loop and are left to feedFrame.
        for (int32_t size = 0; block.position + 4 <= block.length && (size = frameAt(block.position, header)) > 0 &&
                               header.samplesPerFrame + seekSamples < frames - skipped;) {
            block.position += size;
            skipped += header.samplesPerFrame;
        }
    }
    return skipped + decode(nullptr, frames - skipped);
}

}  // namespace

std::unique_ptr<SoundDecoder> createMp3Decoder(int32_t seekSamples) {
    auto decoder = std::make_unique<Mp3Decoder>(seekSamples);
    if (!decoder->start()) return nullptr;
    return decoder;
}

}  // namespace vexel
