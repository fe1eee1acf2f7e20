// The operations the engine calls on its host. The shell implements them for a desktop
// window, host/headless for tests and tools. Every operation has a harmless default so a
// host implements only what it has; platform services (sound, fetching, sockets, fonts,
// clipboard, files, shared memory) are reached through their own driver interfaces, each
// with a null variant, returned by the accessors at the end.
#pragma once

#include <chrono>
#include <cstdint>

#include "core/base/geometry.h"

namespace vexel {

class PixelBuffer;
class SoundDevice;
class FetchService;
class SocketService;
class FontService;
class ClipboardService;
class FileService;

// The mouse cursors a host shows; a kind past the last is refused.
enum CursorKind : uint8_t {
    kCursorHidden = 0,
    kCursorArrow = 1,
    kCursorPointingHand = 2,
    kCursorOpenHand = 3,
    kCursorTextBeam = 4,
    kCursorKindCount = 5,
};
class SharedMemoryService;

class HostServices {
public:
    virtual ~HostServices() = default;

    // The frame clock: a periodic tick ten times per frame interval, and the caret timer.
    virtual bool startTimer(int32_t tickIntervalMs, int32_t caretIntervalMs) { return false; }
    virtual void stopTimer() {}
    // The millisecond clock; the engine masks it to 31 bits.
    virtual uint32_t milliseconds() { return 0; }
    // The clock the slow-script limit is measured on: the same clock, unless the host's
    // clock stands still while scripts run (a virtual clock), when it must be a real one.
    virtual uint32_t scriptClock() { return milliseconds(); }

    // Calendar time for Date: the system clock in milliseconds since 1970-01-01 UTC, the
    // standard offset of the local zone from UTC and the daylight-saving adjustment in
    // force at a UTC instant, both in milliseconds (east of UTC positive). Hosts without a
    // zone keep UTC.
    virtual double currentTimeMs() {
        return double(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count());
    }
    virtual double standardOffsetMs() { return 0; }
    virtual double daylightSavingMs(double utcMs) { return 0; }

    // The level-0 movie's stage size in pixels, once its header is parsed.
    virtual void stageSizeKnown(int32_t width, int32_t height) {}
    virtual PixelRect getClientRect() { return {}; }
    virtual void invalidate(const PixelRect& rect) {}
    virtual void fillBackground(Rgba colour) {}
    virtual PixelBuffer* createPixelBuffer(int32_t width, int32_t height) { return nullptr; }
    virtual void present(int32_t x, int32_t y, int32_t width, int32_t height) {}

    virtual bool askAbortSlowScript() { return false; }
    // "MDCommand:" URLs: command and argument without the prefix.
    virtual bool hostCommand(const char* command, const char* argument) { return false; }
    virtual void trace(const char* text) {}
    // A limit the engine applied to this movie (a budget passed, a size clamped), naming it
    // and its value; hosts show it apart from the movie's own trace output.
    virtual void note(const char* text) {}

    virtual Point getCursorPosition() { return {}; }
    virtual bool setCursor(CursorKind kind) { return false; }
    virtual bool isKeyDown(int keyCode) { return false; }
    virtual bool isKeyToggled(int keyCode) { return false; }
    virtual bool hasFocus() { return false; }
    virtual void setClientSize(int32_t width, int32_t height) {}
    virtual void showMenuBar(bool shown) {}
    virtual bool openInBrowser(const char* url, const char* query) { return false; }

    virtual SoundDevice* soundDevice() { return nullptr; }
    virtual FetchService* fetchService() { return nullptr; }
    virtual SocketService* socketService() { return nullptr; }
    virtual FontService* fontService() { return nullptr; }
    virtual ClipboardService* clipboard() { return nullptr; }
    virtual FileService* fileService() { return nullptr; }
    virtual SharedMemoryService* sharedMemory() { return nullptr; }
};

}  // namespace vexel
