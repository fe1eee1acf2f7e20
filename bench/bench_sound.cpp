// Sound costs per second of audio. Mixing eight ADPCM channels into 44.1 kHz stereo buffers
// beside a plain copy-and-add of the same decoded samples (goal: under 2 ms per second of
// audio); MP3 decoding through the engine's decoder beside libmpg123 alone on the same file
// (goal: within 1.1 times).
#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/sound/sound_decoder.h"
#include "core/sound/sound_mixer.h"
#include "host/headless/headless_host.h"
#include "tools/moviewriter/sound_encoding.h"

namespace {

constexpr int kChannels = 8;
constexpr int32_t kFrames = 2048;  // one 8192-byte buffer of 44.1 kHz 16-bit stereo
constexpr int32_t kSoundFrames = 44100 * 4;

// A device that takes every buffer and plays nothing; the benchmark returns them itself.
class QuietDevice final : public vexel::SoundDevice {
public:
    vexel::SoundOutputInfo queryOutput(vexel::SoundClient*, uint8_t format) override { return {4, 8192, format}; }
    void soundShutdown() override {}
    bool soundOpen(uint8_t) override { return true; }
    bool soundClose() override { return true; }
    void soundPrepare(const vexel::SoundBufferRecord&) override {}
    void soundQueue(const vexel::SoundBufferRecord& buffer) override { last = buffer.index; }
    void soundUnprepare(const vexel::SoundBufferRecord&) override {}
    void lock() override {}
    void unlock() override {}
    int32_t last = 0;
};

std::vector<int16_t> signal(int seed) {
    std::vector<int16_t> s(kSoundFrames);
    uint32_t x = uint32_t(seed) * 2654435761u;
    int32_t v = 0;
    for (int16_t& out : s) {
        x = x * 1103515245 + 12345;
        // A random walk: noisy enough to use every code, smooth enough to sound like audio.
        v = v * 15 / 16 + int32_t((x >> 8) & 0x3FF) - 512;
        out = int16_t(v < -20000 ? -20000 : (v > 20000 ? 20000 : v));
    }
    return s;
}

const std::vector<vexel::writer::AdpcmEncoded>& sounds() {
    static const std::vector<vexel::writer::AdpcmEncoded> encoded = [] {
        std::vector<vexel::writer::AdpcmEncoded> out;
        for (int i = 0; i < kChannels; ++i) out.push_back(vexel::writer::encodeAdpcm(signal(i), 1, 4));
        return out;
    }();
    return encoded;
}

// CPU milliseconds per second of audio, from the seconds of audio made in the run.
void perAudioSecond(benchmark::State& state, double audioSeconds) {
    state.counters["ms_per_audio_s"] =
        benchmark::Counter(audioSeconds / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void MixEightAdpcmChannels(benchmark::State& state) {
    vexel::HeadlessHost host;
    QuietDevice device;
    host.sound = &device;
    vexel::SoundMixer mixer;
    mixer.attach(&host);
    for (const auto& s : sounds()) {
        vexel::SoundSource source{0x1E, uint32_t(kSoundFrames), s.data.data(), int32_t(s.data.size()), 0};
        vexel::SoundStartInfo info;
        info.flags = vexel::kSoundInfoHasLoops;
        info.loops = 65535;
        vexel::SoundChannel* c = vexel::SoundChannel::createEvent(source, info);
        mixer.addChannel(c);
        c->release();
    }
    mixer.soundService();  // the ring is filled once; each step below refills one buffer
    mixer.soundService();
    for (auto _ : state) {
        mixer.bufferDone(device.last);
        mixer.soundService();
    }
    state.SetLabel(std::to_string(mixer.playingCount()) + " channels");
    perAudioSecond(state, double(state.iterations()) * kFrames / 44100.0);
    mixer.reset();
}
BENCHMARK(MixEightAdpcmChannels);

// The same decoded samples copied and added with saturation: the floor for any mixer.
void CopyAndAddBaseline(benchmark::State& state) {
    std::vector<int16_t> out(kFrames * 2);
    std::vector<int32_t> sum(kFrames * 2);
    int32_t at = 0;
    for (auto _ : state) {
        for (int c = 0; c < kChannels; ++c) {
            const int16_t* in = sounds()[size_t(c)].decoded.data() + at;
            if (c == 0) {
                for (int32_t i = 0; i < kFrames; ++i) sum[2 * i] = sum[2 * i + 1] = in[i];
            } else {
                for (int32_t i = 0; i < kFrames; ++i) sum[2 * i] += in[i], sum[2 * i + 1] += in[i];
            }
        }
        for (int32_t i = 0; i < kFrames * 2; ++i) out[size_t(i)] = int16_t(sum[size_t(i)] < -32768 ? -32768 : (sum[size_t(i)] > 32767 ? 32767 : sum[size_t(i)]));
        benchmark::DoNotOptimize(out.data());
        at = (at + kFrames) % (kSoundFrames - kFrames);
    }
    perAudioSecond(state, double(state.iterations()) * kFrames / 44100.0);
}
BENCHMARK(CopyAndAddBaseline);

// The project's MP3 fixture repeated to about 10 seconds.
const std::vector<uint8_t>& mp3() {
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> one, out;
        if (FILE* f = std::fopen(VEXEL_SOURCE_DIR "/tests/sound/fixtures/tone22k_mono.mp3", "rb")) {
            for (int c; (c = std::fgetc(f)) != EOF;) one.push_back(uint8_t(c));
            std::fclose(f);
        }
        for (int i = 0; i < 20; ++i) out.insert(out.end(), one.begin(), one.end());
        return out;
    }();
    return data;
}

void Mp3ThroughTheEngine(benchmark::State& state) {
    auto decoder = vexel::createSoundDecoder(0x2A);
    std::vector<int16_t> out(4096);
    int64_t samples = 0;
    for (auto _ : state) {
        decoder->reset(0x2A, mp3().data(), int32_t(mp3().size()));
        for (int32_t got; (got = decoder->decode(out.data(), 4096)) > 0;) samples += got;
    }
    perAudioSecond(state, double(samples) / 22050.0);
}
BENCHMARK(Mp3ThroughTheEngine);

void Mp3Libmpg123Alone(benchmark::State& state) {
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    std::vector<int16_t> out(4096);
    int64_t samples = 0;
    for (auto _ : state) {
        mpg123_open_feed(h);
        mpg123_feed(h, mp3().data(), mp3().size());
        for (;;) {
            size_t bytes = 0;
            const int status = mpg123_read(h, out.data(), out.size() * 2, &bytes);
            samples += int64_t(bytes / 2);
            if (status != MPG123_OK && status != MPG123_NEW_FORMAT) break;
        }
        mpg123_close(h);
    }
    mpg123_delete(h);
    perAudioSecond(state, double(samples) / 22050.0);
}
BENCHMARK(Mp3Libmpg123Alone);

}  // namespace

BENCHMARK_MAIN();
