#include "core/text/text_extract.h"

#include <algorithm>

namespace vexel {

namespace {

// The codes a record's glyphs map through; false when the font gives none.
bool recordCodes(const Font* font, int version, CodeTable& codes) {
    if (font == nullptr) return false;
    if (font->tagCode == kFontTagV1 && !font->hasInfo) return false;
    codes = codeTable(*font);
    if (font->tagCode == kFontTagV1 && font->info.tagCode == kFontInfoTagV2 && version <= 5) {
        // Older movies read these codes from the language byte on.
        codes.codes.data -= 1;
        codes.codes.length += 1;
        codes.count = std::min(font->glyphCount, codes.codes.length / (codes.wide ? 2 : 1));
    }
    return true;
}

struct Walk {
    CodeTable codes;
    bool haveCodes = false;
    int32_t y = 0;
    int32_t height = 0;
    bool started = false;
};

// Whether the record now under the cursor starts a new line after the previous one.
bool startsLine(Walk& w, const StaticTextCursor& cursor) {
    const TextRunStyle& s = cursor.style();
    const bool newLine = w.started && int64_t(w.y) + s.height < s.y;
    w.y = s.y;
    w.height = s.height;
    w.started = true;
    return newLine;
}

int32_t glyphTotal(const StaticText& text) {
    StaticTextCursor cursor(text);
    int32_t total = 0;
    while (cursor.nextRecord()) total += cursor.recordGlyphCount();
    return total;
}

}  // namespace

bool extractText(const StaticText& text, const FontSource& fonts, int version, int32_t first, int32_t last,
                 const char16_t* separator, std::u16string& out) {
    out.clear();
    const int32_t total = glyphTotal(text);
    if (total == 0) return false;
    first = std::clamp(first, int32_t(0), total - 1);
    last = std::clamp(last, first, total - 1);
    const std::u16string sep = separator != nullptr ? std::u16string(separator) : std::u16string();
    int32_t expected = last - first + 1;
    StaticTextCursor cursor(text);
    Walk w;
    int32_t index = 0;
    while (cursor.nextRecord() && index <= last + 1) {
        if (cursor.recordFlags() & kRecordHasFont) {
            const Font* font = fonts.fontById(uint16_t(cursor.style().fontId));
            if (!recordCodes(font, version, w.codes)) return out.clear(), false;
            w.haveCodes = true;
        }
        if (!w.haveCodes) return false;
        const bool newLine = startsLine(w, cursor) && !sep.empty();
        if (newLine && index > first && index <= last) out += sep, expected += int32_t(sep.size());
        if (newLine && index == last + 1) out += sep, expected += int32_t(sep.size());
        PlacedGlyph g;
        while (cursor.nextGlyph(g)) {
            if (index >= first && index <= last) {
                const int32_t code = glyphCode(w.codes, int32_t(g.index));
                if (code < 0) return out.clear(), false;
                // Wide codes are code units; 8-bit and Shift-JIS codes read as the system code
                // page does, where a lead byte and its trail make one unit.
                out += char16_t(code);
            }
            ++index;
        }
    }
    if (int32_t(out.size()) != expected) return out.clear(), false;
    return true;
}

}  // namespace vexel
