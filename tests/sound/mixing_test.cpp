// The mixer heard through the capture: overlapping sounds, loops, in and out points,
// envelopes, the stop and no-multiple flags, the channel limit, transforms, the output
// format and the device closing after silence.
#include "core/movie/display_list.h"
#include "core/movie/display_object.h"
#include "tests/sound/sound_capture_fixture.h"
#include "tools/moviewriter/display.h"

namespace vexel::soundtest {
namespace {

constexpr uint8_t kMono44k = 0x3E;  // uncompressed little-endian, 44.1 kHz, 16-bit, mono

Bytes level(int32_t frames, int16_t value) { return writer::pcmBytes(Samples(size_t(frames), value), true); }

// Sound `id`: 16-bit mono 44.1 kHz samples counting up from 1, so positions can be read back.
Bytes ramp(int32_t frames) {
    Samples s;
    for (int32_t i = 0; i < frames; ++i) s.push_back(int16_t(1 + i));
    return writer::pcmBytes(s, true);
}

void defineLevel(MovieWriter& w, uint16_t id, int32_t frames, int16_t value) {
    writer::defineSound(w, id, kMono44k, uint32_t(frames), level(frames, value));
}

// The run of left samples from `from` while they are not silence.
Samples heard(const Capture& cap, int64_t from = kFirstServiceFrame) {
    Samples out;
    for (int64_t f = from; f < cap.frameCount() && cap.at(f) != 0; ++f) out.push_back(int16_t(cap.at(f)));
    return out;
}

TEST(SoundMixing, OverlappingSoundsAddAndSaturate) {
    const Capture cap = capture(soundMovie([](MovieWriter& w) {
        defineLevel(w, 1, 4000, 20000);
        defineLevel(w, 2, 2000, 18000);
        writer::startSound(w, 1);
        writer::startSound(w, 2);
    }), 0);
    EXPECT_EQ(cap.at(kFirstServiceFrame + 100, 0), 32767);
    EXPECT_EQ(cap.at(kFirstServiceFrame + 100, 1), 32767);
    EXPECT_EQ(cap.at(kFirstServiceFrame + 3000), 20000);
    const Capture low = capture(soundMovie([](MovieWriter& w) {
        defineLevel(w, 1, 4000, -20000);
        defineLevel(w, 2, 2000, -18000);
        writer::startSound(w, 1);
        writer::startSound(w, 2);
    }), 0);
    EXPECT_EQ(low.at(kFirstServiceFrame + 100), -32768);
}

TEST(SoundMixing, LoopsAndInAndOutPointsChooseTheSamplesPlayed) {
    struct Case {
        int64_t in, out;
        int32_t loops;
        Samples expected;
    };
    auto range = [](int first, int last, int times) {
        Samples s;
        for (int t = 0; t < times; ++t)
            for (int v = first; v <= last; ++v) s.push_back(int16_t(v));
        return s;
    };
    const Case cases[] = {
        {-1, -1, -1, range(1, 3000, 1)},   {-1, -1, 0, range(1, 3000, 1)},  {-1, -1, 1, range(1, 3000, 1)},
        {-1, -1, 3, range(1, 3000, 3)},    {200, 700, -1, range(201, 700, 1)}, {200, 700, 2, range(201, 700, 2)},
        {700, 700, -1, {}},                {900, 700, 3, {}},                {2500, 99999, -1, range(2501, 3000, 1)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "in " << k.in << " out " << k.out << " loops " << k.loops);
        writer::SoundInfoRecord info;
        info.inPoint = k.in;
        info.outPoint = k.out;
        info.loops = k.loops;
        const Capture cap = capture(soundMovie([&](MovieWriter& w) {
            writer::defineSound(w, 1, kMono44k, 3000, ramp(3000));
            writer::startSound(w, 1, info);
        }), 0);
        EXPECT_EQ(heard(cap), k.expected);
    }
}

TEST(SoundMixing, InPointsOfSlowerSoundsCountIn44kSamples) {
    writer::SoundInfoRecord info;
    info.inPoint = 400;  // 200 samples of the 22 kHz sound
    const Capture cap = capture(soundMovie([&](MovieWriter& w) {
        writer::defineSound(w, 1, 0x3A, 1000, ramp(1000));  // 22 kHz, 16-bit, mono
        writer::startSound(w, 1, info);
    }), 0);
    const Samples s = heard(cap);
    // 800 samples doubled; the silence after the last one starts with their mean.
    ASSERT_EQ(s.size(), 1601u);
    EXPECT_EQ(s[1], 201);
    EXPECT_EQ(s[1599], 1000);
    EXPECT_EQ(s[1600], 500);
}

TEST(SoundMixing, AnEnvelopeShapesEachSideBetweenItsPoints) {
    writer::SoundInfoRecord info;
    // The third point is out of order: past the second, the last point's levels hold.
    info.envelope = {{1000, 0, 32768}, {3000, 32768, 0}, {500, 16384, 16384}};
    const Capture cap = capture(soundMovie([&](MovieWriter& w) {
        defineLevel(w, 1, 5000, 16000);
        writer::startSound(w, 1, info);
    }), 0);
    struct Probe {
        int64_t at;
        int32_t left, right;
    } probes[] = {{0, 0, 16000}, {999, 0, 16000}, {2000, 8000, 8000}, {2500, 12000, 4000}, {4500, 8000, 8000}};
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.at);
        EXPECT_EQ(cap.at(kFirstServiceFrame + p.at, 0), p.left);
        EXPECT_EQ(cap.at(kFirstServiceFrame + p.at, 1), p.right);
    }
}

TEST(SoundMixing, TheStopFlagStopsASoundAndNoMultipleKeepsOneInstance) {
    writer::SoundInfoRecord stop, once;
    stop.stop = true;
    once.noMultiple = true;
    // Frame 0 starts the long sound; frame 1 may not start it again; frame 6 stops it.
    const Capture cap = capture(soundMovie([&](MovieWriter& w) {
        defineLevel(w, 1, 44100, 10000);
        writer::startSound(w, 1);
        w.showFrame();
        writer::startSound(w, 1, once);
        for (int i = 0; i < 5; ++i) w.showFrame();
        writer::startSound(w, 1, stop);
    }, 20), 8, 300);
    const int64_t frame6 = int64_t(cap.frames[6].ms) * 441 / 10;
    for (int64_t f = kFirstServiceFrame; f < frame6; f += 97) ASSERT_EQ(cap.at(f), 10000) << f;
    // The buffers queued before the stop still play; nothing after them.
    const int64_t silent = heard(cap).size() + kFirstServiceFrame;
    EXPECT_GT(silent, frame6);
    EXPECT_LE(silent, frame6 + 5 * 2048);
    for (int64_t f = silent; f < cap.frameCount(); f += 97) ASSERT_EQ(cap.at(f), 0) << f;
}

TEST(SoundMixing, ANinthEventSoundDoesNotPlay) {
    const Capture cap = capture(soundMovie([](MovieWriter& w) {
        for (uint16_t id = 1; id <= 9; ++id) defineLevel(w, id, 3000, 1000);
        for (uint16_t id = 1; id <= 9; ++id) writer::startSound(w, id);
    }), 0);
    EXPECT_EQ(cap.at(kFirstServiceFrame + 10), 8000);
}

TEST(SoundMixing, ClipAndGlobalTransformsSetVolumeAndPan) {
    struct Case {
        SoundTransform clip, global;
        int32_t left, right;
    } cases[] = {
        {{200, 100, 0, 100, 0}, {}, 32767, -32768},  // volume 200 saturates instead of wrapping
        {{50, 100, 0, 100, 0}, {}, 10000, -10000},
        {{100, 100, 0, 70, 0}, {}, 20000, -14000},  // pan -30
        {{100, 70, 0, 100, 0}, {50, 100, 0, 100, 0}, 7000, -10000},
        {{100, 0, 100, 100, 0}, {}, -20000, -20000},  // both sides hear the right input
        {{100, 0, 100, 0, 100}, {}, -20000, 20000},   // the sides swap
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "clip volume " << k.clip.volume << " ll " << k.clip.ll);
        const Capture cap = capture(soundMovie([](MovieWriter& w) {
            Samples s;
            for (int i = 0; i < 3000; ++i) s.insert(s.end(), {20000, -20000});
            writer::defineSound(w, 1, 0x3F, 3000, writer::pcmBytes(s, true));
            w.showFrame();
            writer::startSound(w, 1);
        }, 2), 1, 1000, 0xF, [&](Player& p) {
            p.level0.ownSoundTransform = k.clip;
            p.sound.globalTransform = k.global;
        });
        const int64_t at = cap.firstSound() + 100;
        EXPECT_EQ(cap.at(at, 0), k.left);
        EXPECT_EQ(cap.at(at, 1), k.right);
    }
}

TEST(SoundMixing, MutingSilencesEverySoundAndKeepsTheDeviceRunning) {
    bool open = false;
    const Capture cap = capture(soundMovie([](MovieWriter& w) {
        defineLevel(w, 1, 44100, 12800);
        writer::startSound(w, 1);
    }), 0, 300, 0xF, [](Player& p) { p.sound.muted = true; }, [&](Player& p) { open = p.sound.deviceOpen(); });
    EXPECT_EQ(cap.firstSound(), -1);
    EXPECT_TRUE(open);
}

TEST(SoundMixing, ASpritesSoundsTakeTheTransformsOfTheClipsAroundIt) {
    // The sprite starts the sound in its second frame, after the test has set the transforms.
    const Bytes movie = soundMovie([](MovieWriter& w) {
        defineLevel(w, 1, 3000, 20000);
        MovieWriter inner;
        inner.showFrame();
        writer::startSound(inner, 1);
        inner.showFrame();
        for (int i = 0; i < 10; ++i) inner.showFrame();
        writer::defineSprite(w, 2, inner);
        writer::Place2 place;
        place.characterId = 2;
        writer::placeObject2(w, place);
    }, 12);
    const Capture cap = capture(movie, 2, 300, 0xF, [](Player& p) {
        p.level0.ownSoundTransform.volume = 50;
        DisplayObject* clip = p.frameDriver.stage.findChild(p.level0.rootInstance, 1);
        ASSERT_NE(clip, nullptr);
        ASSERT_NE(clip->timeline, nullptr);
        clip->timeline->ownSoundTransform.ll = 50;
    });
    const int64_t at = cap.firstSound() + 100;
    EXPECT_EQ(cap.at(at, 0), 5000);
    EXPECT_EQ(cap.at(at, 1), 10000);
}

TEST(SoundMixing, TheDeviceFormatDecidesTheOutput) {
    struct Case {
        uint8_t best;
        int32_t rate, channels, bits;
    } cases[] = {{0xF, 44100, 2, 16}, {0xD, 44100, 2, 8}, {0xA, 22050, 1, 16}, {0x4, 11025, 1, 8}};
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.best));
        const Capture cap = capture(soundMovie([](MovieWriter& w) {
            defineLevel(w, 1, 44100, 12800);
            writer::startSound(w, 1);
        }), 0, 500, k.best);
        EXPECT_EQ(cap.format, k.best);
        EXPECT_EQ(cap.frameCount(), int64_t(k.rate) / 2);
        // The first buffer is queued at the first service, half a buffer's time after the
        // device opened (23 ms for 2048 frames at 44.1 kHz, 93 ms for 4096 at 22 kHz).
        const int32_t period = soundServiceTiming(soundBufferFrames44k(8192, k.best)).periodMs;
        const int64_t first = (period * int64_t(k.rate) + 999) / 1000;
        EXPECT_EQ(cap.at(first - 1), 0);
        EXPECT_EQ(cap.at(first + 5, k.channels - 1), 12800);
    }
}

TEST(SoundMixing, TheDeviceClosesAfterSilenceAndOpensAgainForTheNextSound) {
    // A short sound at frame 0 and another at frame 24, two seconds later.
    const Capture cap = capture(soundMovie([](MovieWriter& w) {
        defineLevel(w, 1, 1000, 5000);
        writer::startSound(w, 1);
        for (int i = 0; i < 24; ++i) w.showFrame();
        writer::startSound(w, 1);
    }), 24);
    ASSERT_GE(cap.frames.size(), 25u);
    const uint32_t start = cap.frames[24].ms;
    EXPECT_EQ(heard(cap).size(), 1000u);
    // Had the device stayed open, the sound would start at a buffer boundary of the first
    // opening; it starts one service period after its own opening instead.
    const int64_t reopened = ((start + 23) * int64_t(44100) + 999) / 1000;
    EXPECT_EQ(cap.at(reopened - 1), 0);
    EXPECT_EQ(heard(cap, reopened).size(), 1000u);
}

}  // namespace
}  // namespace vexel::soundtest
