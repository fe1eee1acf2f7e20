// vexel-render run as a program on movies written for the purpose: pixel colours where the
// shapes are known to be, frame sequences, pixel formats, window sizes and bad input.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/tool_run.h"
#include "tools/moviewriter/display.h"
#include "tools/moviewriter/movie_writer.h"
#include "tools/moviewriter/shapes.h"

namespace vexel {
namespace {

using writer::FillStyle;
using writer::MovieWriter;
using writer::Place2;
using writer::ShapeBuilder;

using testing::ToolRun;
using testing::readWholeFile;

// The process id keeps runs at the same time apart. The leading :: is needed because plain testing
// means vexel::testing inside this namespace.
std::string tempPath(const std::string& name) {
    return ::testing::TempDir() + "render_" + std::to_string(getpid()) + "_" + name;
}

ToolRun runRender(const std::string& args) { return testing::runTool("tools/vexel-render", args); }

// An 8-bit RGB PNG as written by the tool: chunks, one zlib stream, five row filters.
struct Image {
    int width = 0;
    int height = 0;
    // Rows from top to bottom without padding, three bytes to the pixel.
    std::vector<uint8_t> rgb;

    // There is no range check, so the size has to be known first. At width 100, pixel (30, 30)
    // starts at (30 * 100 + 30) * 3 = 9090.
    Rgba at(int x, int y) const {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return makeRgba(rgb[i], rgb[i + 1], rgb[i + 2]);
    }
};

// PNG stores its numbers with the highest byte first. The casts come before the shifts because a
// byte of 128 or more shifted by 24 would overflow an int.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Picks the neighbour closest to a + b - c, where a is left, b above and c above left. For a =
// 100, b = 50, c = 60 the estimate is 90 and the distances are 10, 40 and 30, so a wins. Ties go
// to a, then b, in the order the PNG standard sets; any other order would decode wrong colours.
int paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

bool unfilter(Image& img, const std::vector<uint8_t>& raw) {
    const size_t stride = size_t(img.width) * 3;
    // Each row is its filter type byte followed by the pixels: at 100 x 100 that is 301 * 100 =
    // 30100 bytes. Any other size is refused here, which keeps the indexing below in range.
    if (raw.size() != (stride + 1) * size_t(img.height)) return false;
    img.rgb.assign(stride * size_t(img.height), 0);
    for (int y = 0; y < img.height; ++y) {
        const uint8_t type = raw[size_t(y) * (stride + 1)];
        const uint8_t* in = &raw[size_t(y) * (stride + 1) + 1];
        uint8_t* row = &img.rgb[size_t(y) * stride];
        const uint8_t* up = y > 0 ? row - stride : nullptr;
        for (size_t i = 0; i < stride; ++i) {
            // Neighbours are the same channel one pixel over, hence the step of 3, and count as 0
            // outside the picture. They are read from rows already decoded, so the work must go
            // from left to right and from top to bottom.
            const int a = i >= 3 ? row[i - 3] : 0, b = up ? up[i] : 0, c = (up && i >= 3) ? up[i - 3] : 0;
            const int pred = type == 0 ? 0 : type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : paeth(a, b, c);
            // An unknown type has been given the Paeth prediction by now, but it returns before
            // anything is stored.
            if (type > 4) return false;
            // The sum wraps at 256 as the format demands: 250 plus a prediction of 10 gives 4.
            row[i] = uint8_t(in[i] + pred);
        }
    }
    return true;
}

bool readPng(const std::string& path, Image& img) {
    const std::string file = readWholeFile(path);
    const auto* p = reinterpret_cast<const uint8_t*>(file.data());
    if (file.size() < 8 || file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
    std::vector<uint8_t> compressed;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, so 12 bytes more
    // than its data. The checksum is skipped, not compared.
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = be32(p + at);
        const std::string type = file.substr(at + 4, 4);
        // Checked before the data is touched, so a chunk that claims more than the file holds ends
        // the read.
        if (at + 12 + length > file.size()) return false;
        if (type == "IHDR") {
            img.width = int(be32(p + at + 8));
            img.height = int(be32(p + at + 12));
            if (p[at + 16] != 8 || p[at + 17] != 2) return false;  // 8-bit RGB only
        } else if (type == "IDAT") {
            // The compressed stream may be spread over several chunks and can't be unpacked chunk
            // by chunk, so the parts are joined first.
            compressed.insert(compressed.end(), p + at + 8, p + at + 8 + length);
        }
        at += 12 + length;
    }
    std::vector<uint8_t> raw((size_t(img.width) * 3 + 1) * size_t(img.height));
    // Holds the room available on the way in and the bytes produced on the way out. Too much data
    // makes uncompress fail; too little shrinks raw, and unfilter then refuses its size.
    uLongf rawLength = uLongf(raw.size());
    if (uncompress(raw.data(), &rawLength, compressed.data(), uLong(compressed.size())) != Z_OK) return false;
    raw.resize(rawLength);
    return unfilter(img, raw);
}

// Failures are recorded without stopping, as ASSERT macros need a void function. The image may
// then come back empty, which callers catch when they assert its width before reading pixels.
Image renderedImage(const std::string& args, const std::string& out) {
    const ToolRun r = runRender(args + " -o " + out);
    EXPECT_EQ(r.exitCode, 0) << args << "\n" << r.err;
    Image img;
    EXPECT_TRUE(readPng(out, img)) << out;
    return img;
}

// A 100 x 100 pixel stage (2000 twips).
writer::MovieHeader smallStage() {
    writer::MovieHeader h;
    h.stage = Rect::make(0, 2000, 0, 2000);
    return h;
}

// Coordinates are in twips, 20 to the pixel.
void defineRect(MovieWriter& w, uint16_t id, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Rgba colour) {
    ShapeBuilder s(2);
    s.setFill0(s.addFill(FillStyle::solid(colour)));
    s.rect(x0, y0, x1, y1);
    s.writeTag(w, id);
}

void placeAt(MovieWriter& w, uint16_t id, uint16_t depth, int32_t tx, bool move = false) {
    Matrix m;
    m.tx = tx;
    Place2 p;
    p.depth = depth;
    p.move = move;
    // A move passes -1 and keeps the character that is already at the depth; a first placement
    // names it. The offset replaces the old one and isn't added to it.
    p.characterId = move ? -1 : id;
    p.matrix = &m;
    writer::placeObject2(w, p);
}

std::string writeMovie(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = tempPath(name);
    EXPECT_TRUE(writer::writeFile(path, bytes));
    return path;
}

// White background; red square 10..50 px with its right edge at 50.5 px; a black bar
// 60..90 x 10..30 px; a green square that moves 10 px right each frame over four frames.
std::string testMovie() {
    MovieWriter w(smallStage());
    writer::backgroundColour(w, makeRgba(255, 255, 255));
    // The right edge at 1010 twips is 50.5 px, which leaves pixel 50 half covered for the quality
    // test.
    defineRect(w, 1, 200, 200, 1010, 1000, makeRgba(255, 0, 0));
    defineRect(w, 2, 1200, 200, 1800, 600, makeRgba(0, 0, 0));
    defineRect(w, 3, 0, 1400, 200, 1800, makeRgba(0, 160, 0));
    placeAt(w, 1, 1, 0);
    placeAt(w, 2, 2, 0);
    placeAt(w, 3, 3, 0);
    w.showFrame();
    for (int f = 1; f < 4; ++f) {
        // Frame f puts the green square at 10 * f to 10 * f + 10 px. The other two are not
        // mentioned again and stay on display.
        placeAt(w, 3, 3, f * 200, true);
        w.showFrame();
    }
    return writeMovie("test.vxm", w.finish());
}

// Each channel may differ by up to the tolerance, the limit included; alpha is not compared. The
// casts keep the differences signed.
bool near(Rgba a, Rgba b, int tolerance) {
    const int d[3] = {int(rgbaRed(a)) - int(rgbaRed(b)), int(rgbaGreen(a)) - int(rgbaGreen(b)),
                      int(rgbaBlue(a)) - int(rgbaBlue(b))};
    return std::abs(d[0]) <= tolerance && std::abs(d[1]) <= tolerance && std::abs(d[2]) <= tolerance;
}

// Colours inside shapes, outside them and on a half-covered edge, at every quality.
TEST(VexelRender, PixelColoursFollowTheShapes) {
    const std::string movie = testMovie();
    struct Case {
        const char* quality;
        Rgba edge;  // pixel 50: its left half is red
    } cases[] = {
        {"low", makeRgba(255, 0, 0)},  // one sample at the pixel's left edge
        {"medium", makeRgba(255, 128, 128)},
        {"high", makeRgba(255, 128, 128)},
        {"best", makeRgba(255, 128, 128)},
    };
    for (const Case& c : cases) {
        const Image img = renderedImage(movie + " --quality " + c.quality, tempPath("q.png"));
        ASSERT_EQ(img.width, 100);
        ASSERT_EQ(img.height, 100);
        EXPECT_EQ(img.at(30, 30), makeRgba(255, 0, 0)) << c.quality;
        EXPECT_EQ(img.at(75, 20), makeRgba(0, 0, 0)) << c.quality;
        EXPECT_EQ(img.at(5, 80), makeRgba(0, 160, 0)) << c.quality;
        EXPECT_EQ(img.at(95, 95), makeRgba(255, 255, 255)) << c.quality;
        EXPECT_EQ(img.at(51, 30), makeRgba(255, 255, 255)) << c.quality;
        // Half red over white leaves 255 * 0.5 = 127.5 in green and blue. The tolerance of 1
        // accepts either way of rounding that.
        EXPECT_TRUE(near(img.at(50, 30), c.edge, 1)) << c.quality << " edge " << std::hex << img.at(50, 30);
    }
}

// --frame N shows the movie after N frame intervals; --frames writes one file per frame.
TEST(VexelRender, FramesFollowTheTimeline) {
    const std::string movie = testMovie();
    const Image third = renderedImage(movie + " --frame 2", tempPath("f2.png"));
    // After two moves the square covers 20 to 30 px, so x = 25 is green and its first place at x =
    // 5 is white again.
    EXPECT_EQ(third.at(25, 80), makeRgba(0, 160, 0));
    EXPECT_EQ(third.at(5, 80), makeRgba(255, 255, 255));

    const std::string dir = tempPath("frames");
    mkdir(dir.c_str(), 0755);
    const ToolRun r = runRender(movie + " --frames 1-3 -o " + dir + "/f%03d.png");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (int f = 1; f <= 3; ++f) {
        Image img;
        char name[32];
        std::snprintf(name, sizeof name, "/f%03d.png", f);
        ASSERT_TRUE(readPng(dir + name, img)) << name;
        // Samples the middle of each 10 px column. At y = 80 only the green square is in the way,
        // so exactly one column may be coloured: for frame 2 that is x = 25.
        for (int x = 5; x < 100; x += 10)
            EXPECT_EQ(img.at(x, 80) != makeRgba(255, 255, 255), x >= f * 10 && x < f * 10 + 10) << name << " x " << x;
    }
    Image outside;
    EXPECT_FALSE(readPng(dir + "/f000.png", outside)) << "only the frames asked for are written";
}

// Every pixel format renders the same picture within its precision; palette formats hold
// the grey ramp, so only black and white are exact there.
TEST(VexelRender, PixelFormatsRoundTrip) {
    const std::string movie = testMovie();
    const Image reference = renderedImage(movie, tempPath("ref.png"));
    struct Case {
        int format;
        int tolerance;
        bool colour;
    } cases[] = {{0, 0, false}, {1, 0, false}, {2, 0, false}, {3, 0, false}, {4, 8, true},
                 {5, 8, true},  {6, 0, true},  {7, 0, true},  {8, 0, true}};
    for (const Case& c : cases) {
        const Image img = renderedImage(movie + " --format " + std::to_string(c.format), tempPath("fmt.png"));
        ASSERT_EQ(img.width, reference.width);
        EXPECT_EQ(img.at(75, 20), makeRgba(0, 0, 0)) << c.format;
        EXPECT_EQ(img.at(95, 95), makeRgba(255, 255, 255)) << c.format;
        // The red square can only come out as some grey in a palette format. Which grey is left
        // open; the three channels just have to be equal.
        if (!c.colour) {
            const Rgba red = img.at(30, 30);
            EXPECT_TRUE(rgbaRed(red) == rgbaGreen(red) && rgbaGreen(red) == rgbaBlue(red)) << c.format;
            continue;
        }
        // Finds the largest channel difference between the two pictures. For each pixel t rises
        // until near accepts it: a difference of 3 fails at 0, 1 and 2 and leaves worst at 3.
        int worst = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                for (int t = 0; t <= 255 && !near(img.at(x, y), reference.at(x, y), t); ++t) worst = std::max(worst, t + 1);
        EXPECT_LE(worst, c.tolerance) << "format " << c.format;
    }
}

// A window twice the stage's size shows everything twice as large; a wide window centres it.
TEST(VexelRender, WindowSizeScalesTheStageToFit) {
    const std::string movie = testMovie();
    const Image big = renderedImage(movie + " --size 200x200", tempPath("big.png"));
    ASSERT_EQ(big.width, 200);
    ASSERT_EQ(big.height, 200);
    EXPECT_EQ(big.at(25, 25), makeRgba(255, 0, 0));
    // At twice the size the red edge lies at 50.5 * 2 = 101 px, so 99 is still red and 103 is
    // clearly white.
    EXPECT_EQ(big.at(99, 60), makeRgba(255, 0, 0));
    EXPECT_EQ(big.at(103, 60), makeRgba(255, 255, 255));
    // The height allows a scale of 1 only, which leaves (300 - 100) / 2 = 100 px on each side.
    // Pixel 130 therefore shows the stage's pixel 30.
    const Image wide = renderedImage(movie + " --size 300x100", tempPath("wide.png"));
    ASSERT_EQ(wide.width, 300);
    EXPECT_EQ(wide.at(130, 30), makeRgba(255, 0, 0)) << "the stage starts 100 px in";
    // Pixel 30 lies in the margin. It must not be red, but the margin's colour is left open.
    EXPECT_NE(wide.at(30, 30), makeRgba(255, 0, 0));
}

// --repeat times the render; file URLs load like paths.
TEST(VexelRender, RepeatPrintsTheMeanTimeAndUrlsLoad) {
    const std::string movie = testMovie();
    const ToolRun r = runRender("file://" + movie + " --repeat 3 -o " + tempPath("rep.png"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("mean render time"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("over 3 renders of 100x100"), std::string::npos) << r.out;
    Image img;
    // Timing several renders must still write the picture.
    ASSERT_TRUE(readPng(tempPath("rep.png"), img));
    EXPECT_EQ(img.at(30, 30), makeRgba(255, 0, 0));
}

// Unreadable sources and bad command lines fail with a reason and a non-zero exit.
TEST(VexelRender, ErrorsAreReportedWithANonZeroExit) {
    const std::string movie = testMovie();
    const std::string junk = writeMovie("junk.vxm", std::vector<uint8_t>(64, 'x'));
    const std::string out = tempPath("err.png");
    // Exit code 1 means that a source or an output failed, 2 that the command line was refused. An
    // output name for several frames needs exactly one %d style field, so both %s and a second %d
    // are turned down; a range that runs backwards is refused too.
    struct Case {
        std::string args;
        int exitCode;
        const char* message;
    } cases[] = {
        {tempPath("missing.vxm") + " -o " + out, 1, "vexel-render:"},
        {junk + " -o " + out, 1, "not a movie"},
        {movie, 2, "no output"},
        {movie + " -o " + out + " --quality superb", 2, "--quality"},
        {movie + " -o " + out + " --format 9", 2, "--format"},
        {movie + " -o " + out + " --size 0x10", 2, "--size"},
        {movie + " --frames 3-1 -o " + out, 2, "--frames"},
        {movie + " --frames 0-1 -o " + tempPath("f%s.png"), 2, "%d"},
        {movie + " --frames 0-1 -o " + tempPath("f%d%d.png"), 2, "%d"},
        {movie + " -o /nonexistent-dir/x.png", 1, "cannot write"},
        {movie + " -o " + out + " --bogus", 2, "unknown option"},
    };
    for (const Case& c : cases) {
        const ToolRun r = runRender(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
    }
    // Help that was asked for is no error: it goes to standard output with exit code 0.
    const ToolRun help = runRender("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: vexel-render"), std::string::npos);
}

}  // namespace
}  // namespace vexel
