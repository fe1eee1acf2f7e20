/*
 * Reads a local file and reports it to a receiver, all within the caller's own call and thread.
 * The order is fetchStarted, fetchFinalUrl, fetchLength, the fetchData pieces, then fetchFinished,
 * or fetchFailed when a read breaks. A path that cannot be opened gives fetchFailed alone.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "host/platform/fetch.h"
#include "host/platform/fetch_request.h"

namespace vexel {
namespace {

constexpr int32_t localPieceSize = 65536;

// The data pointer is lent for the call only: the receiver must copy what it wants to keep, since
// the buffers behind it are reused or destroyed afterwards.
void report(FetchReceiver* receiver, uint32_t id, HostMessageKind kind, const void* data,
            int32_t value) {
    if (!receiver) return;
    FetchMessage message;
    message.kind = kind;
    message.id = id;
    message.data = static_cast<uint8_t*>(const_cast<void*>(data));
    message.value = value;
    receiver->fetchMessage(message);
}

// Only regular files are fetched: a folder or a device is refused like a missing file.
int openRegularFile(const std::string& path, int64_t& size) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    size = info.st_size;
    return fd;
}

bool readPieces(int fd, FetchReceiver* receiver, uint32_t id) {
    std::vector<uint8_t> piece(localPieceSize);
    for (;;) {
        ssize_t got = ::read(fd, piece.data(), piece.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        // Reported before the end test, so a complete read ends with an empty piece: 100000 bytes
        // normally arrive as 65536, 34464 and 0.
        report(receiver, id, HostMessageKind::fetchData, piece.data(), static_cast<int32_t>(got));
        if (got == 0) return true;
    }
}

}  // namespace

bool fetchLocalFile(const FetchRequest& request, FetchReceiver* receiver) {
    std::string url = request.url ? request.url : "";
    std::string path;
    int64_t size = 0;
    int fd = localFilePath(url, request.schemeKind, path) ? openRegularFile(path, size) : -1;
    if (fd < 0) {
        report(receiver, request.requestId, HostMessageKind::fetchFailed, nullptr, 0);
        return false;
    }
    report(receiver, request.requestId, HostMessageKind::fetchStarted, nullptr, 0);
    report(receiver, request.requestId, HostMessageKind::fetchFinalUrl, url.c_str(),
           static_cast<int32_t>(url.size()));
    // A size that does not fit is sent as -1: a file of 3000000000 bytes gives -1, and its data
    // still follows.
    int32_t length = size > INT32_MAX ? -1 : static_cast<int32_t>(size);
    report(receiver, request.requestId, HostMessageKind::fetchLength, nullptr, length);
    bool ok = readPieces(fd, receiver, request.requestId);
    ::close(fd);
    report(receiver, request.requestId,
           ok ? HostMessageKind::fetchFinished : HostMessageKind::fetchFailed, nullptr, 0);
    return ok;
}

}  // namespace vexel
