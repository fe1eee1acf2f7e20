// The native side of the Sound object heard through the capture: volume and pan of a clip's
// channels, starting an attached sound with an offset and loops, duration, position,
// stopping and the completion count.
#include "core/movie/movie_sound.h"
#include "core/sound/sound_control.h"
#include "tests/sound/sound_capture_fixture.h"

namespace vexel::soundtest {
namespace {

// A movie of `frames` frames whose first frame starts a loud stereo sound.
Bytes stereoLevelMovie(int frames = 2) {
    return soundMovie([](MovieWriter& w) {
        Samples s;
        for (int i = 0; i < 20000; ++i) s.insert(s.end(), {20000, 20000});
        writer::defineSound(w, 1, 0x3F, 20000, writer::pcmBytes(s, true));
        writer::defineSound(w, 2, 0x3A, 22050, writer::pcmBytes(Samples(22050, 1000), true));
        writer::startSound(w, 1);
    }, frames);
}

TEST(SoundControl, PanAndVolumeFollowTheSetters) {
    struct Case {
        int32_t pan, volume;
        int32_t left, right, reportedPan;
    } cases[] = {{-30, 100, 20000, 14000, -30}, {30, 100, 14000, 20000, 30}, {0, 50, 10000, 10000, 0},
                 {-100, 200, 32767, 0, -100}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "pan " << k.pan << " volume " << k.volume);
        std::unique_ptr<SoundControl> control;
        const Capture cap = capture(stereoLevelMovie(), 0, 400, 0xF, [&](Player& p) {
            control = std::make_unique<SoundControl>(p.sound);
            control->setScope(&p.level0, &p.level0.ownSoundTransform);
            control->setPan(k.pan);
            control->setVolume(k.volume);
            EXPECT_EQ(control->pan(), k.reportedPan);
            EXPECT_EQ(control->volume(), k.volume);
        }, [&](Player&) { control.reset(); });
        EXPECT_EQ(cap.at(kFirstServiceFrame + 10, 0), k.left);
        EXPECT_EQ(cap.at(kFirstServiceFrame + 10, 1), k.right);
    }
}

TEST(SoundControl, TransformsSetOnlyTheNamedFieldsAndWithoutAClipActGlobally) {
    std::unique_ptr<SoundControl> control;
    const Capture cap = capture(stereoLevelMovie(), 0, 400, 0xF, [&](Player& p) {
        control = std::make_unique<SoundControl>(p.sound);
        PartialSoundTransform swap;
        swap.hasLl = swap.hasLr = true;
        swap.ll = 0;
        swap.lr = 50;
        control->setTransform(swap);
        const SoundTransform t = control->transform();
        EXPECT_EQ(t, (SoundTransform{100, 0, 50, 100, 0}));
        EXPECT_EQ(p.sound.globalTransform, t);
    }, [&](Player&) { control.reset(); });
    EXPECT_EQ(cap.at(kFirstServiceFrame + 10, 0), 10000);
    EXPECT_EQ(cap.at(kFirstServiceFrame + 10, 1), 20000);
}

TEST(SoundControl, AnAttachedSoundStartsAtItsOffsetLoopsAndReportsItsEnd) {
    std::unique_ptr<SoundControl> control;
    const Capture cap = capture(soundMovie([](MovieWriter& w) {
        writer::defineSound(w, 2, 0x3A, 22050, writer::pcmBytes(Samples(22050, 1000), true));
    }, 2), 1, 3000, 0xF, [&](Player& p) {
        control = std::make_unique<SoundControl>(p.sound);
        const Character* c = p.level0.dictionary.findCharacter(2);
        ASSERT_NE(c, nullptr);
        control->attach(soundSourceOf(*c));
        EXPECT_EQ(control->duration(), 1000);
        EXPECT_TRUE(control->start(0.5, 2));
        EXPECT_GE(control->position(), 500);
    }, [&](Player&) {
        EXPECT_EQ(control->takeCompletions(), 1);
        EXPECT_EQ(control->position(), 1000);
        control.reset();
    });
    // Half a second, twice, at the output rate, and the mean of the last sample and silence.
    int64_t heard = 0;
    for (int64_t f = 0; f < cap.frameCount(); ++f) heard += cap.at(f) != 0;
    EXPECT_EQ(heard, 2 * 22050 + 1);
}

TEST(SoundControl, StopEndsTheSoundsOfItsClip) {
    std::unique_ptr<SoundControl> control;
    // One frame, so the movie does not loop back to its start-sound tag.
    const Capture cap = capture(stereoLevelMovie(1), 0, 400, 0xF, [&](Player& p) {
        control = std::make_unique<SoundControl>(p.sound);
        control->setScope(&p.level0, &p.level0.ownSoundTransform);
        control->stop();
    }, [&](Player&) { control.reset(); });
    EXPECT_EQ(cap.firstSound(), -1);
}

}  // namespace
}  // namespace vexel::soundtest
