// Rasterizer throughput at 1280x720 and A = 4: filled paths (30% translucent), stroked
// polylines, the filled scene enlarged to 1920x1080, and a full redraw against one small
// dirty rectangle; the same paths drawn
// with cairo into a 32-bit image give the comparison figures. Both sides build their paths
// inside the timed loop (our edges and strokes, cairo's paths), so they do the same work.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/graphics/edge_builder.h"
#include "core/graphics/fill_procs.h"
#include "core/graphics/pixel_buffer.h"
#include "core/graphics/raster_context.h"
#include "core/graphics/stroker.h"

namespace {

using namespace vexel;

// Seeded random paths of lines and quadratic curves are made once and given to a VexelScene or a
// CairoScene. VexelScene works in stages: the constructor prepares one fill per path, buildEdges
// turns the paths into edges, and render submits those edges and scans a rectangle. buildEdges has
// to run before the first render; the throughput runs repeat it in each iteration, the
// dirty-rectangle runs call it once before the loop. CairoScene does path building and drawing
// together in render.
constexpr int kWidth = 1280, kHeight = 720, kFactor = 4, kPaths = 2000;

// A frame size and the factor the scene's coordinates are scaled by to fill it.
struct Frame {
    int width = kWidth, height = kHeight;
    double scale = 1.0;
};
// 1920 / 1280 and 1080 / 720 are both 1.5, so the shapes grow without distortion.
constexpr Frame kHd = {1920, 1080, 1.5};

// The segments form a chain, each starting at the point where the one before it ended.
struct PathRecord {
    std::vector<CurveSegment> segments;  // pixels x 4
    uint8_t r, g, b, a;
    // In whole pixels, unlike the segments, and not scaled with the frame.
    int widthPx = 0;
};

// Points are drawn for 1280x720 and scaled afterwards, so a larger frame shows the same shapes.
// Filled and stroked sets use different seeds.
std::vector<PathRecord> makePaths(bool strokes, Frame frame = {}) {
    std::mt19937 rng(strokes ? 7 : 3);
    std::uniform_int_distribution<int> pos(0, kWidth * kFactor), posY(0, kHeight * kFactor);
    std::uniform_int_distribution<int> step(-80 * kFactor, 80 * kFactor), count(3, 8), byte(0, 255);
    std::uniform_int_distribution<int> percent(0, 99), width(1, 6);
    std::vector<PathRecord> paths(kPaths);
    for (PathRecord& p : paths) {
        Point start = {pos(rng), posY(rng)}, pen = start;
        int n = count(rng);
        for (int i = 0; i < n; i++) {
            // The last segment of a filled path returns to the start and closes it; a stroked path
            // is left open.
            Point next = (i == n - 1 && !strokes) ? start : Point{pen.x + step(rng), pen.y + step(rng)};
            // Odd segments are curves, except that a stroked path ends in a line. With n = 4 a
            // filled path is line, curve, line, curve and a stroked one line, curve, line, line.
            if (i % 2 == 1 && !(i == n - 1 && strokes)) {
                // The control point is the middle of the chord moved by up to 40 pixels each way.
                Point c = {(pen.x + next.x) / 2 + step(rng) / 2, (pen.y + next.y) / 2 + step(rng) / 2};
                p.segments.push_back(curveSegment(pen, c, next));
            } else {
                p.segments.push_back(lineSegment(pen, next));
            }
            pen = next;
        }
        // Points shared by two segments hold equal values and round alike, so the chain stays
        // joined and closed paths stay closed: 101 x 1.5 = 151.5 becomes 152 in both.
        for (CurveSegment& seg : p.segments) {
            for (Point* q : {&seg.start, &seg.control, &seg.anchor}) {
                *q = {int32_t(std::lround(q->x * frame.scale)), int32_t(std::lround(q->y * frame.scale))};
            }
        }
        p.r = uint8_t(byte(rng)), p.g = uint8_t(byte(rng)), p.b = uint8_t(byte(rng));
        p.a = percent(rng) < 30 ? 128 : 255;
        // Drawn for filled paths too; making it conditional would shift the random values of the
        // paths after it.
        p.widthPx = width(rng);
    }
    return paths;
}

// objects[i] holds the fill and edges of paths[i], so the two vectors must keep the same order and
// length.
struct VexelScene {
    PixelBuffer buffer;
    RasterContext context;
    std::vector<PathRecord> paths;
    std::vector<EdgeList> objects;
    bool strokes;

    VexelScene(std::vector<PathRecord> p, bool s, Frame frame = {}) : paths(std::move(p)), strokes(s) {
        buffer.allocate(frame.width, frame.height, kFormatBgra32);
        context.setAntialias(kFactor);
        context.setBuffer(&buffer);
        context.setBackground(true, makeRgba(255, 255, 255));
        for (const PathRecord& path : paths) {
            EdgeList list;
            RenderFill* f = context.pools().newFill();
            // Colours are stored blue first.
            f->colour = {path.b, path.g, path.r, path.a};
            f->transparent = path.a < 255;
            if (f->transparent) {
                // A translucent colour is premultiplied with alpha + 1 and a shift in place of a
                // division: alpha 128 and channel 200 give 129 x 200 >> 8 = 100. Alpha itself is
                // stored as it is.
                f->colour = {uint16_t((path.a + 1) * path.b >> 8), uint16_t((path.a + 1) * path.g >> 8),
                             uint16_t((path.a + 1) * path.r >> 8), path.a};
            }
            prepareFill(*f, Matrix());
            list.fills = f;
            objects.push_back(list);
        }
    }
    ~VexelScene() {
        for (EdgeList& o : objects) freeEdgeList(context.pools(), o);
    }

    // Replaces the edges of each object and keeps its prepared fill, so it can run any number of
    // times.
    void buildEdges() {
        for (size_t i = 0; i < paths.size(); i++) {
            const PathRecord& p = paths[i];
            EdgeList& list = objects[i];
            context.pools().freeEdges(list.edges);
            // The builder adds to the list behind this pointer, so the freed edges must be
            // unlinked before it starts.
            list.edges = nullptr;
            EdgeBuilder b;
            b.pools = &context.pools();
            b.head = &list.edges;
            b.fillA = list.fills;
            if (strokes) {
                Stroker s;
                // The width goes from pixels to sub-pixels, so 3 pixels become 12. Segments follow
                // in path order, and endStroke comes after the last one.
                s.beginStroke(b, p.widthPx * kFactor, list.fills, kFactor);
                for (const CurveSegment& seg : p.segments) s.strokeSegment(seg);
                s.endStroke();
            } else {
                for (const CurveSegment& seg : p.segments) addCurve(b, seg);
            }
        }
    }

    // Submits all the objects even for a small rectangle. The edges are kept, so it can be
    // repeated without buildEdges.
    void render(const PixelRect& rect) {
        context.beginFrame(rect);
        for (EdgeList& o : objects) context.addObjectEdges(o.edges, o.fills, nullptr);
        context.scan();
    }
};

struct CairoScene {
    cairo_surface_t* surface;
    cairo_t* cr;
    std::vector<PathRecord> paths;
    bool strokes;

    CairoScene(std::vector<PathRecord> p, bool s, Frame frame = {}) : paths(std::move(p)), strokes(s) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, frame.width, frame.height);
        cr = cairo_create(surface);
    }
    ~CairoScene() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }

    void render() {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        const double k = 1.0 / kFactor;
        for (const PathRecord& p : paths) {
            cairo_new_path(cr);
            // A path has at least three segments, so the first one exists.
            cairo_move_to(cr, p.segments[0].start.x * k, p.segments[0].start.y * k);
            for (const CurveSegment& s : p.segments) {
                double x0 = s.start.x * k, y0 = s.start.y * k, cx = s.control.x * k, cy = s.control.y * k;
                double x1 = s.anchor.x * k, y1 = s.anchor.y * k;
                if (s.isLine) {
                    cairo_line_to(cr, x1, y1);
                } else {
                    // Cairo draws cubics, so the quadratic is raised to an equal cubic whose
                    // controls lie two thirds of the way from each end to the old control. Ends 0
                    // and 60 with control 30 give 20 and 40.
                    cairo_curve_to(cr, x0 + 2.0 / 3 * (cx - x0), y0 + 2.0 / 3 * (cy - y0),
                                   x1 + 2.0 / 3 * (cx - x1), y1 + 2.0 / 3 * (cy - y1), x1, y1);
                }
            }
            // Cairo takes the colour unpremultiplied, so the raw channels are passed.
            cairo_set_source_rgba(cr, p.r / 255.0, p.g / 255.0, p.b / 255.0, p.a / 255.0);
            if (strokes) {
                cairo_set_line_width(cr, p.widthPx);
                cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
                cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                cairo_stroke(cr);
            } else {
                // Under the even-odd rule, areas that a self-crossing path encloses twice stay
                // empty.
                cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
                cairo_fill(cr);
            }
        }
        cairo_surface_flush(surface);
    }
};

void BM_VexelFilled(benchmark::State& state) {
    VexelScene scene(makePaths(false), false);
    for (auto _ : state) {
        // Inside the loop because cairo's render also builds its paths anew for each frame.
        scene.buildEdges();
        scene.render({0, 0, kWidth, kHeight});
    }
}
BENCHMARK(BM_VexelFilled)->Unit(benchmark::kMillisecond);

void BM_CairoFilled(benchmark::State& state) {
    CairoScene scene(makePaths(false), false);
    for (auto _ : state) scene.render();
}
BENCHMARK(BM_CairoFilled)->Unit(benchmark::kMillisecond);

void BM_VexelFilledHd(benchmark::State& state) {
    // The frame goes to both calls: one scales the paths, the other sizes the buffer.
    VexelScene scene(makePaths(false, kHd), false, kHd);
    for (auto _ : state) {
        scene.buildEdges();
        scene.render({0, 0, kHd.width, kHd.height});
    }
}
BENCHMARK(BM_VexelFilledHd)->Unit(benchmark::kMillisecond);

void BM_CairoFilledHd(benchmark::State& state) {
    CairoScene scene(makePaths(false, kHd), false, kHd);
    for (auto _ : state) scene.render();
}
BENCHMARK(BM_CairoFilledHd)->Unit(benchmark::kMillisecond);

void BM_VexelStroked(benchmark::State& state) {
    VexelScene scene(makePaths(true), true);
    for (auto _ : state) {
        scene.buildEdges();
        scene.render({0, 0, kWidth, kHeight});
    }
}
BENCHMARK(BM_VexelStroked)->Unit(benchmark::kMillisecond);

void BM_CairoStroked(benchmark::State& state) {
    CairoScene scene(makePaths(true), true);
    for (auto _ : state) scene.render();
}
BENCHMARK(BM_CairoStroked)->Unit(benchmark::kMillisecond);

// Dirty rectangles of the filled scene with the edges already built, as the player keeps
// them cached: the full stage, a quarter and 64x64; the cost should follow the area.
void BM_VexelDirtyFull(benchmark::State& state) {
    VexelScene scene(makePaths(false), false);
    scene.buildEdges();
    // The same picture as BM_VexelFilled with the edge building left out, so the difference
    // between the two is the cost of buildEdges.
    for (auto _ : state) scene.render({0, 0, kWidth, kHeight});
}
BENCHMARK(BM_VexelDirtyFull)->Unit(benchmark::kMillisecond);

void BM_VexelDirtySmall(benchmark::State& state) {
    VexelScene scene(makePaths(false), false);
    scene.buildEdges();
    // Right and bottom are exclusive, so this is 64 x 64 = 4096 of 921600 pixels, 1/225 of the
    // stage.
    for (auto _ : state) scene.render({600, 300, 664, 364});
}
BENCHMARK(BM_VexelDirtySmall)->Unit(benchmark::kMillisecond);

void BM_VexelDirtyQuarter(benchmark::State& state) {
    VexelScene scene(makePaths(false), false);
    scene.buildEdges();
    for (auto _ : state) scene.render({0, 0, kWidth / 2, kHeight / 2});
}
BENCHMARK(BM_VexelDirtyQuarter)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
