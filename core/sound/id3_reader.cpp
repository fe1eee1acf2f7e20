/*
 * Turns the raw bytes of ID3 tags into UTF-8 name and value pairs in an Id3Tags. The version 1
 * reader cuts fixed fields out of 128 bytes. The version 2 reader checks the header, copies the
 * tag so that it can be edited in place, then walks the frames: frameBody undoes the per-frame
 * coding, and storeFrame decodes the content and files it. One unusable frame is passed over,
 * while a bad size or a failed inflation ends the walk with the earlier values kept.
 */
#include "core/sound/id3_reader.h"

#include <zlib.h>

#include <cstring>

namespace vexel {

namespace {

constexpr int32_t kHeaderSize = 10;
// A compressed frame may not claim more than this once inflated.
constexpr uint32_t kMaxInflated = 1 << 20;

// The values are those of the encoding byte that begins a text frame, so storeFrame can compare
// that byte with kUtf8 to refuse unknown encodings.
enum TextEncoding : int { kLatin1 = 0, kUtf16Bom = 1, kUtf16Big = 2, kUtf8 = 3 };

uint32_t bigEndian(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Four bytes of seven bits each; -1 when a top bit is set.
int64_t synchsafe(const uint8_t* p) {
    if ((p[0] | p[1] | p[2] | p[3]) & 0x80) return -1;
    // The largest result is 2^28 - 1, so adding the header size still fits an int32_t. The bytes
    // 00 00 02 01 give 2 * 128 + 1 = 257.
    return int64_t(p[0]) << 21 | int64_t(p[1]) << 14 | int64_t(p[2]) << 7 | p[3];
}

// The number of bytes follows from the size of the code point: 0xE9 is below 0x800 and becomes
// 0xC3 0xA9.
void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Latin-1 bytes equal their code points, so each goes straight to appendUtf8. A zero ends the text
// early, which removes the padding of fixed-width version 1 fields.
std::string latin1(const uint8_t* p, size_t n) {
    std::string out;
    for (size_t i = 0; i < n && p[i] != 0; ++i) appendUtf8(out, p[i]);
    return out;
}

// UTF-16 to UTF-8, ended at the first zero; pairs are combined and lone surrogates dropped.
std::string utf16(const uint8_t* p, size_t n, bool big) {
    std::string out;
    size_t i = 0;
    // A byte order mark overrides the caller's `big` and is not part of the text. Without one,
    // kUtf16Bom text is read as little-endian, since decodeText passes false for it.
    if (n >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) {
        big = p[0] == 0xFE;
        i = 2;
    }
    auto unit = [&](size_t at) { return big ? uint32_t(p[at] << 8 | p[at + 1]) : uint32_t(p[at + 1] << 8 | p[at]); };
    // Requiring i + 1 < n leaves an odd last byte unread.
    for (; i + 1 < n; i += 2) {
        const uint32_t u = unit(i);
        if (u == 0) break;
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < n) {
            const uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                // Each half of a pair carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) +
                // 0x200 = 0x1F600. The extra step of 2 passes the low half.
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
            }
            // When no low half follows, only the high one is dropped, and the next unit is still
            // read as a character of its own.
            continue;
        }
        if (u >= 0xD800 && u < 0xE000) continue;
        appendUtf8(out, u);
    }
    return out;
}

std::string decodeText(int encoding, const uint8_t* p, size_t n) {
    if (encoding == kLatin1) return latin1(p, n);
    if (encoding == kUtf8) return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), n));
    return utf16(p, n, encoding == kUtf16Big);
}

// The length of a zero-terminated description in `encoding`, terminator included.
size_t descriptionLength(int encoding, const uint8_t* p, size_t n) {
    if (encoding == kLatin1 || encoding == kUtf8) {
        const void* zero = std::memchr(p, 0, n);
        return zero != nullptr ? size_t(static_cast<const uint8_t*>(zero) - p) + 1 : n;
    }
    // Steps by whole units, so that the zero halves of two neighbouring characters are not taken
    // for the terminator. Without a terminator the whole rest counts as description and the value
    // comes out empty.
    for (size_t i = 0; i + 1 < n; i += 2)
        if (p[i] == 0 && p[i + 1] == 0) return i + 2;
    return n;
}

// Drops the zero that was inserted after each 0xFF, so FF 00 00 becomes FF 00. It works in place
// because `kept` never passes `i`, so no unread byte is overwritten.
void removeUnsynchronisation(std::vector<uint8_t>& bytes) {
    size_t kept = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[kept++] = bytes[i];
        if (bytes[i] == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == 0) ++i;
    }
    bytes.resize(kept);
}

bool inflateFrame(const uint8_t* p, size_t n, uint32_t size, std::vector<uint8_t>& out) {
    // Checked before the resize, because the size comes from the file and would otherwise decide
    // how much memory is allocated.
    if (size > kMaxInflated) return false;
    out.resize(size);
    uLongf produced = size;
    if (uncompress(out.data(), &produced, p, uLong(n)) != Z_OK) return false;
    // The stream may hold less than was declared, and uncompress has put the real count in
    // `produced`. A stream that holds more than `size` fails above.
    out.resize(produced);
    return true;
}

// Gives the second name a frame is filed under, or null for a frame that has only its own id. Just
// four bytes of `id` are compared.
const char* commonName(const char* id) {
    static const char* const names[][2] = {{"TIT2", "songname"}, {"TPE1", "artist"}, {"TALB", "album"},
                                           {"TYER", "year"},     {"COMM", "comment"}, {"TRCK", "track"},
                                           {"TCON", "genre"}};
    for (const auto& n : names)
        if (std::memcmp(id, n[0], 4) == 0) return n[1];
    return nullptr;
}

// One frame's content: text, link, comment or user-defined frame.
void storeFrame(const char* id, const uint8_t* p, size_t n, Id3Tags& out) {
    // Plain links are bare Latin-1 without an encoding byte. A user-defined link has the encoding
    // byte and a description in that encoding, but its address is still Latin-1.
    const bool link = id[0] == 'W', userDefined = std::memcmp(id + 1, "XXX", 3) == 0;
    const bool comment = std::memcmp(id, "COMM", 4) == 0;
    if (!link && id[0] != 'T' && !comment && !userDefined) return;
    std::string value;
    if (link && !userDefined) {
        value = latin1(p, n);
    } else {
        if (n == 0 || p[0] > kUtf8) return;
        const int encoding = p[0];
        size_t at = 1;
        // A comment has a three-byte language code between the encoding byte and the description.
        if (comment) at += 3;
        if (at > n) return;
        if (comment || userDefined) at += descriptionLength(encoding, p + at, n - at);
        value = link ? latin1(p + at, n - at) : decodeText(encoding, p + at, n - at);
    }
    const std::string name(id, 4);
    // Comments are collected in full here, while the "comment" field set below keeps just the last
    // one. Other frames are filed under their id and, where there is one, the common name: TIT2
    // also sets "songname".
    if (comment) out.comments.push_back(value);
    else out.set(name, value);
    if (const char* common = commonName(id)) out.set(common, value);
}

struct FrameHeader {
    char id[5] = {};
    uint32_t size = 0;
    uint8_t status = 0;
    uint8_t format = 0;
};

// The frame body as read: group, encryption, length and compression handled; false when
// the frame is to be skipped, `fatal` when reading must end.
bool frameBody(int version, bool tagUnsync, const FrameHeader& h, const uint8_t* p, std::vector<uint8_t>& body,
               bool& fatal) {
    // `at` counts the extra bytes between the frame header and the content. Returning false with
    // `fatal` untouched lets the caller go on to the next frame.
    size_t n = h.size, at = 0;
    uint32_t inflated = 0;
    bool compressed = false, unsync = false;
    if (version == 4) {
        if (h.status != 0 || (h.format & ~0x4F) != 0) return false;
        // Version 4 puts the group byte first and the four-byte data length after it, so with both
        // flags the content starts at 5. Version 3 has the inflated size first and the group byte
        // second.
        if (h.format & 0x40) at += 1;
        if (h.format & 0x04) return false;
        if (h.format & 0x01) at += 4;
        unsync = (h.format & 0x02) != 0 || tagUnsync;
        compressed = (h.format & 0x08) != 0;
    } else {
        if (h.status != 0 || (h.format & ~0xE0) != 0 || (h.format & 0x40)) return false;
        compressed = (h.format & 0x80) != 0;
        if (compressed) {
            if (n < 4) return false;
            inflated = bigEndian(p);
            at += 4;
        }
        if (h.format & 0x20) at += 1;
    }
    if (at > n) return false;
    body.assign(p + at, p + n);
    // Must come before inflation, since the inserted zeros are in the compressed bytes.
    if (unsync) removeUnsynchronisation(body);
    if (!compressed) return true;
    // A version-4 frame gives its inflated size in the data length that precedes it.
    if (version == 4) inflated = (h.format & 0x01) && n >= at ? uint32_t(synchsafe(p + at - 4)) : kMaxInflated;
    std::vector<uint8_t> packed;
    // The swap leaves `body` empty to receive the output while `packed` holds the input.
    packed.swap(body);
    fatal = !inflateFrame(packed.data(), packed.size(), inflated, body);
    return !fatal;
}

}  // namespace

void Id3Tags::set(const std::string& name, const std::string& value) {
    for (auto& f : fields)
        if (f.first == name) {
            f.second = value;
            return;
        }
    fields.emplace_back(name, value);
}

// The pointer goes into `fields`, so it holds only until a later `set` adds a name or changes the
// value.
const std::string* Id3Tags::find(const std::string& name) const {
    for (const auto& f : fields)
        if (f.first == name) return &f.second;
    return nullptr;
}

bool readId3v1(const uint8_t* t, int32_t length, Id3Tags& out) {
    if (t == nullptr || length < kId3v1Size || std::memcmp(t, "TAG", 3) != 0) return false;
    out.set("songname", latin1(t + 3, 30));
    out.set("artist", latin1(t + 33, 30));
    out.set("album", latin1(t + 63, 30));
    out.set("year", latin1(t + 93, 4));
    // A zero at 125 marks the layout in which the comment is cut to 28 bytes and byte 126 is the
    // track number.
    const bool hasTrack = t[125] == 0;
    out.set("comment", latin1(t + 97, hasTrack ? 28 : 30));
    if (hasTrack) out.set("track", std::to_string(t[126]));
    out.set("genre", std::to_string(t[127]));
    return true;
}

// The result may exceed `length` when only part of the tag is present; readId3v2 then clips its
// copy to what is there.
int32_t id3v2Length(const uint8_t* d, int32_t length) {
    if (d == nullptr || length < kHeaderSize || std::memcmp(d, "ID3", 3) != 0) return 0;
    if ((d[3] != 3 && d[3] != 4) || (d[5] & 0x2F) != 0) return 0;
    const int64_t size = synchsafe(d + 6);
    return size < 0 ? 0 : int32_t(size + kHeaderSize);
}

bool readId3v2(const uint8_t* d, int32_t length, Id3Tags& out) {
    const int32_t whole = id3v2Length(d, length);
    if (whole == 0) return false;
    const int version = d[3];
    const bool unsync = (d[5] & 0x80) != 0;
    std::vector<uint8_t> tag(d + kHeaderSize, d + (whole < length ? whole : length));
    // Version 3 unsynchronises the whole tag; version 4 each frame.
    if (unsync && version == 3) removeUnsynchronisation(tag);
    size_t at = 0;
    if ((d[5] & 0x40) && tag.size() >= 4) {
        // The version 4 size counts its own four bytes, the version 3 size does not, hence the 4
        // added.
        const int64_t extended = version == 4 ? synchsafe(tag.data()) : int64_t(bigEndian(tag.data())) + 4;
        if (extended < 0) return true;
        at = size_t(extended);
    }
    std::vector<uint8_t> body;
    // A zero where an id should start is the padding after the last frame. The first condition
    // also keeps the subtraction in the size check below from wrapping.
    while (at + kHeaderSize <= tag.size() && tag[at] != 0) {
        FrameHeader h;
        std::memcpy(h.id, tag.data() + at, 4);
        const int64_t size = version == 4 ? synchsafe(tag.data() + at + 4) : int64_t(bigEndian(tag.data() + at + 4));
        if (size < 0 || size > int64_t(tag.size() - at - kHeaderSize)) break;
        h.size = uint32_t(size);
        h.status = tag[at + 8];
        h.format = tag[at + 9];
        bool fatal = false;
        if (frameBody(version, unsync, h, tag.data() + at + kHeaderSize, body, fatal)) storeFrame(h.id, body.data(), body.size(), out);
        if (fatal) break;
        at += kHeaderSize + h.size;
    }
    return true;
}

}  // namespace vexel
