// Static text through the display walk: several records drawn with embedded outlines come
// out pixel for pixel as the same glyphs placed as shapes; unknown fonts and glyph indexes
// past the font draw nothing but move the pen; records are found after any bit widths.
#include "core/text/static_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "core/movie/font_lookup.h"
#include "tests/text/text_fixtures.h"
#include "tools/moviewriter/definitions.h"

namespace vexel {
namespace {

using namespace vexel::testing;
using writer::GlyphEntry;
using writer::MovieWriter;
using writer::StaticTextDefinition;
using writer::TextRecord;

constexpr uint16_t kFontV2 = 1, kFontV1 = 2, kMissingFont = 99, kText = 20;

constexpr auto record = writer::textRecord;

// Records in the order of the edge cases: a first record without a font, a font change
// that keeps the pen, an unknown font, a glyph past the font and a style-only record.
std::vector<TextRecord> sampleRecords() {
    const Rgba red = makeRgba(200, 0, 0), blue = makeRgba(0, 0, 220, 128);
    return {
        record({}, red, 100, 300, 0, {{0, 300}}),  // no font yet: moves the pen only
        record(kFontV2, {}, {}, {}, 300, {{0, 250}, {1, 300}, {2, 320}}),
        record(kFontV1, blue, {}, {}, 400, {{1, 400}, {7, 300}, {0, 300}}),  // index 7 is past the font
        record(kMissingFont, {}, 200, 900, 300, {{0, 500}}),
        record(kFontV2, {}, {}, {}, 500, {}),  // style only
        record({}, makeRgba(0, 160, 0, 200), {}, 1600, 0, {{2, 450}, {0, 450}}),
    };
}

void defineFonts(MovieWriter& w) {
    writer::defineFont2(w, threeGlyphFont(kFontV2));
    writer::defineFont1(w, threeGlyphFont(kFontV1));
}

// The same glyphs as shapes, one per depth, placed where the text's rules put them.
void placeAsShapes(MovieWriter& w, const std::vector<TextRecord>& records) {
    int32_t font = -1, height = 0, x = 0, y = 0;
    Rgba colour = makeRgba(0, 0, 0);
    uint16_t id = 100;
    for (const TextRecord& r : records) {
        if (r.font) font = *r.font, height = r.height;
        if (r.colour) colour = *r.colour;
        if (r.x) x = *r.x;
        if (r.y) y = *r.y;
        for (const GlyphEntry& g : r.glyphs) {
            const bool drawn = (font == kFontV2 || font == kFontV1) && g.index < 3;
            if (drawn) {
                glyphShape(int(g.index), 32, colour).writeTag(w, id);
                Matrix m;  // height / 1024 of the em square in 16.16, at the pen
                m.a = m.d = height * 64;
                m.tx = x;
                m.ty = y;
                writer::Place2 p;
                p.depth = id;
                p.characterId = id;
                p.matrix = &m;
                writer::placeObject2(w, p);
                ++id;
            }
            x += g.advance;
        }
    }
}

void placeText(MovieWriter& w, const StaticTextDefinition& text) {
    writer::defineText(w, text);
    writer::Place2 p;
    p.depth = 1;
    p.characterId = text.id;
    writer::placeObject2(w, p);
}

int32_t differingPixels(const TextRig& a, const TextRig& b, int32_t& inked) {
    int32_t differ = 0;
    inked = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            if (a.at(x, y) != b.at(x, y)) ++differ;
            if (a.at(x, y) != kWhite) ++inked;
        }
    return differ;
}

TEST(StaticText, RecordsDrawAsTheSameGlyphsPlacedAsShapes) {
    for (int tagCode : {11, 33}) {
        SCOPED_TRACE(tagCode);
        StaticTextDefinition text;
        text.id = kText;
        text.tagCode = tagCode;
        text.bounds = Rect::make(0, 2000, 0, 2000);
        text.records = sampleRecords();
        if (tagCode == 11)  // RGB records carry no alpha
            for (TextRecord& r : text.records)
                if (r.colour) r.colour = *r.colour | 0xFF000000u;
        TextRig asText, asShapes;
        asText.load([&](MovieWriter& w) {
            defineFonts(w);
            placeText(w, text);
        });
        asShapes.load([&](MovieWriter& w) { placeAsShapes(w, text.records); });
        int32_t inked = 0;
        EXPECT_EQ(differingPixels(asText, asShapes, inked), 0);
        EXPECT_GT(inked, 300) << "the glyphs were drawn";
    }
}

// The whole text moves and tints with its placement, as a shape does.
TEST(StaticText, ObjectMatrixAndColourTransformApply) {
    StaticTextDefinition text;
    text.id = kText;
    text.records = {record(kFontV2, makeRgba(0, 0, 0), 0, 800, 1024, {{0, 0}})};  // block 100..600 x -700..0
    ColorTransform ct;
    ct.flags = 1;
    ct.rAdd = 255;
    TextRig rig;
    rig.load([&](MovieWriter& w) {
        defineFonts(w);
        writer::defineText(w, text);
        const Matrix m = [] { Matrix t; t.tx = 400; t.ty = 200; return t; }();
        writer::Place2 p;
        p.characterId = kText;
        p.matrix = &m;
        p.colorTransform = &ct;
        writer::placeObject2(w, p);
    });
    EXPECT_EQ(rig.at(30, 30), makeRgba(255, 0, 0));  // (400 + 100 .. 400 + 600, 300 .. 1000) twips
    EXPECT_EQ(rig.at(22, 30), kWhite);
    EXPECT_EQ(rig.at(30, 12), kWhite);
}

// The body after the bounds, as the dictionary keeps it.
StaticText afterBounds(const std::vector<uint8_t>& body) {
    TagReader skip(body.data(), 0, int32_t(body.size()));
    skip.readRect();
    return {body.data() + skip.pos, int32_t(body.size()) - skip.pos, kTextTagRgb};
}

TEST(StaticTextCursor, RecordsAreFoundAfterAnyBitWidths) {
    struct Case {
        int glyphBits, advanceBits, glyphs;
        size_t entryBytes;
    } cases[] = {{1, 1, 255, 64}, {0, 0, 10, 0}, {7, 3, 3, 4}, {32, 32, 2, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.glyphBits);
        StaticTextDefinition text;
        text.glyphBits = c.glyphBits;
        text.advanceBits = c.advanceBits;
        const GlyphEntry entry{c.glyphBits ? 1u : 0u, c.advanceBits ? -1 : 0};
        text.records = {record({}, {}, {}, {}, 0, std::vector<GlyphEntry>(size_t(c.glyphs), entry)),
                        record(kFontV2, {}, 7, {}, 240, {entry, entry})};
        const std::vector<uint8_t> body = writer::staticTextBody(text);
        StaticTextDefinition empty = text;
        empty.records[0].glyphs.clear();
        EXPECT_EQ(body.size() - writer::staticTextBody(empty).size(), c.entryBytes);

        StaticTextCursor cursor(afterBounds(body));
        ASSERT_TRUE(cursor.nextRecord());
        EXPECT_EQ(cursor.recordGlyphCount(), c.glyphs);
        ASSERT_TRUE(cursor.nextRecord()) << "entries left unread are skipped";
        EXPECT_EQ(cursor.style().fontId, kFontV2);
        EXPECT_EQ(cursor.style().height, 240);
        PlacedGlyph g;
        ASSERT_TRUE(cursor.nextGlyph(g));
        EXPECT_EQ(g.x, 7);
        EXPECT_EQ(g.index, entry.index);
        EXPECT_EQ(g.advance, entry.advance);
        ASSERT_TRUE(cursor.nextGlyph(g));
        EXPECT_EQ(g.x, 7 + entry.advance);
        EXPECT_FALSE(cursor.nextGlyph(g));
        EXPECT_FALSE(cursor.nextRecord());
    }
}

// Every cut of a text body and of its fonts draws without reading outside the tag.
TEST(StaticText, TruncatedTagsDrawWithinTheirBytes) {
    StaticTextDefinition text;
    text.id = kText;
    text.tagCode = 33;
    text.records = sampleRecords();
    const std::vector<uint8_t> body = writer::staticTextBody(text);
    const std::vector<uint8_t> font = writer::font2Body(threeGlyphFont(kFontV2));
    for (size_t cut = 0; cut < body.size(); cut += 3) {
        TextRig rig;
        rig.load([&](MovieWriter& w) {
            writer::defineRaw(w, 48, kFontV2, std::vector<uint8_t>(font.begin(), font.begin() + long(std::min(cut, font.size()))));
            writer::defineRaw(w, 33, kText, std::vector<uint8_t>(body.begin(), body.begin() + long(cut)));
            writer::Place2 p;
            p.characterId = kText;
            writer::placeObject2(w, p);
        });
        EXPECT_NE(rig.player.level0.dictionary.findCharacter(kText), nullptr);
    }
}

}  // namespace
}  // namespace vexel
