/*
 * Hands the bytes of a URL, a file or standard input to the caller's sink, piece by piece.
 * readSource() chooses the route by the prefix. A URL is split into a request, started on a
 * headless platform host and pumped until Delivery has an outcome or time runs out; a file is read
 * in a loop of blocks. On both routes a sink that returns false has had enough, which counts as
 * success, and a failure leaves its cause in reason.
 */
#include "tools/common/url_source.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/host/fetch_service.h"
#include "host/platform/platform_host.h"

namespace vexel::tools {

namespace {

constexpr int32_t kTimeoutMs = 120000;

bool startsWith(const std::string& s, const char* prefix) {
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// Splits scheme://host[:port]/path into the fields of a request.
bool splitUrl(const std::string& url, FetchRequest& r, std::string& host, std::string& path) {
    // The text must contain "://", which isFetchableUrl() has made sure of by the time
    // readSource() gets here.
    size_t schemeEnd = url.find("://");
    std::string scheme = url.substr(0, schemeEnd);
    r.schemeKind = scheme == "ftp" ? UrlSchemeKind::ftp
                   : scheme == "file" ? UrlSchemeKind::file
                                      : UrlSchemeKind::http;
    int32_t port = scheme == "https" ? 443 : scheme == "ftp" ? 21 : 80;
    size_t hostStart = schemeEnd + 3;
    size_t pathStart = url.find('/', hostStart);
    std::string authority = url.substr(hostStart, pathStart - hostStart);
    path = pathStart == std::string::npos ? "/" : url.substr(pathStart);
    size_t colon = authority.rfind(':');
    if (colon != std::string::npos) {
        char* end = nullptr;
        long p = std::strtol(authority.c_str() + colon + 1, &end, 10);
        // A tail such as 80x stops at the x and is refused. A colon with nothing after it reads as
        // 0 and is refused too.
        if (*end || p <= 0 || p > 65535) return false;
        port = static_cast<int32_t>(p);
        authority.resize(colon);
    }
    host = authority;
    r.port = port;
    return r.schemeKind == UrlSchemeKind::file || !host.empty();
}

// Gathers the messages of one transfer, whether they come through the receiver interface or from
// the pump loop in fetchUrl().
struct Delivery : FetchReceiver {
    const ChunkSink* chunk = nullptr;
    int outcome = 0;  // 1 finished or enough, -1 failed
    int status = 0;
    std::string failure;

    void take(const HostMessage& m) {
        // The first outcome stands. This also keeps the sink from being called again after it
        // returned false.
        if (outcome != 0) return;
        switch (m.kind) {
        case HostMessageKind::fetchData:
            if (m.data && m.value > 0 && !(*chunk)(static_cast<const uint8_t*>(m.data), m.value)) outcome = 1;
            break;
        case HostMessageKind::fetchStatus: status = m.value; break;
        case HostMessageKind::fetchFinished: outcome = 1; break;
        case HostMessageKind::fetchFailed:
            outcome = -1;
            if (m.data && m.value > 0) failure.assign(reinterpret_cast<const char*>(m.data), size_t(m.value));
            break;
        default: break;
        }
    }
    void fetchMessage(const FetchMessage& m) override { take(m); }
};

bool fetchUrl(const std::string& url, const ChunkSink& chunk, std::string& reason) {
    FetchRequest request;
    std::string host, path;
    if (!splitUrl(url, request, host, path)) {
        reason = "not a URL the player can fetch";
        return false;
    }
    request.requestId = 1;
    // The request holds plain pointers into these strings, so they must stay alive and unchanged
    // while it is in use.
    request.url = url.c_str();
    request.host = host.c_str();
    request.path = path.c_str();
    request.movieVersion = 7;

    HeadlessPlatformHost platform;
    Delivery delivery;
    delivery.chunk = &chunk;
    bool started = platform.fetchService()->startFetch(request, &delivery);
    // One limit for the whole transfer, not for each wait. The steady clock keeps it free of
    // changes to the system time.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    while (started && delivery.outcome == 0 && std::chrono::steady_clock::now() < until) {
        platform.pump(20, [&](HostMessage& m) {
            // Every message is released, also those with another id. take() has to be finished
            // with the data by then, so it copies the failure text.
            if (m.id == request.requestId) delivery.take(m);
            releaseHostMessage(m);
        });
    }
    // Done with a transfer that still runs: enough has come, or it ran out of time.
    if (started) platform.fetchService()->cancelFetch(request.requestId);
    if (delivery.outcome == 1) return true;
    // A telling server status goes before the other causes. An outcome still at 0 means that the
    // loop ended on time, since a reported failure sets -1.
    if (delivery.status != 0 && delivery.status != 200)
        reason = "the server answered with status " + std::to_string(delivery.status);
    else if (delivery.outcome == 0 && started)
        reason = "the transfer did not end within " + std::to_string(kTimeoutMs / 1000) + " s";
    else
        reason = "the transfer failed: " + (delivery.failure.empty() ? std::string("no reason given") : delivery.failure);
    return false;
}

// An endless stream (a device, a pipe) ends here once the movie is complete or refused.
bool readStream(FILE* f, const ChunkSink& chunk) {
    // Static, to keep 64 KiB off the stack. The next read overwrites it, so a sink must copy what
    // it wants to keep.
    static uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && chunk(buf, static_cast<int32_t>(n))) {
    }
    // The loop also ends at the end of the input or when the sink has enough; only a read error
    // gives false.
    return std::ferror(f) == 0;
}

bool readFile(const std::string& path, const ChunkSink& chunk, std::string& reason) {
    if (path == kStandardStream) {
        if (!readStream(stdin, chunk)) reason = std::string("cannot read standard input: ") + std::strerror(errno);
        // Success is judged by the empty reason, so the caller must pass an empty string in.
        return reason.empty();
    }
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        reason = std::string(errno == ENOENT ? "not found: " : "cannot open: ") + std::strerror(errno);
        return false;
    }
    const bool ok = readStream(f, chunk);
    std::fclose(f);
    // On some systems a folder opens for reading and only the first read fails, hence the hint.
    if (!ok) reason = "read error (is it a folder?)";
    return ok;
}

}  // namespace

bool isFetchableUrl(const std::string& arg) {
    return startsWith(arg, "http://") || startsWith(arg, "https://") ||
           startsWith(arg, "ftp://") || startsWith(arg, "file://");
}

bool readSource(const std::string& source, const ChunkSink& chunk, std::string& reason) {
    return isFetchableUrl(source) ? fetchUrl(source, chunk, reason)
                                  : readFile(source, chunk, reason);
}

}  // namespace vexel::tools
