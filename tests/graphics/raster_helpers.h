// Small helpers shared by the rasterizer tests: a buffer with its context, solid fills and
// polygon objects built straight through the edge builder, and a slow reference sampler.
#pragma once

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "core/graphics/edge_builder.h"
#include "core/graphics/fill_procs.h"
#include "core/graphics/pixel_buffer.h"
#include "core/graphics/raster_context.h"

namespace vexel::testing {

struct Canvas {
    PixelBuffer buffer;
    RasterContext context;

    Canvas(int w, int h, int antialias, int format = kFormatBgra32) {
        buffer.allocate(w, h, format);
        context.setAntialias(antialias);
        context.setBuffer(&buffer);
    }

    RenderFill* fill(int r, int g, int b, int a = 255) {
        RenderFill* f = context.pools().newFill();
        f->colour.red = uint16_t(r), f->colour.green = uint16_t(g), f->colour.blue = uint16_t(b);
        f->colour.alpha = uint16_t(a);
        f->transparent = a < 255;
        if (f->transparent) {
            f->colour.red = uint16_t(((a + 1) * r) >> 8);
            f->colour.green = uint16_t(((a + 1) * g) >> 8);
            f->colour.blue = uint16_t(((a + 1) * b) >> 8);
        }
        prepareFill(*f, Matrix());
        return f;
    }

    // Edges of a closed polygon in sub-pixels with one fill.
    Edge* polygon(const std::vector<Point>& pts, RenderFill* f, uint8_t rule = kRuleEvenOdd,
                  Edge* list = nullptr) {
        EdgeBuilder b;
        b.pools = &context.pools();
        b.head = &list;
        b.fillA = f;
        b.rule = rule;
        for (size_t i = 0; i < pts.size(); i++) addCurve(b, lineSegment(pts[i], pts[(i + 1) % pts.size()]));
        return list;
    }

    Edge* rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, RenderFill* f, uint8_t rule = kRuleEvenOdd,
               Edge* list = nullptr) {
        return polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, f, rule, list);
    }

    struct Object {
        Edge* edges;
        RenderFill* fills;  // linked through next
        const RenderFill* clip = nullptr;
    };

    // Renders the whole buffer with the objects back to front.
    void draw(const std::vector<Object>& objects) {
        ASSERT_TRUE(context.beginFrame({0, 0, buffer.width, buffer.height}));
        for (const Object& o : objects) context.addObjectEdges(o.edges, o.fills, o.clip);
        context.scan();
    }

    RgbaWide at(int x, int y) const { return buffer.pixelAt(x, y); }
};

// Samples a polygon the way the rasterizer does: sample (sx, sy) is inside when the
// crossings of edges active on row sy (y0 <= sy < y1) left of sx + 0.5 say so.
inline int referenceSamples(const std::vector<std::vector<Point>>& polys, int px, int py, int a,
                            bool nonZero) {
    int count = 0;
    for (int sy = py * a; sy < (py + 1) * a; sy++) {
        for (int sx = px * a; sx < (px + 1) * a; sx++) {
            int winding = 0, crossings = 0;
            for (const auto& poly : polys) {
                for (size_t i = 0; i < poly.size(); i++) {
                    Point p = poly[i], q = poly[(i + 1) % poly.size()];
                    int dir = 1;
                    if (q.y < p.y) std::swap(p, q), dir = -1;
                    if (sy < p.y || sy >= q.y) continue;
                    double x = p.x + double(q.x - p.x) * (sy - p.y) / double(q.y - p.y);
                    if (x < sx + 0.5) {
                        winding += dir;
                        crossings++;
                    }
                }
            }
            count += nonZero ? (winding != 0) : (crossings & 1);
        }
    }
    return count;
}

// The alpha of an opaque fill that covers `samples` of the A x A samples of a pixel.
inline int expectedAlpha(int samples, int a) {
    int shift = a == 4 ? 4 : (a == 2 ? 2 : 0);
    return shift ? (samples * 255 + (1 << (shift - 1))) >> shift : samples * 255;
}

}  // namespace vexel::testing
