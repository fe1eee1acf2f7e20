// Device fonts: names resolved through fontconfig, glyph outlines read with FreeType and
// handed to the engine as paths in twips.
#pragma once

#include <map>
#include <string>

#include "core/host/font_service.h"

namespace vexel {

class FontconfigFontService final : public FontService {
public:
    FontconfigFontService();
    ~FontconfigFontService() override;
    FontconfigFontService(const FontconfigFontService&) = delete;
    FontconfigFontService& operator=(const FontconfigFontService&) = delete;

    bool fontExists(const char* name) override;
    DeviceFont* createDeviceFont(const DeviceFontRequest& request) override;
    void releaseFont(DeviceFont* font) override;
    DeviceFontMetrics fontMetrics(DeviceFont* font) override;
    int32_t measureText(DeviceFont* font, const DeviceString& text) override;
    int32_t drawText(DeviceFont* font, const DeviceString& text, int32_t x, int32_t y,
                     OutlineSink& sink) override;

    // The fontconfig family text a request resolves to (before substitution), and the
    // file of a created font.
    std::string resolveFontName(const DeviceFontRequest& request);
    static const std::string& fontFile(const DeviceFont* font);

private:
    int32_t runText(DeviceFont* font, const DeviceString& text, int32_t x, int32_t y,
                    OutlineSink* sink);

    void* library = nullptr;  // the FreeType library
    std::map<std::string, bool> existence;
};

// The fontconfig name for a generic device font name, or the name itself.
std::string mapGenericFontName(const std::string& name);

}  // namespace vexel
