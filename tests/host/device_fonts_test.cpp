/*
 * Checks the Fontconfig-backed font service, from resolving a requested name to drawing outlines
 * into a sink. Requests come from one helper and are then altered field by field, so each test
 * shows what a single setting changes. Created fonts are handles that the tests give back with
 * releaseFont. The expected results need DejaVu Sans to be installed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/platform/device_fonts.h"

// Fontconfig 2.14 loses a few bytes while parsing its own configuration files; that is
// not ours to fix, so the leak checker is told to ignore the library.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace vexel {
namespace {

// Keeps one letter per point and the box around all points. Curve control points count too, so the
// box may be larger than the drawn shape but never smaller.
class RecordingSink : public OutlineSink {
public:
    void moveTo(int32_t x, int32_t y) override { note('M', x, y); }
    void lineTo(int32_t x, int32_t y) override { note('L', x, y); }
    void curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y) override {
        // A curve adds two Q entries, so `kinds` counts points rather than segments.
        note('Q', cx, cy);
        note('Q', x, y);
    }
    void note(char kind, int32_t x, int32_t y) {
        kinds.push_back(kind);
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    std::string kinds;
    // The limits start inverted so that the first point sets all four.
    int32_t minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
};

DeviceFontRequest request(const char* name, int32_t version = 7) {
    DeviceFontRequest r;
    r.name = name;
    r.height = 240;  // 12 px
    r.version = version;
    r.script = TextScript::latin;
    return r;
}

TEST(DeviceFontTest, GenericNamesAndFallbackListsResolveToInstalledFonts) {
    FontconfigFontService fonts;
    // In a comma list the first installed name wins; with none installed, Latin script falls back
    // to "serif". The order of the rows matters, because `files` is indexed by it below.
    struct Case {
        const char* name;
        const char* resolved;
    } cases[] = {
        {"_sans", "sans-serif"},
        {"_serif", "serif"},
        {"_typewriter", "monospace"},
        {"No Such Font Anywhere,DejaVu Sans", "DejaVu Sans"},
        {"No Such Font Anywhere", "serif"},
    };
    std::vector<std::string> files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fonts.resolveFontName(request(c.name)), c.resolved);
        DeviceFont* font = fonts.createDeviceFont(request(c.name));
        ASSERT_NE(font, nullptr);
        EXPECT_TRUE(std::filesystem::exists(FontconfigFontService::fontFile(font)));
        files.push_back(FontconfigFontService::fontFile(font));
        fonts.releaseFont(font);
    }
    EXPECT_NE(files[0], files[2]) << "sans and typewriter differ";
}

TEST(DeviceFontTest, ScriptDefaultsFollowVersionAndScript) {
    FontconfigFontService fonts;
    // The name must not be installed, or it would be chosen before the script default is
    // considered.
    DeviceFontRequest r = request("Missing Font Name");
    r.script = TextScript::japanese;
    EXPECT_EQ(fonts.resolveFontName(r), "sans-serif:lang=ja");
    r.script = TextScript::korean;
    EXPECT_EQ(fonts.resolveFontName(r), "serif:lang=ko");
    r.script = TextScript::unknown;
    EXPECT_EQ(fonts.resolveFontName(r), "Missing Font Name");
    // The script is still unknown here, so at version 5 the shiftJis flag alone selects the
    // Japanese default.
    r.version = 5;
    r.shiftJis = true;
    EXPECT_EQ(fonts.resolveFontName(r), "sans-serif:lang=ja");
    EXPECT_FALSE(fonts.fontExists("Missing Font Name"));
    EXPECT_FALSE(fonts.fontExists(nullptr));
    EXPECT_TRUE(fonts.fontExists("DejaVu Sans"));
}

TEST(DeviceFontTest, TextOutlinesAreInTwipsOnTheBaseline) {
    FontconfigFontService fonts;
    DeviceFont* font = fonts.createDeviceFont(request("DejaVu Sans"));
    ASSERT_NE(font, nullptr);
    RecordingSink sink;
    int32_t advance = fonts.drawText(font, {"Hi", 2}, 1000, 2000, sink);
    EXPECT_EQ(advance, fonts.measureText(font, {"Hi", 2}));
    // At a height of 240 twips two glyphs stay under two full heights, 2 * 240 = 480.
    EXPECT_GT(advance, 100);
    EXPECT_LT(advance, 480);
    ASSERT_FALSE(sink.kinds.empty());
    EXPECT_EQ(sink.kinds[0], 'M');
    // The y axis points down, so with the pen at (1000, 2000) the letters lie right of 1000 and
    // between 1760 and 2000.
    EXPECT_GE(sink.minX, 1000);
    EXPECT_LE(sink.maxY, 2000) << "capitals stand above the baseline";
    EXPECT_GT(sink.minY, 2000 - 240);
    // The same text given as UTF-16 must measure the same as its 8-bit form.
    const char16_t wide[] = u"Hi";
    EXPECT_EQ(fonts.measureText(font, {wide, 2}), advance);
    DeviceFontMetrics metrics = fonts.fontMetrics(font);
    EXPECT_GT(metrics.ascent, metrics.descent);
    EXPECT_GT(metrics.averageWidth, 0);
    fonts.releaseFont(font);
}

TEST(DeviceFontTest, BadRequestsGiveNoFont) {
    FontconfigFontService fonts;
    DeviceFontRequest r = request("DejaVu Sans");
    r.height = 0;
    EXPECT_EQ(fonts.createDeviceFont(r), nullptr);
    RecordingSink sink;
    // A null font is accepted: the advance is 0 and the sink receives nothing.
    EXPECT_EQ(fonts.drawText(nullptr, {"x", 1}, 0, 0, sink), 0);
    EXPECT_TRUE(sink.kinds.empty());
}

}  // namespace
}  // namespace vexel
