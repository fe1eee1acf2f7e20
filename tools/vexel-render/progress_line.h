// The progress line of a long render: "frame N of M" on stderr, rewritten in place, shown
// only when stderr is a terminal and the render plays more than a hundred frames.
#pragma once

#include <chrono>
#include <cstdint>

#include "tools/vexel-render/render_options.h"

namespace vexel::tools {

class ProgressLine {
public:
    explicit ProgressLine(const RenderOptions& options);
    // The frame the render has reached; redrawn at most ten times a second.
    void show(int32_t frame);
    // Clears the line, so what follows starts at the left margin.
    void finish();

    static constexpr int32_t kLongRender = 100;

private:
    bool active_ = false;
    bool drawn_ = false;
    int32_t last_ = 0;
    std::chrono::steady_clock::time_point nextDraw_{};
};

}  // namespace vexel::tools
