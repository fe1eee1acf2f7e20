// The headless host with the Linux platform services behind it: real fetching, sockets,
// sound, fonts, files and shared memory; in-memory stand-ins for the clipboard, the
// cursor, the keys and the focus, which need a window. Tools use it to load URLs with a
// start-and-pump loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host/headless/headless_host.h"
#include "host/platform/clipboard.h"
#include "host/platform/device_fonts.h"
#include "host/platform/fetch.h"
#include "host/platform/file_service.h"
#include "host/platform/message_queue.h"
#include "host/platform/shared_segment.h"
#include "host/platform/socket_transport.h"
#include "host/platform/sound_output.h"

namespace vexel {

class HeadlessPlatformHost : public HeadlessHost {
public:
    HeadlessPlatformHost();
    ~HeadlessPlatformHost() override;

    SoundDevice* soundDevice() override { return &sound; }
    FetchService* fetchService() override { return &fetch; }
    SocketService* socketService() override { return &sockets; }
    FontService* fontService() override { return &fonts; }
    ClipboardService* clipboard() override { return &clipboardText; }
    FileService* fileService() override { return &files; }
    SharedMemoryService* sharedMemory() override { return &sharedSegment; }

    bool openInBrowser(const char* url, const char* query) override;
    bool setCursor(CursorKind kind) override;
    bool isKeyDown(int keyCode) override;
    bool isKeyToggled(int keyCode) override;
    bool hasFocus() override { return focused; }
    PixelRect getClientRect() override { return clientRect; }
    Point getCursorPosition() override;

    // Takes queued messages for up to timeoutMs: socket events go to their transport, the
    // rest to `handler`, which owns the message data. Returns the number handled.
    int32_t pump(int32_t timeoutMs, const std::function<void(HostMessage&)>& handler);
    // Fetches a URL to its end and collects its bytes; true when it finished.
    bool fetchAll(const FetchRequest& request, std::string& body, int32_t timeoutMs);

    MessageQueue& queue() { return messages; }
    MemoryClipboard& systemClipboard() { return memoryClipboard; }

    bool focused = true;
    CursorKind cursorKind = kCursorArrow;
    bool keysDown[256] = {};
    bool keysToggled[256] = {};
    Point mouse;
    PixelRect clientRect;

private:
    MessageQueue messages;
    CurlFetchService fetch{messages};
    LinuxSocketService sockets{messages};
    SdlSoundDevice sound;
    FontconfigFontService fonts;
    MemoryClipboard memoryClipboard;
    ClipboardText clipboardText{memoryClipboard};
    PosixFileService files;
    PosixSharedMemory sharedSegment;
};

}  // namespace vexel
