/*
 * Brings results from other threads to the window thread and sends each to its owner. A post
 * queues the message and wakes the notifier, whose handler pumps the queue: socket events go to
 * the socket service, the rest to the fetch router, which finds the receiver by request id. The
 * router's map has no lock, so starting, delivering and forgetting belong on one thread. The
 * blocking shutdown request pumps the same queue itself instead of waiting for the event loop.
 */
#include "host/shell/platform_services.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>

#include <cstdlib>
#include <cstring>

#include "host/platform/code_page.h"

namespace vexel::shell {

// Non-blocking, so that clearWakeups returns at once when nothing was posted. If the descriptor
// cannot be made it stays negative: posts are still queued, but they wake nobody and wait for a
// direct call of pump().
WakingQueue::WakingQueue() : eventFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakingQueue::~WakingQueue() {
    messages.close();
    if (eventFd >= 0) ::close(eventFd);
}

bool WakingQueue::post(const HostMessage& message) {
    // The message must be queued before the wakeup is written. The other way round, the window
    // thread could use up the wakeup, find the queue empty and leave the message lying there.
    if (!messages.post(message)) return false;
    const uint64_t one = 1;
    // The result can be ignored: a write refused because the counter is full means the descriptor
    // is readable already.
    if (eventFd >= 0) (void)!::write(eventFd, &one, sizeof one);
    return true;
}

void WakingQueue::clearWakeups() {
    uint64_t count = 0;
    // One read takes the whole counter and sets it to zero, so three posts need a single read.
    if (eventFd >= 0) (void)!::read(eventFd, &count, sizeof count);
}

bool QtSystemClipboard::open() { return QGuiApplication::clipboard() != nullptr; }

bool QtSystemClipboard::hasText() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data != nullptr && data->hasText();
}

// Qt's clipboard always takes Unicode text; asking only whether there is text would send
// new movies' text through the code page whenever the clipboard is empty, losing what
// the code page cannot spell.
bool QtSystemClipboard::hasUnicodeText() { return true; }

// Qt keeps text as Unicode; the 8-bit form is the system code page's.
bool QtSystemClipboard::text(std::string& out) {
    return hasText() && utf8ToCodePage(QGuiApplication::clipboard()->text().toStdString(), out);
}

bool QtSystemClipboard::unicodeText(std::u16string& out) {
    // The output is overwritten even when the result is false; it is then empty.
    out = QGuiApplication::clipboard()->text().toStdU16String();
    return hasText();
}

void QtSystemClipboard::empty() { QGuiApplication::clipboard()->clear(); }

void QtSystemClipboard::setText(const std::string& text) {
    std::string utf8;
    // Text that cannot be converted leaves the clipboard's present content in place.
    if (codePageToUtf8(text, utf8)) QGuiApplication::clipboard()->setText(QString::fromStdString(utf8));
}

void QtSystemClipboard::setUnicodeText(const std::u16string& text) {
    QGuiApplication::clipboard()->setText(QString::fromStdU16String(text));
}

// A local file is reported to the receiver during the call, so it is never routed.
bool RoutedFetchService::startFetch(const FetchRequest& request, FetchReceiver* receiver) {
    const bool local = request.schemeKind == UrlSchemeKind::file ||
                       request.schemeKind == UrlSchemeKind::localPath;
    // The route is entered before the start because a message with an unknown id is dropped in
    // deliver. A failed start takes it out again; erase does nothing for an id that was never
    // entered.
    if (!local && receiver != nullptr) receivers[request.requestId] = receiver;
    const bool started = fetch.startFetch(request, receiver);
    if (!started) receivers.erase(request.requestId);
    return started;
}

// The route stays in the map after a cancel; it goes with a finished or failed message, or through
// forget().
void RoutedFetchService::cancelFetch(uint32_t requestId) { fetch.cancelFetch(requestId); }

void RoutedFetchService::deliver(HostMessage& message) {
    const auto found = receivers.find(message.id);
    if (found != receivers.end()) {
        FetchReceiver* receiver = found->second;
        const bool last = message.kind == HostMessageKind::fetchFinished ||
                          message.kind == HostMessageKind::fetchFailed;
        // The route is removed before the call because the receiver may start or forget fetches
        // from inside it, which changes the map and could invalidate the iterator.
        if (last) receivers.erase(found);
        receiver->fetchMessage(message);
    }
    // The message is released whether or not it had a receiver, so a receiver must copy any bytes
    // it wants to keep.
    releaseHostMessage(message);
}

void RoutedFetchService::forget(FetchReceiver* receiver) {
    for (auto it = receivers.begin(); it != receivers.end();) {
        if (it->second == receiver) {
            // One receiver may own several requests, so the whole map is walked. The id is used
            // before erase, which invalidates the current iterator and returns the next one.
            fetch.cancelFetch(it->first);
            it = receivers.erase(it);
        } else {
            ++it;
        }
    }
}

PlatformServices::PlatformServices() {
    if (queue.wakeDescriptor() < 0) return;
    notifier = std::make_unique<QSocketNotifier>(queue.wakeDescriptor(), QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this] { pump(); });
}

// Transfers still running end as failed, and late messages are refused and freed by
// their senders.
PlatformServices::~PlatformServices() {
    // The notifier goes first so that its handler, which holds this object's pointer, cannot pump
    // during the teardown.
    notifier.reset();
    fetch.networkShutdown();
    queue.close();
}

int32_t PlatformServices::pump() {
    // Clearing comes before draining: a post during the loop makes the descriptor readable again
    // and costs at most one empty pump. Clearing afterwards could swallow the wakeup of a message
    // queued after the last take.
    queue.clearWakeups();
    int32_t handled = 0;
    HostMessage message;
    while (queue.take(message)) {
        ++handled;
        if (message.kind == HostMessageKind::socketEvent) {
            sockets.deliver(message);
            // Socket messages are released here, while fetch.deliver releases its own; doing both
            // would free a message twice.
            releaseHostMessage(message);
        } else {
            fetch.deliver(message);
        }
    }
    return handled;
}

namespace {

// Waits for the end of one transfer; the reply's bytes are dropped as they come.
struct DiscardingReceiver final : FetchReceiver {
    int outcome = 0;  // 1 finished, -1 failed
    void fetchMessage(const FetchMessage& message) override {
        if (message.kind == HostMessageKind::fetchFinished) outcome = 1;
        if (message.kind == HostMessageKind::fetchFailed) outcome = -1;
    }
};

constexpr uint32_t kShutdownRequestId = 0x7FFFFFF0u;

}  // namespace

bool PlatformServices::sendShutdownRequest(const std::string& url, int32_t timeoutMs) {
    FetchRequest request;
    std::string host, path;
    if (url.empty() || !isNetworkUrl(url) || !fetchRequestFor(url, request, host, path)) return false;
    request.requestId = kShutdownRequestId;
    request.flags = fetchBypassCache | fetchNoCacheWrite;
    DiscardingReceiver receiver;
    if (!fetch.startFetch(request, &receiver)) return false;
    QElapsedTimer clock;
    clock.start();
    while (receiver.outcome == 0 && clock.elapsed() < timeoutMs) {
        // Pumping here also delivers messages of other transfers and sockets. The pause applies
        // only when nothing was waiting, so a long reply is read without delays.
        if (pump() == 0) QThread::msleep(5);
    }
    // The receiver lives on this stack frame, so after a timeout its route must go and its
    // transfer be cancelled before returning. After a normal end the route is already gone and
    // this does nothing.
    fetch.forget(&receiver);
    // Only the transfer's end counts: a reply with an error status that finished is still true, a
    // failure or timeout is false.
    return receiver.outcome == 1;
}

bool isNetworkUrl(const std::string& location) {
    for (const char* scheme : {"http://", "https://", "ftp://"}) {
        if (location.compare(0, std::strlen(scheme), scheme) == 0) return true;
    }
    return false;
}

bool fetchRequestFor(const std::string& url, FetchRequest& request, std::string& host,
                     std::string& path) {
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) return false;
    const std::string scheme = url.substr(0, schemeEnd);
    request.schemeKind = scheme == "ftp" ? UrlSchemeKind::ftp : UrlSchemeKind::http;
    int32_t port = scheme == "https" ? 443 : scheme == "ftp" ? 21 : 80;
    const size_t hostStart = schemeEnd + 3;
    const size_t pathStart = url.find('/', hostStart);
    // With scheme http, authority host:8080 and path /a.vxm, schemeEnd is 4, hostStart 7 and
    // pathStart 16, which gives the nine characters "host:8080". Without a slash pathStart is
    // npos, the length is far too large, and substr stops at the end of the text.
    std::string authority = url.substr(hostStart, pathStart - hostStart);
    path = pathStart == std::string::npos ? "/" : url.substr(pathStart);
    const size_t colon = authority.rfind(':');
    if (colon != std::string::npos) {
        char* end = nullptr;
        const long p = std::strtol(authority.c_str() + colon + 1, &end, 10);
        // An empty port parses as 0 and is refused by the range check; "80x" stops at the x and is
        // refused by the first test.
        if (*end != '\0' || p <= 0 || p > 65535) return false;
        port = int32_t(p);
        authority.resize(colon);
    }
    host = authority;
    // The request only borrows these pointers, so `url` too must outlive it unchanged, not just
    // `host` and `path`.
    request.url = url.c_str();
    request.host = host.c_str();
    request.path = path.c_str();
    request.port = port;
    request.movieVersion = 7;
    return !host.empty();
}

}  // namespace vexel::shell
