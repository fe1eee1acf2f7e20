// The platform's device fonts: system fonts found by name and drawn by turning their
// glyph outlines into paths in twips, which the engine rasterizes like any shape.
#pragma once

#include <cstdint>

namespace vexel {

struct DeviceFont;

// Scripts of device text, as the text engine classifies it.
enum class TextScript : int32_t {
    unknown = 0,
    latin = 1,
    japanese = 2,
    korean = 3,
    simplifiedChinese = 4,
    traditionalChinese = 5,
};

struct DeviceFontRequest {
    const char* name = nullptr;  // 8-bit before version 6, UTF-8 from version 6
    int32_t height = 0;          // character height in twips
    bool bold = false;
    bool italic = false;
    int32_t version = 0;
    TextScript script = TextScript::unknown;
    bool shiftJis = false;       // before version 6: the style's text is Shift-JIS
    int32_t horizontalScale = 0x10000;  // 16.16
};

struct DeviceFontMetrics {
    int32_t ascent = 0;   // twips
    int32_t descent = 0;
    int32_t averageWidth = 0;
};

// Text for a device font: 8-bit characters in the system code page, or UTF-16 code units.
class DeviceString {
public:
    DeviceString() = default;
    DeviceString(const char* bytes, int32_t count) : narrow_(bytes), count_(count) {}
    DeviceString(const char16_t* units, int32_t count) : wide_(units), count_(count) {}

    bool isWide() const { return wide_ != nullptr; }
    const char* narrow() const { return narrow_; }
    const char16_t* wide() const { return wide_; }
    int32_t count() const { return count_; }
    bool empty() const { return count_ <= 0 || (narrow_ == nullptr && wide_ == nullptr); }

private:
    const char* narrow_ = nullptr;
    const char16_t* wide_ = nullptr;
    int32_t count_ = 0;
};

// Receives glyph outlines in twips, y growing downward, relative to the pen origin on the
// baseline. Every contour begins with moveTo and is closed.
class OutlineSink {
public:
    virtual ~OutlineSink() = default;
    virtual void moveTo(int32_t x, int32_t y) = 0;
    virtual void lineTo(int32_t x, int32_t y) = 0;
    virtual void curveTo(int32_t controlX, int32_t controlY, int32_t x, int32_t y) = 0;
};

class FontService {
public:
    virtual ~FontService() = default;
    virtual bool fontExists(const char* name) = 0;
    // Null when no font can be made; the text is then not drawn.
    virtual DeviceFont* createDeviceFont(const DeviceFontRequest& request) = 0;
    virtual void releaseFont(DeviceFont* font) = 0;
    virtual DeviceFontMetrics fontMetrics(DeviceFont* font) = 0;
    // Both return the advance in twips; drawText sends the outlines to the sink.
    virtual int32_t measureText(DeviceFont* font, const DeviceString& text) = 0;
    virtual int32_t drawText(DeviceFont* font, const DeviceString& text, int32_t x, int32_t y,
                             OutlineSink& sink) = 0;
};

class NullFontService final : public FontService {
public:
    bool fontExists(const char*) override { return false; }
    DeviceFont* createDeviceFont(const DeviceFontRequest&) override { return nullptr; }
    void releaseFont(DeviceFont*) override {}
    DeviceFontMetrics fontMetrics(DeviceFont*) override { return {}; }
    int32_t measureText(DeviceFont*, const DeviceString&) override { return 0; }
    int32_t drawText(DeviceFont*, const DeviceString&, int32_t, int32_t, OutlineSink&) override {
        return 0;
    }
};

}  // namespace vexel
