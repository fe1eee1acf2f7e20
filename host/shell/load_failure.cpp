/*
 * Finds a phrase that tells the user why a movie did not open. openFailureReason works from the
 * outside in: the path, its existence, a folder, the right to read, and then the first bytes,
 * which movieBytesProblem judges. Each check relies on the ones before it, so their order matters.
 */
#include "host/shell/load_failure.h"

#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace vexel::shell {
namespace {

constexpr int kHeaderSize = 8;

std::string localPath(const std::string& location) {
    const QUrl url(QString::fromStdString(location));
    if (url.isLocalFile()) return url.toLocalFile().toStdString();
    // Text without a scheme is a plain path, and so is a one-letter scheme, which looks like a
    // drive letter. A longer one such as http gives "" and so the generic reason.
    return url.scheme().size() > 1 ? std::string() : location;
}

}  // namespace

std::string movieBytesProblem(const uint8_t* header, size_t got, uint64_t size) {
    const bool signature = got >= 3 && (header[0] == 'Q' || header[0] == 'Z') && header[1] == 'V' && header[2] == 'M';
    if (!signature) return "it is not a movie (it does not start with a movie signature)";
    if (got < size_t(kHeaderSize)) return "it is truncated (only " + std::to_string(got) + " bytes)";
    // The length is stored low byte first: 10 02 00 00 in hexadecimal reads as 0x210, or 528.
    const uint32_t length = uint32_t(header[4]) | uint32_t(header[5]) << 8 | uint32_t(header[6]) << 16 |
                            uint32_t(header[7]) << 24;
    if (length < uint32_t(kHeaderSize)) return "it is not a movie (its header gives a length below 8)";
    // Only a 'Q' file has its size compared with this length; a 'Z' file may be smaller and still
    // pass.
    if (header[0] == 'Q' && size < length) {
        return "it is truncated (" + std::to_string(size) + " of " + std::to_string(length) + " bytes)";
    }
    return {};
}

std::string openFailureReason(const std::string& location) {
    const std::string path = localPath(location);
    if (path.empty()) return "it could not be loaded";
    const QFileInfo info(QString::fromStdString(path));
    if (!info.exists()) return "it was not found";
    if (info.isDir()) return "it is a folder, not a movie";
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::string("it cannot be read (") + std::strerror(errno) + ")";
    uint8_t header[kHeaderSize] = {};
    const size_t got = std::fread(header, 1, kHeaderSize, file);
    std::fclose(file);
    const std::string reason = movieBytesProblem(header, got, uint64_t(info.size()));
    return reason.empty() ? "it has no frame that can be shown" : reason;
}

}  // namespace vexel::shell
