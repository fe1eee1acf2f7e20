// The seam through which text fields measure and draw their runs: one renderer per field and
// style, drawing either with a movie's own glyph outlines or with the host's system fonts.
// Both turn what they draw into edges of the rasterizer, so text is anti-aliased, clipped
// and layered like every shape.
#pragma once

#include <cstdint>

#include "core/base/geometry.h"
#include "core/graphics/render_edge.h"
#include "core/host/font_service.h"
#include "core/text/font.h"

namespace vexel {

class RasterContext;

struct TextStyleRequest {
    const char* fontName = nullptr;
    int32_t height = 240;  // twips
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

struct TextMetrics {
    int32_t ascent = 0;  // twips
    int32_t descent = 0;
    int32_t averageWidth = 0;
};

// Where a run is drawn: twips of the field to device sub-pixels, the instance's colour
// transform, and the list its edges and fills are added to.
struct TextDrawTarget {
    RasterContext* context = nullptr;
    Matrix toDevice;
    ColorTransform colorTransform;
    EdgeList* out = nullptr;
};

class TextRenderer {
public:
    virtual ~TextRenderer() = default;

    // A line of `width` twips from `from` to `to` (horizontal or vertical).
    virtual void drawLine(TextDrawTarget& target, Point from, Point to, int32_t width, Rgba colour);
    // False when nothing can draw the style (no such device font).
    virtual bool selectStyle(const TextStyleRequest& style) = 0;
    // The sum of the run's advances, in twips.
    virtual int32_t measureRun(const char16_t* text, int32_t count) = 0;
    // Draws the run with its pen starting at `origin` on the baseline; returns the advance.
    virtual int32_t drawRun(TextDrawTarget& target, const char16_t* text, int32_t count, Point origin,
                            Rgba colour) = 0;
    virtual void fillRect(TextDrawTarget& target, const Rect& box, Rgba colour);
    virtual TextMetrics metrics() = 0;
    // Rules that differ between movie versions follow the version of the field's movie.
    virtual void prepare(int movieVersion) { version = movieVersion; }
    // The movie font the renderer draws with; null for device fonts.
    virtual const Font* embeddedFont() const { return nullptr; }
    // Writes one glyph index per character (kNoGlyph where the font lacks it); returns count.
    virtual int32_t mapGlyphs(const char16_t* text, int32_t count, uint16_t* glyphs) = 0;
    virtual int32_t styleHeight() const { return style.height; }

protected:
    // The underline of a run drawn at `origin` with advance `width`.
    void underline(TextDrawTarget& target, Point origin, int32_t width, Rgba colour);

    TextStyleRequest style;
    int version = 7;
};

// Draws with the glyph outlines and layout block of a movie font.
class EmbeddedTextRenderer final : public TextRenderer {
public:
    explicit EmbeddedTextRenderer(const Font& font) : font(font), codes(codeTable(font)) {}

    bool selectStyle(const TextStyleRequest& request) override;
    int32_t measureRun(const char16_t* text, int32_t count) override;
    int32_t drawRun(TextDrawTarget& target, const char16_t* text, int32_t count, Point origin,
                    Rgba colour) override;
    TextMetrics metrics() override;
    const Font* embeddedFont() const override { return &font; }
    int32_t mapGlyphs(const char16_t* text, int32_t count, uint16_t* glyphs) override;

    // The scaled advance of one glyph in twips, as runs add it up.
    int32_t advance(uint16_t glyph) const;

private:
    bool snapsToTwentieths() const;
    int32_t size() const { return style.height < 0 ? -style.height : style.height; }

    const Font& font;
    CodeTable codes;
};

// Draws with a system font of the host, turned into outlines by the host.
class DeviceTextRenderer final : public TextRenderer {
public:
    explicit DeviceTextRenderer(FontService& fonts) : fonts(fonts) {}
    ~DeviceTextRenderer() override;
    DeviceTextRenderer(const DeviceTextRenderer&) = delete;
    DeviceTextRenderer& operator=(const DeviceTextRenderer&) = delete;

    bool selectStyle(const TextStyleRequest& request) override;
    int32_t measureRun(const char16_t* text, int32_t count) override;
    int32_t drawRun(TextDrawTarget& target, const char16_t* text, int32_t count, Point origin,
                    Rgba colour) override;
    TextMetrics metrics() override;
    int32_t mapGlyphs(const char16_t* text, int32_t count, uint16_t* glyphs) override;

private:
    void release();

    FontService& fonts;
    DeviceFont* font = nullptr;
};

}  // namespace vexel
