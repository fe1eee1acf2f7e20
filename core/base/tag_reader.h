// The reader through which every decoder reads movie data: little-endian integers,
// MSB-first bit fields, strings, tag headers and the geometry records. Positions are
// offsets from the start of the movie buffer. Reads never touch memory at or past
// `limit`; a read that would returns 0 (or an empty/identity record) instead, leaves `pos`
// where it was and sets `overrun`. A reader with an unlimited `limit` must only be used
// inside a tag that the dispatcher has bounded (it sets `limit` to the tag's end).
#pragma once

#include <cstdint>

#include "core/base/geometry.h"

namespace vexel {

class TagReader {
public:
    static constexpr int32_t kUnlimited = 0x7FFFFFFF;

    TagReader() = default;
    TagReader(const uint8_t* data, int32_t pos, int32_t limit, int version = -1)
        : data(data), pos(pos), version(version), limit(limit) {}

    // Tag code, -1 when the tag is not complete within `available` bytes (pos is left at
    // the tag's start), -2 when the header is corrupt or pos is outside the limit.
    int nextTag(int32_t available);

    uint8_t readU8();
    uint16_t readU16();
    int16_t readS16();
    uint32_t readU32();
    int32_t readS32() { return static_cast<int32_t>(readU32()); }
    // Copies `count` bytes only when the whole run lies inside the limit; returns the count copied.
    int32_t readBytes(void* destination, int32_t count);

    void startBits() { bitBuffer = bitCount = 0; }
    uint32_t readUBits(int n);
    int32_t readSBits(int n);

    // Zero-terminated string at pos, as a pointer into the buffer; null when the start is
    // outside the limit or no terminator lies inside it (pos is then left unchanged).
    const char* readString();
    // The same as a new[]-allocated copy owned by the caller; null on failure.
    char* readStringCopy();
    void skipString();

    Rect readRect();
    Matrix readMatrix();
    ColorTransform readColorTransform(bool withAlpha);
    Rgba readRgb();
    Rgba readRgba();
    RgbaWide readRgbWide();
    RgbaWide readRgbaWide();

    int32_t remaining() const { return limit - pos; }
    // Whether `count` more bytes can be read at pos.
    bool has(int32_t count) const {
        return data != nullptr && pos >= 0 && count >= 0 && int64_t(pos) + count <= limit;
    }

    const uint8_t* data = nullptr;
    int32_t pos = 0;
    uint32_t bitBuffer = 0;
    int32_t bitCount = 0;
    int32_t tagStart = 0;
    int32_t tagEnd = 0;
    int tagCode = 0;
    int version = -1;
    int32_t limit = kUnlimited;
    // Set by any read that was refused because it would have passed the limit.
    bool overrun = false;
};

}  // namespace vexel
