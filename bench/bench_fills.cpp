// Gradient and bitmap fills at 1280x720 and A = 4 (HIGH): 200 quads with 2-4 stop linear
// and radial gradients, and 50 rotated, scaled bitmap quads, smoothed and not. cairo draws
// the same quads with the same fills into a 32-bit image for the comparison figures. Edges
// and fills are prepared outside the timed loop on our side, patterns on cairo's.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core/graphics/bitmap_image.h"
#include "core/graphics/edge_builder.h"
#include "core/graphics/fill_procs.h"
#include "core/graphics/pixel_buffer.h"
#include "core/graphics/raster_context.h"
#include "core/movie/bitmap_lookup.h"
#include "core/movie/character_dictionary.h"
#include "tools/moviewriter/bitmaps.h"

namespace {

using namespace vexel;

// Seeded generators make a list of quads, and a scene class turns the list into fills, edges or
// patterns in its constructor, so a timed loop that calls render() measures drawing alone. Both
// renderers get their quads from the same generator calls, which yield the same numbers on each
// run. A quad carries its fill matrix in forward form: VexelScene rounds it to fixed point,
// CairoScene inverts it. The JPEG pair at the end is separate and shares no state with the scenes;
// it times ensureDecoded with and without a purge before it.
constexpr int kWidth = 1280, kHeight = 720, kFactor = 4, kBitmapSize = 256;

// Ratio runs from 0 at the first stop to 255 at the last. The colour is red, green, blue, alpha
// and is not premultiplied.
struct Stop {
    uint8_t ratio;
    uint8_t rgba[4];
};

// One quad: centre, half size, angle; a gradient (linear or radial) or a bitmap.
struct Quad {
    double cx, cy, half, angle;
    // Bitmap quads leave this false and the stops empty; a scene reads both just for gradients.
    bool radial = false;
    std::vector<Stop> stops;
    // The fill's own matrix in pixels: gradient square (-16384..16384) or bitmap pixels to pixels.
    double a, b, c, d, tx, ty;
    // In quarter pixels (pixels x kFactor), in order around the quad, so each corner and the next
    // one make an edge.
    Point corners[4];
};

// Turns the corners of a unit square by the angle, scales them by half and moves them to the
// centre, so those four fields must be set first. With centre (100, 50), half 40 and angle 0, the
// first corner is (60, 10) in pixels and is stored as (240, 40).
void place(Quad& q) {
    const double cs = std::cos(q.angle), sn = std::sin(q.angle);
    const double sx[4] = {-1, 1, 1, -1}, sy[4] = {-1, -1, 1, 1};
    for (int i = 0; i < 4; i++) {
        const double x = q.cx + q.half * (sx[i] * cs - sy[i] * sn), y = q.cy + q.half * (sx[i] * sn + sy[i] * cs);
        q.corners[i] = {int32_t(std::lround(x * kFactor)), int32_t(std::lround(y * kFactor))};
    }
}

// The fixed seed gives both renderers an identical scene. Adding, removing or reordering a draw
// from rng changes the values that follow, and so the scene that is measured.
std::vector<Quad> makeGradientQuads() {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> x(0, kWidth), y(0, kHeight), half(40, 160), angle(0, 6.28);
    std::uniform_int_distribution<int> byte(0, 255), stops(2, 4), percent(0, 99);
    std::vector<Quad> quads(200);
    for (size_t i = 0; i < quads.size(); i++) {
        Quad& q = quads[i];
        q.cx = x(rng), q.cy = y(rng), q.half = half(rng), q.angle = angle(rng), q.radial = i % 2 == 1;
        const int n = stops(rng);
        for (int k = 0; k < n; k++) {
            const uint8_t alpha = percent(rng) < 20 ? 160 : 255;
            // Stops are spread evenly: three give ratios 0, 127 and 255, four give 0, 85, 170 and
            // 255. There are at least two, so n - 1 is not zero. A braced list is evaluated left
            // to right, which fixes the order of the colour draws.
            q.stops.push_back({uint8_t(255 * k / (n - 1)), {uint8_t(byte(rng)), uint8_t(byte(rng)), uint8_t(byte(rng)), alpha}});
        }
        // Maps the 32768-unit gradient square onto the quad's side: with half = 80 the scale is
        // 160 / 32768, so 16384 lands 80 pixels from the centre, on the quad's edge.
        const double s = 2 * q.half / 32768.0;
        q.a = s * std::cos(q.angle), q.b = s * std::sin(q.angle), q.c = -q.b, q.d = q.a, q.tx = q.cx, q.ty = q.cy;
        place(q);
    }
    return quads;
}

// Here the scale is pixels per bitmap pixel and half follows from it, so the quad covers the
// bitmap exactly: scale 0.5 gives a side of 128 pixels, scale 2 one of 512.
std::vector<Quad> makeBitmapQuads() {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> x(0, kWidth), y(0, kHeight), scale(0.4, 2.5), angle(0, 6.28);
    std::vector<Quad> quads(50);
    for (Quad& q : quads) {
        const double s = scale(rng);
        q.cx = x(rng), q.cy = y(rng), q.angle = angle(rng), q.half = s * kBitmapSize / 2;
        q.a = s * std::cos(q.angle), q.b = s * std::sin(q.angle), q.c = -q.b, q.d = q.a;
        // Bitmap pixel (0, 0) at the quad's first corner.
        q.tx = q.cx - q.a * kBitmapSize / 2 - q.c * kBitmapSize / 2;
        // Taking the transformed half size from the centre puts bitmap pixel (128, 128) there.
        // Unrotated at scale 1 with centre (400, 300), tx is 272 and ty is 172.
        q.ty = q.cy - q.b * kBitmapSize / 2 - q.d * kBitmapSize / 2;
        place(q);
    }
    return quads;
}

// x is in the low byte, y in the next, x ^ y in the third and 255 on top: pixel (3, 5) is
// 0xFF060503. With alpha at 255 the premultiplied form that cairo expects is the same word.
std::vector<uint32_t> makeTexels() {
    std::vector<uint32_t> t(kBitmapSize * kBitmapSize);
    for (int yy = 0; yy < kBitmapSize; yy++)
        for (int xx = 0; xx < kBitmapSize; xx++)
            t[size_t(yy) * kBitmapSize + xx] = uint32_t(xx) | uint32_t(yy) << 8 | uint32_t((xx ^ yy) & 0xFF) << 16 | 0xFFu << 24;
    return t;
}

// The four factors are scaled by 65536 and rounded, the translation is rounded to whole pixels. An
// unrotated gradient quad with half = 80 has a = 160 / 32768, which becomes 320.
Matrix toMatrix(const Quad& q) {
    Matrix m;
    m.a = Fixed(std::lround(q.a * 65536)), m.b = Fixed(std::lround(q.b * 65536));
    m.c = Fixed(std::lround(q.c * 65536)), m.d = Fixed(std::lround(q.d * 65536));
    m.tx = int32_t(std::lround(q.tx)), m.ty = int32_t(std::lround(q.ty));
    return m;
}

// The fills hold pointers to the context and the bitmap inside this object, so a scene has to stay
// where it was built and must not be copied.
struct VexelScene {
    PixelBuffer buffer;
    RasterContext context;
    BitmapCharacter bitmap;
    std::vector<EdgeList> objects;

    // A bitmapType of 0 selects gradients; another value is stored as the type byte of the bitmap
    // fills.
    VexelScene(const std::vector<Quad>& quads, int bitmapType) {
        buffer.allocate(kWidth, kHeight, kFormatBgra32);
        context.setAntialias(kFactor);
        context.setBuffer(&buffer);
        context.setBackground(true, makeRgba(255, 255, 255));
        if (bitmapType != 0) {
            bitmap.image.allocate(kPixels32Bit, kBitmapSize, kBitmapSize);
            const std::vector<uint32_t> texels = makeTexels();
            // One copy for the whole image relies on rows of exactly 256 x 4 = 1024 bytes with no
            // padding between them.
            std::memcpy(bitmap.image.pixels, texels.data(), texels.size() * 4);
        }
        Matrix device;  // the quads' pixel units to sub-pixels
        device.setScale(kFactor * kFixedOne, kFactor * kFixedOne);
        for (const Quad& q : quads) {
            RenderFill* f = context.pools().newFill();
            f->context = &context;
            f->fillMatrix = toMatrix(q);
            if (bitmapType != 0) {
                f->kind = kFillBitmap;
                f->typeByte = uint8_t(bitmapType);
                f->bitmap = &bitmap;
            } else {
                f->kind = kFillGradient;
                f->typeByte = q.radial ? 0x12 : 0x10;
                f->gradient.count = int(q.stops.size());
                for (size_t k = 0; k < q.stops.size(); k++) {
                    f->gradient.ratio[k] = q.stops[k].ratio;
                    std::memcpy(f->gradient.rgba[k], q.stops[k].rgba, 4);
                    // One translucent stop is enough to mark the whole fill.
                    if (q.stops[k].rgba[3] < 255) f->transparent = true;
                }
            }
            // Comes after the kind, matrix and stops are set, because it prepares the fill from
            // them.
            prepareFill(*f, device);
            EdgeList list;
            list.fills = f;
            EdgeBuilder b;
            b.pools = &context.pools();
            // The builder writes through this pointer into the local list, so the four edges must
            // be added before the list is copied into objects.
            b.head = &list.edges;
            b.fillA = f;
            // The modulo closes the outline by joining corner 3 to corner 0. The corners are in
            // sub-pixels already and need no scaling here.
            for (int i = 0; i < 4; i++) addCurve(b, lineSegment(q.corners[i], q.corners[(i + 1) % 4]));
            objects.push_back(list);
        }
    }
    // The pools belong to the context, which is still alive here because members are destroyed
    // after the destructor's body.
    ~VexelScene() {
        for (EdgeList& o : objects) freeEdgeList(context.pools(), o);
    }
    // The same edge lists are handed over on each call, between beginFrame and scan, so they have
    // to outlive the frame.
    void render() {
        context.beginFrame({0, 0, kWidth, kHeight});
        for (EdgeList& o : objects) context.addObjectEdges(o.edges, o.fills, nullptr);
        context.scan();
    }
};

// Owns raw cairo handles that the destructor releases, so a copy would release them twice.
struct CairoScene {
    cairo_surface_t* surface;
    cairo_surface_t* image = nullptr;
    cairo_t* cr;
    std::vector<Quad> quads;
    std::vector<cairo_pattern_t*> patterns;
    // The image surface reads these pixels in place, so the vector must not be resized or freed
    // while the surface exists.
    std::vector<uint32_t> texels;

    // A negative filter selects gradients; otherwise it is a cairo_filter_t value, and those start
    // at 0.
    CairoScene(std::vector<Quad> q, int filter) : quads(std::move(q)) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
        cr = cairo_create(surface);
        if (filter >= 0) {
            texels = makeTexels();
            image = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(texels.data()),
                                                        CAIRO_FORMAT_ARGB32, kBitmapSize, kBitmapSize, kBitmapSize * 4);
        }
        for (const Quad& quad : quads) {
            cairo_pattern_t* p;
            if (image != nullptr) {
                // Each quad needs its own pattern because the matrix is part of it; the image
                // behind them is shared.
                p = cairo_pattern_create_for_surface(image);
                cairo_pattern_set_filter(p, cairo_filter_t(filter));
                // Samples beyond the bitmap repeat its edge pixels, so the smoothed edges do not
                // blend with transparent black.
                cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
            } else {
                // Both shapes are laid out in the gradient square: a circle of radius 16384 about
                // the origin, or a line from its left side to its right. The matrix below places
                // them on the quad.
                p = quad.radial ? cairo_pattern_create_radial(0, 0, 0, 0, 0, 16384) : cairo_pattern_create_linear(-16384, 0, 16384, 0);
                for (const Stop& s : quad.stops)
                    cairo_pattern_add_color_stop_rgba(p, s.ratio / 255.0, s.rgba[0] / 255.0, s.rgba[1] / 255.0,
                                                      s.rgba[2] / 255.0, s.rgba[3] / 255.0);
                cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
            }
            // Patterns take the inverse: user space to pattern space.
            cairo_matrix_t m;
            cairo_matrix_init(&m, quad.a, quad.b, quad.c, quad.d, quad.tx, quad.ty);
            // A rotation with a scale above zero can be inverted, and the generators keep half at
            // 40 or more and the bitmap scale at 0.4 or more.
            cairo_matrix_invert(&m);
            cairo_pattern_set_matrix(p, &m);
            patterns.push_back(p);
        }
    }
    // The context still refers to its last source pattern, and through it to the image, until
    // cairo_destroy. All of that is over before texels is freed as a member.
    ~CairoScene() {
        for (cairo_pattern_t* p : patterns) cairo_pattern_destroy(p);
        if (image) cairo_surface_destroy(image);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    void render() {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (size_t i = 0; i < quads.size(); i++) {
            const Quad& q = quads[i];
            cairo_new_path(cr);
            // Dividing the rounded corners by 4 gives cairo the same quarter-pixel positions as
            // the other renderer: 241 becomes 60.25.
            cairo_move_to(cr, q.corners[0].x / double(kFactor), q.corners[0].y / double(kFactor));
            for (int k = 1; k < 4; k++) cairo_line_to(cr, q.corners[k].x / double(kFactor), q.corners[k].y / double(kFactor));
            cairo_close_path(cr);
            cairo_set_source(cr, patterns[i]);
            cairo_fill(cr);
        }
        // Completes pending drawing inside the timed iteration.
        cairo_surface_flush(surface);
    }
};

void BM_VexelGradients(benchmark::State& state) {
    VexelScene scene(makeGradientQuads(), 0);
    for (auto _ : state) scene.render();
}
BENCHMARK(BM_VexelGradients)->Unit(benchmark::kMillisecond);

void BM_CairoGradients(benchmark::State& state) {
    CairoScene scene(makeGradientQuads(), -1);
    for (auto _ : state) scene.render();
}
BENCHMARK(BM_CairoGradients)->Unit(benchmark::kMillisecond);

void BM_VexelBitmapsSmoothed(benchmark::State& state) {
    // Type byte 0x41 is paired with cairo's bilinear filter, and 0x43 further down with its
    // nearest filter.
    VexelScene scene(makeBitmapQuads(), 0x41);
    for (auto _ : state) scene.render();
}
BENCHMARK(BM_VexelBitmapsSmoothed)->Unit(benchmark::kMillisecond);

void BM_CairoBitmapsBilinear(benchmark::State& state) {
    CairoScene scene(makeBitmapQuads(), CAIRO_FILTER_BILINEAR);
    for (auto _ : state) scene.render();
}
BENCHMARK(BM_CairoBitmapsBilinear)->Unit(benchmark::kMillisecond);

void BM_VexelBitmapsNearest(benchmark::State& state) {
    VexelScene scene(makeBitmapQuads(), 0x43);
    for (auto _ : state) scene.render();
}
BENCHMARK(BM_VexelBitmapsNearest)->Unit(benchmark::kMillisecond);

void BM_CairoBitmapsNearest(benchmark::State& state) {
    CairoScene scene(makeBitmapQuads(), CAIRO_FILTER_NEAREST);
    for (auto _ : state) scene.render();
}
BENCHMARK(BM_CairoBitmapsNearest)->Unit(benchmark::kMillisecond);

// A 4096 x 4096 JPEG bitmap (tag 21): a decode after each purge, and the cost of asking
// for the pixels again while they are held (no decode at all).
struct BigJpeg {
    // The character points into this vector, so it must stay unchanged for as long as the
    // dictionary is used.
    std::vector<uint8_t> tag;
    CharacterDictionary dictionary;
    BitmapCharacter* bitmap = nullptr;

    BigJpeg() {
        writer::JpegImage im{4096, 4096, 3, {}};
        im.pixels.resize(size_t(4096) * 4096 * 3);
        // Shift and remainder bind tighter than ^, so byte 300 is (2100 >> 10) ^ 49 = 51. The mix
        // gives the encoder varying content rather than one flat colour.
        for (size_t i = 0; i < im.pixels.size(); i++) im.pixels[i] = uint8_t((i * 7) >> 10 ^ i % 251);
        writer::MovieWriter w;
        writer::defineBitsJpegComplete(w, 1, writer::encodeJpeg(im, 85));
        tag = w.tags();
        Character* c = dictionary.defineCharacter(1, nullptr);
        c->kind = kKindBitmap;
        // Set after tag has its final contents, since assigning to the vector again could move its
        // storage.
        c->data = tag.data();
        c->dataLength = int32_t(tag.size());
        bitmap = bitmapCharacterFor(*c, dictionary);
    }
};

void BM_Jpeg4096DecodeAfterPurge(benchmark::State& state) {
    BigJpeg big;
    for (auto _ : state) {
        // Without the purge, iterations after the first would find the pixels held and measure no
        // decode. Its own cost is part of the time.
        purgeDecodedBitmaps(big.dictionary);
        benchmark::DoNotOptimize(ensureDecoded(*big.bitmap));
    }
    state.counters["tagBytes"] = double(big.tag.size());
}
BENCHMARK(BM_Jpeg4096DecodeAfterPurge)->Unit(benchmark::kMillisecond);

void BM_Jpeg4096HeldPixels(benchmark::State& state) {
    BigJpeg big;
    // The one decode happens before timing starts.
    ensureDecoded(*big.bitmap);
    for (auto _ : state) benchmark::DoNotOptimize(ensureDecoded(*big.bitmap));
}
BENCHMARK(BM_Jpeg4096HeldPixels);

}  // namespace

BENCHMARK_MAIN();
