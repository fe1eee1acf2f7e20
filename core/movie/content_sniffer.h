// Recognition of what a URL load delivers before the bytes reach pushData: a movie (or XML
// or script data) passes through; a JPEG image or an MP3 sound is collected whole and then
// wrapped into a small one-frame movie that is parsed like any other.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexel {

class MovieStream;

// A growable little-endian byte writer with MSB-first bit fields, used to build wrappers.
class ByteBuilder {
public:
    static constexpr int32_t kMinCapacity = 256;
    static constexpr int32_t kDoublingLimit = 64 * 1024;

    ByteBuilder() = default;
    ByteBuilder(const ByteBuilder&) = delete;
    ByteBuilder& operator=(const ByteBuilder&) = delete;
    ~ByteBuilder() { reset(); }

    void u8(uint32_t v);
    void u16(uint32_t v);
    void u32(uint32_t v);
    void bytes(const uint8_t* p, int32_t n);
    void ubits(uint32_t v, int n);
    void sbits(int32_t v, int n) { ubits(uint32_t(v), n); }
    void align();
    // Overwrites four bytes at `at` (already written) with v.
    void patchU32(int32_t at, uint32_t v);
    void reset();

    const uint8_t* data() const { return buffer; }
    int32_t size() const { return length; }
    int32_t capacity() const { return room; }
    // Set once an allocation failed; the contents are then incomplete.
    bool failed() const { return outOfMemory; }

private:
    bool reserve(int32_t extra);

    uint8_t* buffer = nullptr;
    int32_t length = 0;
    int32_t room = 0;
    uint32_t bitAcc = 0;
    int bitUsed = 0;
    bool outOfMemory = false;
};

// Takes the next chunk of a URL load for the stream.
void sniffContent(MovieStream& stream, const uint8_t* bytes, int32_t count);
// The transfer has ended: builds and feeds the wrapper of a collected image or event sound,
// or hands undecided bytes to pushData; then updateProgress. `requestingVersion` is the
// version of the movie that asked for the load, -1 for none.
void finishSniffing(MovieStream& stream, int requestingVersion);

// Offset of the first MP3 frame header that is followed by another one exactly one frame
// later (or whose frame ends exactly at the end of the data); -1 when there is none.
int32_t findMp3Frames(const uint8_t* data, int32_t size);
// The one-frame movie that shows a JPEG image; false when the image size is unreadable.
bool buildImageWrapper(const uint8_t* jpeg, int32_t size, int requestingVersion, ByteBuilder& out);
// The one-frame movie that defines an MP3 event sound as character 1.
bool buildSoundWrapper(const uint8_t* mp3, int32_t size, int requestingVersion, ByteBuilder& out);

}  // namespace vexel
