/*
 * Converts text between the system code page, UTF-8 and UTF-16 by running iconv over the whole
 * string. The public functions choose the pair of encodings for convert, and UTF-16 is packed into
 * or out of little-endian bytes on the way. The code page name is shared state behind a mutex, and
 * a conversion works on its own copy of it.
 */
#include "host/platform/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>

namespace vexel {
namespace {

std::mutex codePageMutex;
std::string codePageName = "WINDOWS-1252";

// Runs one whole conversion; a byte that has no equivalent fails it.
bool convert(const char* to, const char* from, const char* in, size_t inLength, std::string& out) {
    // Cleared before the input is read, so out must not be the string that in points into.
    out.clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    char chunk[1024];
    bool ok = true;
    char* source = const_cast<char*>(in);
    while (ok && inLength > 0) {
        char* target = chunk;
        size_t room = sizeof chunk;
        size_t done = iconv(cd, &source, &inLength, &target, &room);
        out.append(chunk, target - chunk);
        // E2BIG just means the chunk is full, and the loop goes on from where source stopped; a
        // bad or cut-off sequence ends it as a failure.
        if (done == static_cast<size_t>(-1) && errno != E2BIG) ok = false;
    }
    iconv_close(cd);
    if (!ok) out.clear();
    return ok;
}

std::string currentCodePage() {
    std::lock_guard<std::mutex> hold(codePageMutex);
    return codePageName;
}

}  // namespace

const char* systemCodePageName() {
    std::lock_guard<std::mutex> hold(codePageMutex);
    return codePageName.c_str();
}

void setSystemCodePage(const char* name) {
    std::lock_guard<std::mutex> hold(codePageMutex);
    // An unknown name is stored as it is and shows up later as failed conversions.
    codePageName = name && *name ? name : "WINDOWS-1252";
}

bool codePageToUtf8(const std::string& text, std::string& out) {
    return convert("UTF-8", currentCodePage().c_str(), text.data(), text.size(), out);
}

bool utf8ToCodePage(const std::string& text, std::string& out) {
    return convert(currentCodePage().c_str(), "UTF-8", text.data(), text.size(), out);
}

bool utf8ToUtf16(const std::string& text, std::u16string& out) {
    std::string bytes;
    out.clear();
    if (!convert("UTF-16LE", "UTF-8", text.data(), text.size(), bytes)) return false;
    // Low byte first: AC 20 becomes 0x20AC.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<char16_t>(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
    return true;
}

bool utf16ToUtf8(const std::u16string& text, std::string& out) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return convert("UTF-8", "UTF-16LE", bytes.data(), bytes.size(), out);
}

}  // namespace vexel
