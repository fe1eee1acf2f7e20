// Loading a network URL into level 0: the platform fetch delivers the reply on the window
// thread, and its bytes enter the level-0 stream as they arrive.
#include <string>

#include "host/shell/platform_services.h"
#include "host/shell/player_bridge_p.h"

namespace vexel::shell {

bool PlayerBridge::startTransfer(const std::string& url) {
    unload();
    FetchService* fetch = host_.fetchService();
    FetchRequest request;
    std::string host, path;
    if (fetch == nullptr || !fetchRequestFor(url, request, host, path)) return false;
    request.requestId = nextTransferId_++;
    if (nextTransferId_ == 0) nextTransferId_ = 0x7F000000u;
    player_.input.focusChanged(host_.hasFocus());
    player_.level0.setUrl(url.c_str());
    transferUrl_ = url;
    transferStatus_ = 0;
    transferFailure_.clear();
    transferId_ = request.requestId;
    if (fetch->startFetch(request, this)) return true;
    transferId_ = 0;
    player_.reset();
    return false;
}

void PlayerBridge::cancelTransfer() {
    if (transferId_ == 0) return;
    if (FetchService* fetch = host_.fetchService()) fetch->cancelFetch(transferId_);
    transferId_ = 0;
}

// Messages of a transfer that was cancelled or replaced are dropped.
void PlayerBridge::fetchMessage(const FetchMessage& message) {
    if (message.id != transferId_ || transferId_ == 0) return;
    switch (message.kind) {
        case HostMessageKind::fetchData:
            if (message.data != nullptr && message.value > 0) pushPieces(message.data, message.value);
            // A server that keeps sending past the declared length is not waited for.
            if (player_.level0.allBytesPresent()) {
                cancelTransfer();
                transferEnded(true);
            }
            break;
        case HostMessageKind::fetchStatus: transferStatus_ = message.value; break;
        case HostMessageKind::fetchFinished: transferEnded(true); break;
        case HostMessageKind::fetchFailed:
            if (message.data != nullptr && message.value > 0)
                transferFailure_.assign(reinterpret_cast<const char*>(message.data), size_t(message.value));
            transferEnded(false);
            break;
        default: break;
    }
}

void PlayerBridge::transferEnded(bool success) {
    transferId_ = 0;
    MovieStream& stream = player_.level0;
    stream.finishLoad(success && stream.errorState == 0, stream.version);
    stream.updateProgress();
    if (success && isLoaded()) return;
    std::string reason =
        "the transfer failed: " + (transferFailure_.empty() ? std::string("no reason given") : transferFailure_);
    if (transferStatus_ != 0 && transferStatus_ != 200) {
        reason = "the server answered with status " + std::to_string(transferStatus_);
    } else if (success) {
        reason = "it is not a movie";
    }
    // What arrived of a movie keeps playing; anything else is dropped.
    if (!isLoaded()) player_.reset();
    if (loadFailed_) loadFailed_(transferUrl_, reason);
}

}  // namespace vexel::shell
