// The records of the sound tags: the sound-info record that starts a sound (flags, in and
// out points, loops, envelope), the stream head and the header of an MP3 stream block.
#pragma once

#include <cstdint>

namespace vexel {

enum SoundInfoFlag : uint8_t {
    kSoundInfoStop = 0x20,
    kSoundInfoNoMultiple = 0x10,
    kSoundInfoHasEnvelope = 0x08,
    kSoundInfoHasLoops = 0x04,
    kSoundInfoHasOutPoint = 0x02,
    kSoundInfoHasInPoint = 0x01,
};

struct EnvelopePoint {
    uint32_t position = 0;  // samples at 44.1 kHz from the start of the sound
    uint16_t left = 0;      // 0..32768: silence..full
    uint16_t right = 0;
};

struct SoundStartInfo {
    static constexpr int kMaxEnvelopePoints = 8;
    static constexpr uint32_t kNoOutPoint = 0x7FFFFFFF;

    uint8_t flags = 0;
    uint32_t inPoint = 0;  // samples at 44.1 kHz
    uint32_t outPoint = kNoOutPoint;
    uint16_t loops = 0;
    int envelopeCount = 0;
    EnvelopePoint envelope[kMaxEnvelopePoints];

    bool stops() const { return (flags & kSoundInfoStop) != 0; }
    bool noMultiple() const { return (flags & kSoundInfoNoMultiple) != 0; }
};

// Reads a sound-info record from `length` bytes; false when the record is cut short (what
// was read before stays). Envelope points past the eighth are read over and dropped.
bool readSoundStartInfo(const uint8_t* data, int32_t length, SoundStartInfo& out, int32_t* used = nullptr);

struct StreamHead {
    uint8_t playbackFormat = 0;
    uint8_t format = 0;
    uint16_t samplesPerBlock = 0;
    int16_t latencySeek = 0;
};

// Reads a stream head (tags 18 and 45); false when it is cut short.
bool readStreamHead(const uint8_t* data, int32_t length, StreamHead& out);

}  // namespace vexel
