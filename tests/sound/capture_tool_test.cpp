// vexel-render --audio as a program: the WAV file and frame log it writes, their agreement
// with the capture run in-process, the silent file of a movie without sound and the exit
// status of bad options.
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/sound/sound_capture_fixture.h"
#include "tests/support/tool_run.h"

namespace vexel::soundtest {
namespace {

using testing::readWholeFile;
using testing::runTool;

// The process id in the name keeps copies of the test program that run at the same time from
// overwriting each other's files.
std::string tempPath(const std::string& name) {
    return ::testing::TempDir() + "capture_" + std::to_string(getpid()) + "_" + name;
}

// A failed write is recorded but the path is still returned, so the tool run that follows fails as
// well.
std::string saved(const Bytes& movie, const std::string& name) {
    const std::string path = tempPath(name);
    EXPECT_TRUE(writer::writeFile(path, movie));
    return path;
}

// Little-endian, as WAV stores its numbers. Each char goes through uint8_t first, because a signed
// char of 0x80 or more would smear ones over the higher bytes; the top byte is widened to 32 bits
// before the shift so that it cannot reach an int's sign bit. The caller checks that at + 3 lies
// inside the string.
uint32_t u32At(const std::string& s, size_t at) {
    return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8 | uint8_t(s[at + 2]) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}
uint32_t u16At(const std::string& s, size_t at) { return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8; }

// Two frames are shown before the sound starts, so a correct file opens with silence and a shift
// in start time shows up in the byte comparison.
Bytes beepMovie() {
    return soundMovie([](MovieWriter& w) {
        writer::defineSound(w, 1, 0x3E, 8000, writer::pcmBytes(tone(8000, 44100, 1), true));
        w.showFrame();
        w.showFrame();
        writer::startSound(w, 1);
    }, 6);
}

TEST(CaptureTool, TheWavFileAndFrameLogAreTheCaptureOfTheVirtualClock) {
    const std::string movie = saved(beepMovie(), "beep.vxm"), wav = tempPath("beep.wav"), log = tempPath("beep.log");
    const auto run = runTool("tools/vexel-render", movie + " --audio " + wav + " --frames 0-5 --audio-tail 250 --frame-log " + log);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string file = readWholeFile(wav);
    // Must stop the test here: the header reads and substr(44) below need the full 44 bytes.
    ASSERT_GE(file.size(), 44u);
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    EXPECT_EQ(u32At(file, 4), file.size() - 8);
    EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32At(file, 16), 16u);
    EXPECT_EQ(u16At(file, 20), 1u);
    EXPECT_EQ(u16At(file, 22), 2u);
    EXPECT_EQ(u32At(file, 24), 44100u);
    EXPECT_EQ(u32At(file, 28), 44100u * 4);
    EXPECT_EQ(u16At(file, 32), 4u);
    EXPECT_EQ(u16At(file, 34), 16u);
    EXPECT_EQ(file.substr(36, 4), "data");
    // The same movie, last frame and tail as on the command line. A frame 5 at 440 ms gives 690 *
    // 441 / 10 = 30429 sample frames, so the data chunk holds 30429 * 4 = 121716 bytes.
    const Capture expected = capture(beepMovie(), 5, 250);
    ASSERT_GE(expected.frames.size(), 6u);
    // Frame 5 comes at the tick of 440 ms: (440 + 250) * 44.1 frames.
    EXPECT_EQ(u32At(file, 40), uint32_t((expected.frames[5].ms + 250) * 441 / 10 * 4));
    EXPECT_EQ(file.substr(44), std::string(expected.bytes.begin(), expected.bytes.end()));
    std::istringstream lines(readWholeFile(log));
    std::string line;
    for (const FrameLine& f : expected.frames) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line, std::to_string(f.advance) + " " + std::to_string(f.ms) + " " + std::to_string(f.frame));
    }
    // The log has no line beyond the frames captured in-process.
    EXPECT_FALSE(std::getline(lines, line));
}

TEST(CaptureTool, AMovieWithoutSoundGetsSilenceInTheBestFormat) {
    const std::string movie = saved(soundMovie([](MovieWriter&) {}, 3), "quiet.vxm"), wav = tempPath("quiet.wav");
    const auto run = runTool("tools/vexel-render", movie + " --audio " + wav + " --frame 0 --audio-format 0x4");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string file = readWholeFile(wav);
    // One second of 8-bit mono at 11025 Hz takes one byte per sample after the 44-byte header.
    ASSERT_EQ(file.size(), 44u + 11025u);
    EXPECT_EQ(u16At(file, 22), 1u);
    EXPECT_EQ(u32At(file, 24), 11025u);
    EXPECT_EQ(u16At(file, 34), 8u);
    // 8-bit WAV samples are unsigned, so silence is the midpoint 0x80 and not zero.
    EXPECT_EQ(file.substr(44), std::string(11025, char(0x80)));
}

TEST(CaptureTool, BadCaptureOptionsExitWithTwo) {
    const std::string movie = saved(beepMovie(), "bad.vxm"), wav = tempPath("bad.wav");
    // The last two literals are wrapped in std::string because the braced list of a range for
    // needs a single element type. They cover a frame log without --audio and an --audio without
    // its file name.
    for (const std::string args : {" --audio " + wav + " --audio-format 16", " --audio " + wav + " --audio-tail -5",
                                   " --audio " + wav + " --audio-format 0x", std::string(" --frame-log x.log -o x.png"),
                                   std::string(" --audio")}) {
        SCOPED_TRACE(args);
        const auto run = runTool("tools/vexel-render", movie + args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("vexel-render:"), std::string::npos);
    }
    // The options are good here and the movie is absent, which has its own status, 1, apart from
    // the 2 of bad usage.
    const auto missing = runTool("tools/vexel-render", tempPath("missing.vxm") + " --audio " + wav);
    EXPECT_EQ(missing.exitCode, 1);
}

}  // namespace
}  // namespace vexel::soundtest
