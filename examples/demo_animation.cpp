// An animation with nested clips: a wheel sprite that spins inside a cart sprite that
// rolls across the stage, looping over 48 frames.
#include <cstdio>

#include "tools/moviewriter/definitions.h"
#include "tools/moviewriter/display.h"
#include "tools/moviewriter/shapes.h"

using namespace vexel;
using namespace vexel::writer;

namespace {

constexpr int kFrames = 48;

void place(MovieWriter& w, int id, uint16_t depth, const Matrix& m, bool move) {
    Place2 p;
    p.characterId = id;
    p.depth = depth;
    p.move = move;
    p.matrix = &m;
    placeObject2(w, p);
}

void defineArt(MovieWriter& w) {
    ShapeBuilder wheel(32);  // a tyre with a hub and one spoke, so the turning shows
    wheel.setFill1(wheel.addFill(FillStyle::solid(makeRgba(60, 60, 70))));
    wheel.setLine(wheel.addLine({40, makeRgba(20, 20, 20)}));
    wheel.circle(0, 0, 600);
    wheel.setFill1(wheel.addFill(FillStyle::solid(makeRgba(240, 200, 60))));
    wheel.rect(-80, -520, 80, 520);
    wheel.circle(0, 0, 160);
    wheel.writeTag(w, 1);

    ShapeBuilder body(32);
    body.setFill1(body.addFill(FillStyle::solid(makeRgba(200, 50, 50))));
    body.setLine(body.addLine({60, makeRgba(90, 10, 10)}));
    body.moveTo(-1800, -400);
    body.lineTo(1800, -400);
    body.curveTo(2000, -1400, 600, -1500);
    body.lineTo(-1400, -1500);
    body.lineTo(-1800, -400);
    body.writeTag(w, 2);
}

// Sprite 10: the wheel turns 45° per frame over 8 frames.
void defineWheel(MovieWriter& w) {
    TagStream wheel;
    for (int f = 0; f < 8; ++f) {
        Matrix m;
        m.setRotation(f * 45 * kFixedOne);
        place(wheel, 1, 1, m, f > 0);
        wheel.showFrame();
    }
    defineSprite(w, 10, wheel);
}

// Sprite 11: the cart body with two wheel clips.
void defineCart(MovieWriter& w) {
    TagStream cart;
    Matrix m;
    place(cart, 2, 1, m, false);
    m.tx = -1100, m.ty = -300;
    place(cart, 10, 2, m, false);
    m.tx = 1100;
    place(cart, 10, 3, m, false);
    cart.showFrame();
    defineSprite(w, 11, cart);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.vxm\n", argv[0]);
        return 2;
    }
    MovieHeader h;
    h.frameRate = 0x1800;  // 24 fps
    MovieWriter w(h);
    backgroundColour(w, makeRgba(170, 210, 240));
    defineArt(w);
    defineWheel(w);
    defineCart(w);
    for (int f = 0; f < kFrames; ++f) {
        Matrix m;
        m.tx = 1000 + f * 9000 / kFrames;
        m.ty = 5600;
        place(w, 11, 1, m, f > 0);
        w.showFrame();
    }
    return writeFile(argv[1], w.finish(false)) ? 0 : 1;
}
