// The platform services the shell hands the engine: fetching, sockets, sound, device
// fonts, the clipboard over QClipboard, files and shared memory. Other threads post into
// one queue; each post wakes the Qt event loop through an eventfd, and the window thread
// then delivers socket events to their transport and fetch messages to the receiver that
// started the fetch.
#pragma once

#include <QSocketNotifier>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "host/platform/clipboard.h"
#include "host/platform/device_fonts.h"
#include "host/platform/fetch.h"
#include "host/platform/file_service.h"
#include "host/platform/message_queue.h"
#include "host/platform/shared_segment.h"
#include "host/platform/socket_transport.h"
#include "host/platform/sound_output.h"

namespace vexel::shell {

class WakingQueue final : public HostQueue {
public:
    WakingQueue();
    ~WakingQueue() override;
    WakingQueue(const WakingQueue&) = delete;
    WakingQueue& operator=(const WakingQueue&) = delete;

    bool post(const HostMessage& message) override;
    bool take(HostMessage& message) { return messages.take(message, 0); }
    // Readable while messages may wait; drained by clearWakeups.
    int wakeDescriptor() const { return eventFd; }
    void clearWakeups();
    void close() { messages.close(); }

private:
    MessageQueue messages;
    int eventFd = -1;
};

class QtSystemClipboard final : public SystemClipboard {
public:
    bool open() override;
    void close() override {}
    bool hasText() override;
    bool hasUnicodeText() override;
    bool text(std::string& out) override;
    bool unicodeText(std::u16string& out) override;
    void empty() override;
    void setText(const std::string& text) override;
    void setUnicodeText(const std::u16string& text) override;
};

// The platform fetch with the window-thread delivery of its messages: every receiver is
// remembered under its request id until its transfer finished or failed.
class RoutedFetchService final : public FetchService {
public:
    explicit RoutedFetchService(HostQueue& queue) : fetch(queue) {}
    bool startFetch(const FetchRequest& request, FetchReceiver* receiver) override;
    void cancelFetch(uint32_t requestId) override;
    void networkShutdown() override { fetch.networkShutdown(); }
    // Hands a fetch message to its receiver; one whose receiver is gone is dropped.
    void deliver(HostMessage& message);
    // The receiver is going away: its messages are dropped from now on.
    void forget(FetchReceiver* receiver);
    bool isRouting(uint32_t requestId) const { return receivers.count(requestId) > 0; }

private:
    CurlFetchService fetch;
    std::map<uint32_t, FetchReceiver*> receivers;
};

class PlatformServices {
public:
    PlatformServices();
    ~PlatformServices();
    PlatformServices(const PlatformServices&) = delete;
    PlatformServices& operator=(const PlatformServices&) = delete;

    // Delivers every waiting message; returns how many there were.
    int32_t pump();
    // Requests `url` once with a plain GET, reads the reply and drops it, waiting at most
    // timeoutMs; true when the transfer finished. Failures are silent.
    bool sendShutdownRequest(const std::string& url, int32_t timeoutMs);
    // Set once at exit: running transfers end as failed.
    void networkShutdown() { fetch.networkShutdown(); }

    WakingQueue queue;
    RoutedFetchService fetch{queue};
    LinuxSocketService sockets{queue};
    SdlSoundDevice sound;
    FontconfigFontService fonts;
    QtSystemClipboard systemClipboard;
    ClipboardText clipboardText{systemClipboard};
    PosixFileService files;
    PosixSharedMemory sharedSegment;

private:
    std::unique_ptr<QSocketNotifier> notifier;
};

// Splits scheme://host[:port]/path into a request; false for what the fetch cannot take.
// The texts stay owned by `host` and `path`.
bool fetchRequestFor(const std::string& url, FetchRequest& request, std::string& host,
                     std::string& path);
bool isNetworkUrl(const std::string& location);

}  // namespace vexel::shell
