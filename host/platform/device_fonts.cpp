/*
 * Resolves requested font names through fontconfig, opens the chosen file with FreeType and turns
 * text into outlines and widths in twips. Creating a font tests the names in the request, falls
 * back by script, then lets fontconfig pick a file. Measuring and drawing share one loop over
 * decoded code points, so widths agree with what is drawn. The service owns the FreeType library,
 * and fonts must be released before the service goes, since closing the library also closes its
 * faces.
 */
#include "host/platform/device_fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <cstdlib>
#include <vector>

#include "host/platform/code_page.h"

namespace vexel {

struct DeviceFont {
    FT_Face face = nullptr;
    std::string file;
    int32_t height = 0;
};

namespace {

// Longest part of a name list, in bytes, that is looked up; the rest of a longer part is dropped.
constexpr int32_t nameLimit = 31;

bool isGenericFamily(const std::string& name) {
    return name == "sans-serif" || name == "serif" || name == "monospace";
}

// What a style falls back to when no name in its list exists, by the text's script.
std::string scriptDefault(const DeviceFontRequest& request, const std::string& missing) {
    if (request.version < 6) return request.shiftJis ? "sans-serif:lang=ja" : "serif";
    switch (request.script) {
    case TextScript::latin: return "serif";
    case TextScript::japanese: return "sans-serif:lang=ja";
    case TextScript::korean: return "serif:lang=ko";
    case TextScript::simplifiedChinese: return "sans-serif:lang=zh-cn";
    case TextScript::traditionalChinese: return "sans-serif:lang=zh-tw";
    default: return missing;
    }
}

// Fontconfig names are UTF-8; 8-bit names of older movies are in the code page.
std::string utf8Name(const DeviceFontRequest& request) {
    std::string name = request.name ? request.name : "";
    std::string converted;
    if (request.version < 6 && codePageToUtf8(name, converted)) return converted;
    return name;
}

bool matchFile(const std::string& family, const DeviceFontRequest& request, std::string& file,
               int& index) {
    // Parsing the text, rather than adding it as a plain family, lets defaults such as
    // "serif:lang=ko" carry their language into the match.
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
    if (!pattern) return false;
    if (request.bold) FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
    if (request.italic) FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ITALIC);
    // Substitution comes after weight and slant are set and before the match, as FcFontMatch
    // expects a pattern with rules and defaults applied.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    FcChar8* path = nullptr;
    bool ok = match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch;
    // The path belongs to the match, so it is copied before the match is destroyed.
    if (ok) file = reinterpret_cast<const char*>(path);
    if (ok && FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    if (match) FcPatternDestroy(match);
    return ok;
}

// Decodes 8-bit code-page text or UTF-16 into code points.
std::vector<uint32_t> codePoints(const DeviceString& text) {
    std::vector<uint32_t> points;
    if (text.empty()) return points;
    std::u16string units;
    if (text.isWide()) {
        units.assign(text.wide(), text.count());
    } else {
        std::string utf8;
        if (!codePageToUtf8(std::string(text.narrow(), text.count()), utf8) ||
            !utf8ToUtf16(utf8, units))
            return points;
    }
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t unit = units[i];
        // A surrogate pair joins into one point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. A surrogate without its partner is passed on as it stands.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000)
            unit = 0x10000 + ((unit - 0xD800) << 10) + (units[++i] - 0xDC00);
        points.push_back(unit);
    }
    return points;
}

// Outline points are in 1/64 twip with y up; the sink wants twips with y down.
struct Decomposer {
    OutlineSink* sink;
    int32_t originX;
    int32_t originY;
    // End of the previous segment, still in 1/64 twip; cubicTo needs it as the start of its curve.
    FT_Vector last{};
    // Adding 32 rounds to the nearest twip: 96, or 1.5 twips, gives 2.
    int32_t x(FT_Pos v) const { return originX + static_cast<int32_t>((v + 32) >> 6); }
    int32_t y(FT_Pos v) const { return originY - static_cast<int32_t>((v + 32) >> 6); }
};

int moveTo(const FT_Vector* to, void* user) {
    auto& d = *static_cast<Decomposer*>(user);
    d.sink->moveTo(d.x(to->x), d.y(to->y));
    d.last = *to;
    return 0;
}
int lineTo(const FT_Vector* to, void* user) {
    auto& d = *static_cast<Decomposer*>(user);
    d.sink->lineTo(d.x(to->x), d.y(to->y));
    d.last = *to;
    return 0;
}
int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto& d = *static_cast<Decomposer*>(user);
    d.sink->curveTo(d.x(control->x), d.y(control->y), d.x(to->x), d.y(to->y));
    d.last = *to;
    return 0;
}
// A cubic segment becomes the one quadratic that best matches its midpoint.
int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto& d = *static_cast<Decomposer*>(user);
    // A cubic's midpoint is (p0 + 3c1 + 3c2 + p3) / 8 and a quadratic's is (p0 + 2q + p3) / 4;
    // setting them equal gives q. For y values 0, 64, 64, 0 the control is 384 / 4 = 96, and both
    // midpoints are 48.
    FT_Vector control{(3 * (c1->x + c2->x) - d.last.x - to->x) / 4,
                      (3 * (c1->y + c2->y) - d.last.y - to->y) / 4};
    return conicTo(&control, to, user);
}

}  // namespace

std::string mapGenericFontName(const std::string& name) {
    if (name == "_sans") return "sans-serif";
    if (name == "_serif") return "serif";
    if (name == "_typewriter") return "monospace";
    return name;
}

FontconfigFontService::FontconfigFontService() {
    FT_Library ft = nullptr;
    if (FT_Init_FreeType(&ft) == 0) library = ft;
}

FontconfigFontService::~FontconfigFontService() {
    if (library) FT_Done_FreeType(static_cast<FT_Library>(library));
}

bool FontconfigFontService::fontExists(const char* name) {
    if (!name || !*name) return false;
    std::string key = name;
    // Generic names are aliases that need not appear among the installed families, so they are
    // accepted without a lookup.
    if (isGenericFamily(key)) return true;
    auto cached = existence.find(key);
    if (cached != existence.end()) return cached->second;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    bool exists = fonts && fonts->nfont > 0;
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    // Misses are kept as well as hits, so a font installed after its name was asked for is not
    // noticed by this service.
    existence[key] = exists;
    return exists;
}

// Walks the comma-separated list and returns the first name that exists. With "Foo,_sans" and no
// Foo installed, the second part maps to sans-serif and is returned.
std::string FontconfigFontService::resolveFontName(const DeviceFontRequest& request) {
    std::string list = mapGenericFontName(utf8Name(request));
    std::string first;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string part = mapGenericFontName(list.substr(start, std::min<size_t>(comma - start, nameLimit)));
        // Kept in case the script has no default of its own; fontconfig then picks a substitute
        // for this name.
        if (first.empty()) first = part;
        if (fontExists(part.c_str())) return part;
        start = comma + 1;
    }
    return scriptDefault(request, first);
}

DeviceFont* FontconfigFontService::createDeviceFont(const DeviceFontRequest& request) {
    if (!library || request.height <= 0) return nullptr;
    std::string file;
    int index = 0;
    if (!matchFile(resolveFontName(request), request, file, index)) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(static_cast<FT_Library>(library), file.c_str(), index, &face) != 0) return nullptr;
    // One twip of height per unit at 72 dpi, so outline units are 1/64 twip.
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(request.height) * 64, 72, 72) != 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    int32_t scale = request.horizontalScale;
    // Scales within 128/65536 of 1, about 0.2 percent, count as unstretched and skip the
    // transform.
    if (scale - 0x10000 > 128 || 0x10000 - scale > 128) {
        // The matrix stretches x alone; FreeType applies it to a glyph's advance as well as its
        // outline, so spacing follows.
        FT_Matrix stretch{scale, 0, 0, 0x10000};
        FT_Set_Transform(face, &stretch, nullptr);
    }
    auto* font = new DeviceFont;
    font->face = face;
    font->file = file;
    font->height = request.height;
    return font;
}

void FontconfigFontService::releaseFont(DeviceFont* font) {
    if (!font) return;
    FT_Done_Face(font->face);
    delete font;
}

const std::string& FontconfigFontService::fontFile(const DeviceFont* font) { return font->file; }

DeviceFontMetrics FontconfigFontService::fontMetrics(DeviceFont* font) {
    DeviceFontMetrics metrics;
    if (!font) return metrics;
    const FT_Size_Metrics& size = font->face->size->metrics;
    metrics.ascent = static_cast<int32_t>((size.ascender + 32) >> 6);
    metrics.descent = static_cast<int32_t>((-size.descender + 32) >> 6);
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(font->face, FT_SFNT_OS2));
    int32_t units = font->face->units_per_EM > 0 ? font->face->units_per_EM : 1;
    // The OS/2 average is in font units: 1000 at height 240 with 2048 units per em gives 117.
    // Without that table, shifting by 7 instead of 6 takes half the widest advance.
    metrics.averageWidth = os2 ? os2->xAvgCharWidth * font->height / units
                               : static_cast<int32_t>(size.max_advance >> 7);
    return metrics;
}

// Lays the text out from x on the baseline y and returns its width in twips; a null sink measures
// without drawing.
int32_t FontconfigFontService::runText(DeviceFont* font, const DeviceString& text, int32_t x,
                                       int32_t y, OutlineSink* sink) {
    if (!font) return 0;
    static const FT_Outline_Funcs funcs = {moveTo, lineTo, conicTo, cubicTo, 0, 0};
    int32_t advance = 0;
    for (uint32_t point : codePoints(text)) {
        // A character that fails to load adds neither outline nor width. Bitmaps are refused
        // because the sink takes paths.
        if (FT_Load_Char(font->face, point, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
        FT_GlyphSlot glyph = font->face->glyph;
        if (sink && glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            Decomposer d{sink, x + advance, y};
            FT_Outline_Decompose(&glyph->outline, &funcs, &d);
        }
        // Rounded per glyph, so the next origin is a whole twip.
        advance += static_cast<int32_t>((glyph->advance.x + 32) >> 6);
    }
    return advance;
}

int32_t FontconfigFontService::measureText(DeviceFont* font, const DeviceString& text) {
    return runText(font, text, 0, 0, nullptr);
}

int32_t FontconfigFontService::drawText(DeviceFont* font, const DeviceString& text, int32_t x,
                                        int32_t y, OutlineSink& sink) {
    return runText(font, text, x, y, &sink);
}

}  // namespace vexel
