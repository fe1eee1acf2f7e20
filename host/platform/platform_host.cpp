/*
 * Joins the platform services to one message queue and builds blocking calls on it. pump works
 * through the queue on the calling thread, and fetchAll starts a fetch and pumps until it ends or
 * time runs out. Key queries answer true only while focused is set.
 */
#include "host/platform/platform_host.h"

#include <algorithm>
#include <chrono>

#include "host/platform/browser.h"

namespace vexel {

HeadlessPlatformHost::HeadlessPlatformHost() = default;

HeadlessPlatformHost::~HeadlessPlatformHost() {
    // The fetch service is shut down before the queue closes. Posts made after that fail, so the
    // sender frees its own data.
    fetch.networkShutdown();
    messages.close();
}

bool HeadlessPlatformHost::openInBrowser(const char* url, const char* query) {
    return openUrlInBrowser(url, query);
}

bool HeadlessPlatformHost::setCursor(CursorKind kind) {
    if (kind >= kCursorKindCount) return false;
    cursorKind = kind;
    return true;
}

bool HeadlessPlatformHost::isKeyDown(int keyCode) {
    return focused && keyCode >= 0 && keyCode < 256 && keysDown[keyCode];
}

bool HeadlessPlatformHost::isKeyToggled(int keyCode) {
    return focused && keyCode >= 0 && keyCode < 256 && keysToggled[keyCode];
}

// The pointer is reported clamped into the client rectangle.
Point HeadlessPlatformHost::getCursorPosition() {
    Point p = mouse;
    // std::clamp needs its low bound not above its high one, which an empty rectangle would break.
    // The right and bottom edges lie outside: with left 0 and right 100, an x of 150 becomes 99.
    if (clientRect.isEmpty()) return p;
    p.x = std::clamp(p.x, clientRect.left, clientRect.right - 1);
    p.y = std::clamp(p.y, clientRect.top, clientRect.bottom - 1);
    return p;
}

int32_t HeadlessPlatformHost::pump(int32_t timeoutMs,
                                   const std::function<void(HostMessage&)>& handler) {
    int32_t handled = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    HostMessage message;
    // The first take does not wait, so a timeout of 0 still handles one queued message before the
    // check at the end of the loop stops it.
    while (messages.take(message, 0) ||
           (std::chrono::steady_clock::now() < until && messages.take(message, 10))) {
        ++handled;
        if (message.kind == HostMessageKind::socketEvent) {
            sockets.deliver(message);
            releaseHostMessage(message);
        } else if (handler) {
            handler(message);
        } else {
            releaseHostMessage(message);
        }
        if (std::chrono::steady_clock::now() >= until) break;
    }
    return handled;
}

bool HeadlessPlatformHost::fetchAll(const FetchRequest& request, std::string& body,
                                    int32_t timeoutMs) {
    struct Collector : FetchReceiver {
        std::string* body;
        int outcome = 0;  // 1 finished, -1 failed
        void take(const HostMessage& m) {
            if (m.kind == HostMessageKind::fetchData && m.data && m.value > 0)
                body->append(reinterpret_cast<const char*>(m.data), m.value);
            if (m.kind == HostMessageKind::fetchFinished) outcome = 1;
            if (m.kind == HostMessageKind::fetchFailed) outcome = -1;
        }
        void fetchMessage(const FetchMessage& m) override { take(m); }
    } collector;
    collector.body = &body;
    body.clear();
    // startFetch may call the collector directly, so the outcome can be set before any pumping.
    bool started = fetch.startFetch(request, &collector);
    if (!started || collector.outcome != 0) return collector.outcome == 1;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (collector.outcome == 0 && std::chrono::steady_clock::now() < until) {
        pump(20, [&](HostMessage& m) {
            if (m.id == request.requestId) collector.take(m);
            // Messages of other requests are freed here too, unhandled.
            releaseHostMessage(m);
        });
    }
    if (collector.outcome == 0) fetch.cancelFetch(request.requestId);
    return collector.outcome == 1;
}

}  // namespace vexel
