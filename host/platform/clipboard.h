// The clipboard rules of text fields over the system clipboard, which the shell supplies
// (and an in-memory one for the headless host): line ends, code page and UTF-16.
#pragma once

#include <string>

#include "core/host/clipboard_service.h"

namespace vexel {

// The system clipboard as the shell offers it: 8-bit text in the system code page and
// Unicode text in UTF-16.
class SystemClipboard {
public:
    virtual ~SystemClipboard() = default;
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool hasText() = 0;
    virtual bool hasUnicodeText() = 0;
    virtual bool text(std::string& out) = 0;
    virtual bool unicodeText(std::u16string& out) = 0;
    virtual void empty() = 0;
    virtual void setText(const std::string& text) = 0;
    virtual void setUnicodeText(const std::u16string& text) = 0;
};

class ClipboardText final : public ClipboardService {
public:
    explicit ClipboardText(SystemClipboard& system) : system(system) {}
    char* getClipboardText(int32_t version) override;
    void setClipboardText(const char* text, int32_t version) override;
    bool clipboardHasText() override;

private:
    bool readText(int32_t version, std::string& out);
    SystemClipboard& system;
};

// A clipboard that lives in memory, for hosts without a window system.
class MemoryClipboard final : public SystemClipboard {
public:
    bool open() override { return available; }
    void close() override {}
    bool hasText() override { return hasBytes; }
    bool hasUnicodeText() override { return hasUnicode; }
    bool text(std::string& out) override;
    bool unicodeText(std::u16string& out) override;
    void empty() override;
    void setText(const std::string& text) override;
    void setUnicodeText(const std::u16string& text) override;

    bool available = true;  // false stands for a clipboard that cannot be opened

private:
    std::string bytes;
    std::u16string unicode;
    bool hasBytes = false;
    bool hasUnicode = false;
};

}  // namespace vexel
