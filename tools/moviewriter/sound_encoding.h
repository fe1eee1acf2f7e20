// Sound data for written movies: 16-bit samples as uncompressed bytes and as ADPCM, whose
// encoder also reports the samples a decoder following the format's rules gives back.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/moviewriter/movie_writer.h"

namespace vexel::writer {

// Samples as stored uncompressed: 16-bit little-endian, or 8-bit unsigned (v >> 8) + 128.
std::vector<uint8_t> pcmBytes(const std::vector<int16_t>& samples, bool sixteenBit);

struct AdpcmEncoded {
    std::vector<uint8_t> data;
    std::vector<int16_t> decoded;  // what decoding `data` gives, channels interleaved
};

// ADPCM of `bits` (2 to 5) bits per code; each code is the one whose decoded sample is
// nearest the input. `samples` are interleaved for two channels.
AdpcmEncoded encodeAdpcm(const std::vector<int16_t>& samples, int channels, int bits);

// The sound-info record of a start-sound tag or a button sound.
struct SoundInfoRecord {
    bool stop = false;
    bool noMultiple = false;
    int64_t inPoint = -1;  // -1: none
    int64_t outPoint = -1;
    int32_t loops = -1;
    struct Point {
        uint32_t position;
        uint16_t left;
        uint16_t right;
    };
    std::vector<Point> envelope;
};
void soundInfo(ByteWriter& out, const SoundInfoRecord& info);
// Start sound (15).
void startSound(MovieWriter& out, uint16_t id, const SoundInfoRecord& info = {});
// Stream head (18, or 45 when `head2`) and stream block (19).
void streamHead(MovieWriter& out, uint8_t format, uint16_t samplesPerBlock, bool head2 = false);
void streamBlock(MovieWriter& out, const std::vector<uint8_t>& data);

}  // namespace vexel::writer
