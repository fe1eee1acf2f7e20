// Fonts and texts for the text tests: a small font of three distinct glyphs and a player on
// a headless host that loads a movie and reads back its pixels.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/movie/player.h"
#include "host/headless/headless_host.h"
#include "tools/moviewriter/display.h"
#include "tools/moviewriter/movie_writer.h"
#include "tools/moviewriter/shapes.h"
#include "tools/moviewriter/text.h"

namespace vexel::testing {

constexpr Rgba kWhite = makeRgba(255, 255, 255);

// A glyph outline in em units with fill 1, the text colour; with a colour, the same
// outline as a shape of that tag code whose fill 1 is the colour.
inline writer::ShapeBuilder glyphShape(int kind, int tagCode = 2, std::optional<Rgba> colour = {}) {
    writer::ShapeBuilder s(tagCode);
    if (colour) s.addFill(writer::FillStyle::solid(*colour));
    s.setFill0(1);
    if (kind == 0) {
        s.rect(100, -700, 600, 0);  // a block on the baseline
    } else if (kind == 1) {
        s.moveTo(50, 0);  // a triangle
        s.lineTo(450, -800);
        s.lineTo(850, 0);
        s.lineTo(50, 0);
    } else {
        s.circle(400, -350, 300);  // a ring: two contours filled even-odd
        s.circle(400, -350, 150);
    }
    return s;
}

// Glyphs "A", "B", "C" (block, triangle, ring) with advances and a layout block.
inline writer::FontDefinition threeGlyphFont(uint16_t id, const std::string& name = "Blocks") {
    writer::FontDefinition f;
    f.id = id;
    f.name = name;
    f.layout = true;
    f.ascent = 800;
    f.descent = 200;
    f.leading = 40;
    for (int i = 0; i < 3; ++i) {
        writer::GlyphDefinition g;
        g.outline = glyphShape(i);
        g.code = uint16_t('A' + i);
        g.advance = uint16_t(700 + 100 * i);
        g.bounds = Rect::make(50, 850, -800, 0);
        f.glyphs.push_back(g);
    }
    f.kerning = {{'A', 'B', -30}, {'B', 'C', 25}};
    return f;
}

// A player on a headless host with a 100 x 100 pixel stage on white.
struct TextRig {
    HeadlessHost host;
    Player player{&host};

    MovieStream& load(const std::function<void(writer::MovieWriter&)>& tags, int version = 7) {
        writer::MovieHeader h;
        h.version = version;
        h.stage = Rect::make(0, 2000, 0, 2000);
        writer::MovieWriter w(h);
        writer::backgroundColour(w, kWhite);
        tags(w);
        w.showFrame();
        auto bytes = w.finish();
        player.level0.load(bytes.data(), int32_t(bytes.size()), 0, kLoadKeepOpen);
        player.updateScreen();
        return player.level0;
    }
    Rgba at(int x, int y) const {
        const RgbaWide c = host.buffer->pixelAt(x, y);
        return makeRgba(c.red, c.green, c.blue, c.alpha);
    }
};

}  // namespace vexel::testing
