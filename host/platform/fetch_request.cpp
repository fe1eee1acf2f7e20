/*
 * Turns a fetch request into what a transfer needs: a job that owns its strings, extra header
 * lines, the URL for libcurl, and the path of a local file. copyFetchRequest comes first, and the
 * functions that decide on posting, build headers and build the URL read its job without changing
 * it. localFilePath stands apart and takes the URL text itself.
 */
#include "host/platform/fetch_request.h"

#include <strings.h>

#include <cstring>

#include "host/platform/code_page.h"

namespace vexel {
namespace {

bool beginsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool endsWithNoCase(const std::string& text, const char* suffix) {
    size_t n = std::strlen(suffix);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool percentDecode(const std::string& text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Two digits must follow, and a zero byte is refused because it would cut the path short
        // as a C string; "%2" and "%00" both fail.
        if (i + 2 >= text.size()) return false;
        int high = hexValue(text[i + 1]);
        int low = high < 0 ? -1 : hexValue(text[i + 2]);
        if (low < 0 || (high == 0 && low == 0)) return false;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return true;
}

// Bytes that would break the request line or are not plain ASCII are escaped.
std::string escapeForRequestLine(const std::string& path) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        // A percent sign passes through, so escapes already in the path are not escaped twice; a
        // space becomes %20.
        if (c > 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

}  // namespace

FetchJob copyFetchRequest(const FetchRequest& request) {
    FetchJob job;
    job.requestId = request.requestId;
    job.url = request.url ? request.url : "";
    job.schemeKind = request.schemeKind;
    job.host = request.host ? request.host : "";
    job.port = request.port;
    job.path = request.path ? request.path : "";
    job.flags = request.flags;
    // The flags tell null from empty, as both leave an empty string in the job.
    job.hasBody = request.body != nullptr;
    if (request.body && request.bodyLength > 0)
        job.body.assign(reinterpret_cast<const char*>(request.body), request.bodyLength);
    job.hasContentType = request.contentType != nullptr;
    job.contentType = request.contentType ? request.contentType : "";
    job.movieVersion = request.movieVersion;
    return job;
}

bool isPostRequest(const FetchJob& job) {
    if (!job.hasBody) return false;
    // A remoting request is a POST even with an empty body; others need at least one byte.
    return (job.flags & fetchRemoting) != 0 || !job.body.empty();
}

std::string buildExtraHeaders(const FetchJob& job) {
    std::string text;
    if (beginsWith(job.url, "http://") || beginsWith(job.url, "https://"))
        text += "Referer: " + job.url + "\r\n";
    text += "x-vexel-version: 7,0,63,0\r\n";
    if (job.url.size() > 4 && (endsWithNoCase(job.url, ".jpg") || endsWithNoCase(job.url, ".jpeg")))
        text += "Cache-Control: no-transform\r\n";
    std::string length = std::to_string(job.body.size());
    if (!job.hasBody) {
        text += "\r\n";
    } else if (job.hasContentType) {
        text += "Content-type: " + job.contentType + "\r\nContent-length: " + length + "\r\n";
    } else if (job.flags & fetchRemoting) {
        // No length here: libcurl adds it from the body size set in configure. The line end can be
        // left off because splitHeaderLines takes the end of the text as one.
        text += "Content-type: application/x-amf";
    } else {
        text += "Content-Type: application/x-www-form-urlencoded\r\nContent-length: " + length;
    }
    return text;
}

std::vector<std::string> splitHeaderLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        // CR and LF both end a line and empty lines are dropped, so "A: 1\r\n\r\n" gives the one
        // entry "A: 1", as libcurl wants one header per entry.
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool buildTransferUrl(const FetchJob& job, std::string& out) {
    out.clear();
    // These characters would move the end of the host within the built URL, or turn its front into
    // a user name.
    if (job.host.empty() || job.host.find_first_of("/?#@ \t\r\n") != std::string::npos)
        return false;
    bool secure = beginsWith(job.url, "https://");
    std::string path = job.path;
    std::string converted;
    // Converted before escaping: the UTF-8 bytes C3 A9 become E9 in WINDOWS-1252 and go out as
    // %E9. If conversion fails, the path keeps its UTF-8 bytes.
    if (job.movieVersion >= 6 && utf8ToCodePage(path, converted)) path = converted;
    if (path.empty() || path[0] != '/') path.insert(path.begin(), '/');
    int32_t port = secure ? 443 : job.port;
    const char* scheme = job.schemeKind == UrlSchemeKind::http ? (secure ? "https" : "http") : "ftp";
    out = std::string(scheme) + "://" + job.host;
    // A port out of range is left out, and the scheme's default applies.
    if (port > 0 && port < 65536) out += ":" + std::to_string(port);
    out += escapeForRequestLine(path);
    return true;
}

bool localFilePath(const std::string& url, UrlSchemeKind kind, std::string& path) {
    path.clear();
    if (kind == UrlSchemeKind::localPath) {
        path = url;
        return !path.empty();
    }
    if (strncasecmp(url.c_str(), "file:", 5) != 0) return false;
    std::string rest = url.substr(5);
    if (beginsWith(rest, "//")) {
        size_t slash = rest.find('/', 2);
        std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        if (!host.empty() && strcasecmp(host.c_str(), "localhost") != 0) return false;
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    size_t query = rest.find_first_of("?#");
    if (query != std::string::npos) rest.resize(query);
    return percentDecode(rest, path) && !path.empty();
}

}  // namespace vexel
