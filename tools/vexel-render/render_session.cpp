/*
 * Plays one movie headlessly and renders it into the host's buffer. load feeds the source into
 * level 0 and must succeed first; advanceTo then steps the clock, and paint or timeRepaints draws.
 * Both loading and stepping stop when the host's last command is a quit.
 */
#include "tools/vexel-render/render_session.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "tools/common/movie_feed.h"
#include "tools/common/url_source.h"

namespace vexel::tools {

namespace {

// The projector's piece size, so loading behaves as it does in the shell.
constexpr int32_t kChunk = 1024;

}  // namespace

PixelBuffer* RenderHost::createPixelBuffer(int32_t width, int32_t height) {
    // The base class may return null or a buffer without pixels; either is passed on unfilled.
    PixelBuffer* b = HeadlessHost::createPixelBuffer(width, height);
    // All bits set is white in every format (the last palette entry of the grey ramps).
    if (b != nullptr && b->hasPixels()) std::memset(b->bits, 0xFF, size_t(b->stride) * size_t(b->height));
    return b;
}

RenderSession::RenderSession(const RenderOptions& options) {
    host.bufferFormat = options.format;
    if (options.trace) host.traceSink = stdout;
    // Height counts only alongside a positive width; given alone it is ignored.
    if (options.width > 0) {
        host.fixedClientSize = true;
        host.clientWidth = options.width;
        host.clientHeight = options.height;
    }
    player.view.viewFlags = options.viewFlags;
    // Held until load has a first frame; there 2.0 becomes 65536 / 2 = 32768, one half in 16.16
    // fixed point.
    zoom = options.zoom;
    FrameDriver& fd = player.frameDriver;
    fd.quality = options.quality;
    fd.bestQuality = options.best;
    fd.autoQuality = false;
}

bool RenderSession::quit() const { return std::strcmp(host.lastCommand, "quit") == 0; }

bool RenderSession::load(const std::string& source, std::string& reason) {
    MovieStream& s = player.level0;
    const bool complete = readSource(
        source, [&s](const uint8_t* bytes, int32_t count) { return feedMovie(s, bytes, count, kChunk); }, reason);
    // Tested before the reader's result so that a refused movie gets the stream's reason. A source
    // that fails before the header is full keeps the reader's own reason.
    if (s.errorState != kStreamGood || s.headerCount < MovieStream::kHeaderSize) {
        if (complete || s.headerCount == MovieStream::kHeaderSize) reason = refusedReason(s);
        return false;
    }
    if (!complete) return false;
    s.finishLoad(true, s.version);
    s.updateProgress();
    if (!player.started || quit()) {
        reason = "the movie has no frame that can be shown";
        return false;
    }
    // Zooming about the centre of the view, as the shell's Zoom In does.
    if (zoom > 1.0) player.view.zoomBy(Fixed(65536.0 / zoom), nullptr);
    return true;
}

bool RenderSession::advanceTo(int32_t frame, std::string& reason, ProgressLine& progress) {
    while (shownFrame < frame) {
        progress.show(shownFrame);
        // Single steps keep shownFrame exact, so a failure reports the last frame completed. A
        // target already reached needs no step and succeeds.
        if (driver.advanceFrames(1) != 1 || quit()) {
            reason = "the player stopped at frame " + std::to_string(shownFrame) +
                     " (bad movie data or a quit command)";
            return false;
        }
        ++shownFrame;
    }
    progress.show(shownFrame);
    return true;
}

void RenderSession::paint() { player.updateScreen(); }

double RenderSession::timeRepaints(int32_t count) {
    using Clock = std::chrono::steady_clock;
    Clock::duration total{};
    for (int32_t i = 0; i < count; ++i) {
        // Marks everything dirty outside the timed span; otherwise later passes would find nothing
        // changed to paint.
        player.frameDriver.stage.invalidateStage();
        const Clock::time_point start = Clock::now();
        player.updateScreen();
        total += Clock::now() - start;
    }
    // A count of zero or less gives 0.0 instead of dividing by it.
    return count > 0 ? std::chrono::duration<double, std::milli>(total).count() / count : 0.0;
}

}  // namespace vexel::tools
