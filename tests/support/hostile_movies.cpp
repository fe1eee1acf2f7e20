/*
 * Each movie is written through MovieWriter and returned as bytes, few of them for the work or
 * memory they ask of a player. The script movies share one endless loop, kArrayLoopStart and
 * kArrayLoopEnd, around a body that supplies the value to store. The bitmap movies get large
 * images from an edited frame header or from compressed zeros, and the others rely on stage size,
 * edge count or tag count. No state is kept between calls.
 */
#include "tests/support/hostile_movies.h"

#include <string>

#include "tools/moviewriter/actions.h"
#include "tools/moviewriter/bitmaps.h"
#include "tools/moviewriter/display.h"
#include "tools/moviewriter/movie_writer.h"
#include "tools/moviewriter/shapes.h"

namespace vexel::testing {

namespace {

std::vector<uint8_t> scriptMovie(const std::string& actions) {
    writer::MovieWriter movie;
    writer::frameActions(movie, writer::actionBytes(actions));
    movie.showFrame();
    return movie.finish();
}

// r:3 holds a new array and r:2 counts from 0; the loop body follows.
const char* const kArrayLoopStart =
    "push 0, \"Array\"\nnewObject\nstoreRegister 3\npop\n"
    "push 0\nstoreRegister 2\npop\n"
    "Lpush:\n";
// The loop body must leave exactly one value on the stack, which becomes the single argument of
// the push call. The jump has no condition, so the script never ends by itself.
const char* const kArrayLoopEnd =
    "push 1, r:3, \"push\"\ncallMethod\npop\n"
    "push r:2\nincrement\nstoreRegister 2\npop\n"
    "jump Lpush\n";

// An 8x8 grey JPEG whose frame header declares `side` x `side`: the decoder fills the
// missing data, so the decoded size is the declared one. A comment pads it to the size a
// real image of that many pixels could have.
std::vector<uint8_t> inflatedJpeg(uint16_t side) {
    std::vector<uint8_t> jpeg = writer::encodeJpeg({8, 8, 1, std::vector<uint8_t>(64, 128)});
    const size_t padding = size_t(side) * side / 4096;
    // The segment length is big-endian and counts its own two bytes: side 8192 gives 16384 bytes
    // of padding and a length of 16386, stored as 0x40 0x02. It must fit 16 bits, so `side` can be
    // at most 16383.
    std::vector<uint8_t> comment = {0xFF, 0xFE, uint8_t((padding + 2) >> 8), uint8_t(padding + 2)};
    comment.resize(comment.size() + padding, 'x');
    jpeg.insert(jpeg.begin() + 2, comment.begin(), comment.end());
    // In the baseline frame header the height is at offset 5 and the width at 7, both big-endian,
    // after marker, length and precision.
    for (size_t i = 0; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] != 0xFF || jpeg[i + 1] != 0xC0) continue;
        jpeg[i + 5] = jpeg[i + 7] = uint8_t(side >> 8);
        jpeg[i + 6] = jpeg[i + 8] = uint8_t(side);
        break;
    }
    return jpeg;
}

}  // namespace

std::vector<uint8_t> bitmapBombMovie(int count, bool lossless) {
    writer::MovieWriter movie;
    const std::vector<uint8_t> jpeg = inflatedJpeg(8192);
    writer::LosslessBitmap zeros{5, 4096, 4096, 0, {}};
    // The 64 MiB of zeros are compressed once and the result is shared by every tag.
    const std::vector<uint8_t> zlib =
        lossless ? writer::zlibCompress(std::vector<uint8_t>(size_t(4096) * 4096 * 4)) : std::vector<uint8_t>();
    for (int i = 0; i < count; ++i) {
        // Bitmaps take odd ids and shapes even ones (1 and 2, then 3 and 4), so none collide while
        // `count` stays within 32767.
        const uint16_t bitmapId = uint16_t(1 + 2 * i), shapeId = uint16_t(2 + 2 * i);
        if (lossless) writer::defineBitsLossless(movie, bitmapId, zeros, false, &zlib);
        else writer::defineBitsJpegComplete(movie, bitmapId, jpeg);
        writer::ShapeBuilder shape;
        shape.setFill0(shape.addFill(writer::FillStyle::bitmap(bitmapId, Matrix())));
        shape.rect(0, 0, 4000, 4000);
        shape.writeTag(movie, shapeId);
        writer::placeObject1(movie, shapeId, uint16_t(1 + i));
    }
    movie.showFrame();
    return movie.finish();
}

std::vector<uint8_t> hugeStageMovie(int32_t width, int32_t height) {
    writer::MovieHeader header;
    header.stage = Rect::make(0, width * 20, 0, height * 20);
    writer::MovieWriter movie(header);
    writer::backgroundColour(movie, makeRgba(0, 0, 255));
    movie.showFrame();
    return movie.finish();
}

std::vector<uint8_t> zigzagMovie(int32_t edges) {
    writer::MovieWriter movie;
    writer::ShapeBuilder shape;
    shape.setFill0(shape.addFill(writer::FillStyle::solid(makeRgba(200, 0, 0))));
    shape.moveTo(0, 0);
    // Four edges give x 2750, 5500, 8250, 11000 with y 8000, 0, 8000, 0. The product is 64-bit
    // because i * 11000 passes 32 bits above 195225 edges.
    for (int32_t i = 1; i <= edges; ++i) shape.lineTo(int32_t(int64_t(i) * 11000 / edges), (i % 2) * 8000);
    shape.writeTag(movie, 1);
    writer::placeObject1(movie, 1, 1);
    movie.showFrame();
    return movie.finish(true);
}

std::vector<uint8_t> trailingZerosMovie(size_t zeros) {
    writer::MovieWriter movie;
    movie.showFrame();
    movie.end();
    // Zero bytes read as further End tags of two bytes each.
    for (size_t i = 0; i + 2 <= zeros; i += 2) movie.tag(0);
    return movie.finish(true);
}

std::vector<uint8_t> stringFloodMovie() {
    // 64 units doubled 15 times.
    const std::string doubling =
        "push \"" + std::string(64, 'x') + "\"\nstoreRegister 1\npop\n"
        "push 0\nstoreRegister 2\npop\n"
        "Ldouble:\npush r:1, r:1\ntypedAdd\nstoreRegister 1\npop\n"
        "push r:2\nincrement\nstoreRegister 2\npush 15\ntypedLess\nbranchIfTrue Ldouble\n";
    // Appending the counter makes each element a new long string, not another reference to r:1.
    return scriptMovie(doubling + kArrayLoopStart + "push r:1, r:2\ntypedAdd\n" + kArrayLoopEnd);
}

std::vector<uint8_t> pushFloodMovie() {
    return scriptMovie(std::string(kArrayLoopStart) + "push r:2\n" + kArrayLoopEnd);
}

}  // namespace vexel::testing
