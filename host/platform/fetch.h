// Fetching over HTTP, HTTPS and FTP with one thread per transfer, and local files at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "core/host/fetch_service.h"

namespace vexel {

struct FetchTransfer;

struct FetchLimits {
    int32_t connectTimeoutSeconds = 20;
    // A transfer that receives fewer than stallBytesPerSecond for this long fails, so a
    // server that drips a byte at a time cannot hold a load open.
    int32_t stallSeconds = 60;
    int32_t maxRedirects = 10;
    int32_t stallBytesPerSecond = 64;
};

class CurlFetchService final : public FetchService {
public:
    explicit CurlFetchService(HostQueue& queue, FetchLimits limits = {});
    ~CurlFetchService() override;
    CurlFetchService(const CurlFetchService&) = delete;
    CurlFetchService& operator=(const CurlFetchService&) = delete;

    bool startFetch(const FetchRequest& request, FetchReceiver* receiver) override;
    void cancelFetch(uint32_t requestId) override;
    void networkShutdown() override;
    // Transfers whose thread has not ended yet.
    int32_t activeTransfers();

private:
    void runTransfer(std::shared_ptr<FetchTransfer> transfer);
    void joinFinished();

    HostQueue& queue;
    FetchLimits limits;
    std::atomic<bool> shutdown{false};
    std::mutex mutex;
    std::condition_variable idle;
    std::list<std::shared_ptr<FetchTransfer>> transfers;
    std::list<std::thread> finished;
};

// Reads a file URL or local path at once, reporting to the receiver: started, final URL,
// length, 65536-byte pieces ending with one of 0 bytes, then finished; failed otherwise.
bool fetchLocalFile(const FetchRequest& request, FetchReceiver* receiver);

}  // namespace vexel
