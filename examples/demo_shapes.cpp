// A still movie of solid and translucent shapes, curves and strokes of several widths.
#include <cstdio>

#include "tools/moviewriter/display.h"
#include "tools/moviewriter/shapes.h"

using namespace vexel;
using namespace vexel::writer;

namespace {

// Defines characters 1 to 4, the ids main places. The panel is drawn in stage coordinates, while
// the disc and star are drawn around the origin so that their matrix sets their centre.
void defineShapes(MovieWriter& w) {
    ShapeBuilder panel(32);
    panel.setFill1(panel.addFill(FillStyle::solid(makeRgba(40, 60, 110))));
    panel.setLine(panel.addLine({60, makeRgba(250, 250, 255)}));
    panel.rect(400, 400, 10600, 7600);
    panel.writeTag(w, 1);

    ShapeBuilder disc(32);  // a circle from eight quadratic curves
    disc.setFill1(disc.addFill(FillStyle::solid(makeRgba(255, 190, 40, 220))));
    disc.setLine(disc.addLine({100, makeRgba(120, 60, 0)}));
    disc.circle(0, 0, 1600);
    disc.writeTag(w, 2);

    ShapeBuilder star(32);
    star.setFill1(star.addFill(FillStyle::solid(makeRgba(230, 40, 80, 160))));
    // Tips and notches alternate, starting from the top tip at (0, -1600) and its neighbouring
    // notch at (470, -650).
    const int px[] = {0, 470, 1520, 760, 940, 0, -940, -760, -1520, -470};
    const int py[] = {-1600, -650, -490, 250, 1290, 800, 1290, 250, -490, -650};
    star.moveTo(px[0], py[0]);
    for (int i = 1; i < 10; ++i) star.lineTo(px[i], py[i]);
    // Returns to the first point, since the loop stops at the tenth and would leave the outline
    // open.
    star.lineTo(px[0], py[0]);
    star.writeTag(w, 3);

    ShapeBuilder strokes(32);
    for (int i = 0; i < 6; ++i) {
        // Widths run from 20 to 220. At i = 5 green is 105 and blue 220, so both stay within a
        // byte; more strokes need new steps.
        strokes.setLine(strokes.addLine({static_cast<uint16_t>(20 + 40 * i),
                                         makeRgba(200, 255 - 30 * i, 120 + 20 * i)}));
        strokes.moveTo(0, i * 400);
        strokes.lineTo(1200, i * 400 + 200);
        strokes.lineTo(2400, i * 400);
    }
    strokes.writeTag(w, 4);
}

void place(MovieWriter& w, uint16_t id, uint16_t depth, const Matrix& m) {
    Place2 p;
    p.characterId = id;
    p.depth = depth;
    p.matrix = &m;
    placeObject2(w, p);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.vxm\n", argv[0]);
        return 2;
    }
    MovieWriter w;
    backgroundColour(w, makeRgba(235, 235, 240));
    defineShapes(w);
    Matrix m;
    place(w, 1, 1, m);
    // The disc reaches x = 4600 and the star starts at 3080, so they overlap and the translucent
    // star shows the disc through it.
    m.tx = 3000, m.ty = 3400;
    place(w, 2, 2, m);
    m.tx = 4600, m.ty = 4200;
    place(w, 3, 3, m);
    m.tx = 6800, m.ty = 2400;
    place(w, 4, 4, m);
    w.showFrame();
    return writeFile(argv[1], w.finish(true)) ? 0 : 1;
}
