// Every coding decoded through the capture: uncompressed and ADPCM sounds sample for sample
// against the signal the format's rules give, MP3 and Nellymoser against their codec
// libraries' own decoding of the same data.
#include <mpg123.h>

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "core/sound/adpcm_decoder.h"
#include "core/sound/mp3_header.h"
#include "tests/sound/sound_capture_fixture.h"
#include "tools/moviewriter/definitions.h"

namespace vexel::soundtest {
namespace {

// Doubling the rate the mixer's way: before every sample the mean of it and the one before.
Samples doubled(const Samples& in, int channels) {
    // Takes interleaved samples and keeps each channel to itself. Mono {100, 200} becomes {100,
    // 100, 150, 200}: the first sample has none before it and is averaged with itself.
    Samples out(in.size() * 2);
    const size_t frames = in.size() / channels;
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            const int here = in[i * channels + c], before = i > 0 ? in[(i - 1) * channels + c] : here;
            // The sum is formed in int, so two loud samples cannot overflow. The shift rounds
            // downwards, also for negative sums: -1 and 0 give -1, where a division by 2 would
            // give 0. The exact comparisons depend on this rounding.
            out[(2 * i) * channels + c] = int16_t((here + before) >> 1);
            out[(2 * i + 1) * channels + c] = int16_t(here);
        }
    return out;
}

// A source signal as the 44.1 kHz stereo output carries it.
Samples atOutput(Samples s, int channels, int rateIndex) {
    // Rate index 3 is 44.1 kHz and needs no doubling; index 2 is doubled once and index 0 three
    // times. Doubling comes before the spread to stereo, so it must be told the source's own
    // channel count.
    for (int k = rateIndex; k < 3; ++k) s = doubled(s, channels);
    if (channels == 2) return s;
    Samples stereo;
    for (int16_t v : s) stereo.insert(stereo.end(), {v, v});
    return stereo;
}

// The sound starts in the first frame, which is why the comparisons below begin at
// kFirstServiceFrame. The MP3 test is the one that passes `seek`.
Bytes movieOfSound(uint8_t format, uint32_t samples, const Bytes& data, std::optional<uint16_t> seek = {}) {
    return soundMovie([&](MovieWriter& w) {
        writer::defineSound(w, 1, format, samples, data, seek);
        writer::startSound(w, 1);
    });
}

// Counts frames where the capture, from its first sound on, differs from `expected`.
int64_t mismatches(const Capture& cap, const Samples& expected, int64_t from = kFirstServiceFrame) {
    // `expected` is interleaved stereo, so its size is halved to get frames. A frame wrong on both
    // sides counts once.
    int64_t bad = 0;
    for (size_t i = 0; i < expected.size() / 2; ++i)
        bad += cap.at(from + int64_t(i), 0) != expected[2 * i] || cap.at(from + int64_t(i), 1) != expected[2 * i + 1];
    return bad;
}

// Compares the left channel by shape: 1 means equal up to a positive gain, so small rounding
// differences between decoders hardly matter, while a shift in time lowers the result. If either
// signal is silent the result is 0, so a capture without sound fails the thresholds.
double correlation(const Capture& cap, const Samples& expected, int64_t from) {
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = 0; i < expected.size() / 2; ++i) {
        const double x = cap.at(from + int64_t(i), 0), y = expected[2 * i];
        xy += x * y, xx += x * x, yy += y * y;
    }
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
}

TEST(SoundDecoding, UncompressedSoundsOfEverySizeAndRateReachTheOutputByTheConversionRules) {
    struct Case {
        int coding, rateIndex;
        bool wide, stereo;
    } cases[] = {{3, 3, true, true}, {0, 2, true, false}, {3, 1, false, false}, {0, 0, false, true}, {3, 3, false, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "coding " << k.coding << " rate " << k.rateIndex << " wide " << k.wide);
        const int channels = k.stereo ? 2 : 1;
        // Each step down halves the rate in integers: index 0 gives 44100 >> 3 = 5512.
        const int32_t rate = 44100 >> (3 - k.rateIndex);
        // Not const, since for 8-bit cases the samples are cut down below to what survives the
        // narrowing: 1000 keeps its high byte 3 and comes back as 768.
        Samples source = tone(rate / 10, rate, channels);
        const Bytes data = writer::pcmBytes(source, k.wide);
        // What the decoder reads back: 8-bit samples come back widened by (v - 128) << 8.
        if (!k.wide)
            for (int16_t& v : source) v = int16_t(((v >> 8) + 128 - 128) * 256);
        const Capture cap = capture(movieOfSound(formatByte(k.coding, k.rateIndex, k.wide, k.stereo),
                                                 uint32_t(source.size() / channels), data), 0);
        // The expected signal is built for 44.1 kHz 16-bit stereo, so in another output format the
        // comparison would mean nothing.
        ASSERT_EQ(cap.format, 0xF);
        const Samples expected = atOutput(source, channels, k.rateIndex);
        EXPECT_EQ(mismatches(cap, expected), 0);
        // The sound ends where its samples end.
        EXPECT_EQ(cap.at(kFirstServiceFrame + int64_t(expected.size() / 2) + 10), 0);
    }
}

TEST(SoundDecoding, AdpcmOfTwoToFiveBitsMatchesTheDecodedSignalAcrossPackets) {
    struct Case {
        int bits, channels;
    } cases[] = {{2, 1}, {3, 1}, {4, 1}, {4, 2}, {5, 1}, {5, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.bits << " bits, " << k.channels << " channels");
        // 9000 samples per channel, the same count that is declared to the movie as the sound's
        // length.
        const Samples source = tone(9000, 44100, k.channels);
        const writer::AdpcmEncoded encoded = writer::encodeAdpcm(source, k.channels, k.bits);
        const Capture cap =
            capture(movieOfSound(formatByte(1, 3, true, k.channels == 2), 9000, encoded.data), 0);
        // The coding loses detail, so the exact comparison uses the encoder's own reconstruction
        // and not the source. The looser check against the source guards against an error that
        // encoder and decoder share; 2-bit codes follow the tone more coarsely and get the lower
        // limit of 0.8.
        const Samples expected = atOutput(encoded.decoded, k.channels, 3);
        EXPECT_EQ(mismatches(cap, expected), 0);
        // The encoder tracks the signal, so the code tables are the ones the decoder used.
        EXPECT_GT(correlation(cap, atOutput(source, k.channels, 3), kFirstServiceFrame), k.bits == 2 ? 0.8 : 0.97);
    }
}

TEST(SoundDecoding, AdpcmSkipsWholePacketsAndStopsAtTheEndOfItsData) {
    const Samples source = tone(10000, 44100, 2);
    const writer::AdpcmEncoded encoded = writer::encodeAdpcm(source, 2, 3);
    // Two decoders over the same bytes: one jumps ahead, the other decodes its way there, and both
    // must arrive in the same state.
    AdpcmDecoder skipping, reading;
    const uint8_t format = formatByte(1, 3, true, true);
    skipping.reset(format, encoded.data.data(), int32_t(encoded.data.size()));
    reading.reset(format, encoded.data.data(), int32_t(encoded.data.size()));
    // The format byte has no room for the code size; the decoder takes it from the start of the
    // data during reset.
    EXPECT_EQ(skipping.codeBits(), 3);
    EXPECT_EQ(skipping.skip(9000), 9000);
    // A null output decodes and throws the samples away. Counts here are in frames, so 9000 stands
    // for 18000 stereo values.
    EXPECT_EQ(reading.decode(nullptr, 9000), 9000);
    int16_t a[2000] = {}, b[2000] = {};
    EXPECT_EQ(skipping.decode(a, 1000), 1000);
    EXPECT_EQ(reading.decode(b, 1000), 1000);
    EXPECT_EQ(std::vector<int16_t>(a, a + 2000), std::vector<int16_t>(b, b + 2000));
    // Agreement between the two decoders could hide a common error, so the result is also held
    // against the encoder's signal. Frame 9000 of a stereo signal begins at index 18000.
    EXPECT_EQ(std::vector<int16_t>(a, a + 2000),
              std::vector<int16_t>(encoded.decoded.begin() + 18000, encoded.decoded.begin() + 20000));
    // The 10000 encoded frames are used up, so a further request yields 0 instead of reading on.
    EXPECT_EQ(reading.decode(b, 1000), 0);
    // One byte holds the code size and nothing more.
    AdpcmDecoder empty;
    empty.reset(format, encoded.data.data(), 1);
    EXPECT_EQ(empty.decode(a, 10), 0);
}

// A file that cannot be opened gives an empty result, which the caller has to check.
Bytes readFixture(const char* name) {
    const std::string path = std::string(VEXEL_SOURCE_DIR) + "/tests/sound/fixtures/" + name;
    FILE* f = std::fopen(path.c_str(), "rb");
    Bytes out;
    if (f == nullptr) return out;
    // `c` is an int so that a 0xFF byte stays distinct from EOF.
    for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(uint8_t(c));
    std::fclose(f);
    return out;
}

// The whole file through libmpg123 alone.
Samples mpg123Decode(const Bytes& file) {
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_open_feed(h);
    // The complete file is fed at once, so the loop below never has to supply more input.
    mpg123_feed(h, file.data(), file.size());
    Samples out;
    int16_t buffer[4096];
    for (;;) {
        size_t bytes = 0;
        const int status = mpg123_read(h, buffer, sizeof buffer, &bytes);
        out.insert(out.end(), buffer, buffer + bytes / 2);
        // MPG123_NEW_FORMAT only announces the output format and the loop must go on after it.
        // Other statuses end it, including the request for more data once the file is used up.
        // Samples are stored before this test, so those delivered with the last status are kept.
        if (status != MPG123_OK && status != MPG123_NEW_FORMAT) break;
    }
    mpg123_delete(h);
    return out;
}

TEST(SoundDecoding, Mp3MatchesLibmpg123DecodingTheSameFile) {
    const Bytes file = readFixture("tone22k_mono.mp3");
    ASSERT_FALSE(file.empty());
    const Samples reference = mpg123Decode(file);
    // Guards against a reference that is empty or very short, for which the correlation would
    // prove little.
    ASSERT_GT(reference.size(), 10000u);
    Bytes data = file;
    // The reference is mono, so its size is also the sample count declared for the sound.
    const Capture cap = capture(movieOfSound(formatByte(2, 2, true, false), uint32_t(reference.size()), data, 0), 0);
    const Samples expected = atOutput(reference, 1, 2);
    EXPECT_GT(correlation(cap, expected, kFirstServiceFrame), 0.999);
    EXPECT_EQ(cap.at(kFirstServiceFrame + int64_t(expected.size() / 2) + 10), 0);
}

// The fixture cut into stream blocks of whole frames, about 1837 samples (a twelfth of a
// second at 22 kHz) each.
TEST(SoundDecoding, AnMp3StreamContinuesOneDecoderAcrossItsBlocks) {
    const Bytes file = readFixture("tone22k_mono.mp3");
    // The reference decodes the undivided file, so a decoder restarted at a block boundary would
    // show as a difference.
    const Samples reference = mpg123Decode(file);
    std::vector<Bytes> blocks;
    size_t at = 0;
    int64_t cut = 0;
    Mp3FrameHeader h;
    // A header takes four bytes. Cutting ends at the first position where no valid header is
    // found.
    while (at + 4 <= file.size() && parseMp3FrameHeader(file.data() + at, file.size() - at, h)) {
        // Four bytes of block header come before the frames: the sample count, filled in once it
        // is known, and two bytes that stay zero.
        Bytes block = {0, 0, 0, 0};
        int32_t samples = 0;
        // Frames join the block while it is short of its share by more than half a frame.
        for (cut += 1837; at + 4 <= file.size() && parseMp3FrameHeader(file.data() + at, file.size() - at, h) &&
                          (samples == 0 || cut - samples > 288);) {
            // Frames are copied whole, and a block takes at least one, since `samples == 0` admits
            // the first. That keeps `at` moving.
            block.insert(block.end(), file.begin() + long(at), file.begin() + long(at + size_t(h.frameLength)));
            at += size_t(h.frameLength);
            samples += h.samplesPerFrame;
            cut -= h.samplesPerFrame;
        }
        // Low byte first: 1152 samples are stored as 0x80, 0x04.
        block[0] = uint8_t(samples), block[1] = uint8_t(samples >> 8);
        blocks.push_back(block);
    }
    ASSERT_GT(blocks.size(), 4u);
    const Bytes movie = soundMovie([&](MovieWriter& w) {
        writer::streamHead(w, formatByte(2, 2, true, false), 1837);
        // Each block is followed by its own showFrame, so the stream arrives one block per movie
        // frame.
        for (const Bytes& b : blocks) {
            writer::streamBlock(w, b);
            w.showFrame();
        }
    });
    const Capture cap = capture(movie, int32_t(blocks.size()), 300);
    EXPECT_GT(correlation(cap, atOutput(reference, 1, 2), kFirstServiceFrame), 0.999);
}

// Encodes `samples` (44.1 kHz mono) with libavcodec's Nellymoser encoder; `decoded` gets the
// library decoder's own output of the result.
Bytes nellymoserEncode(const Samples& samples, Samples& decoded) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_NELLYMOSER);
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    enc->sample_rate = 44100;
    enc->sample_fmt = AV_SAMPLE_FMT_FLT;
    av_channel_layout_default(&enc->ch_layout, 1);
    EXPECT_EQ(avcodec_open2(enc, codec, nullptr), 0);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    Bytes out;
    // Only full blocks of 256 samples are encoded. Of the 11025 samples the test passes, 43 blocks
    // or 11008 samples are used and the last 17 are dropped.
    for (size_t at = 0; at + 256 <= samples.size(); at += 256) {
        // av_frame_unref at the end of each pass clears these fields, so they are set again every
        // time, and before av_frame_get_buffer, which sizes its allocation from them.
        frame->nb_samples = 256;
        frame->format = AV_SAMPLE_FMT_FLT;
        av_channel_layout_default(&frame->ch_layout, 1);
        av_frame_get_buffer(frame, 0);
        float* f = reinterpret_cast<float*>(frame->data[0]);
        // Float samples run from -1 to 1, hence the division by 32768.
        for (int i = 0; i < 256; ++i) f[i] = samples[at + i] / 32768.0f;
        avcodec_send_frame(enc, frame);
        av_frame_unref(frame);
        // One frame sent need not mean one packet back, so everything ready is collected.
        while (avcodec_receive_packet(enc, packet) == 0) {
            out.insert(out.end(), packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
    }
    const AVCodec* dcodec = avcodec_find_decoder(AV_CODEC_ID_NELLYMOSER);
    AVCodecContext* dec = avcodec_alloc_context3(dcodec);
    dec->sample_rate = 44100;
    av_channel_layout_default(&dec->ch_layout, 1);
    avcodec_open2(dec, dcodec, nullptr);
    // One 64-byte block goes into each packet. The packet only points into `out`, which therefore
    // must not grow during this loop.
    for (size_t at = 0; at + 64 <= out.size(); at += 64) {
        packet->data = out.data() + at;
        packet->size = 64;
        avcodec_send_packet(dec, packet);
        while (avcodec_receive_frame(dec, frame) == 0) {
            const float* f = reinterpret_cast<const float*>(frame->data[0]);
            // Clamped before the conversion, because a float of 1.0 scales to 32768, one more than
            // int16_t can hold.
            for (int i = 0; i < frame->nb_samples; ++i)
                decoded.push_back(int16_t(std::lround(std::fmax(-32768.0, std::fmin(32767.0, f[i] * 32768.0)))));
            av_frame_unref(frame);
        }
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&enc);
    avcodec_free_context(&dec);
    return out;
}

TEST(SoundDecoding, NellymoserMatchesLibavcodecDecodingTheSameBlocks) {
    Samples reference;
    const Bytes data = nellymoserEncode(tone(44100 / 4, 44100, 1), reference);
    ASSERT_EQ(data.size() % 64, 0u);
    // Each 64-byte block decodes to 256 samples. This is asserted before the count is written into
    // the movie as the sound's length.
    ASSERT_EQ(reference.size(), data.size() / 64 * 256);
    const Capture cap = capture(movieOfSound(formatByte(6, 3, true, false), uint32_t(reference.size()), data), 0);
    EXPECT_GT(correlation(cap, atOutput(reference, 1, 3), kFirstServiceFrame), 0.999);
}

}  // namespace
}  // namespace vexel::soundtest
