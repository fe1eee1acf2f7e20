// The clipboard as text fields and System.setClipboard use it. Text is 8-bit for movies
// before version 6 and UTF-8 from version 6; the platform does the line-end and encoding
// conversions.
#pragma once

#include <cstdint>

namespace vexel {

class ClipboardService {
public:
    virtual ~ClipboardService() = default;
    // A std::malloc'd zero-terminated text the caller frees with std::free, or null.
    virtual char* getClipboardText(int32_t version) = 0;
    virtual void setClipboardText(const char* text, int32_t version) = 0;
    virtual bool clipboardHasText() = 0;
};

class NullClipboardService final : public ClipboardService {
public:
    char* getClipboardText(int32_t) override { return nullptr; }
    void setClipboardText(const char*, int32_t) override {}
    bool clipboardHasText() override { return false; }
};

}  // namespace vexel
