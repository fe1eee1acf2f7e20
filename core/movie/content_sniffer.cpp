/*
 * Collects the chunks of a load until their first bytes show what they are, then routes them.
 * Chunks enter through sniffContent, which forwards them to pushData or appends them to the
 * stream's sniffBuffer and lets decide set contentKind. After the last chunk, finishSniffing turns
 * a held image or event sound into a wrapper movie. State between calls lives in the MovieStream,
 * including the position where the MP3 scan resumes. ByteBuilder is the writer the wrappers are
 * built with.
 */
#include "core/movie/content_sniffer.h"

#include <cstdlib>
#include <cstring>

#include "core/movie/content_sniffer_p.h"
#include "core/movie/movie_stream.h"
#include "core/sound/mp3_header.h"

namespace vexel {

// Capacity doubles while the result stays within 64 KiB and then grows by 64 KiB at a time: 256
// becomes 512, 40000 becomes 105536. A larger need gets its own size plus 1024, so 5000 bytes into
// an empty builder allocate 6024. Failure is sticky: later writes are dropped until reset, so
// callers can write on and test failed() once at the end.
bool ByteBuilder::reserve(int32_t extra) {
    if (outOfMemory) return false;
    if (int64_t(length) + extra <= room) return true;
    int64_t needed = int64_t(length) + extra;
    int64_t grown = int64_t(room) * 2 <= kDoublingLimit ? int64_t(room) * 2 : int64_t(room) + kDoublingLimit;
    if (grown < kMinCapacity) grown = kMinCapacity;
    if (grown < needed) grown = needed + 1024;
    auto* bigger = grown <= INT32_MAX ? static_cast<uint8_t*>(std::realloc(buffer, size_t(grown))) : nullptr;
    if (bigger == nullptr) {
        outOfMemory = true;
        return false;
    }
    buffer = bigger;
    room = int32_t(grown);
    return true;
}

void ByteBuilder::u8(uint32_t v) {
    align();
    if (reserve(1)) buffer[length++] = uint8_t(v);
}

void ByteBuilder::u16(uint32_t v) {
    u8(v & 0xFF);
    u8(v >> 8 & 0xFF);
}

void ByteBuilder::u32(uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
}

void ByteBuilder::bytes(const uint8_t* p, int32_t n) {
    align();
    if (n <= 0 || !reserve(n)) return;
    std::memcpy(buffer + length, p, size_t(n));
    length += n;
}

// Takes the low n bits of v, highest first, and carries a partial byte in bitAcc between calls:
// ubits(2, 4) then ubits(0, 4) emits the single byte 0x20.
void ByteBuilder::ubits(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) {
        bitAcc = bitAcc << 1 | (v >> i & 1);
        if (++bitUsed == 8) {
            bitUsed = 0;
            if (reserve(1)) buffer[length++] = uint8_t(bitAcc);
            bitAcc = 0;
        }
    }
}

// Pads a partial byte with zero bits on the right, so pending bits 101 become 0xA0. The byte
// writers call this first, which keeps bytes from landing ahead of pending bits.
void ByteBuilder::align() {
    if (bitUsed == 0) return;
    uint8_t last = uint8_t(bitAcc << (8 - bitUsed));
    bitAcc = 0;
    bitUsed = 0;
    if (reserve(1)) buffer[length++] = last;
}

void ByteBuilder::patchU32(int32_t at, uint32_t v) {
    if (at < 0 || at + 4 > length) return;
    for (int i = 0; i < 4; ++i) buffer[at + i] = uint8_t(v >> (8 * i));
}

void ByteBuilder::reset() {
    std::free(buffer);
    buffer = nullptr;
    length = room = 0;
    bitAcc = 0;
    bitUsed = 0;
    outOfMemory = false;
}

int32_t scanMp3Frames(const uint8_t* data, int32_t size, int32_t from, int32_t* resumeAt) {
    int32_t firstUnsure = -1;
    int32_t i = from < 0 ? 0 : from;
    for (; size - i >= 4; ++i) {
        Mp3FrameHeader h;
        if (data[i] != 0xFF || !parseMp3FrameHeader(data + i, size_t(size - i), h)) continue;
        int32_t left = size - i;
        // A frame that ends exactly with the data needs no successor. Otherwise the four bytes
        // after it must parse as a header too: with a 417-byte frame and 420 bytes left that
        // header is cut short, so the position is only noted as unsure.
        if (h.frameLength == left) return i;
        if (left >= h.frameLength + 4) {
            Mp3FrameHeader next;
            if (parseMp3FrameHeader(data + i + h.frameLength, size_t(left - h.frameLength), next)) return i;
        } else if (firstUnsure < 0) {
            // More bytes may still show a second frame here.
            firstUnsure = i;
        }
    }
    // Without an unsure candidate the scan resumes where the loop stopped, so the last three
    // bytes, which may begin a header, are looked at again.
    if (resumeAt != nullptr) *resumeAt = firstUnsure >= 0 ? firstUnsure : i;
    return -1;
}

int32_t findMp3Frames(const uint8_t* data, int32_t size) {
    if (data == nullptr || size < 4 || std::memcmp(data, "RIFF", 4) == 0) return -1;
    return scanMp3Frames(data, size, 0, nullptr);
}

namespace {

bool startsLikeMovieOrXml(const uint8_t* p, int32_t n) {
    // Three bytes are required even for the two-byte XML mark, so a shorter first chunk stays
    // undecided until more arrives.
    return n >= 3 && (std::memcmp(p, "QVM", 3) == 0 || std::memcmp(p, "ZVM", 3) == 0 ||
                      std::memcmp(p, "<?", 2) == 0);
}

void freeSniffBuffer(MovieStream& s) {
    std::free(s.sniffBuffer);
    s.sniffBuffer = nullptr;
    s.sniffLength = s.sniffCapacity = s.sniffScanPos = 0;
}

bool holdBytes(MovieStream& s, const uint8_t* bytes, int32_t count) {
    int64_t needed = int64_t(s.sniffLength) + count;
    if (needed > MovieStream::maxMovieLength) return false;
    if (needed > s.sniffCapacity) {
        int64_t size;
        // The announced length sizes the first allocation; after that capacity grows by a fifth,
        // such as 1000 to 1200, or straight to what is needed if that is more.
        if (s.sniffBuffer == nullptr)
            size = s.expectedLength > count ? s.expectedLength : count;
        else
            size = s.sniffCapacity + s.sniffCapacity / 5;
        if (size < needed) size = needed;
        if (size > MovieStream::maxMovieLength) size = needed;
        auto* grown = static_cast<uint8_t*>(std::realloc(s.sniffBuffer, size_t(size)));
        if (grown == nullptr) return false;
        s.sniffBuffer = grown;
        s.sniffCapacity = int32_t(size);
    }
    std::memcpy(s.sniffBuffer + s.sniffLength, bytes, size_t(count));
    s.sniffLength += count;
    return true;
}

bool heldMp3(MovieStream& s) {
    if (s.sniffLength < 4 || std::memcmp(s.sniffBuffer, "RIFF", 4) == 0) return false;
    // The scan position is updated on failure, so the next chunk continues there instead of
    // rescanning everything held.
    return scanMp3Frames(s.sniffBuffer, s.sniffLength, s.sniffScanPos, &s.sniffScanPos) >= 0;
}

void decide(MovieStream& s) {
    const uint8_t* held = s.sniffBuffer;
    // The order matters: a movie or JPEG signature wins even when raw data or a sound was asked
    // for. If nothing matches, the kind stays undecided and the next chunk tries again.
    if (startsLikeMovieOrXml(held, s.sniffLength)) {
        s.contentKind = kContentPassThrough;
        s.load(held, s.sniffLength, 0, kLoadKeepOpen);
        freeSniffBuffer(s);
    } else if (s.sniffLength >= 2 && held[0] == 0xFF && held[1] == 0xD8) {
        s.contentKind = kContentJpeg;
    } else if (s.loadFlags & kLoadRawData) {
        s.contentKind = kContentRaw;
    } else if ((s.loadFlags & kLoadSoundMask) && heldMp3(s)) {
        s.contentKind = (s.loadFlags & kLoadStreamSound) ? kContentMp3Stream : kContentMp3Event;
    }
}

}  // namespace

void sniffContent(MovieStream& s, const uint8_t* bytes, int32_t count) {
    if (bytes == nullptr || count <= 0 || s.errorState != kStreamGood) return;
    if (s.contentKind == kContentPassThrough || (s.loadFlags & kLoadScriptData)) {
        s.pushData(bytes, count);
        return;
    }
    if (s.sniffLength == 0 && s.contentKind == kContentUndecided && startsLikeMovieOrXml(bytes, count)) {
        s.contentKind = kContentPassThrough;
        s.pushData(bytes, count);
        return;
    }
    // A load that outgrows the largest buffer is dropped rather than grown without bound.
    if (!holdBytes(s, bytes, count)) {
        // With errorState set, later chunks are ignored, and the wrapper builders refuse the null
        // buffer left here.
        freeSniffBuffer(s);
        s.errorState = kStreamOutOfMemory;
        return;
    }
    if (s.contentKind == kContentUndecided) decide(s);
}

void finishSniffing(MovieStream& s, int requestingVersion) {
    ByteBuilder wrapper;
    bool isSound = (s.loadFlags & kLoadSoundMask) != 0;
    if (s.contentKind == kContentJpeg) {
        if (buildImageWrapper(s.sniffBuffer, s.sniffLength, requestingVersion, wrapper))
            s.pushData(wrapper.data(), wrapper.size());
    } else if (s.contentKind == kContentMp3Event) {
        if (buildSoundWrapper(s.sniffBuffer, s.sniffLength, requestingVersion, wrapper))
            s.pushData(wrapper.data(), wrapper.size());
    } else if (s.contentKind == kContentUndecided && !isSound && s.sniffLength > 0) {
        s.pushData(s.sniffBuffer, s.sniffLength);
    }
    // Raw data stays held for the host-side consumer that asked for it.
    if (s.contentKind != kContentRaw) freeSniffBuffer(s);
    s.updateProgress();
}

}  // namespace vexel
