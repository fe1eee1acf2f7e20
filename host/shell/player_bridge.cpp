// The bridge over the engine. The engine's loading path, frame clock and painting are
// reached from here only.
#include <QUrl>

#include "host/shell/engine_bridge.h"
#include "host/shell/projector_file.h"

namespace vexel::shell {
namespace {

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

class PlayerBridge final : public EngineBridge {
public:
    explicit PlayerBridge(HostServices& host) : host_(host) {}

    bool openUrl(const std::string& url) override {
        std::string path;
        std::vector<uint8_t> bytes;
        if (!localPathOf(url, path) || !readWholeFile(path, bytes)) return false;
        return openBytes(bytes, url);
    }
    bool openBytes(const std::vector<uint8_t>& movie, const std::string& url) override {
        unload();
        if (movie.size() < 8 || (movie[0] != 'Q' && movie[0] != 'Z') || movie[1] != 'V' ||
            movie[2] != 'M') {
            return false;
        }
        movie_ = movie;
        url_ = url;
        return true;
    }
    void unload() override {
        movie_.clear();
        url_.clear();
    }
    bool isLoaded() const override { return !movie_.empty(); }
    bool isFullyLoaded() const override { return !movie_.empty(); }
    bool movieData(std::vector<uint8_t>& bytes) const override {
        bytes = movie_;
        return !bytes.empty();
    }

    void tick() override {}
    void caretBlink() override {}
    void paint(const PixelRect& rect) override { host_.fillBackground(makeRgba(255, 255, 255)); }
    void sizeChanged() override {}
    bool isMouseOutside() const override { return mouseOutside_; }

    void mouseMove(Point) override { mouseOutside_ = false; }
    void mouseDown(Point, MouseButton) override {}
    void mouseUp(Point, MouseButton) override {}
    void mouseWheel(Point, int, int) override {}
    void mouseLeave() override { mouseOutside_ = true; }
    void keyDown(const KeyInput&) override {}
    void keyUp(const KeyInput&) override {}
    void charInput(const std::string&) override {}
    void focusChanged(bool) override {}
    PointerTarget pointerTarget(Point) override { return PointerTarget::stage; }

    void togglePlay() override { playing_ = !playing_; }
    bool isPlaying() const override { return isLoaded() && playing_; }
    void toggleLoop() override { looping_ = !looping_; }
    bool isLooping() const override { return looping_; }
    void rewind() override {}
    void stepForward() override {}
    void stepBack() override {}
    void zoomBy(Fixed, const Point*) override {}
    void resetZoom() override {}
    void zoomActualSize() override {}
    void setQuality(int quality) override { quality_ = quality; }
    int quality() const override { return quality_; }
    void allowScale(bool) override {}
    void setShowMenu(bool) override {}
    void print() override {}
    void openSettings() override {}
    bool canEdit(int) const override { return false; }
    void editCommand(int) override {}

private:
    HostServices& host_;
    std::vector<uint8_t> movie_;
    std::string url_;
    bool playing_ = true;
    bool looping_ = true;
    bool mouseOutside_ = true;
    int quality_ = 2;
};

}  // namespace

std::unique_ptr<EngineBridge> createPlayerBridge(HostServices& host) {
    return std::make_unique<PlayerBridge>(host);
}

}  // namespace vexel::shell
