// The pure parts of a fetch: the verb, the extra header text and its lines, the address
// a transfer connects to, and the path of a file URL. Kept apart from the transfer so
// they can be tested and fuzzed without a network.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/host/fetch_service.h"

namespace vexel {

// A FetchRequest with its texts copied, owned by the transfer thread.
struct FetchJob {
    uint32_t requestId = 0;
    std::string url;
    UrlSchemeKind schemeKind = UrlSchemeKind::http;
    std::string host;
    int32_t port = 0;
    std::string path;
    uint32_t flags = 0;
    std::string body;
    bool hasBody = false;
    std::string contentType;
    bool hasContentType = false;
    int32_t movieVersion = 0;
};

FetchJob copyFetchRequest(const FetchRequest& request);

bool isPostRequest(const FetchJob& job);
// The extra header text, CR LF written as "\r\n", in the order the request sends it.
std::string buildExtraHeaders(const FetchJob& job);
// Splits header text into lines at every CR or LF, so no value can smuggle in a line.
std::vector<std::string> splitHeaderLines(const std::string& text);
// The address the library connects to: scheme, host, port and the object path, with
// bytes that cannot stand in a request line percent-encoded. False without a host.
bool buildTransferUrl(const FetchJob& job, std::string& out);
// The path a file URL or local path names; false when it names none (another host,
// an encoded zero byte, a bad escape).
bool localFilePath(const std::string& url, UrlSchemeKind kind, std::string& path);

}  // namespace vexel
