// Shared pieces of the shell tests: a Qt application on the offscreen platform, a
// recording engine bridge, temporary folders and message-box answering.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/shell/engine_bridge.h"
#include "host/shell/menu_table.h"

namespace vexel::shell::testing {

// The first call creates the application and later calls return the same one. argc and argv are
// static because QApplication keeps referring to them after its constructor returns. The platform
// is chosen before construction, when Qt reads the variable, and a value already set in the
// environment wins.
inline QApplication& application() {
    static int argc = 1;
    static char name[] = "test_shell";
    static char* argv[] = {name, nullptr};
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: Qt's own statics would go before it at exit.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class TempDir {
public:
    // mkdtemp writes the generated name over the X characters, so the pattern has to be a writable
    // array.
    TempDir() {
        char pattern[] = "/tmp/vexel-shell-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    // A detached helper the shell started (the MIME database refresh) may still be writing
    // into the folder, so removal is retried instead of throwing.
    ~TempDir() {
        // At most 100 tries with 20 ms pauses, about two seconds in all; after that the folder is
        // left behind.
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::error_code error;
            std::filesystem::remove_all(path_, error);
            // Existence is checked as well, since a helper can recreate the folder just after a
            // removal that succeeded.
            if (!error && !std::filesystem::exists(path_, error)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    const std::string& path() const { return path_; }
    // Only joins the names and creates nothing, so it also serves for paths that must not exist.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Records what the window asks of the engine.
class RecordingBridge : public EngineBridge {
public:
    // The URL is recorded even when the open is set to fail, and a failed open leaves the bridge
    // unloaded.
    bool openUrl(const std::string& url) override {
        openedUrls.push_back(url);
        loaded = openSucceeds;
        return openSucceeds;
    }
    // Succeeds regardless of openSucceeds, and keeps the bytes so that movieData can hand them
    // back.
    bool openBytes(const std::vector<uint8_t>& bytes, const std::string& url) override {
        movie = bytes;
        openedUrls.push_back(url);
        loaded = true;
        return true;
    }
    // The stored movie bytes stay, so movieData still returns them after an unload.
    void unload() override { loaded = false; ++unloads; }
    bool isLoaded() const override { return loaded; }
    bool isFullyLoaded() const override { return loaded && fullyLoaded; }
    bool movieData(std::vector<uint8_t>& bytes) const override {
        bytes = movie;
        return !movie.empty();
    }
    void tick() override {
        // fetch_add returns the count before this tick, so only the first tick sees zero and
        // sleeps, blocking its caller for firstTickMs.
        if (ticks.fetch_add(1) == 0 && firstTickMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(firstTickMs));
        }
    }
    void caretBlink() override { ++caretBlinks; }
    void paint(const PixelRect&) override {}
    void sizeChanged() override {}
    bool isMouseOutside() const override { return true; }
    void mouseMove(Point) override {}
    void mouseDown(Point, MouseButton) override {}
    void mouseUp(Point, MouseButton) override {}
    void mouseWheel(Point, int, int) override {}
    void mouseLeave() override {}
    void keyDown(const KeyInput& key) override { keysDown.push_back(key); }
    void keyUp(const KeyInput&) override {}
    void charInput(const std::string& text) override { characters += text; }
    void focusChanged(bool) override {}
    PointerTarget pointerTarget(Point) override { return target; }
    void togglePlay() override { playing = !playing; }
    bool isPlaying() const override { return playing; }
    void toggleLoop() override { looping = !looping; }
    bool isLooping() const override { return looping; }
    void rewind() override {}
    void stepForward() override {}
    void stepBack() override {}
    // The point is copied because the pointer may not outlive the call. With a null pointer
    // zoomPoint keeps its earlier value, so check zoomedAboutPoint first.
    void zoomBy(Fixed factor, const Point* about) override {
        lastZoomFactor = factor;
        zoomedAboutPoint = about != nullptr;
        if (about != nullptr) zoomPoint = *about;
    }
    void resetZoom() override {}
    void zoomActualSize() override {}
    void setQuality(int q) override { currentQuality = q; }
    int quality() const override { return currentQuality; }
    void allowScale(bool allow) override { scaleAllowed = allow; }
    void setShowMenu(bool shown) override { showMenu = shown; }
    void print() override {}
    bool canEdit(int id) const override { return id == kCmdEditCopy && editable; }
    void editCommand(int id) override { editCommands.push_back(id); }

    bool loaded = false;
    bool fullyLoaded = true;
    bool openSucceeds = true;
    bool playing = false;
    bool looping = true;
    bool editable = false;
    bool scaleAllowed = true;
    bool showMenu = true;
    int currentQuality = 2;
    int unloads = 0;
    int caretBlinks = 0;
    int firstTickMs = 0;
    std::atomic<int> ticks{0};
    Fixed lastZoomFactor = 0;
    bool zoomedAboutPoint = false;
    Point zoomPoint;
    PointerTarget target = PointerTarget::stage;
    std::vector<uint8_t> movie;
    std::vector<std::string> openedUrls;
    std::vector<KeyInput> keysDown;
    std::vector<int> editCommands;
    std::string characters;
};

// Answers the next modal message box with `button`, keeping its text.
inline void answerNextMessageBox(QMessageBox::StandardButton button, QString* text) {
    QTimer::singleShot(50, [button, text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        if (text != nullptr) *text = box->text();
        // button() gives null when the box has no such button, and the box then stays open.
        if (QAbstractButton* b = box->button(button)) b->click();
    });
}

}  // namespace vexel::shell::testing
