// Font and text tags for the movie-writing library: version 1 and 2 fonts from glyph
// outlines built with ShapeBuilder, their font-info records, and static texts of records
// with bit-packed glyph entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/geometry.h"
#include "tools/moviewriter/movie_writer.h"
#include "tools/moviewriter/shapes.h"

namespace vexel::writer {

struct GlyphDefinition {
    ShapeBuilder outline;  // em units of the 1024-unit square; fill 1 is the text colour
    uint16_t code = 0;
    uint16_t advance = 0;
    Rect bounds;
};

struct KerningPair {
    uint16_t left = 0;
    uint16_t right = 0;
    int16_t adjustment = 0;
};

struct FontDefinition {
    uint16_t id = 0;
    std::string name;
    // Bold 0x01, italic 0x02, small text 0x20, Shift-JIS 0x40; wide offsets and codes are
    // set when the data needs them, or forced here.
    uint8_t flags = 0;
    uint8_t language = 1;
    std::vector<GlyphDefinition> glyphs;
    bool layout = false;
    uint16_t ascent = 0;
    uint16_t descent = 0;
    int16_t leading = 0;
    std::vector<KerningPair> kerning;
};

// The body after the id of a version 2 font (48), and of a version 1 font (10: outlines only).
std::vector<uint8_t> font2Body(const FontDefinition& font);
std::vector<uint8_t> font1Body(const FontDefinition& font);
void defineFont2(MovieWriter& out, const FontDefinition& font);
void defineFont1(MovieWriter& out, const FontDefinition& font);

// Font info 13, or 62 with its language byte: the name, flags and one code per glyph.
void defineFontInfo(MovieWriter& out, int code, const FontDefinition& font, uint8_t flags);

struct GlyphEntry {
    uint32_t index = 0;
    int32_t advance = 0;
};

struct TextRecord {
    std::optional<uint16_t> font;
    std::optional<Rgba> colour;
    std::optional<int16_t> x;
    std::optional<int16_t> y;
    uint16_t height = 0;  // written with the font
    std::vector<GlyphEntry> glyphs;
};

// A record with the given style changes and glyphs.
TextRecord textRecord(std::optional<uint16_t> font, std::optional<Rgba> colour, std::optional<int16_t> x,
                      std::optional<int16_t> y, uint16_t height, std::vector<GlyphEntry> glyphs = {});

struct StaticTextDefinition {
    uint16_t id = 0;
    int tagCode = 11;  // 33 writes RGBA colours
    Rect bounds;
    Matrix matrix;
    std::vector<TextRecord> records;
    // Field widths; -1 chooses the smallest that hold every entry.
    int glyphBits = -1;
    int advanceBits = -1;
};

std::vector<uint8_t> staticTextBody(const StaticTextDefinition& text);
void defineText(MovieWriter& out, const StaticTextDefinition& text);

}  // namespace vexel::writer
