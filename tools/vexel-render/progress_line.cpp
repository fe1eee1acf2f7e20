/*
 * Keeps a single status line on a terminal: show redraws it at limited intervals and finish erases
 * it if it was drawn.
 */
#include "tools/vexel-render/progress_line.h"

#include <unistd.h>

#include <cstdio>

namespace vexel::tools {

// A last frame of 100 stays silent; 101 shows the line.
ProgressLine::ProgressLine(const RenderOptions& options)
    : active_(::isatty(STDERR_FILENO) == 1 && options.lastFrame > kLongRender), last_(options.lastFrame) {}

void ProgressLine::show(int32_t frame) {
    if (!active_) return;
    const auto now = std::chrono::steady_clock::now();
    // The last frame is drawn even inside the 100 ms pause, so the count ends complete.
    if (now < nextDraw_ && frame != last_) return;
    nextDraw_ = now + std::chrono::milliseconds(100);
    std::fprintf(stderr, "\rvexel-render: frame %d of %d", int(frame), int(last_));
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressLine::finish() {
    if (drawn_) std::fputs("\r\033[K", stderr);
    drawn_ = false;
}

}  // namespace vexel::tools
