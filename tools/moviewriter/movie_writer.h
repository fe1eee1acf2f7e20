// The movie-writing library: builds movie files byte by byte for tests, fuzz seeds,
// benchmarks and the example generators. ByteWriter writes the little-endian values,
// MSB-first bit fields and geometry records of tag bodies; MovieWriter assembles the
// container header, movie header and tag stream. Tags of each subsystem are added by
// free functions in their own files (definitions.h, display.h, shapes.h, ...), so the
// library grows without touching this core.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/geometry.h"

namespace vexel::writer {

// Bits needed for a signed / unsigned field holding every given value (0 for all zeros).
int signedBits(std::initializer_list<int32_t> values);
int unsignedBits(std::initializer_list<uint32_t> values);

class ByteWriter {
public:
    void u8(uint32_t v);
    void u16(uint32_t v);
    void u32(uint32_t v);
    void bytes(const void* p, size_t n);
    void bytes(const std::vector<uint8_t>& v) { bytes(v.data(), v.size()); }
    void string(const std::string& s);  // with its terminating zero

    // Bit fields, most significant bit first; align() pads the partly written byte with zeros.
    void ubits(uint32_t v, int n);
    void sbits(int32_t v, int n);
    void align();

    // Geometry records with the smallest field widths; each starts on a byte boundary.
    void rect(const Rect& r);
    void rect(const Rect& r, int nbits);  // a chosen width, e.g. to test decoders
    void matrix(const Matrix& m);
    void colorTransform(const ColorTransform& ct, bool withAlpha);
    void rgb(Rgba c);
    void rgba(Rgba c);

    const std::vector<uint8_t>& data() const { return buf_; }
    std::vector<uint8_t>& data() { return buf_; }
    size_t size() const { return buf_.size(); }

private:
    std::vector<uint8_t> buf_;
    uint32_t bitAcc_ = 0;
    int bitUsed_ = 0;
};

// Writes one tag header (short form when the length is below 63 unless forced long).
void tagHeader(ByteWriter& out, int code, uint32_t length, bool forceLong = false);

struct MovieHeader {
    int version = 7;
    Rect stage = Rect::make(0, 11000, 0, 8000);
    uint16_t frameRate = 0x0C00;  // 8.8 frames per second
    int frameCount = -1;          // -1: the number of frame tags written
};

class MovieWriter {
public:
    explicit MovieWriter(MovieHeader header = {}) : header_(header) {}

    void tag(int code, const ByteWriter& body, bool forceLong = false);
    void tag(int code, const std::vector<uint8_t>& body = {}, bool forceLong = false);
    void showFrame();  // tag 1
    void end();        // tag 0 (finish() adds it when missing)

    int framesWritten() const { return frames_; }
    bool ended() const { return ended_; }
    const std::vector<uint8_t>& tags() const { return tags_.data(); }

    // The whole file; compressed = "ZVM" with the body after byte 8 zlib-compressed.
    // `lengthOverride` >= 0 writes that value into the length field instead of the real one.
    std::vector<uint8_t> finish(bool compressed = false, int64_t lengthOverride = -1);

private:
    MovieHeader header_;
    ByteWriter tags_;
    int frames_ = 0;
    bool ended_ = false;
};

// A sprite's own tag stream, written into a DefineSprite (39) by definitions.h.
using TagStream = MovieWriter;

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace vexel::writer
