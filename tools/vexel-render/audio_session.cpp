/*
 * Plays a movie on a virtual clock while a capture device records its sound, then writes the
 * recording as a WAV. run loads the movie and moves the clock on; the frame driver calls back into
 * frameAdvanced, which logs the frame, writes its image and notes when the last frame is reached.
 * The callback returns nothing, so failures travel to run through error. After the last frame the
 * clock runs on for the tail before the capture is written.
 */
#include "tools/vexel-render/audio_session.h"

#include "tools/vexel-render/png_write.h"

namespace vexel::tools {

namespace {

// How long the clock may run per frame still to come before the capture gives up.
constexpr uint32_t kFrameLimitMs = 60000;

}  // namespace

// The members are built in the order of their declaration: device needs the host inside session,
// and clock needs all three. The options are held by reference and must outlive this object.
AudioSession::AudioSession(const RenderOptions& opt)
    : options(opt),
      session(opt),
      device(session.headlessHost(), opt.audio.bestFormat),
      clock(session.headlessHost(), session.engine(), device) {
    session.headlessHost().sound = &device;
}

AudioSession::~AudioSession() {
    // The engine lives in session, which is destroyed after device and clock. The observer and the
    // engine's sound are therefore let go here, while everything they may refer to still exists.
    session.engine().frameDriver.advanceObserver = nullptr;
    session.engine().sound.reset();
    if (frameLog != nullptr) std::fclose(frameLog);
}

int AudioSession::fail(const std::string& reason) {
    std::fprintf(stderr, "vexel-render: %s: %s\n", options.source.c_str(), reason.c_str());
    return 1;
}

bool AudioSession::logFrame(int32_t advance) {
    if (frameLog == nullptr) return true;
    const int32_t frame = session.engine().level0.currentFrame;
    return std::fprintf(frameLog, "%d %u %d\n", int(advance), unsigned(clock.now()), int(frame)) > 0;
}

bool AudioSession::writeFrameImage(int32_t frame) {
    // An image that is not wanted counts as success, so the caller sees false only for a real
    // failure.
    if (options.output.empty() || frame < firstPng || frame > lastFrame) return true;
    session.paint();
    if (session.buffer() == nullptr) {
        error = "the player made no pixel buffer";
        return false;
    }
    const std::string path = options.frameRange ? framePath(options.output, frame) : options.output;
    return writeImage(*session.buffer(), path, options.imageFormat, error);
}

void AudioSession::frameAdvanced(int32_t advance) {
    if (!logFrame(advance) && error.empty()) error = "cannot write the frame log";
    // writeFrameImage may have left a more exact reason in error; the general text is used only
    // when it has not.
    if (!writeFrameImage(advance) && error.empty()) error = "cannot write the image of frame " + std::to_string(advance);
    if (advance != lastFrame) return;
    reachedLast = true;
    lastFrameMs = clock.now();
}

bool AudioSession::writeCapture(uint32_t lastMs) {
    const int64_t frames = captureFrames(lastMs, uint32_t(options.audio.tailMs), device.rate());
    return writeWav(options.audio.wavPath, device.recordedFormat(), device.recording(frames));
}

int AudioSession::run() {
    if (!options.audio.frameLog.empty() && (frameLog = std::fopen(options.audio.frameLog.c_str(), "w")) == nullptr)
        return fail("cannot write the frame log " + options.audio.frameLog);
    std::string reason;
    Player& player = session.engine();
    if (!session.load(options.source, reason)) {
        // A movie whose header was read still gets its (silent) capture.
        if (player.level0.headerParsed && !writeCapture(0)) reason += "; cannot write " + options.audio.wavPath;
        return fail(reason);
    }
    // A movie of 10 frames ends at frame 9; a count of 0 or 1 gives frame 0.
    const int32_t declared = int32_t(player.level0.frameCount) - 1;
    lastFrame = options.frameGiven ? options.lastFrame : (declared > 0 ? declared : 0);
    // Without a chosen frame only the last one gets an image.
    firstPng = options.frameGiven ? options.firstFrame : lastFrame;
    player.frameDriver.advanceObserver = this;
    // Frame 0 is reported by hand, before the clock moves. When it is also the last frame,
    // reachedLast is set here and the loop does not run.
    frameAdvanced(0);
    const uint32_t limit = uint32_t(lastFrame + 1) * kFrameLimitMs;
    while (!reachedLast && error.empty() && clock.now() < limit) clock.runTo(clock.now() + 1);
    if (!error.empty()) return fail(error);
    if (!reachedLast)
        return fail("the player stopped before frame " + std::to_string(lastFrame) + " (bad movie data or no clock)");
    // Frames that advance during the tail are still logged, but they lie past lastFrame and get no
    // image.
    clock.runTo(lastFrameMs + uint32_t(options.audio.tailMs));
    if (!writeCapture(lastFrameMs)) return fail("cannot write " + options.audio.wavPath);
    return 0;
}

}  // namespace vexel::tools
