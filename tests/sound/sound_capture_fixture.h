// Movies with sounds played through the headless capture, as vexel-render --audio plays
// them: the recording of the device from the moment frame 0 is shown, the frame log, and
// reference signals to compare it with.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/movie/player.h"
#include "host/headless/headless_host.h"
#include "host/headless/sound_capture.h"
#include "tools/moviewriter/definitions.h"
#include "tools/moviewriter/sound_encoding.h"

namespace vexel::soundtest {

using Bytes = std::vector<uint8_t>;
using Samples = std::vector<int16_t>;
using writer::MovieWriter;

// The first device frame a sound started on frame 0 plays from: the device opens at 0 ms and
// the first service, at 23 ms, queues the first buffer at ceil(23 * 44.1).
constexpr int64_t kFirstServiceFrame = 1015;

struct FrameLine {
    int32_t advance;
    uint32_t ms;
    int32_t frame;
};

struct Capture {
    uint8_t format = 0;
    Bytes bytes;
    std::vector<FrameLine> frames;

    int channels() const { return soundFormatChannels(format); }
    int64_t frameCount() const { return int64_t(bytes.size()) / (channels() * soundFormatBits(format) / 8); }
    // Sample `channel` of device frame `frame` as a signed 16-bit value.
    int32_t at(int64_t frame, int channel = 0) const {
        if (soundFormatBits(format) == 8) return (int32_t(bytes[size_t(frame * channels() + channel)]) - 128) * 256;
        const size_t i = size_t(frame * channels() + channel) * 2;
        return int16_t(bytes[i] | (bytes[i + 1] << 8));
    }
    // The first frame with a sample other than silence, or -1.
    int64_t firstSound() const {
        for (int64_t f = 0; f < frameCount(); ++f)
            for (int c = 0; c < channels(); ++c)
                if (at(f, c) != 0) return f;
        return -1;
    }
};

class FrameRecorder final : public FrameAdvanceObserver {
public:
    FrameRecorder(HeadlessHost& host, Player& player, Capture& out) : host(host), player(player), out(out) {}
    void frameAdvanced(int32_t advance) override {
        out.frames.push_back({advance, host.now, player.level0.currentFrame});
    }

private:
    HeadlessHost& host;
    Player& player;
    Capture& out;
};

// Plays `movie` to frame advance `last` and `tailMs` beyond; `setup` runs once frame 0 is
// shown (before any tick), `teardown` when the clock has stopped.
inline Capture capture(const Bytes& movie, int32_t last, uint32_t tailMs = 1000, uint8_t best = 0xF,
                       const std::function<void(Player&)>& setup = {},
                       const std::function<void(Player&)>& teardown = {}) {
    Capture result;
    HeadlessHost host;
    CaptureSoundDevice device(host, best);
    host.sound = &device;
    auto player = std::make_unique<Player>(&host);
    FrameRecorder recorder(host, *player, result);
    MovieStream& s = player->level0;
    for (size_t at = 0; at < movie.size(); at += 1024) {
        s.pushData(movie.data() + at, int32_t(movie.size() - at < 1024 ? movie.size() - at : 1024));
        s.updateProgress();
    }
    s.finishLoad(true, s.version);
    s.updateProgress();
    EXPECT_TRUE(player->started);
    if (setup) setup(*player);
    recorder.frameAdvanced(0);
    player->frameDriver.advanceObserver = &recorder;
    CaptureClock clock(host, *player, device);
    while (player->frameDriver.framesAdvanced < last && host.now < 600000) clock.runTo(host.now + 1);
    const uint32_t lastMs = host.now;
    clock.runTo(lastMs + tailMs);
    result.format = device.recordedFormat();
    result.bytes = device.recording(captureFrames(lastMs, tailMs, device.rate()));
    player->frameDriver.advanceObserver = nullptr;
    if (teardown) teardown(*player);
    player->sound.reset();
    return result;
}

// A movie of `frames` frames at `fps` whose tags `body` writes before the first frame tag.
inline Bytes soundMovie(const std::function<void(MovieWriter&)>& body, int frames = 1, int fps = 12) {
    writer::MovieHeader header;
    header.frameRate = uint16_t(fps << 8);
    MovieWriter w(header);
    body(w);
    for (int i = 0; i < frames; ++i) w.showFrame();
    return w.finish();
}

// A sum of two sines at `rate`, interleaved over `channels` (the right one inverted).
inline Samples tone(int32_t frames, int32_t rate, int channels, double amplitude = 12000) {
    Samples out;
    for (int32_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double v = amplitude * (0.7 * std::sin(2 * M_PI * 440 * t) + 0.3 * std::sin(2 * M_PI * 1375 * t));
        out.push_back(int16_t(std::lround(v)));
        if (channels == 2) out.push_back(int16_t(-std::lround(v)));
    }
    return out;
}

inline uint8_t formatByte(int coding, int rateIndex, bool sixteenBit, bool stereo) {
    return uint8_t(coding << 4 | rateIndex << 2 | (sixteenBit ? 2 : 0) | (stereo ? 1 : 0));
}

}  // namespace vexel::soundtest
