// vexel-render --audio: plays a movie on the virtual clock with the capture device and
// writes what the device played as a WAV file, with optional PNGs and a frame log.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/movie/frame_driver.h"
#include "host/headless/sound_capture.h"
#include "tools/vexel-render/render_options.h"
#include "tools/vexel-render/render_session.h"

namespace vexel::tools {

class AudioSession final : public FrameAdvanceObserver {
public:
    explicit AudioSession(const RenderOptions& options);
    ~AudioSession() override;
    AudioSession(const AudioSession&) = delete;
    AudioSession& operator=(const AudioSession&) = delete;

    // The exit status: 0 when the WAV was written.
    int run();

    void frameAdvanced(int32_t advance) override;

private:
    bool logFrame(int32_t advance);
    bool writeFrameImage(int32_t frame);
    bool writeCapture(uint32_t lastMs);
    int fail(const std::string& reason);

    const RenderOptions& options;
    RenderSession session;
    CaptureSoundDevice device;
    CaptureClock clock;
    FILE* frameLog = nullptr;
    int32_t lastFrame = 0;
    int32_t firstPng = 0;
    bool reachedLast = false;
    uint32_t lastFrameMs = 0;
    std::string error;
};

}  // namespace vexel::tools
