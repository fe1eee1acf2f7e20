// The bridge over the engine's `Player`: loading into level 0, the frame tick, painting
// and the menu commands. Engine operations that do not exist yet are listed in the shell's
// notes and do nothing here.
#include <QUrl>

#include <algorithm>

#include "core/movie/player.h"
#include "host/shell/engine_bridge.h"
#include "host/shell/projector_file.h"

namespace vexel::shell {
namespace {

constexpr int32_t kFeedChunk = 1024;

// A location the shell reads itself: a local path or a file URL.
bool localPathOf(const std::string& location, std::string& path) {
    const QUrl url(QString::fromStdString(location));
    if (url.isLocalFile()) {
        path = url.toLocalFile().toStdString();
        return true;
    }
    if (url.scheme().size() > 1) return false;  // network URLs need the loader
    path = location;
    return true;
}

std::string fileUrlOf(const std::string& location) {
    const QUrl url(QString::fromStdString(location));
    if (url.isLocalFile()) return location;
    return QUrl::fromLocalFile(QString::fromStdString(location)).toString().toStdString();
}

PixelRect unite(const PixelRect& a, const PixelRect& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

class PlayerBridge final : public EngineBridge {
public:
    explicit PlayerBridge(HostServices& host) : player_(&host) {}

    bool openUrl(const std::string& url) override {
        std::string path;
        std::vector<uint8_t> bytes;
        if (!localPathOf(url, path) || !readWholeFile(path, bytes)) return false;
        return openBytes(bytes, fileUrlOf(url));
    }

    // The bytes go in as the loader would hand them over, in small pieces.
    bool openBytes(const std::vector<uint8_t>& movie, const std::string& url) override {
        player_.reset();
        MovieStream& stream = player_.level0;
        stream.setUrl(url.c_str());
        for (size_t at = 0; at < movie.size() && stream.errorState == 0; at += kFeedChunk) {
            const int32_t piece = int32_t(std::min<size_t>(kFeedChunk, movie.size() - at));
            stream.pushData(movie.data() + at, piece);
        }
        stream.updateProgress();
        stream.finishLoad(stream.errorState == 0, stream.version);
        if (isLoaded()) return true;
        player_.reset();
        return false;
    }

    void unload() override { player_.reset(); }
    bool isLoaded() const override {
        return player_.level0.errorState == 0 && player_.level0.headerParsed;
    }
    bool isFullyLoaded() const override { return isLoaded() && player_.level0.allBytesPresent(); }
    bool movieData(std::vector<uint8_t>& bytes) const override {
        bytes.clear();
        if (!isFullyLoaded()) return false;
        const MovieStream& stream = player_.level0;
        bytes.assign(stream.data, stream.data + stream.bytesLoaded);
        return !bytes.empty();
    }

    void tick() override { player_.tick(true); }
    void caretBlink() override {}
    void paint(const PixelRect& rect) override {
        FrameDriver& driver = player_.frameDriver;
        driver.repaintArea = unite(driver.repaintArea, rect);
        player_.updateScreen();
    }
    // The buffer belongs to the old size; the next paint creates one for the new size.
    void sizeChanged() override {
        player_.frameDriver.pixelBuffer = nullptr;
        player_.relayout(0);
    }
    bool isMouseOutside() const override { return player_.frameDriver.mouseState == -1; }

    void mouseMove(Point) override {}
    void mouseDown(Point, MouseButton) override {}
    void mouseUp(Point, MouseButton) override {}
    void mouseWheel(Point, int, int) override {}
    void mouseLeave() override {}
    void keyDown(const KeyInput&) override {}
    void keyUp(const KeyInput&) override {}
    void charInput(const std::string&) override {}
    void focusChanged(bool) override {}
    PointerTarget pointerTarget(Point) override { return PointerTarget::stage; }

    void togglePlay() override {
        Timeline& root = player_.level0;
        if (root.playing) {
            root.stop();
        } else {
            root.play(true);
        }
    }
    bool isPlaying() const override { return isLoaded() && player_.level0.playing; }
    void toggleLoop() override { player_.level0.looping = !player_.level0.looping; }
    bool isLooping() const override { return player_.level0.looping; }
    void rewind() override { goTo(0); }
    void stepForward() override { goTo(player_.level0.currentFrame + 1); }
    void stepBack() override { goTo(std::max(player_.level0.currentFrame - 1, 0)); }
    void zoomBy(Fixed, const Point*) override {}
    void resetZoom() override {}
    void zoomActualSize() override {}
    void setQuality(int quality) override {
        player_.frameDriver.quality = quality;
        player_.frameDriver.autoQuality = false;
        player_.relayout(2);
    }
    int quality() const override { return player_.frameDriver.quality; }
    // The whole view word is replaced, so any alignment is cleared.
    void allowScale(bool allow) override {
        player_.scaleMode = allow ? 0 : 3;
        player_.alignment = 0;
        player_.relayout(2);
    }
    void setShowMenu(bool) override {}
    void print() override {}
    void openSettings() override {}
    bool canEdit(int) const override { return false; }
    void editCommand(int) override {}

private:
    void goTo(int32_t frame) {
        if (!isLoaded()) return;
        player_.level0.gotoFrame(std::max(frame, 0));
        if (player_.frameDriver.actionDepth > 0) return;
        player_.runQueuedActions();
        player_.updateScreen();
    }

    Player player_;
};

}  // namespace

std::unique_ptr<EngineBridge> createPlayerBridge(HostServices& host) {
    return std::make_unique<PlayerBridge>(host);
}

}  // namespace vexel::shell
