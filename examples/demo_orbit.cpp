// Writes orbit.vxm: a 550 x 400 movie at 12 frames per second in which a gradient
// disc circles around a square frame while a bar sweeps across the stage, looping.
#include <cmath>
#include <cstdio>
#include <string>

#include "tools/moviewriter/display.h"
#include "tools/moviewriter/movie_writer.h"
#include "tools/moviewriter/shapes.h"

using namespace vexel;
using namespace vexel::writer;

namespace {

// A full turn in 36 frames moves the disc 10 degrees a frame.
constexpr int kFrames = 36;
constexpr int32_t kTwips = 20;

void defineFrame(MovieWriter& movie) {
    ShapeBuilder shape;
    shape.setLine(shape.addLine({8 * kTwips, makeRgba(40, 60, 120)}));
    shape.setFill1(shape.addFill(FillStyle::solid(makeRgba(250, 240, 200))));
    // A square of 300 pixels centred on (275, 200), the centre of the orbit; its half side equals
    // the orbit's radius of 150, so the disc's centre touches the middle of each side.
    shape.rect(125 * kTwips, 50 * kTwips, 425 * kTwips, 350 * kTwips);
    shape.writeTag(movie, 1);
}

void defineDisc(MovieWriter& movie) {
    ShapeBuilder disc(22);
    Matrix m;
    // 0x1000 is 1/16 in 16.16. Half of 2048 is 1024 while the disc's radius is 800, so the rim
    // lies near ratio 199 and the last stop is never fully reached.
    m.setScale(0x1000, 0x1000);  // the gradient square of 32768 twips scaled to 2048
    disc.setFill1(disc.addFill(FillStyle::radial(
        m, {{0, makeRgba(255, 255, 120)}, {160, makeRgba(240, 80, 30)},
            {255, makeRgba(120, 20, 60)}})));
    const int32_t r = 40 * kTwips;
    const int32_t k = r * 414 / 1000;  // tan(22.5 degrees): eight quadratic arcs
    disc.moveTo(r, 0);
    // Each row is a control point and an end point. With r = 800, k is 331 and the diagonal points
    // are at 565; the last row ends where moveTo began, closing the disc.
    const int32_t pts[8][4] = {{r, k, 707 * r / 1000, 707 * r / 1000},
                               {k, r, 0, r},
                               {-k, r, -707 * r / 1000, 707 * r / 1000},
                               {-r, k, -r, 0},
                               {-r, -k, -707 * r / 1000, -707 * r / 1000},
                               {-k, -r, 0, -r},
                               {k, -r, 707 * r / 1000, -707 * r / 1000},
                               {r, -k, r, 0}};
    for (const auto& p : pts) disc.curveTo(p[0], p[1], p[2], p[3]);
    disc.writeTag(movie, 2);
}

void defineBar(MovieWriter& movie) {
    ShapeBuilder bar;
    bar.setFill1(bar.addFill(FillStyle::solid(makeRgba(30, 140, 90))));
    bar.rect(0, 0, 30 * kTwips, 400 * kTwips);
    bar.writeTag(movie, 3);
}

void placeFrame(MovieWriter& movie, int frame) {
    // Divided by kFrames, not kFrames - 1: frame 36 would equal frame 0, so the loop has no
    // repeated position.
    const double angle = 2 * M_PI * frame / kFrames;
    Matrix disc;
    disc.tx = int32_t((275 + 150 * std::cos(angle)) * kTwips);
    disc.ty = int32_t((200 + 150 * std::sin(angle)) * kTwips);
    Matrix bar;
    // Here the last frame must arrive, so 35 steps carry the bar to 520, where its 30 pixels meet
    // the stage's right edge. The division drops fractions: frame 1 is at 14 pixels.
    bar.tx = int32_t(frame * 520 / (kFrames - 1)) * kTwips;
    Place2 discPlace;
    discPlace.depth = 3;
    discPlace.move = frame > 0;
    // The character is named on the first frame only; later frames move what already stands at
    // that depth.
    discPlace.characterId = frame == 0 ? 2 : -1;
    discPlace.matrix = &disc;
    placeObject2(movie, discPlace);
    Place2 barPlace;
    barPlace.depth = 2;
    barPlace.move = frame > 0;
    barPlace.characterId = frame == 0 ? 3 : -1;
    barPlace.matrix = &bar;
    placeObject2(movie, barPlace);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "orbit.vxm";
    MovieHeader header;
    header.version = 7;
    header.stage = Rect::make(0, 550 * kTwips, 0, 400 * kTwips);
    MovieWriter movie(header);
    backgroundColour(movie, makeRgba(70, 110, 170));
    defineFrame(movie);
    defineDisc(movie);
    defineBar(movie);
    // Placed once before the loop, at a depth the loop does not touch, so it stays behind the bar
    // and the disc.
    placeObject1(movie, 1, 1);
    for (int frame = 0; frame < kFrames; ++frame) {
        placeFrame(movie, frame);
        movie.showFrame();
    }
    if (!writeFile(path, movie.finish())) {
        std::fprintf(stderr, "demo_orbit: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
