/*
 * Runs network transfers with libcurl, one thread for each, and reports them as messages on the
 * host queue. startFetch copies the request and starts the thread; libcurl's callbacks then post
 * the reply's opening messages and data, and the transfer closes with a finished or failed
 * message, or with none when a cancel stopped it. File URLs and local paths go to fetchLocalFile
 * instead. Running transfers and ended thread handles sit in two lists under one mutex, while
 * cancel and shutdown are atomic flags that the fetch threads poll.
 */
#include "host/platform/fetch.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/platform/fetch_request.h"

namespace vexel {

struct FetchTransfer {
    FetchJob job;
    std::thread thread;
    std::atomic<bool> cancelled{false};
    const std::atomic<bool>* shutdown = nullptr;
    HostQueue* queue = nullptr;
    CURL* curl = nullptr;
    bool begun = false;
    bool refused = false;       // status other than 200, or a post that failed
    bool stoppedByCancel = false;
    // Why the transfer failed, in libcurl's words; sent with the failure message.
    char error[CURL_ERROR_SIZE] = {};
};

namespace {

constexpr size_t readSize = 65536;

// The library is set up on the first network fetch; when that fails every later one
// fails at once.
bool libraryAvailable() {
    static std::once_flag once;
    static bool available = false;
    std::call_once(once, [] { available = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return available;
}

// Posts a message and hands data over with it. When the queue refuses, data is freed here, so it
// must come from malloc and callers must not touch it afterwards.
bool post(FetchTransfer& t, HostMessageKind kind, uint8_t* data, int32_t value) {
    HostMessage message{kind, t.job.requestId, data, value};
    if (t.queue->post(message)) return true;
    std::free(data);
    return false;
}

uint8_t* copyText(const char* text) {
    size_t n = std::strlen(text);
    auto* out = static_cast<uint8_t*>(std::malloc(n + 1));
    if (out) std::memcpy(out, text, n + 1);
    return out;
}

// Holds the fetch thread while the window thread has a full queue to work through, so a
// fast server cannot grow the queue without bound; false when the transfer is to stop.
bool waitForRoom(FetchTransfer& t) {
    // Waiting in short spells lets the flags be looked at in between. Shutdown leaves
    // stoppedByCancel unset, so it ends as a failure.
    while (!t.queue->waitForRoom(50)) {
        if (t.shutdown->load()) return false;
        if (t.cancelled.load()) {
            t.stoppedByCancel = true;
            return false;
        }
    }
    return true;
}

// Reads the status, length and final URL once the reply has begun, and reports them.
bool beginReply(FetchTransfer& t) {
    t.begun = true;
    if (t.job.schemeKind == UrlSchemeKind::http) {
        long status = 0;
        curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
        // A status other than 200 is still reported before the transfer is refused, and its body
        // is not passed on.
        if (!post(t, HostMessageKind::fetchStatus, nullptr, static_cast<int32_t>(status)) ||
            status != 200) {
            t.refused = true;
            return false;
        }
    }
    curl_off_t length = -1;
    curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    long redirects = 0;
    const char* finalUrl = nullptr;
    curl_easy_getinfo(t.curl, CURLINFO_REDIRECT_COUNT, &redirects);
    curl_easy_getinfo(t.curl, CURLINFO_EFFECTIVE_URL, &finalUrl);
    // Without a redirect the URL is reported as the request gave it, not in the rebuilt and
    // escaped form handed to libcurl.
    if (redirects == 0 || !finalUrl) finalUrl = t.job.url.c_str();
    // -1 stands for a length that is unknown or does not fit: 3000000000 bytes is reported as -1.
    int32_t total = length < 0 || length > INT32_MAX ? -1 : static_cast<int32_t>(length);
    t.refused = !post(t, HostMessageKind::fetchStarted, nullptr, 0) ||
                !post(t, HostMessageKind::fetchFinalUrl, copyText(finalUrl),
                      static_cast<int32_t>(std::strlen(finalUrl))) ||
                !post(t, HostMessageKind::fetchLength, nullptr, total);
    return !t.refused;
}

// libcurl's write callback, on the fetch thread. Returning a count other than n makes libcurl
// abort the transfer, which is how the stops here work. The reply's opening messages go out before
// the first data.
size_t receiveChunk(char* bytes, size_t size, size_t count, void* context) {
    auto& t = *static_cast<FetchTransfer*>(context);
    size_t n = size * count;
    if (t.shutdown->load()) return 0;
    if (!t.begun && !beginReply(t)) return 0;
    if (t.cancelled.load()) {
        t.stoppedByCancel = true;
        return 0;
    }
    if (!waitForRoom(t)) return 0;
    auto* copy = static_cast<uint8_t*>(std::malloc(n ? n : 1));
    if (!copy) return 0;
    std::memcpy(copy, bytes, n);
    if (!post(t, HostMessageKind::fetchData, copy, static_cast<int32_t>(n))) {
        t.refused = true;
        return 0;
    }
    return n;
}

// libcurl calls this during the transfer even when no data arrives, so a cancel or shutdown also
// ends a stalled connection; a nonzero result aborts. If both flags are set, this call does not
// record a cancel.
int checkStop(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<FetchTransfer*>(context);
    if (t.cancelled.load() && !t.shutdown->load()) t.stoppedByCancel = true;
    return t.cancelled.load() || t.shutdown->load() ? 1 : 0;
}

curl_slist* requestHeaders(const FetchJob& job) {
    curl_slist* list = nullptr;
    for (const std::string& line : splitHeaderLines(buildExtraHeaders(job)))
        list = curl_slist_append(list, line.c_str());
    // A name with nothing after the colon tells libcurl to leave out its own header of that name.
    list = curl_slist_append(list, "Accept:");
    return curl_slist_append(list, "Expect:");
}

// libcurl keeps pointers to the headers, the error buffer, the body and t, so they must outlive
// curl_easy_perform.
void configure(FetchTransfer& t, const std::string& address, curl_slist* headers,
               const FetchLimits& limits) {
    CURL* c = t.curl;
    curl_easy_setopt(c, CURLOPT_URL, address.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    // Redirects are held to the same schemes, so a reply cannot lead the transfer to a file URL.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https,ftp");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Starvolta Vexel");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, static_cast<long>(limits.maxRedirects));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connectTimeoutSeconds));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, t.error);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(limits.stallBytesPerSecond));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stallSeconds));
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(readSize));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, receiveChunk);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    // libcurl skips the progress callback unless progress is switched on, and cancelling a quiet
    // transfer depends on it.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, checkStop);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    if (t.job.schemeKind != UrlSchemeKind::http) return;
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    if (!isPostRequest(t.job)) return;
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.job.body.size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, t.job.body.data());
}

// True when the transfer ended by fetchFinished or by a cancel.
bool perform(FetchTransfer& t, const FetchLimits& limits) {
    std::string address;
    if (!buildTransferUrl(t.job, address) || !(t.curl = curl_easy_init())) return false;
    curl_slist* headers = requestHeaders(t.job);
    configure(t, address, headers, limits);
    CURLcode result = curl_easy_perform(t.curl);
    if (result != CURLE_OK && t.error[0] == '\0')
        std::snprintf(t.error, sizeof t.error, "%s", curl_easy_strerror(result));
    bool ended = false;
    // A cancel ends without a message. A reply with no body has not reached receiveChunk, so
    // beginReply runs here, while the handle can still be queried.
    if (t.stoppedByCancel) {
        ended = true;
    } else if (result == CURLE_OK && !t.refused && (t.begun || beginReply(t))) {
        ended = post(t, HostMessageKind::fetchFinished, nullptr, 0);
    }
    curl_easy_cleanup(t.curl);
    t.curl = nullptr;
    curl_slist_free_all(headers);
    return ended;
}

// A scheme that is neither HTTP nor FTP reports started and finishes with no data.
bool finishEmpty(FetchTransfer& t) {
    return post(t, HostMessageKind::fetchStarted, nullptr, 0) &&
           post(t, HostMessageKind::fetchFinished, nullptr, 0);
}

}  // namespace

CurlFetchService::CurlFetchService(HostQueue& queue, FetchLimits limits)
    : queue(queue), limits(limits) {}

// The order matters: raise the flag so transfers stop, wait until none is listed, then join the
// threads, which may still be leaving runTransfer and using the members.
CurlFetchService::~CurlFetchService() {
    networkShutdown();
    {
        std::unique_lock<std::mutex> hold(mutex);
        idle.wait(hold, [this] { return transfers.empty(); });
    }
    joinFinished();
}

bool CurlFetchService::startFetch(const FetchRequest& request, FetchReceiver* receiver) {
    if (!request.url || !*request.url) return false;
    if (request.schemeKind == UrlSchemeKind::file || request.schemeKind == UrlSchemeKind::localPath)
        return fetchLocalFile(request, receiver);
    joinFinished();
    auto transfer = std::make_shared<FetchTransfer>();
    transfer->job = copyFetchRequest(request);
    transfer->queue = &queue;
    transfer->shutdown = &shutdown;
    // Held across the thread's start, so a transfer that ends at once cannot move its handle away
    // in runTransfer before it is assigned.
    std::lock_guard<std::mutex> hold(mutex);
    transfers.push_back(transfer);
    transfer->thread = std::thread(&CurlFetchService::runTransfer, this, transfer);
    return true;
}

void CurlFetchService::runTransfer(std::shared_ptr<FetchTransfer> transfer) {
    FetchTransfer& t = *transfer;
    bool ended = false;
    if (!shutdown.load() && libraryAvailable()) {
        bool network = t.job.schemeKind == UrlSchemeKind::http || t.job.schemeKind == UrlSchemeKind::ftp;
        ended = network ? perform(t, limits) : finishEmpty(t);
    }
    if (!ended) {
        // After a refusal the error text would just tell of the aborted write, so the failure goes
        // out without it.
        const bool explained = t.error[0] != '\0' && !t.refused;
        post(t, HostMessageKind::fetchFailed, explained ? copyText(t.error) : nullptr,
             explained ? static_cast<int32_t>(std::strlen(t.error)) : 0);
    }
    std::lock_guard<std::mutex> hold(mutex);
    // A thread cannot join itself, so its handle is left for joinFinished. It is stored under the
    // same lock that removes the transfer, so an empty list means the handles are ready to join.
    finished.push_back(std::move(t.thread));
    transfers.remove(transfer);
    idle.notify_all();
}

void CurlFetchService::joinFinished() {
    std::list<std::thread> done;
    {
        std::lock_guard<std::mutex> hold(mutex);
        done.swap(finished);
    }
    for (std::thread& thread : done) thread.join();
}

// Raises the flag and returns at once; the fetch thread sees it later, and messages already posted
// are not withdrawn here.
void CurlFetchService::cancelFetch(uint32_t requestId) {
    std::lock_guard<std::mutex> hold(mutex);
    for (auto& transfer : transfers)
        if (transfer->job.requestId == requestId) transfer->cancelled = true;
}

// The flag is not lowered again, and network fetches started later end with fetchFailed.
void CurlFetchService::networkShutdown() { shutdown = true; }

int32_t CurlFetchService::activeTransfers() {
    std::lock_guard<std::mutex> hold(mutex);
    return static_cast<int32_t>(transfers.size());
}

}  // namespace vexel
