// The bridge over the engine's `Player`: loading into level 0 (local files at once,
// network URLs through the platform fetch as they arrive), the frame tick, painting, the
// view, input and the menu commands.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "core/movie/player.h"
#include "core/host/fetch_service.h"
#include "host/shell/engine_bridge.h"

namespace vexel::shell {

// FetchReceiver is a private base, so code outside the class cannot pass the bridge off as a
// receiver; fetch messages come in through the private fetchMessage. The window reaches the engine
// through EngineBridge, and much of that interface is forwarded straight to player_, which owns
// the playing state. The bridge itself keeps what concerns the running transfer and the failure
// handler.
class PlayerBridge final : public EngineBridge, private FetchReceiver {
public:
    explicit PlayerBridge(HostServices& host);
    ~PlayerBridge() override;

    bool openUrl(const std::string& url) override;
    bool openBytes(const std::vector<uint8_t>& movie, const std::string& url) override;
    void setLoadFailedHandler(LoadFailed handler) override { loadFailed_ = std::move(handler); }
    std::string shutdownUrl() override;
    void unload() override;
    bool isLoaded() const override;
    bool isFullyLoaded() const override;
    MovieStatus status() const override;
    bool movieData(std::vector<uint8_t>& bytes) const override;

    void tick() override { player_.tick(true); }
    void caretBlink() override {}
    void paint(const PixelRect& rect) override { player_.paint(rect); }
    void sizeChanged() override { player_.sizeChanged(); }
    // The window asks this before a tick, to decide whether the engine still has to be told that
    // the pointer left.
    bool isMouseOutside() const override { return player_.frameDriver.mouseState == kMouseOutside; }

    void mouseMove(Point p) override { player_.input.mouseMove(p); }
    void mouseDown(Point p, MouseButton button) override;
    void mouseUp(Point p, MouseButton button) override;
    void mouseWheel(Point p, int delta, int linesPerNotch) override;
    void mouseLeave() override { player_.input.mouseLeave(); }
    void keyDown(const KeyInput& key) override;
    void keyUp(const KeyInput& key) override;
    void charInput(const std::string& utf8) override;
    void focusChanged(bool focused) override { player_.input.focusChanged(focused); }
    // The answer does not depend on the point, so with this bridge the window builds its standard
    // context menu everywhere.
    PointerTarget pointerTarget(Point) override { return PointerTarget::stage; }

    void togglePlay() override;
    // The play flag counts only with a movie loaded, so Play shows no check mark over an empty
    // stage, whatever level0.playing holds.
    bool isPlaying() const override { return isLoaded() && player_.level0.playing; }
    void toggleLoop() override { player_.level0.looping = !player_.level0.looping; }
    bool isLooping() const override { return player_.level0.looping; }
    void rewind() override { goTo(0); }
    void stepForward() override { goTo(player_.level0.currentFrame + 1); }
    // The lower end is clamped here: from frame 5 this goes to 4, from frame 0 the -1 becomes 0.
    // stepForward passes its frame number on unclamped.
    void stepBack() override { goTo(std::max(player_.level0.currentFrame - 1, 0)); }
    void zoomBy(Fixed factor, const Point* about) override { player_.view.zoomBy(factor, about); }
    void resetZoom() override { player_.view.resetZoom(); }
    void zoomActualSize() override { player_.view.zoomActualSize(); }
    void setQuality(int quality) override;
    void setSoundLevel(bool muted, int volume) override;
    int quality() const override { return player_.frameDriver.quality; }
    void allowScale(bool allow) override { player_.view.allowScale(allow); }
    void setShowMenu(bool shown) override { player_.view.showMenu = shown; }
    void print() override {}
    // This refusal keeps the edit and link commands disabled in the window, whose runCommand then
    // returns before it reaches editCommand.
    bool canEdit(int) const override { return false; }
    void editCommand(int) override {}

    Player& player() { return player_; }
    bool isTransferring() const { return transferId_ != 0; }

private:
    void goTo(int32_t frame);
    bool startTransfer(const std::string& url);
    void fetchMessage(const FetchMessage& message) override;
    void transferEnded(bool success);
    void pushPieces(const uint8_t* bytes, int32_t count);
    void cancelTransfer();

    // Held by reference, so the host must outlive the bridge; the window destroys the bridge
    // first.
    HostServices& host_;
    Player player_;
    LoadFailed loadFailed_;
    // 0 means that no transfer is running; isTransferring relies on it.
    uint32_t transferId_ = 0;
    // Starts far from 0, the value that stands for no transfer in transferId_.
    uint32_t nextTransferId_ = 0x7F000000u;
    int32_t transferStatus_ = 0;
    // The network's reason for a failed transfer.
    std::string transferFailure_;
    std::string transferUrl_;
};

}  // namespace vexel::shell
