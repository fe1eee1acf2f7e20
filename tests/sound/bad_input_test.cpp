// Sound tags and data that disagree with themselves play what they can, or nothing: counts
// that differ from the data, ADPCM cut short, MP3 frames with bad or free-format headers,
// stream blocks before their head, crowded envelopes and long loops.
#include "tests/sound/sound_capture_fixture.h"

namespace vexel::soundtest {
namespace {

int64_t heardFrames(const Capture& cap) {
    int64_t n = 0;
    for (int64_t f = 0; f < cap.frameCount(); ++f) n += cap.at(f) != 0;
    return n;
}

Bytes oneSound(uint8_t format, uint32_t samples, const Bytes& data, const writer::SoundInfoRecord& info = {},
               std::optional<uint16_t> seek = {}) {
    return soundMovie([&](MovieWriter& w) {
        writer::defineSound(w, 1, format, samples, data, seek);
        writer::startSound(w, 1, info);
    });
}

TEST(SoundBadInput, CountsAndDataThatDisagreePlayTheShorterOfThem) {
    const Bytes pcm = writer::pcmBytes(Samples(1000, 3000), true);
    EXPECT_EQ(heardFrames(capture(oneSound(0x3E, 500, pcm), 0, 300)), 500);
    EXPECT_EQ(heardFrames(capture(oneSound(0x3E, 90000, pcm), 0, 300)), 1000);
    // An odd byte at the end of 16-bit data is not a sample.
    Bytes odd = pcm;
    odd.push_back(0x7F);
    EXPECT_EQ(heardFrames(capture(oneSound(0x3E, 2000, odd), 0, 300)), 1000);
    EXPECT_EQ(heardFrames(capture(oneSound(0x3E, 2000, {}), 0, 300)), 0);
}

TEST(SoundBadInput, AdpcmCutInsideAPacketHeaderOrCodeEndsThere) {
    const writer::AdpcmEncoded encoded = writer::encodeAdpcm(tone(6000, 44100, 1, 20000), 1, 4);
    for (size_t cut : {size_t(1), size_t(3), size_t(100), encoded.data.size() / 2}) {
        SCOPED_TRACE(cut);
        const Bytes data(encoded.data.begin(), encoded.data.begin() + long(cut));
        const Capture cap = capture(oneSound(0x1E, 6000, data), 0, 300);
        // 2 bits of code size and a 22-bit header, then 4 bits a sample.
        const int64_t whole = cut * 8 < 24 ? 0 : 1 + int64_t(cut * 8 - 24) / 4;
        EXPECT_LE(heardFrames(cap), whole);
        EXPECT_GE(heardFrames(cap), whole - 40);  // the tone crosses zero now and then
    }
}

TEST(SoundBadInput, Mp3WithoutValidFramesIsSilence) {
    // Free-format bitrate, a reserved layer and a header cut short: no frame is decoded.
    const Bytes freeFormat = {0xFF, 0xFB, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes badLayer = {0xFF, 0xFF, 0x90, 0x00, 1, 2, 3, 4};
    const Bytes shortHeader = {0xFF, 0xFB};
    for (const Bytes& data : {freeFormat, badLayer, shortHeader}) {
        const Capture cap = capture(oneSound(0x2E, 5000, data, {}, 0), 0, 300);
        EXPECT_EQ(cap.firstSound(), -1);
    }
}

TEST(SoundBadInput, StreamBlocksBeforeTheirHeadAreNotPlayed) {
    const Capture cap = capture(soundMovie([](MovieWriter& w) {
        for (int k = 0; k < 3; ++k) {
            writer::streamBlock(w, writer::pcmBytes(Samples(3675, 4000), true));
            w.showFrame();
        }
    }), 2, 300);
    EXPECT_EQ(cap.firstSound(), -1);
}

TEST(SoundBadInput, CrowdedEnvelopesAndLongLoopsStayBounded) {
    writer::SoundInfoRecord info;
    for (int i = 0; i < 255; ++i)
        info.envelope.push_back({uint32_t((255 - i) * 37), uint16_t(32768 - i * 128), uint16_t(i * 128)});
    info.loops = 65535;
    // A one-sample loop 65535 times takes 65535 samples; before the first point (in list
    // order) its levels hold: full on the left.
    info.inPoint = 10;
    info.outPoint = 11;
    const Capture cap = capture(oneSound(0x3E, 44100, writer::pcmBytes(Samples(44100, 16000), true), info), 0, 2000);
    EXPECT_EQ(heardFrames(cap), 65535);
    EXPECT_EQ(cap.at(cap.firstSound() + 100), 16000);
}

}  // namespace
}  // namespace vexel::soundtest
