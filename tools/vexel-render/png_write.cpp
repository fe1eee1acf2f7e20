/*
 * Turns a pixel buffer into a PNG, through libpng, or a binary PPM. writeImage opens the target,
 * picks the encoder and reports failures; both encoders get their RGB rows from convertRow and
 * share one row buffer that writeImage owns, so memory stays at one row whatever the height.
 */
#include "tools/vexel-render/png_write.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/graphics/pixel_buffer.h"

namespace vexel::tools {

namespace {

// One row of premultiplied colours as opaque RGB over white.
void convertRow(const PixelBuffer& buffer, int32_t y, std::vector<png_byte>& row) {
    for (int32_t x = 0; x < buffer.width; ++x) {
        const RgbaWide c = buffer.pixelAt(x, y);
        // The colours are already multiplied by alpha, so white's share is simply added. With
        // alpha 128 and red 64, under is 127 and the result is 191. Alpha is capped at 255 so that
        // under cannot become negative.
        const int under = 255 - (c.alpha > 255 ? 255 : c.alpha);
        const int channels[3] = {c.red, c.green, c.blue};
        for (int k = 0; k < 3; ++k) {
            const int v = channels[k] + under;
            row[size_t(x) * 3 + size_t(k)] = png_byte(v > 255 ? 255 : v);
        }
    }
}

// libpng reports errors by long jump; everything it touches lives outside this frame.
bool encode(std::FILE* file, const PixelBuffer& buffer, png_structp png, png_infop info,
            std::vector<png_byte>& row) {
    // An error in any libpng call below lands here a second time with a nonzero value. The row
    // vector belongs to a caller, so the jump skips no destructor.
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(buffer.width), png_uint_32(buffer.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < buffer.height; ++y) {
        convertRow(buffer, y, row);
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    return true;
}

bool encodePng(std::FILE* file, const PixelBuffer& buffer, std::vector<png_byte>& row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    const bool ok = info != nullptr && encode(file, buffer, png, info, row);
    // Runs after success and failure alike; libpng accepts null here when a struct could not be
    // created.
    png_destroy_write_struct(&png, &info);
    return ok;
}

// Binary PPM: a text header, then the rows top to bottom as RGB triples.
bool encodePpm(std::FILE* file, const PixelBuffer& buffer, std::vector<png_byte>& row) {
    if (std::fprintf(file, "P6\n%d %d\n255\n", int(buffer.width), int(buffer.height)) < 0) return false;
    for (int32_t y = 0; y < buffer.height; ++y) {
        convertRow(buffer, y, row);
        if (std::fwrite(row.data(), 1, row.size(), file) != row.size()) return false;
    }
    return true;
}

}  // namespace

bool writeImage(const PixelBuffer& buffer, const std::string& path, ImageFormat format, std::string& reason) {
    // Checked before the file is opened, so an empty render does not wipe an existing image.
    if (!buffer.hasPixels()) {
        reason = "nothing was rendered";
        return false;
    }
    const bool toStdout = path == "-";
    std::FILE* file = toStdout ? stdout : std::fopen(path.c_str(), "wb");
    const std::string name = toStdout ? "standard output" : path;
    if (file == nullptr) {
        reason = "cannot write " + name + ": " + std::strerror(errno);
        return false;
    }
    std::vector<png_byte> row(size_t(buffer.width) * 3);
    const bool ok = format == ImageFormat::png ? encodePng(file, buffer, row) : encodePpm(file, buffer, row);
    // Buffered data may fail to reach the disk only at this point, so the result counts. It also
    // runs after a failed encoding, to close the file; stdout is only flushed, as it is not ours
    // to close.
    const bool closed = toStdout ? std::fflush(file) == 0 : std::fclose(file) == 0;
    if (!ok || !closed) reason = "cannot write " + name + (ok ? ": " + std::string(std::strerror(errno)) : ": encoding failed");
    return ok && closed;
}

}  // namespace vexel::tools
