// vexel-render FILE-OR-URL -o OUT.png: plays a movie without a window to a frame and writes
// the stage as a PNG or PPM.
#include <cstdio>
#include <string>

#include "host/platform/program_version.h"
#include "tools/vexel-render/audio_session.h"
#include "tools/vexel-render/png_write.h"
#include "tools/vexel-render/progress_line.h"
#include "tools/vexel-render/render_options.h"
#include "tools/vexel-render/render_session.h"

namespace {

// The progress line is cleared first, so the message starts at the left margin and not behind the
// frame counter.
int fail(vexel::tools::ProgressLine& progress, const std::string& source, const std::string& reason) {
    progress.finish();
    std::fprintf(stderr, "vexel-render: %s: %s\n", source.c_str(), reason.c_str());
    return 1;
}

// One session serves the whole range: frames are visited in rising order, and advanceTo carries
// the same playing movie on to the next. The first failure ends the render, and images already
// written stay.
int renderFrames(const vexel::tools::RenderOptions& opt) {
    vexel::tools::RenderSession session(opt);
    vexel::tools::ProgressLine progress(opt);
    std::string reason;
    if (!session.load(opt.source, reason)) return fail(progress, opt.source, reason);
    for (int32_t frame = opt.firstFrame; frame <= opt.lastFrame; ++frame) {
        if (!session.advanceTo(frame, reason, progress)) return fail(progress, opt.source, reason);
        session.paint();
        // Only a range treats the output name as a pattern; for a single frame a percent sign in
        // the name is taken literally.
        const std::string path = opt.frameRange ? vexel::tools::framePath(opt.output, frame) : opt.output;
        if (session.buffer() == nullptr) return fail(progress, opt.source, "the player made no pixel buffer");
        if (!vexel::tools::writeImage(*session.buffer(), path, opt.imageFormat, reason)) return fail(progress, opt.source, reason);
    }
    progress.finish();
    // Timing starts after the images are written, so it repaints the last frame of the render and
    // leaves file output out of the measurement.
    if (opt.repeat > 0) {
        const double ms = session.timeRepaints(opt.repeat);
        const vexel::PixelBuffer& b = *session.buffer();
        std::printf("mean render time %.3f ms over %d renders of %dx%d\n", ms, int(opt.repeat), int(b.width),
                    int(b.height));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    vexel::tools::RenderOptions opt;
    std::string reason;
    if (!vexel::tools::parseRenderOptions(argc, argv, opt, reason)) {
        return vexel::printUsageError("vexel-render", reason);
    }
    if (opt.help) {
        // The two texts are printed back to back to form one help page.
        std::fputs(vexel::tools::kRenderUsage, stdout);
        std::fputs(vexel::tools::kAudioUsage, stdout);
        return 0;
    }
    if (opt.version) {
        vexel::printProgramVersion("vexel-render", stdout);
        return 0;
    }
    // A WAV path alone selects the capture, which writes its own images if -o is given too. opt
    // outlives the temporary session that refers to it.
    if (!opt.audio.wavPath.empty()) return vexel::tools::AudioSession(opt).run();
    return renderFrames(opt);
}
