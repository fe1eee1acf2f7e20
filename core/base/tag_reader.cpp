/*
 * Decodes tag headers, integers, bit fields, strings and geometry records from a movie buffer,
 * with pos as the shared cursor. nextTag finds a tag's bounds and leaves pos at its body; the byte
 * reads check has first and set overrun when refused. Bit reads load one byte at a time into
 * bitBuffer, so pos already stands after a partly used byte, and the rectangle, matrix and colour
 * transform readers call startBits to drop leftover bits.
 */
#include "core/base/tag_reader.h"

#include <cstring>
#include <new>

namespace vexel {

namespace {

constexpr int kShortLengthMask = 0x3F;

uint32_t loadU16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

uint32_t loadU32(const uint8_t* p) { return loadU16(p) | loadU16(p + 2) << 16; }

}  // namespace

// available is an offset from the buffer start, not a count from pos. With the bytes 43 02 at pos
// 10 the value is 0x0243 = 579: code 9, length 3, body at 12 and tagEnd 15.
int TagReader::nextTag(int32_t available) {
    if (pos < 0 || (limit != kUnlimited && pos > limit)) return -2;
    startBits();
    tagStart = pos;
    if (data == nullptr || int64_t(available) - pos < 2) return -1;
    uint32_t value = loadU16(data + pos);
    int64_t bodyStart = int64_t(pos) + 2;
    uint32_t length = value & kShortLengthMask;
    // A low field of 0x3F means that the real length follows as 32 bits.
    if (length == kShortLengthMask) {
        if (available - bodyStart < 4) return -1;
        length = loadU32(data + bodyStart);
        if (length & 0x80000000u) return -2;
        bodyStart += 4;
    }
    int64_t end = bodyStart + length;
    // pos has not moved yet, so the caller can try again once more bytes have arrived.
    if (end > available) return -1;
    pos = static_cast<int32_t>(bodyStart);
    tagEnd = static_cast<int32_t>(end);
    tagCode = static_cast<int>(value >> 6);
    return tagCode;
}

uint8_t TagReader::readU8() {
    if (!has(1)) {
        overrun = true;
        return 0;
    }
    return data[pos++];
}

uint16_t TagReader::readU16() {
    if (!has(2)) {
        overrun = true;
        return 0;
    }
    uint16_t v = static_cast<uint16_t>(loadU16(data + pos));
    pos += 2;
    return v;
}

int16_t TagReader::readS16() { return static_cast<int16_t>(readU16()); }

uint32_t TagReader::readU32() {
    if (!has(4)) {
        overrun = true;
        return 0;
    }
    uint32_t v = loadU32(data + pos);
    pos += 4;
    return v;
}

int32_t TagReader::readBytes(void* destination, int32_t count) {
    if (count <= 0) return 0;
    if (!has(count)) {
        overrun = true;
        return 0;
    }
    std::memcpy(destination, data + pos, static_cast<size_t>(count));
    pos += count;
    return count;
}

uint32_t TagReader::readUBits(int n) {
    uint32_t value = 0;
    while (n > 0) {
        if (bitCount == 0) {
            // Past the limit the missing bits read as zeros, so every record decodes to something.
            bitBuffer = has(1) ? data[pos++] : (overrun = true, 0u);
            bitCount = 8;
        }
        // Takes what the current byte still has, at most 8 bits. From 0xB4, reading 3 bits gives
        // 101 = 5, and 2 more give 10 = 2.
        int take = n < bitCount ? n : bitCount;
        uint32_t bits = (bitBuffer >> (bitCount - take)) & ((1u << take) - 1);
        value = value << take | bits;
        bitCount -= take;
        n -= take;
    }
    return value;
}

int32_t TagReader::readSBits(int n) {
    if (n <= 0) return 0;
    uint32_t value = readUBits(n);
    // Copies the sign bit upward: the 5 bits 11101 = 29 become -3. At 32 bits nothing is left to
    // fill, and a shift by 32 would be undefined.
    if (n < 32 && (value >> (n - 1) & 1)) value |= ~0u << n;
    return static_cast<int32_t>(value);
}

const char* TagReader::readString() {
    if (!has(1)) {
        overrun = true;
        return nullptr;
    }
    const void* zero = std::memchr(data + pos, 0, static_cast<size_t>(limit - pos));
    if (zero == nullptr) {
        overrun = true;
        return nullptr;
    }
    const char* text = reinterpret_cast<const char*>(data + pos);
    // Steps past the terminator; text points into the buffer and is valid only as long as the
    // buffer is.
    pos = static_cast<int32_t>(static_cast<const uint8_t*>(zero) - data) + 1;
    return text;
}

char* TagReader::readStringCopy() {
    const char* text = readString();
    if (text == nullptr) return nullptr;
    size_t size = std::strlen(text) + 1;
    char* copy = new (std::nothrow) char[size];
    if (copy != nullptr) std::memcpy(copy, text, size);
    return copy;
}

void TagReader::skipString() { readString(); }

Rect TagReader::readRect() {
    startBits();
    // One width serves all four fields; a width of 0 makes each of them 0.
    int nbits = static_cast<int>(readUBits(5));
    Rect r;
    r.xmin = readSBits(nbits);
    r.xmax = readSBits(nbits);
    r.ymin = readSBits(nbits);
    r.ymax = readSBits(nbits);
    return r;
}

Matrix TagReader::readMatrix() {
    startBits();
    Matrix m;
    // Scale and skew are stored only when their flag bit is 1, otherwise the defaults of Matrix
    // stay; translation has no flag.
    if (readUBits(1)) {
        int n = static_cast<int>(readUBits(5));
        m.a = readSBits(n);
        m.d = readSBits(n);
    }
    if (readUBits(1)) {
        int n = static_cast<int>(readUBits(5));
        m.b = readSBits(n);
        m.c = readSBits(n);
    }
    int n = static_cast<int>(readUBits(5));
    m.tx = readSBits(n);
    m.ty = readSBits(n);
    return m;
}

ColorTransform TagReader::readColorTransform(bool withAlpha) {
    startBits();
    ColorTransform ct;
    // Bit 0 announces multipliers and bit 1 add terms, the layout ColorTransform::classify uses,
    // so presence can serve as flags. Stored multipliers of 256 therefore still count as a scale.
    int presence = static_cast<int>(readUBits(2));
    // Four bits allow at most 15, so a term fits int16_t.
    int n = static_cast<int>(readUBits(4));
    auto term = [&] { return static_cast<int16_t>(readSBits(n)); };
    if (presence & 1) {
        ct.rMult = term();
        ct.gMult = term();
        ct.bMult = term();
        if (withAlpha) ct.aMult = term();
    }
    if (presence & 2) {
        ct.rAdd = term();
        ct.gAdd = term();
        ct.bAdd = term();
        if (withAlpha) ct.aAdd = term();
    }
    ct.flags = presence;
    return ct;
}

Rgba TagReader::readRgb() {
    // Separate statements fix the byte order, since C++ does not specify the order in which
    // arguments are evaluated.
    uint8_t r = readU8();
    uint8_t g = readU8();
    uint8_t b = readU8();
    return makeRgba(r, g, b, 255);
}

Rgba TagReader::readRgba() {
    Rgba c = readRgb();
    // Replaces the 255 that readRgb put in the top byte.
    return (c & 0x00FFFFFFu) | uint32_t(readU8()) << 24;
}

RgbaWide TagReader::readRgbWide() {
    Rgba c = readRgb();
    // The initialisers run blue, green, red, alpha, whereas makeRgba takes red first.
    return RgbaWide{uint16_t(rgbaBlue(c)), uint16_t(rgbaGreen(c)), uint16_t(rgbaRed(c)), 255};
}

RgbaWide TagReader::readRgbaWide() {
    Rgba c = readRgba();
    return RgbaWide{uint16_t(rgbaBlue(c)), uint16_t(rgbaGreen(c)), uint16_t(rgbaRed(c)),
                    uint16_t(rgbaAlpha(c))};
}

}  // namespace vexel
