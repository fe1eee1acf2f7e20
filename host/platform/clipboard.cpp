/*
 * Moves text between the player and a clipboard, choosing the encoding by movie version: below 6
 * the bytes pass unconverted, from 6 on the player's side is UTF-8. ClipboardText brackets each
 * access with open and close, while MemoryClipboard keeps byte and Unicode text in memory, each
 * with its own presence flag.
 */
#include "host/platform/clipboard.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/platform/code_page.h"

namespace vexel {
namespace {

// Allocated with malloc, so the caller must release it with free; null when memory runs out.
char* copyOut(const std::string& text) {
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out) std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

}  // namespace

bool ClipboardText::readText(int32_t version, std::string& out) {
    std::u16string wide;
    std::string bytes;
    if (version < 6) return system.hasText() && system.text(out);
    // Unicode text is preferred; once it has been read, a failed conversion is final and the byte
    // text is not tried.
    if (system.hasUnicodeText() && system.unicodeText(wide)) return utf16ToUtf8(wide, out);
    return system.hasText() && system.text(bytes) && codePageToUtf8(bytes, out);
}

// Line ends become single LF characters: every CR is dropped.
char* ClipboardText::getClipboardText(int32_t version) {
    if (!system.open()) return nullptr;
    std::string text;
    bool ok = readText(version, text);
    system.close();
    if (!ok) return nullptr;
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return copyOut(text);
}

void ClipboardText::setClipboardText(const char* text, int32_t version) {
    if (!text || !*text) return;
    std::u16string wide;
    // Converted before opening, so malformed UTF-8 leaves the clipboard untouched.
    if (version >= 6 && !utf8ToUtf16(text, wide)) return;
    if (!system.open()) return;
    bool unicode = version >= 6 && system.hasUnicodeText();
    std::string bytes = text;
    bool ok = version < 6 || unicode || utf8ToCodePage(text, bytes);
    // The old content is emptied only once the new text is ready in the form to be stored.
    if (ok) {
        system.empty();
        if (unicode) system.setUnicodeText(wide);
        else system.setText(bytes);
    }
    system.close();
}

bool ClipboardText::clipboardHasText() {
    if (!system.open()) return false;
    bool has = system.hasText() || system.hasUnicodeText();
    system.close();
    return has;
}

// Leaves the output unchanged when no text is held; the flag lets an empty string count as text.
bool MemoryClipboard::text(std::string& out) {
    if (hasBytes) out = bytes;
    return hasBytes;
}

bool MemoryClipboard::unicodeText(std::u16string& out) {
    if (hasUnicode) out = unicode;
    return hasUnicode;
}

void MemoryClipboard::empty() {
    bytes.clear();
    unicode.clear();
    hasBytes = hasUnicode = false;
}

void MemoryClipboard::setText(const std::string& text) {
    bytes = text;
    hasBytes = true;
}

void MemoryClipboard::setUnicodeText(const std::u16string& text) {
    unicode = text;
    hasUnicode = true;
}

}  // namespace vexel
