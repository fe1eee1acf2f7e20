// The shell's HostServices: the frame clock, the pixel buffer and its copy to the window,
// invalidation, cursors, key state and the window-side requests of the engine.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>

#include <set>

#include "core/graphics/pixel_buffer.h"
#include "core/host/host_services.h"
#include "host/shell/frame_clock.h"
#include "host/shell/platform_services.h"

class QPainter;

namespace vexel::shell {

class PlayerWindow;
class MovieView;

// The QImage format wrapping format-7 pixels that this screen draws fastest, measured once.
QImage::Format fastestImageFormat();

class ShellHost : public HostServices {
public:
    ShellHost(PlayerWindow& window, MovieView& view);
    ~ShellHost() override;

    bool startTimer(int32_t tickIntervalMs, int32_t caretIntervalMs) override;
    void stopTimer() override;
    uint32_t milliseconds() override;
    void stageSizeKnown(int32_t width, int32_t height) override;
    // Device pixels per logical pixel of the view: above 1 on a HiDPI screen, where the
    // stage renders at the device's own resolution.
    double deviceRatio() const;
    PixelRect getClientRect() override;
    void invalidate(const PixelRect& rect) override;
    void fillBackground(Rgba colour) override;
    PixelBuffer* createPixelBuffer(int32_t width, int32_t height) override;
    void present(int32_t x, int32_t y, int32_t width, int32_t height) override;
    bool askAbortSlowScript() override;
    bool hostCommand(const char* command, const char* argument) override;
    Point getCursorPosition() override;
    bool setCursor(CursorKind kind) override;
    bool isKeyDown(int keyCode) override;
    bool hasFocus() override;
    void setClientSize(int32_t width, int32_t height) override;
    void showMenuBar(bool shown) override;
    bool openInBrowser(const char* url, const char* query) override;
    void trace(const char* text) override;
    void note(const char* text) override;

    // A muted player offers the engine no sound device, so nothing reaches the speakers.
    SoundDevice* soundDevice() override { return muted_ ? nullptr : &platform_.sound; }
    FetchService* fetchService() override { return &platform_.fetch; }
    SocketService* socketService() override { return &platform_.sockets; }
    FontService* fontService() override { return &platform_.fonts; }
    ClipboardService* clipboard() override { return &platform_.clipboardText; }
    FileService* fileService() override { return &platform_.files; }
    SharedMemoryService* sharedMemory() override { return &platform_.sharedSegment; }
    PlatformServices& platform() { return platform_; }
    // Traces go to standard output, one line each, only when asked for.
    void setTraceEnabled(bool enabled) { traceEnabled_ = enabled; }
    void setMuted(bool muted) { muted_ = muted; }

    // A paint in progress lends its painter and clip box; present and fill draw into it.
    void beginPaint(QPainter* painter) { painter_ = painter; }
    void endPaint() { painter_ = nullptr; }
    void keyPressed(int systemKey) { keysDown_.insert(systemKey); }
    void keyReleased(int systemKey) { keysDown_.erase(systemKey); }
    void clearKeys() { keysDown_.clear(); }
    // Drops the buffer after a resize; the next paint creates one of the new size.
    void discardPixelBuffer();

    TickGate& tickGate() { return tickGate_; }
    bool timerRunning() const { return frameClock_.isRunning(); }
    int tickIntervalMs() const { return frameClock_.periodMs(); }
    int caretIntervalMs() const { return caretTimer_.interval(); }
    const QImage& image() const { return image_; }

private:
    PlayerWindow& window_;
    MovieView& view_;
    TickGate tickGate_;
    FrameClock frameClock_;
    QTimer caretTimer_;
    QElapsedTimer clock_;
    QImage image_;
    PixelBuffer pixelBuffer_;
    QPainter* painter_ = nullptr;
    std::set<int> keysDown_;
    bool traceEnabled_ = false;
    bool muted_ = false;
    PlatformServices platform_;
};

}  // namespace vexel::shell
