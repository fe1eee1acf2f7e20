/*
 * Packs integers, bit fields and geometry records into a growing byte buffer and wraps a stream of
 * tags into a finished movie file. Bit fields collect in an accumulator that reaches the buffer
 * once eight bits are full, while byte-sized writes pad and flush it first, so the two kinds can
 * be mixed. A body must therefore end aligned before data() or size() is read, since up to seven
 * pending bits are not in the buffer yet. Tags are appended to one stream, and finish() puts the
 * headers in front once the frame count is known.
 */
#include "tools/moviewriter/movie_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vexel::writer {

// Negative values are complemented before counting, so both signs need their magnitude bits plus
// one sign bit: 5 gives 4, -4 gives 3 and -1 gives 1.
int signedBits(std::initializer_list<int32_t> values) {
    int bits = 0;
    for (int32_t v : values) {
        // Without this skip a zero would count as one sign bit, and an all-zero record could not
        // use zero-width fields.
        if (v == 0) continue;
        uint32_t mag = v < 0 ? ~static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        int n = 1;
        while (mag) {
            ++n;
            mag >>= 1;
        }
        bits = std::max(bits, n);
    }
    return bits;
}

// Finds the position of the highest set bit: 255 gives 8 and 256 gives 9.
int unsignedBits(std::initializer_list<uint32_t> values) {
    int bits = 0;
    for (uint32_t v : values) {
        int n = 0;
        while (v) {
            ++n;
            v >>= 1;
        }
        bits = std::max(bits, n);
    }
    return bits;
}

namespace {

// A width that does not fit its count field would silently corrupt every later record.
int checkedWidth(int n, int countBits) {
    // With countBits 5 the limit is 32, so widths up to 31 pass. signedBits() can return 32, for
    // example for 0x40000000, and that stops the program here.
    if (n >= 1 << countBits) {
        std::fprintf(stderr, "moviewriter: a %d-bit field cannot be described in %d bits\n", n,
                     countBits);
        std::abort();
    }
    return n;
}

}  // namespace

void ByteWriter::u8(uint32_t v) {
    align();
    buf_.push_back(static_cast<uint8_t>(v));
}

void ByteWriter::u16(uint32_t v) {
    u8(v & 0xFF);
    u8(v >> 8 & 0xFF);
}

void ByteWriter::u32(uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
}

void ByteWriter::bytes(const void* p, size_t n) {
    align();
    const auto* b = static_cast<const uint8_t*>(p);
    buf_.insert(buf_.end(), b, b + n);
}

void ByteWriter::string(const std::string& s) {
    bytes(s.data(), s.size());
    buf_.push_back(0);
}

// Takes bits from n - 1 down to 0, so bits of v above n are dropped and n = 0 writes nothing.
// Writing 5 in three bits and then aligning gives 101 followed by five zeros, the byte 0xA0.
void ByteWriter::ubits(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) {
        bitAcc_ = bitAcc_ << 1 | (v >> i & 1);
        if (++bitUsed_ == 8) {
            buf_.push_back(static_cast<uint8_t>(bitAcc_));
            bitAcc_ = 0;
            bitUsed_ = 0;
        }
    }
}

// The cast keeps the two's complement pattern, so the low n bits carry the sign: -3 in three bits
// is 101.
void ByteWriter::sbits(int32_t v, int n) { ubits(static_cast<uint32_t>(v), n); }

void ByteWriter::align() {
    if (bitUsed_ == 0) return;
    buf_.push_back(static_cast<uint8_t>(bitAcc_ << (8 - bitUsed_)));
    bitAcc_ = 0;
    bitUsed_ = 0;
}

void ByteWriter::rect(const Rect& r) { rect(r, signedBits({r.xmin, r.xmax, r.ymin, r.ymax})); }

// The width is checked only against its five-bit count field, not against the coordinates; a
// narrower width than signedBits() gives cuts their high bits.
void ByteWriter::rect(const Rect& r, int nbits) {
    align();
    ubits(checkedWidth(nbits, 5), 5);
    sbits(r.xmin, nbits);
    sbits(r.xmax, nbits);
    sbits(r.ymin, nbits);
    sbits(r.ymax, nbits);
    align();
}

void ByteWriter::matrix(const Matrix& m) {
    align();
    bool hasScale = m.a != kFixedOne || m.d != kFixedOne;
    ubits(hasScale, 1);
    if (hasScale) {
        // A scale of zero on both axes differs from kFixedOne but needs no bits, so the floor of 1
        // keeps the fields at least one bit wide.
        int n = checkedWidth(std::max(1, signedBits({m.a, m.d})), 5);
        ubits(n, 5);
        sbits(m.a, n);
        sbits(m.d, n);
    }
    bool hasRotate = m.b != 0 || m.c != 0;
    ubits(hasRotate, 1);
    if (hasRotate) {
        int n = checkedWidth(std::max(1, signedBits({m.b, m.c})), 5);
        ubits(n, 5);
        sbits(m.b, n);
        sbits(m.c, n);
    }
    // Translation has no presence flag, only a width that may be 0. An identity matrix is thus two
    // zero flags and five zero width bits, padded to a single zero byte.
    int n = checkedWidth(signedBits({m.tx, m.ty}), 5);
    ubits(n, 5);
    sbits(m.tx, n);
    sbits(m.ty, n);
    align();
}

void ByteWriter::colorTransform(const ColorTransform& ct, bool withAlpha) {
    align();
    bool hasMult = ct.rMult != 256 || ct.gMult != 256 || ct.bMult != 256 ||
                   (withAlpha && ct.aMult != 256);
    bool hasAdd = ct.rAdd != 0 || ct.gAdd != 0 || ct.bAdd != 0 || (withAlpha && ct.aAdd != 0);
    int n = 0;
    // Multipliers and offsets share one width, so the larger need wins: a multiplier of 256 takes
    // 10 bits, and the offsets then take 10 too. Alpha is replaced by 0 when it is not written, so
    // it cannot widen the fields.
    if (hasMult) n = std::max(n, signedBits({ct.rMult, ct.gMult, ct.bMult, withAlpha ? ct.aMult : 0}));
    if (hasAdd) n = std::max(n, signedBits({ct.rAdd, ct.gAdd, ct.bAdd, withAlpha ? ct.aAdd : 0}));
    ubits((hasAdd ? 2 : 0) | (hasMult ? 1 : 0), 2);
    ubits(checkedWidth(n, 4), 4);
    if (hasMult) {
        sbits(ct.rMult, n);
        sbits(ct.gMult, n);
        sbits(ct.bMult, n);
        if (withAlpha) sbits(ct.aMult, n);
    }
    if (hasAdd) {
        sbits(ct.rAdd, n);
        sbits(ct.gAdd, n);
        sbits(ct.bAdd, n);
        if (withAlpha) sbits(ct.aAdd, n);
    }
    align();
}

void ByteWriter::rgb(Rgba c) {
    u8(rgbaRed(c));
    u8(rgbaGreen(c));
    u8(rgbaBlue(c));
}

void ByteWriter::rgba(Rgba c) {
    rgb(c);
    u8(rgbaAlpha(c));
}

void tagHeader(ByteWriter& out, int code, uint32_t length, bool forceLong) {
    // The low six bits hold the length and the bits above them the code. 0x3F there announces a
    // 32-bit length instead: code 2 with length 100 becomes 0x00BF followed by 100.
    if (length < 0x3F && !forceLong) {
        out.u16(static_cast<uint32_t>(code) << 6 | length);
    } else {
        out.u16(static_cast<uint32_t>(code) << 6 | 0x3F);
        out.u32(length);
    }
}

void MovieWriter::tag(int code, const ByteWriter& body, bool forceLong) {
    tag(code, body.data(), forceLong);
}

void MovieWriter::tag(int code, const std::vector<uint8_t>& body, bool forceLong) {
    tagHeader(tags_, code, static_cast<uint32_t>(body.size()), forceLong);
    tags_.bytes(body);
    if (code == 1) ++frames_;
    if (code == 0) ended_ = true;
}

void MovieWriter::showFrame() { tag(1); }

void MovieWriter::end() { tag(0); }

std::vector<uint8_t> MovieWriter::finish(bool compressed, int64_t lengthOverride) {
    // This appends to the stored stream, so the writer is ended afterwards, and a second finish()
    // adds no further end tag.
    if (!ended_) end();
    ByteWriter body;
    body.rect(header_.stage);
    body.u16(header_.frameRate);
    body.u16(header_.frameCount >= 0 ? header_.frameCount : frames_);
    body.bytes(tags_.data());

    // The 8 covers the three signature bytes, the version and this length field. The uncompressed
    // size is stored in both forms.
    uint32_t length = static_cast<uint32_t>(body.size() + 8);
    if (lengthOverride >= 0) length = static_cast<uint32_t>(lengthOverride);
    ByteWriter file;
    file.bytes(compressed ? "ZVM" : "QVM", 3);
    file.u8(header_.version);
    file.u32(length);
    if (!compressed) {
        file.bytes(body.data());
        return file.data();
    }
    // compress2() needs room for the worst case and then overwrites packedSize with the real size,
    // which is why the vector is shrunk afterwards.
    uLongf packedSize = compressBound(body.size());
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, body.data().data(), body.size(), 9) != Z_OK) abort();
    packed.resize(packedSize);
    file.bytes(packed);
    return file.data();
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose() stands first so that the file is closed even after a short write, and its result
    // catches data that fails to flush.
    return std::fclose(f) == 0 && ok;
}

}  // namespace vexel::writer
