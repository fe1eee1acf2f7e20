// Feeds arbitrary URLs, hosts, paths and content types to the request builders: file URL
// decoding, header text and its line split, and the transfer address.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/platform/fetch_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::string parts[4];
    size_t at = 0;
    // Splits the input at its first newlines into URL, host, path and content type. Once the input
    // is used up, at equals its size, where substr still gives an empty string: "a\nb" yields "a",
    // "b" and two empty parts.
    for (int i = 0; i < 4; ++i) {
        size_t end = input.find('\n', at);
        parts[i] = input.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? input.size() : end + 1;
    }
    std::string path;
    vexel::localFilePath(parts[0], vexel::UrlSchemeKind::file, path);
    vexel::FetchRequest request;
    // These pointers borrow from parts, which must stay untouched until copyFetchRequest has run.
    request.url = parts[0].c_str();
    request.host = parts[1].c_str();
    request.path = parts[2].c_str();
    request.contentType = parts[3].empty() ? nullptr : parts[3].c_str();
    request.body = data;
    request.bodyLength = static_cast<int32_t>(size);
    request.port = static_cast<int32_t>(size);
    request.movieVersion = size % 2 ? 6 : 5;
    vexel::FetchJob job = vexel::copyFetchRequest(request);
    for (const std::string& line : vexel::splitHeaderLines(vexel::buildExtraHeaders(job)))
        if (line.find_first_of("\r\n") != std::string::npos) __builtin_trap();
    std::string address;
    // The address is checked only when the builder reports success; a refused request may leave
    // anything in it.
    if (vexel::buildTransferUrl(job, address) && address.find_first_of(" \r\n") != std::string::npos)
        __builtin_trap();
    return 0;
}
