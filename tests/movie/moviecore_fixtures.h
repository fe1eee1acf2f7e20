// Small builders shared by the loading, dictionary and dispatcher tests: tag bodies written
// with the movie writer, and feeding bytes into a stream in chunks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/movie/movie_stream.h"
#include "core/movie/player.h"
#include "host/headless/headless_host.h"
#include "tools/moviewriter/movie_writer.h"

#include <jpeglib.h>

namespace vexel::testing {

using Bytes = std::vector<uint8_t>;
using writer::ByteWriter;
using writer::MovieHeader;
using writer::MovieWriter;

inline Bytes buildMovie(const std::function<void(MovieWriter&)>& tags, bool compressed = false,
                        MovieHeader header = {}) {
    MovieWriter w(header);
    tags(w);
    return w.finish(compressed);
}

// Pushes `bytes` in chunks of `chunk` bytes, with updateProgress after each when asked (the
// load stays open); without progress only pushData runs, which is what loading tests check.
inline void feed(MovieStream& s, const Bytes& bytes, size_t chunk, bool progress = false) {
    if (progress) {
        s.load(bytes.data(), int32_t(bytes.size()), int32_t(chunk), kLoadKeepOpen);
        return;
    }
    for (size_t at = 0; at < bytes.size(); at += chunk) {
        size_t n = bytes.size() - at < chunk ? bytes.size() - at : chunk;
        s.pushData(bytes.data() + at, int32_t(n));
    }
}

inline ByteWriter idBody(uint16_t id) {
    ByteWriter b;
    b.u16(id);
    return b;
}

inline ByteWriter shapeBody(uint16_t id, const Rect& bounds) {
    ByteWriter b;
    b.u16(id);
    b.rect(bounds);
    b.u8(0);  // no fill styles
    b.u8(0);  // no line styles
    b.u8(0);  // index bits
    b.u8(0);  // end record
    return b;
}

inline ByteWriter spriteBody(uint16_t id, const std::function<void(MovieWriter&)>& tags) {
    MovieWriter inner;
    tags(inner);
    inner.end();
    ByteWriter b;
    b.u16(id);
    b.u16(uint16_t(inner.framesWritten()));
    b.bytes(inner.tags());
    return b;
}

inline ByteWriter soundBody(uint16_t id, uint8_t format, uint32_t samples, const Bytes& data) {
    ByteWriter b;
    b.u16(id);
    b.u8(format);
    b.u32(samples);
    if ((format >> 4) == 2) b.u16(0);
    b.bytes(data);
    return b;
}

inline ByteWriter namesBody(const std::vector<std::pair<uint16_t, std::string>>& names) {
    ByteWriter b;
    b.u16(uint16_t(names.size()));
    for (const auto& [id, name] : names) {
        b.u16(id);
        b.string(name);
    }
    return b;
}

inline ByteWriter importBody(const std::string& url,
                             const std::vector<std::pair<uint16_t, std::string>>& names) {
    ByteWriter b;
    b.string(url);
    b.bytes(namesBody(names).data());
    return b;
}

// A grey baseline JPEG of the given size, made with the system's JPEG library.
inline Bytes makeJpeg(int width, int height) {
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(width), 128);
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

// A tables-only JPEG datastream (quantisation and Huffman tables, no image).
inline Bytes makeJpegTables() {
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = 8;
    info.image_height = 8;
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_write_tables(&info);
    jpeg_destroy_compress(&info);
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

// A player on a headless host, with level 0 loaded from `bytes` in one chunk. Queued
// actions go to the frame driver's recorder, so tests can read what would have run.
struct PlayerRig {
    PlayerRig() { player.frameDriver.actions = &player.frameDriver.recorder; }

    HeadlessHost host;
    Player player{&host};

    MovieStream& load(const Bytes& bytes, size_t chunk = 1 << 20) {
        MovieStream* s = player.openLevel(0, false, false);
        feed(*s, bytes, chunk, true);
        return *s;
    }
};

}  // namespace vexel::testing
