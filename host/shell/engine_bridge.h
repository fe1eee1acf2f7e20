// The one place where the shell reaches the engine. The window speaks only to this
// interface; `createPlayerBridge` returns the implementation over the engine's `Player`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/geometry.h"
#include "core/host/host_services.h"
#include "host/shell/key_input.h"

namespace vexel::shell {

enum class PointerTarget { stage, textField, link };

enum class MouseButton { left, right };

// What the status line shows of the level-0 movie.
struct MovieStatus {
    bool loaded = false;
    bool transferring = false;  // a network load is still arriving
    int32_t currentFrame = 0;   // 0-based frame of the root timeline
    int32_t frameCount = 0;     // from the movie header
    int32_t framesLoaded = 0;   // complete frames so far
    bool allFramesLoaded = false;
    int32_t bytesLoaded = 0;
    int32_t bytesTotal = 0;     // the length the header announces
    double frameRate = 0;       // the movie's frames per second
};

class EngineBridge {
public:
    virtual ~EngineBridge() = default;

    // Loading. `openUrl` unloads the current movie first; false when it cannot be opened.
    // A network URL loads as it arrives: true means the transfer started, and a transfer
    // that fails later is reported to the load-failure handler.
    virtual bool openUrl(const std::string& url) = 0;
    using LoadFailed = std::function<void(const std::string& url, const std::string& reason)>;
    virtual void setLoadFailedHandler(LoadFailed handler) { (void)handler; }
    // The page the movie asked to be requested when the player shuts down; "" for none.
    virtual std::string shutdownUrl() { return {}; }
    virtual bool openBytes(const std::vector<uint8_t>& movie, const std::string& url) = 0;
    virtual void unload() = 0;
    virtual bool isLoaded() const = 0;
    virtual bool isFullyLoaded() const = 0;
    virtual MovieStatus status() const { return {}; }
    // The movie's bytes as its loading stream holds them, for Create Projector.
    virtual bool movieData(std::vector<uint8_t>& bytes) const = 0;

    // The frame clock and painting.
    virtual void tick() = 0;
    virtual void caretBlink() = 0;
    virtual void paint(const PixelRect& rect) = 0;
    virtual void sizeChanged() = 0;
    virtual bool isMouseOutside() const = 0;

    // Input, in client pixels.
    virtual void mouseMove(Point p) = 0;
    virtual void mouseDown(Point p, MouseButton button) = 0;
    virtual void mouseUp(Point p, MouseButton button) = 0;
    virtual void mouseWheel(Point p, int delta, int linesPerNotch) = 0;
    virtual void mouseLeave() = 0;
    virtual void keyDown(const KeyInput& key) = 0;
    virtual void keyUp(const KeyInput& key) = 0;
    virtual void charInput(const std::string& utf8) = 0;
    virtual void focusChanged(bool focused) = 0;
    virtual PointerTarget pointerTarget(Point p) = 0;

    // Menu commands.
    virtual void togglePlay() = 0;
    virtual bool isPlaying() const = 0;
    virtual void toggleLoop() = 0;
    virtual bool isLooping() const = 0;
    virtual void rewind() = 0;
    virtual void stepForward() = 0;
    virtual void stepBack() = 0;
    virtual void zoomBy(Fixed factor, const Point* about) = 0;
    virtual void resetZoom() = 0;
    virtual void zoomActualSize() = 0;
    virtual void setQuality(int quality) = 0;
    // The sound of the desktop player: muted, and the overall volume in percent.
    virtual void setSoundLevel(bool muted, int volume) { (void)muted, (void)volume; }
    virtual int quality() const = 0;
    virtual void allowScale(bool allow) = 0;
    virtual void setShowMenu(bool shown) = 0;
    virtual void print() = 0;
    // Text-field editing and links: the command ids of the edit and link menus.
    virtual bool canEdit(int commandId) const = 0;
    virtual void editCommand(int commandId) = 0;
};

// The engine implementation, bound to the shell's host services.
std::unique_ptr<EngineBridge> createPlayerBridge(HostServices& host);

}  // namespace vexel::shell
