// The platform's fetching of URLs over HTTP, HTTPS and FTP and of local files. Network
// transfers run on a thread each and report through the host queue as FetchMessages;
// local files are read at once and reported directly to the receiver.
#pragma once

#include <cstdint>

#include "core/base/host_queue.h"

namespace vexel {

// A FetchMessage is a HostMessage of one of the fetch kinds; its id is the request id
// under which the engine registered its UrlStream. A failure may carry the network's
// reason as text in `data` (`value` bytes).
using FetchMessage = HostMessage;

// How a URL is fetched: over HTTP(S), over FTP, or read as a local file.
enum class UrlSchemeKind : int32_t {
    http = 0,
    ftp = 1,
    file = 2,
    other = 3,
    localPath = 5,
};

// Request flags of a UrlStream.
constexpr uint32_t fetchBypassCache = 0x80;
constexpr uint32_t fetchNoCacheWrite = 0x8000;
constexpr uint32_t fetchRemoting = 0x200;

// What the platform needs of a UrlStream to fetch it. Every pointer is copied by
// startFetch, so the caller may free them once it returns.
struct FetchRequest {
    uint32_t requestId = 0;
    const char* url = nullptr;
    UrlSchemeKind schemeKind = UrlSchemeKind::http;
    const char* host = nullptr;
    int32_t port = 0;
    const char* path = nullptr;  // path and query
    uint32_t flags = 0;
    const uint8_t* body = nullptr;
    int32_t bodyLength = 0;
    const char* contentType = nullptr;
    int32_t movieVersion = 0;
};

// Receives the messages of a local-file fetch, made synchronously on the calling thread.
// `data` stays owned by the fetcher and is valid only during the call.
class FetchReceiver {
public:
    virtual ~FetchReceiver() = default;
    virtual void fetchMessage(const FetchMessage& message) = 0;
};

class FetchService {
public:
    virtual ~FetchService() = default;
    // False for a request without a URL and for a local file that cannot be read (after
    // reporting the failure to the receiver); true when a transfer thread was started.
    virtual bool startFetch(const FetchRequest& request, FetchReceiver* receiver) = 0;
    // Sets the transfer's cancel flag: it stops before handing over its next chunk.
    virtual void cancelFetch(uint32_t requestId) = 0;
    // Set once at exit; every transfer still running ends as failed.
    virtual void networkShutdown() = 0;
};

class NullFetchService final : public FetchService {
public:
    bool startFetch(const FetchRequest&, FetchReceiver*) override { return false; }
    void cancelFetch(uint32_t) override {}
    void networkShutdown() override {}
};

}  // namespace vexel
