/*
 * Checks how a device format is chosen, timed and decoded, then runs SdlSoundDevice on SDL's disk
 * driver, which writes the stream to a file so that its bytes can be compared with the bytes
 * queued. A device is queried with its client, opened, fed, closed and shut down, and the file is
 * read only after that. Environment variables pick the driver; they belong to the whole process,
 * so they are set before a device is built and cleared after the test. Buffers come back on other
 * threads, so the tests poll with a time limit instead of expecting results at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/movie/player.h"
#include "host/headless/headless_host.h"
#include "host/platform/sound_output.h"
#include "tests/host/process_helpers.h"
#include "tools/moviewriter/definitions.h"
#include "tools/moviewriter/sound_encoding.h"

namespace vexel {
namespace {

// The low nibble is a set of flags: 0x0C holds the rate step, 0x02 means 16-bit and 0x01 means
// stereo. So 0x0B is 22.05 kHz 16-bit stereo, and 0x05 is 11.025 kHz 8-bit stereo. The requested
// low nibble does not limit the answer: 0x50 comes back as 0x5F.
TEST(SoundFormatTest, FallbackOrderFollowsWhatTheDeviceLacks) {
    struct Case {
        const char* name;
        bool mono44, mono22, stereo22;
        uint8_t requested;
        uint8_t expected;
    } cases[] = {
        {"everything", true, true, true, 0x0F, 0x0F},
        {"no 44.1 kHz", false, true, true, 0x0F, 0x0B},
        {"no 22.05 kHz 16-bit mono", false, false, true, 0x0F, 0x05},
        {"no 22.05 kHz 16-bit at all", false, false, false, 0x0F, 0x04},
        {"only 44.1 mono but not 22.05 stereo", true, true, false, 0x0F, 0x0E},
        {"high nibble kept", true, true, true, 0x50, 0x5F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> asked;
        auto probe = [&](int32_t rate, int32_t bits, int32_t channels) {
            asked.push_back(std::to_string(rate) + "/" + std::to_string(bits) + "/" +
                            std::to_string(channels));
            if (bits != 16) return false;
            if (rate == 44100 && channels == 1) return c.mono44;
            if (rate == 22050 && channels == 1) return c.mono22;
            if (rate == 22050 && channels == 2) return c.stereo22;
            return false;
        };
        EXPECT_EQ(bestSoundFormat(c.requested, probe), c.expected);
        // The same four questions are asked whatever the answers are, with 22.05 kHz mono asked
        // twice. Stopping at the first usable format would break this list.
        EXPECT_EQ(asked, (std::vector<std::string>{"44100/16/1", "22050/16/1", "22050/16/2",
                                                  "22050/16/1"}));
    }
}

TEST(SoundFormatTest, ServiceTimerRunsAtHalfTheBufferDuration) {
    // 2048 frames at 44.1 kHz last 46.44 ms, kept as 46. The period is half of that, and the
    // resolution is half the period with the fraction dropped: 23 / 2 gives 11.
    SoundServiceTiming timing = soundServiceTiming(2048);
    EXPECT_EQ(timing.durationMs, 46);
    EXPECT_EQ(timing.periodMs, 23);
    EXPECT_EQ(timing.resolutionMs, 11);
    EXPECT_EQ(soundServiceTiming(8192).durationMs, 186);  // 185.76, rounded by fixedDiv
}

TEST(SoundFormatTest, FormatCodesDecode) {
    EXPECT_EQ(soundFormatRate(0x0F), 44100);
    EXPECT_EQ(soundFormatRate(0x08), 22050);
    EXPECT_EQ(soundFormatRate(0x04), 11025);
    EXPECT_EQ(soundFormatRate(0x00), 5512);
    // A high nibble of 5 overrides the rate flags, so 0x5F is 8000 Hz although its low nibble
    // alone would mean 44100.
    EXPECT_EQ(soundFormatRate(0x5F), 8000);
    EXPECT_EQ(soundFormatChannels(0x0E), 1);
    EXPECT_EQ(soundFormatBits(0x0D), 8);
}

// Records what the device hands back, as the engine's mixer would.
class RecordingClient : public SoundClient {
public:
    void bufferDone(int32_t index) override {
        // The device calls this from its own thread while the test polls doneSoFar, so both take
        // the mutex, and doneSoFar returns a copy that stays valid once the mutex is released.
        std::lock_guard<std::mutex> hold(mutex);
        done.push_back(index);
    }
    void soundService() override { ++services; }
    std::vector<int32_t> doneSoFar() {
        std::lock_guard<std::mutex> hold(mutex);
        return done;
    }
    std::mutex mutex;
    std::vector<int32_t> done;
    std::atomic<int> services{0};
};

class DiskSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL reads these variables when its audio starts, so the tests build their device in the
        // test body, after this has run. The delay is the driver's wait in milliseconds between
        // writes; 2 keeps the tests fast.
        output = dir.path + "/out.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "2", 1);
    }
    void TearDown() override {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
    }
    test::TempDir dir;
    std::string output;
};

TEST_F(DiskSoundTest, QueuedBuffersReachTheDeviceUnchangedAndInOrder) {
    SdlSoundDevice device([](int32_t, int32_t, int32_t) { return true; });
    RecordingClient client;
    SoundOutputInfo info = device.queryOutput(&client, 0x0F);
    EXPECT_EQ(info.bufferCount, 4);
    EXPECT_EQ(info.bufferSize, 8192);
    ASSERT_TRUE(device.soundOpen(0x0B));

    std::vector<std::vector<uint8_t>> buffers(4, std::vector<uint8_t>(8192));
    std::string pattern;
    for (int b = 0; b < 4; ++b) {
        // The final | 1 keeps every byte odd and so never zero, which tells data from silence. The
        // b * 31 term makes the buffers differ: they begin with 1, 33, 63 and 95, so a swapped
        // pair shows up in the comparison.
        for (int i = 0; i < 8192; ++i) buffers[b][i] = static_cast<uint8_t>((i * 7 + b * 31 + 1) | 1);
        pattern.append(buffers[b].begin(), buffers[b].end());
    }
    device.lock();
    for (int b = 0; b < 4; ++b) {
        // The third field is the index that bufferDone later reports for this memory.
        SoundBufferRecord record{buffers[b].data(), 8192, b};
        device.soundPrepare(record);
        device.soundQueue(record);
    }
    device.unlock();
    // Waits up to 3 seconds for both signals, since returned buffers and service calls are counted
    // separately and either may come last.
    for (int i = 0; i < 300 && (client.doneSoFar().size() < 4 || client.services == 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(client.doneSoFar(), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_GT(client.services.load(), 0);
    EXPECT_TRUE(device.soundClose());
    device.soundShutdown();

    std::ifstream in(output, std::ios::binary);
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = written.find(pattern.substr(0, 64));
    // An assertion that ends the test is needed here, because substr throws when it is given npos
    // as its start.
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(written.substr(at, pattern.size()), pattern);
    EXPECT_EQ(written.find_first_not_of('\0'), at) << "only silence precedes the first buffer";
}

TEST_F(DiskSoundTest, CloseReturnsBuffersStillQueued) {
    // Replaces the 2 ms from SetUp before the device opens. With a second between writes, the
    // three buffers cannot all be played before the close, so soundClose itself has to hand some
    // back.
    setenv("SDL_DISKAUDIODELAY", "1000", 1);
    SdlSoundDevice device([](int32_t, int32_t, int32_t) { return true; });
    RecordingClient client;
    device.queryOutput(&client, 0x0F);
    ASSERT_TRUE(device.soundOpen(0x0F));
    std::vector<uint8_t> memory(8192 * 3, 1);
    for (int b = 0; b < 3; ++b) device.soundQueue({memory.data() + b * 8192, 8192, b});
    device.lock();  // closing with the lock held must not wait for the audio callback
    EXPECT_TRUE(device.soundClose());
    device.unlock();
    std::vector<int32_t> done = client.doneSoFar();
    EXPECT_EQ(done.size(), 3u);
    EXPECT_FALSE(device.isOpen());
    device.soundShutdown();
}

// The engine's mixer on the real output: its service thread fills the buffers, the device
// thread returns them, and a start-sound tag is heard in the device's stream.
TEST_F(DiskSoundTest, AMovieSoundPlaysThroughTheMixerOnTheDevice) {
    SdlSoundDevice device([](int32_t, int32_t, int32_t) { return true; });
    HeadlessHost host;
    host.sound = &device;
    {
        // The inner scope destroys the player, which reaches the device through the host, before
        // the device is shut down.
        Player player(&host);
        writer::MovieWriter w;
        writer::defineSound(w, 1, 0x3E, 8000, writer::pcmBytes(std::vector<int16_t>(8000, 0x1234), true));
        writer::startSound(w, 1);
        w.showFrame();
        const std::vector<uint8_t> movie = w.finish();
        player.level0.pushData(movie.data(), int32_t(movie.size()));
        player.level0.updateProgress();
        player.level0.finishLoad(true, 7);
        player.level0.updateProgress();
        ASSERT_TRUE(player.sound.deviceOpen());
        // The device closes itself after more silent buffers than it has.
        for (int i = 0; i < 300 && player.sound.deviceOpen(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(player.sound.deviceOpen());
    }
    device.soundShutdown();
    std::ifstream in(output, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each mono sample comes out once per channel, low byte first, so 0x1234 becomes 34 12 34 12.
    // The 8000 samples must form one unbroken run of 32000 bytes; a gap of silence between two
    // buffers would make the search fail.
    const std::string frame = "\x34\x12\x34\x12";
    std::string sound;
    for (int i = 0; i < 8000; ++i) sound += frame;
    EXPECT_NE(written.find(sound), std::string::npos);
}

// The device's threads keep servicing the mixer while the engine thread loads a movie whose
// streaming sound starts event sounds, plays it, seeks and unloads it, over and over: the
// service may only ever read what the mixer owns, so this stays clean under the sanitizers.
TEST_F(DiskSoundTest, StreamsSurviveLoadingSeekingAndUnloadingWhileTheDevicePlays) {
    SdlSoundDevice device([](int32_t, int32_t, int32_t) { return true; });
    HeadlessHost host;
    host.sound = &device;
    writer::MovieWriter w;
    writer::defineSound(w, 1, 0x36, 4000, writer::pcmBytes(std::vector<int16_t>(4000, 0x0800), true));
    writer::streamHead(w, 0x36, 1100);
    for (int frame = 0; frame < 30; ++frame) {
        writer::streamBlock(w, writer::pcmBytes(std::vector<int16_t>(1100, int16_t(0x0100 * (frame + 1))), true));
        // Starts the event sound in frames 3, 10, 17 and 24, so it overlaps the stream several
        // times in each pass.
        if (frame % 7 == 3) writer::startSound(w, 1);
        w.showFrame();
    }
    const std::vector<uint8_t> movie = w.finish();
    // The host's clock stands still, so only the stream's progress on the device moves frames.
    int opened = 0;
    int32_t reached = 0;
    {
        Player player(&host);
        for (int round = 0; round < 12; ++round) {
            player.level0.load(movie.data(), int32_t(movie.size()));
            player.level0.updateProgress();
            opened += player.sound.deviceOpen() ? 1 : 0;
            for (int step = 0; step < 40; ++step) {
                player.tick(true);
                reached = std::max(reached, player.level0.currentFrame);
                // Seeks at steps 12, 25 and 38. In round 0 the targets are frames 12, 25 and 8, in
                // round 1 they are 19, 2 and 15, so the stream is cut off in both directions.
                if (step % 13 == 12) player.level0.gotoFrame((round * 7 + step) % 30);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // Unloads while the device may still be playing. The next round must then open the
            // device again, which is why the count has to reach 12.
            player.reset();
        }
    }
    device.soundShutdown();
    EXPECT_EQ(opened, 12) << "each round's stream opens the device";
    EXPECT_GT(reached, 1) << "the device played the streams";
}

TEST(SoundDeviceTest, AnUnavailableDriverFailsToOpen) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    // The probe refuses everything, so the query falls back to 0x04, 11.025 kHz 8-bit mono.
    // Choosing a format does not need a working driver; only soundOpen fails, and closing a device
    // that never opened still reports success.
    SdlSoundDevice device([](int32_t, int32_t, int32_t) { return false; });
    RecordingClient client;
    SoundOutputInfo info = device.queryOutput(&client, 0x0F);
    EXPECT_EQ(info.format, 0x04);
    EXPECT_FALSE(device.soundOpen(info.format));
    EXPECT_TRUE(device.soundClose());
    device.soundShutdown();
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
}  // namespace vexel
