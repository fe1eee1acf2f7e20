// A still movie whose title and subtitle are static text in an embedded font: block letters
// drawn from a 5 x 7 grid, kept in the movie as glyph outlines with codes and a layout block.
#include <cstdio>
#include <cstring>

#include "tools/moviewriter/display.h"
#include "tools/moviewriter/shapes.h"
#include "tools/moviewriter/text.h"

using namespace vexel;
using namespace vexel::writer;

namespace {

constexpr uint16_t kFontId = 1;
constexpr uint16_t kTitleId = 2;
constexpr uint16_t kPanelId = 3;
constexpr int32_t kCell = 100;     // em units per grid cell
constexpr uint16_t kAdvance = 640;

struct Letter {
    char code;
    const char* rows[7];
};

// In ascending code order, as the font's code table must be.
const Letter kLetters[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'C', {".####", "#....", "#....", "#....", "#....", "#....", ".####"}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
};

// One rectangle per run of filled cells in a row; the letter stands on the baseline.
GlyphDefinition letterGlyph(const Letter& l) {
    GlyphDefinition g;
    g.code = uint8_t(l.code);
    g.advance = kAdvance;
    g.bounds = Rect::make(0, 5 * kCell, -7 * kCell, 0);
    g.outline.setFill0(1);
    for (int row = 0; row < 7; ++row) {
        const int32_t top = (row - 7) * kCell;
        for (int col = 0; col < 5;) {
            if (l.rows[row][col] != '#') {
                ++col;
                continue;
            }
            int end = col;
            while (end < 5 && l.rows[row][end] == '#') ++end;
            g.outline.rect(col * kCell, top, end * kCell, top + kCell);
            col = end;
        }
    }
    return g;
}

FontDefinition blockFont() {
    FontDefinition f;
    f.id = kFontId;
    f.name = "Vexel Blocks";
    f.layout = true;
    f.ascent = 7 * kCell;
    f.descent = 2 * kCell;
    f.leading = kCell;
    for (const Letter& l : kLetters) f.glyphs.push_back(letterGlyph(l));
    return f;
}

int glyphIndex(char c) {
    for (size_t i = 0; i < sizeof kLetters / sizeof kLetters[0]; ++i)
        if (kLetters[i].code == c) return int(i);
    return -1;
}

// A record of one line; a space only moves the pen.
TextRecord line(const char* text, int16_t x, int16_t y, uint16_t height, Rgba colour) {
    TextRecord r = textRecord(kFontId, colour, x, y, height);
    const int32_t advance = kAdvance * height / 1024;
    for (const char* c = text; *c; ++c) {
        const int index = glyphIndex(*c);
        if (index >= 0) r.glyphs.push_back({uint32_t(index), advance});
        else if (!r.glyphs.empty()) r.glyphs.back().advance += advance;
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.vxm\n", argv[0]);
        return 2;
    }
    MovieWriter w;
    backgroundColour(w, makeRgba(24, 28, 44));
    ShapeBuilder panel(32);
    panel.setFill1(panel.addFill(FillStyle::solid(makeRgba(250, 190, 60, 60))));
    panel.rect(600, 1800, 10400, 5600);
    panel.writeTag(w, kPanelId);
    defineFont2(w, blockFont());
    StaticTextDefinition title;
    title.id = kTitleId;
    title.tagCode = 33;
    title.bounds = Rect::make(0, 10000, 0, 4000);
    title.records = {line("VEXEL PLAYER", 1100, 3600, 1200, makeRgba(255, 235, 200)),
                     line("STATIC TEXT", 1100, 5000, 700, makeRgba(140, 200, 255, 200))};
    defineText(w, title);
    Place2 p;
    p.characterId = kPanelId;
    p.depth = 1;
    placeObject2(w, p);
    p.characterId = kTitleId;
    p.depth = 2;
    placeObject2(w, p);
    w.showFrame();
    return writeFile(argv[1], w.finish(true)) ? 0 : 1;
}
