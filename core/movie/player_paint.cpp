// Painting entry points of the Player and the interim stage mapping that fits the stage
// into the window.
#include <algorithm>

#include "core/movie/display_render.h"
#include "core/host/host_services.h"
#include "core/movie/player.h"

namespace vexel {

void Player::paint(const PixelRect& rect) {
    PixelRect& area = frameDriver.repaintArea;
    if (!rect.isEmpty()) {
        if (area.isEmpty()) {
            area = rect;
        } else {
            area = {std::min(area.left, rect.left), std::min(area.top, rect.top),
                    std::max(area.right, rect.right), std::max(area.bottom, rect.bottom)};
        }
    }
    updateScreen();
}

void Player::sizeChanged() {
    FrameDriver& fd = frameDriver;
    // The host owns the buffer and replaces it when the next paint asks for one.
    fd.pixelBuffer = nullptr;
    fd.bufferWidth = fd.bufferHeight = 0;
    displayRenderer.dropBuffer();
    relayout(kRepaintNone);
}

}  // namespace vexel
