// Font tags as the dictionary keeps them: glyph outlines, codes and layout read back from
// each tag form, the registry keys, and tables that disagree with their tag.
#include "core/text/font.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/movie/font_lookup.h"
#include "tests/text/text_fixtures.h"
#include "tools/moviewriter/definitions.h"

namespace vexel {
namespace {

using namespace vexel::testing;
using writer::FontDefinition;

// The bytes run from `start` up to but not including `limit`, both counted from `data`. A glyph
// that is not present gives an empty vector.
std::vector<uint8_t> outlineBytes(const GlyphOutline& g) {
    if (!g.present()) return {};
    return std::vector<uint8_t>(g.data + g.start, g.data + g.limit);
}

// The outline of glyph i starts with the writer's records for it.
void expectOutlines(const Font& font, const FontDefinition& def) {
    ASSERT_EQ(font.glyphCount, int32_t(def.glyphs.size()));
    for (size_t i = 0; i < def.glyphs.size(); ++i) {
        const auto expected = def.glyphs[i].outline.glyphRecords();
        auto got = outlineBytes(glyphOutline(font, int32_t(i)));
        // A glyph's range may run on past the writer's records, so only the leading bytes are
        // compared. The length is asserted first because resize would otherwise pad a short
        // outline with zeros and blur the failure.
        ASSERT_GE(got.size(), expected.size());
        got.resize(expected.size());
        EXPECT_EQ(got, expected) << "glyph " << i;
    }
    // An index one past the last glyph and a negative index must both give an absent outline, not
    // a read outside the offset table.
    EXPECT_FALSE(glyphOutline(font, int32_t(def.glyphs.size())).present());
    EXPECT_FALSE(glyphOutline(font, -1).present());
}

// The same three glyphs are written with different flag bytes. The flags may change how offsets
// and codes are stored, but every value read back must stay the same, apart from the width
// reported by the code table.
TEST(FontTags, EachFormReadsBackItsOutlinesCodesAndLayout) {
    struct Case {
        const char* what;
        uint8_t flags;
    } cases[] = {{"narrow", 0}, {"wide offsets and codes", 0x0C}, {"bold italic", 0x03}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FontDefinition def = threeGlyphFont(5);
        def.flags = c.flags;
        TextRig rig;
        MovieStream& m = rig.load([&](writer::MovieWriter& w) { writer::defineFont2(w, def); });
        const Font* font = findFontById(m.dictionary, 5);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->tagCode, kFontTagV2);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(font->name.data), size_t(font->name.length)), "Blocks");
        expectOutlines(*font, def);
        const CodeTable codes = codeTable(*font);
        EXPECT_EQ(codes.wide, (c.flags & kFontWideCodes) != 0);
        EXPECT_EQ(glyphForCode(codes, 'A'), 0);
        EXPECT_EQ(glyphForCode(codes, 'C'), 2);
        // 'D' and '@' are the neighbours of the range 'A' to 'C', so a search that runs off either
        // end of the code table is noticed.
        EXPECT_EQ(glyphForCode(codes, 'D'), kNoGlyph);
        EXPECT_EQ(glyphForCode(codes, '@'), kNoGlyph);
        ASSERT_TRUE(font->hasLayout);
        EXPECT_EQ(font->ascent, 800);
        EXPECT_EQ(font->descent, 200);
        EXPECT_EQ(font->leading, 40);
        EXPECT_EQ(glyphAdvance(*font, 1), 800);
        EXPECT_EQ(glyphBounds(*font, 2), Rect::make(50, 850, -800, 0));
        // Kerning belongs to an ordered pair of codes, not of glyph indices, and a pair without an
        // entry adjusts by 0.
        EXPECT_EQ(kerningAdjustment(*font, 'A', 'B'), -30);
        EXPECT_EQ(kerningAdjustment(*font, 'B', 'C'), 25);
        EXPECT_EQ(kerningAdjustment(*font, 'C', 'A'), 0);
        // Vertically the cell spans the font's ascent and descent, -800 to 200 with y pointing
        // down, and not the bounds of the glyph.
        EXPECT_EQ(glyphCell(*font, 0), Rect::make(0, 700, -800, 200));
    }
}

// A version 1 font tag brings outlines only, so codes, name and style come from separate info
// records. Both info tags are tried with the same font, and the wide code 0x263A must survive in
// each.
TEST(FontTags, VersionOneFontTakesItsCodesFromTheFirstInfoRecord) {
    for (int infoCode : {13, 62}) {
        SCOPED_TRACE(infoCode);
        FontDefinition def = threeGlyphFont(7, "Old");
        def.glyphs[2].code = 0x263A;  // a wide code makes the info table 16-bit
        def.language = 3;
        TextRig rig;
        MovieStream& m = rig.load([&](writer::MovieWriter& w) {
            writer::defineFont1(w, def);
            writer::defineFontInfo(w, infoCode, def, kInfoBold);
            FontDefinition other = def;
            other.name = "Second";
            writer::defineFontInfo(w, infoCode, other, 0);  // names the font, codes ignored
        });
        const Font* font = findFontById(m.dictionary, 7);
        ASSERT_NE(font, nullptr);
        expectOutlines(*font, def);
        EXPECT_FALSE(font->hasLayout);
        ASSERT_TRUE(font->hasInfo);
        EXPECT_EQ(font->info.tagCode, infoCode);
        // Only tag 62 gives back the language 3 set above; with tag 13 the font reports 1.
        EXPECT_EQ(font->info.language, infoCode == 62 ? 3 : 1);
        const CodeTable codes = codeTable(*font);
        EXPECT_TRUE(codes.wide);
        EXPECT_EQ(glyphForCode(codes, 'B'), 1);
        EXPECT_EQ(glyphForCode(codes, 0x263A), 2);
        // The last argument is the length of the name. Both records register font 7, each under
        // its own name and style, so "Old" is found as bold but not as plain.
        EXPECT_EQ(m.dictionary.fonts.find(kKeyBase | kKeyBold, "Old", 3), 7);
        EXPECT_EQ(m.dictionary.fonts.find(kKeyBase, "Second", 6), 7);
        EXPECT_EQ(m.dictionary.fonts.find(kKeyBase, "Old", 3), -1);
    }
}

// In the version 7 cases the stored language counts, with 0 read as 1. In the version 5 cases the
// stored 9 is ignored and flag 0x40 decides: 2 with it, 1 without.
TEST(FontTags, LanguageAndRegistryKeys) {
    struct Case {
        int version;
        uint8_t flags, language, expectedLanguage;
    } cases[] = {{7, 0, 0, 1}, {7, 0, 9, 9}, {5, 0x40, 9, 2}, {5, 0, 9, 1}};
    for (const Case& c : cases) {
        FontDefinition def = threeGlyphFont(3, "Key");
        def.flags = c.flags | kFontBold | kFontSmallText;
        def.language = c.language;
        FontDefinition twin = threeGlyphFont(4, "Key");
        twin.flags = def.flags;
        TextRig rig;
        MovieStream& m = rig.load([&](writer::MovieWriter& w) {
            writer::defineFont2(w, def);
            writer::defineFont2(w, twin);  // same key: the first font keeps it
        }, c.version);
        const Font* font = findFontById(m.dictionary, 3);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->language, c.expectedLanguage) << c.version << " " << int(c.language);
        // The small-text flag set on both fonts is left out of this key, and the lookup must still
        // succeed, so it does not tell fonts apart in the registry.
        const uint8_t style = kKeyBase | kKeyBold | (c.flags & kKeyShiftJis);
        EXPECT_EQ(m.dictionary.fonts.find(style, "Key", 3), 3);
        EXPECT_EQ(m.dictionary.fonts.size(), 1);
    }
}

// Offsets start after flags, language, name length, name and glyph count.
constexpr size_t kOffsetsAt = 3 + 6 + 2;

// Each case damages one well-formed body and states what must survive. Glyphs whose outlines are
// still complete are kept, while codes and layout are dropped when their own table is cut. Cutting
// at entry(2), for example, leaves the outlines of glyphs 0 and 1 and gives a count of 2.
TEST(FontTags, TablesThatDisagreeWithTheTagAreCutToIt) {
    FontDefinition def = threeGlyphFont(9);
    const std::vector<uint8_t> good = writer::font2Body(def);
    // Offsets are 16-bit little-endian and count from the start of the offset table, so kOffsetsAt
    // + entry(i) is a position in the body. Entry 3, one past the last glyph, marks the end of the
    // outlines.
    auto entry = [&](int i) { return size_t(good[kOffsetsAt + 2 * i] | good[kOffsetsAt + 2 * i + 1] << 8); };
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        int32_t glyphs;  // -1: any count the table allows
        bool codes, layout;
    } cases[] = {
        {"intact", [](auto&) {}, 3, true, true},
        {"count above the table", [](auto& b) { b[kOffsetsAt - 2] = 200; }, -1, false, false},
        {"offset past the tag", [](auto& b) { b[kOffsetsAt + 2] = 0xFF; b[kOffsetsAt + 3] = 0xFF; }, 1, false, false},
        {"cut inside the outlines", [&](auto& b) { b.resize(kOffsetsAt + entry(2)); }, 2, false, false},
        {"cut inside the codes", [&](auto& b) { b.resize(kOffsetsAt + entry(3) + 2); }, 3, false, false},
        {"cut inside the layout", [](auto& b) { b.resize(b.size() - 3); }, 3, true, false},
        {"name longer than the tag", [](auto& b) { b[2] = 250; }, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> body = good;
        c.damage(body);
        TextRig rig;
        MovieStream& m = rig.load([&](writer::MovieWriter& w) { writer::defineRaw(w, 48, 9, body); });
        const Font* font = findFontById(m.dictionary, 9);
        ASSERT_NE(font, nullptr);
        if (c.glyphs >= 0) {
            EXPECT_EQ(font->glyphCount, c.glyphs);
        }
        // Each glyph needs a two-byte offset, so the count cannot exceed half the table. This is
        // the check that bounds the case with no exact count.
        EXPECT_LE(font->glyphCount, font->table.length / 2);
        EXPECT_EQ(codeTable(*font).count > 0, c.codes);
        EXPECT_EQ(font->hasLayout, c.layout);
        for (int32_t i = 0; i < font->glyphCount; ++i) {
            const GlyphOutline g = glyphOutline(*font, i);
            ASSERT_TRUE(g.present());
            // Every glyph that is still counted must have a non-empty outline that ends within the
            // font's table, whatever the damage was.
            EXPECT_LT(g.start, g.limit);
            EXPECT_LE(g.data + g.limit, font->table.data + font->table.length);
        }
    }
}

// This form stores no glyph count: the first offset points just past the offset table, so half of
// it is the number of entries. A first offset of 2 therefore means one glyph. An empty body gives
// none, and neither does 0xFFF0, which lies beyond its three-byte body.
TEST(FontTags, VersionOneGlyphCountIsTheFirstOffsetOverTwo) {
    FontDefinition def = threeGlyphFont(2);
    std::vector<uint8_t> body = writer::font1Body(def);
    body[0] = 2;  // the table claims one glyph; the others are outline bytes
    TextRig rig;
    MovieStream& m = rig.load([&](writer::MovieWriter& w) {
        writer::defineRaw(w, 10, 2, body);
        writer::defineRaw(w, 10, 3, {});
        writer::defineRaw(w, 10, 4, {0xF0, 0xFF, 0x00});
    });
    EXPECT_EQ(findFontById(m.dictionary, 2)->glyphCount, 1);
    EXPECT_EQ(findFontById(m.dictionary, 3)->glyphCount, 0);
    EXPECT_EQ(findFontById(m.dictionary, 4)->glyphCount, 0) << "an offset past the tag ends the font";
    EXPECT_FALSE(codeTable(*findFontById(m.dictionary, 2)).count > 0) << "no info record, no codes";
}

// Level 0 holds a plain and a bold "Plain", a font without layout and a version 1 font; level 1
// holds "Elsewhere". All lookups start from level 0.
TEST(FontLookup, ByNameInThisMovieThenInOtherLevels) {
    TextRig rig;
    MovieStream& m = rig.load([&](writer::MovieWriter& w) {
        writer::defineFont2(w, threeGlyphFont(1, "Plain"));
        FontDefinition bold = threeGlyphFont(2, "Plain");
        bold.flags = kFontBold;
        writer::defineFont2(w, bold);
        FontDefinition bare = threeGlyphFont(3, "Bare");
        bare.layout = false;
        writer::defineFont2(w, bare);
        writer::defineFont1(w, threeGlyphFont(4, "Old"));
        // The info record gives the version 1 font its name, so the failed lookup of "Old" below
        // comes from the missing layout and not from a missing name.
        writer::defineFontInfo(w, 13, threeGlyphFont(4, "Old"), 0);
        writer::exportAssets(w, {{1, "LibraryFont"}});
    });
    writer::MovieWriter other;
    writer::defineFont2(other, threeGlyphFont(8, "Elsewhere"));
    other.showFrame();
    auto bytes = other.finish();
    MovieStream* level1 = rig.player.openLevel(1, false, false);
    ASSERT_NE(level1, nullptr);
    level1->load(bytes.data(), int32_t(bytes.size()));

    EXPECT_EQ(findFontForStyle(m, "Plain", 0), findFontById(m.dictionary, 1));
    EXPECT_EQ(findFontForStyle(m, "Plain", kFontBold), findFontById(m.dictionary, 2));
    // An export name finds its font whatever style is asked for: font 1 is not bold but is still
    // returned. A font's own name needs the exact style, so an italic "Plain" finds nothing.
    EXPECT_EQ(findFontForStyle(m, "LibraryFont", kFontBold), findFontById(m.dictionary, 1));
    EXPECT_EQ(findFontForStyle(m, "Elsewhere", 0), findFontById(level1->dictionary, 8));
    EXPECT_EQ(findFontForStyle(m, "Plain", kFontItalic), nullptr);
    EXPECT_EQ(findFontForStyle(m, "Bare", 0), nullptr) << "a font without layout is left to device fonts";
    EXPECT_EQ(findFontForStyle(m, "Old", 0), nullptr) << "a version 1 font has no layout";
    EXPECT_EQ(findFontForStyle(m, nullptr, 0), nullptr);
}

}  // namespace
}  // namespace vexel
