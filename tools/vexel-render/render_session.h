// One movie played without a window for vexel-render: loaded through the tools' source
// reader, driven by the headless host's virtual clock, painted into the host's buffer.
#pragma once

#include <cstdint>
#include <string>

#include "core/movie/player.h"
#include "host/headless/headless_host.h"
#include "tools/vexel-render/progress_line.h"
#include "tools/vexel-render/render_options.h"

namespace vexel::tools {

// Hands out buffers that start white, as the shell's window does before the first paint.
class RenderHost : public HeadlessHost {
public:
    PixelBuffer* createPixelBuffer(int32_t width, int32_t height) override;
};

class RenderSession {
public:
    explicit RenderSession(const RenderOptions& options);
    RenderSession(const RenderSession&) = delete;
    RenderSession& operator=(const RenderSession&) = delete;

    // Reads the whole movie and shows its first frame; false with a reason when it cannot.
    bool load(const std::string& source, std::string& reason);
    // Plays until `frame` frame intervals have passed since the first frame.
    bool advanceTo(int32_t frame, std::string& reason, ProgressLine& progress);
    // Paints what changed; the first call creates the buffer and paints everything.
    void paint();
    // Repaints the whole stage `count` times; the mean milliseconds per repaint.
    double timeRepaints(int32_t count);
    const PixelBuffer* buffer() const { return host.buffer.get(); }
    // For the audio capture, which drives the clock itself.
    HeadlessHost& headlessHost() { return host; }
    Player& engine() { return player; }
    bool quitRequested() const { return quit(); }

private:
    bool quit() const;

    RenderHost host;
    Player player{&host};
    HeadlessDriver driver{host, player};
    int32_t shownFrame = 0;
    double zoom = 0;
};

}  // namespace vexel::tools
