// Reading a static text's characters back: ranges, line separators and the records that
// make extraction fail.
#include "core/text/text_extract.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/text/text_fixtures.h"

namespace vexel {
namespace {

using namespace vexel::testing;
using writer::textRecord;

// Owns the fonts (a version 2 font 1 with codes A B C, a version 1 font 2 whose info record
// gives the codes x y z, a version 1 font 3 without one) and a text's body.
struct Fixture : FontSource {
    std::vector<uint8_t> font1 = writer::font2Body(threeGlyphFont(1));
    std::vector<uint8_t> font2 = writer::font1Body(threeGlyphFont(2));
    std::vector<uint8_t> info2{1, 'N', 0x00, 'x', 'y', 'z'};
    std::vector<uint8_t> body;
    Font fonts[3];

    Fixture() {
        readFont(1, kFontTagV2, font1.data(), int32_t(font1.size()), 7, fonts[0]);
        readFont(2, kFontTagV1, font2.data(), int32_t(font2.size()), 7, fonts[1]);
        readFont(3, kFontTagV1, font2.data(), int32_t(font2.size()), 7, fonts[2]);
        FontInfoRecord info;
        readFontInfo(kFontInfoTagV1, info2.data(), int32_t(info2.size()), info);
        attachFontInfo(fonts[1], info);
    }
    const Font* fontById(uint16_t id) const override { return id >= 1 && id <= 3 ? &fonts[id - 1] : nullptr; }

    StaticText text(std::vector<writer::TextRecord> records) {
        writer::StaticTextDefinition def;
        def.records = std::move(records);
        body = writer::staticTextBody(def);
        TagReader skip(body.data(), 0, int32_t(body.size()));
        skip.readRect();
        return {body.data() + skip.pos, int32_t(body.size()) - skip.pos, kTextTagRgb};
    }
};

TEST(TextExtract, RangesAndLineSeparators) {
    Fixture f;
    // Line 1: "ABC" then "zx" on the same line (y 300 + height 200 is not below 400);
    // line 2: "CB" at y 900.
    const StaticText t = f.text({textRecord(1, {}, 0, 300, 200, {{0, 10}, {1, 10}, {2, 10}}),
                                 textRecord(2, {}, {}, 400, 200, {{2, 10}, {0, 10}}),
                                 textRecord(1, {}, 0, 900, 200, {{2, 10}, {1, 10}})});
    struct Case {
        int32_t first, last;
        bool separator;
        std::u16string expected;
    } cases[] = {
        {0, 6, false, u"ABCzxCB"},
        {0, 6, true, u"ABCzx\nCB"},
        {4, 5, true, u"x\nC"},
        {3, 4, true, u"zx\n"},  // the range ends where a new line starts
        {5, 2, true, u"C"},     // last below first: the character at first
        {-4, 100, false, u"ABCzxCB"},
    };
    for (const Case& c : cases) {
        std::u16string out;
        EXPECT_TRUE(extractText(t, f, 7, c.first, c.last, c.separator ? u"\n" : nullptr, out)) << c.first;
        EXPECT_EQ(out, c.expected) << c.first << ".." << c.last;
    }
}

TEST(TextExtract, RecordsWithoutCodesFail) {
    Fixture f;
    const std::vector<std::vector<writer::TextRecord>> failing = {
        {textRecord({}, {}, 0, 0, 0, {{0, 10}})},                           // first record has no font
        {textRecord(1, {}, 0, 0, 200, {{0, 10}}), textRecord(9, {}, {}, {}, 200, {{0, 10}})},  // unknown id
        {textRecord(3, {}, 0, 0, 200, {{0, 10}})},                          // version 1 without info
        {textRecord(1, {}, 0, 0, 200, {{5, 10}})},                          // glyph past the codes
    };
    for (const auto& records : failing) {
        const StaticText t = f.text(records);
        std::u16string out = u"stale";
        EXPECT_FALSE(extractText(t, f, 7, 0, 5, u"\n", out));
        EXPECT_TRUE(out.empty());
    }
    std::u16string out;
    const StaticText inherited = f.text({textRecord(1, {}, 0, 0, 200, {{0, 10}}), textRecord({}, {}, 5, {}, 0, {{1, 10}})});
    EXPECT_TRUE(extractText(inherited, f, 7, 0, 1, nullptr, out));
    EXPECT_EQ(out, u"AB") << "a record without a font keeps the previous codes";
}

}  // namespace
}  // namespace vexel
