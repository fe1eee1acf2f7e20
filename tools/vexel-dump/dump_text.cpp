// What the dump says of fonts and static texts: a font's name, glyphs, codes and layout; a
// text's records, its glyphs and the characters they stand for where the fonts say.
#include <cstdio>
#include <string>

#include "core/movie/font_lookup.h"
#include "core/movie/movie_stream.h"
#include "core/text/font.h"
#include "core/text/static_text.h"
#include "tools/vexel-dump/dump.h"
#include "tools/vexel-dump/json_writer.h"

namespace vexel::tools {

namespace {

std::string spanText(const ByteSpan& s) {
    // The span carries its length, so the string is built from pointer and count. The empty case
    // is answered first and never touches the pointer.
    return s.empty() ? std::string() : std::string(reinterpret_cast<const char*>(s.data), size_t(s.length));
}

struct TextSummary {
    int32_t records = 0;
    int32_t glyphs = 0;
    int32_t missing = 0;  // glyphs whose font is unknown or lacks them
    std::string characters;  // codes as 8-bit text, "?" where unknown
};

// Decodes the text's records with a cursor, looks up each record's font in the dictionary of the
// movie that owns the character, and maps every glyph index back to a character code.
TextSummary summarise(const Character& c) {
    TextSummary t;
    StaticText text{c.data, c.dataLength, c.tagCode};
    MovieFontSource fonts(c.ownerStream != nullptr ? &c.ownerStream->dictionary : nullptr);
    StaticTextCursor cursor(text);
    while (cursor.nextRecord()) {
        ++t.records;
        // Read after nextRecord has moved to the record, since the style belongs to the cursor's
        // current position. A negative id means no font and skips the lookup.
        const int32_t id = cursor.style().fontId;
        const Font* font = id >= 0 ? fonts.fontById(uint16_t(id)) : nullptr;
        // Fetched once per record, as the font stays the same for all its glyphs. Without a font
        // the table is a default one.
        const CodeTable codes = font != nullptr ? codeTable(*font) : CodeTable();
        PlacedGlyph g;
        while (cursor.nextGlyph(g)) {
            ++t.glyphs;
            const int32_t code = glyphCode(codes, int32_t(g.index));
            // Counted apart from the character below: a glyph can have an outline but no printable
            // code, which shows "?" without adding to `missing`.
            if (font == nullptr || !glyphOutline(*font, int32_t(g.index)).present()) ++t.missing;
            // Only printable ASCII is kept: code 65 adds "A", while 10 or 233 adds "?". The string
            // therefore has exactly one character per glyph.
            t.characters += code > 31 && code < 127 ? char(code) : '?';
        }
    }
    return t;
}

// Finds the parsed font by the character's id in its owner's dictionary. The result is null when
// there is no owner or no such font, and both printers then write nothing.
const Font* fontRecord(const Character& c) {
    return c.ownerStream != nullptr ? findFontById(c.ownerStream->dictionary, c.id) : nullptr;
}

}  // namespace

// Continues a line that the caller has begun, so it starts with spaces and writes no newline.
void printTextCharacter(const Character& c) {
    if (c.kind == kKindFont) {
        const Font* f = fontRecord(c);
        if (f == nullptr) return;
        // A version 2 font carries its name in its own tag; for other fonts the name is taken from
        // the font-info record.
        std::string name = spanText(f->tagCode == kFontTagV2 ? f->name : f->info.name);
        std::printf("  font \"%s\" glyphs %d codes %d flags 0x%02X language %d", name.c_str(), f->glyphCount,
                    codeTable(*f).count, f->flags, f->language);
        if (f->hasLayout)
            std::printf(" layout ascent %d descent %d leading %d kerning %d", f->ascent, f->descent, f->leading,
                        f->kerningCount);
        if (f->hasInfo) std::printf(" info tag %d", f->info.tagCode);
    } else if (c.kind == kKindStaticText) {
        const TextSummary t = summarise(c);
        std::printf("  records %d glyphs %d missing %d text \"%s\"", t.records, t.glyphs, t.missing,
                    t.characters.c_str());
    }
}

// Adds members to the object the caller has open. The layout members and "infoTag" appear only
// when the font has that data, so a reader must allow for their absence.
void printTextCharacterJson(JsonWriter& out, const Character& c) {
    if (c.kind == kKindFont) {
        const Font* f = fontRecord(c);
        if (f == nullptr) return;
        out.field("fontName", spanText(f->tagCode == kFontTagV2 ? f->name : f->info.name).c_str());
        out.field("glyphCount", f->glyphCount);
        out.field("codeCount", codeTable(*f).count);
        out.field("fontFlags", int(f->flags));
        out.field("language", int(f->language));
        out.field("hasLayout", f->hasLayout);
        if (f->hasLayout) {
            out.field("ascent", f->ascent);
            out.field("descent", f->descent);
            out.field("leading", f->leading);
            out.field("kerningCount", f->kerningCount);
        }
        // Independent of the layout: it tells which font-info tag supplied the record.
        if (f->hasInfo) out.field("infoTag", int(f->info.tagCode));
    } else if (c.kind == kKindStaticText) {
        const TextSummary t = summarise(c);
        out.field("records", t.records);
        out.field("glyphs", t.glyphs);
        out.field("missingGlyphs", t.missing);
        out.field("text", t.characters.c_str());
    }
}

}  // namespace vexel::tools
