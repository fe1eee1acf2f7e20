#include "core/sound/adpcm_decoder.h"

#include "core/sound/sound_format.h"

namespace vexel {

namespace {

constexpr int16_t kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr int8_t kIndex2[2] = {-1, 2};
constexpr int8_t kIndex3[4] = {-1, -1, 2, 4};
constexpr int8_t kIndex4[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr int8_t kIndex5[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
constexpr const int8_t* kIndexTables[6] = {nullptr, nullptr, kIndex2, kIndex3, kIndex4, kIndex5};

// Bits of one packet per channel: the 16-bit sample, the 6-bit index and 4095 codes.
int64_t packetBits(int bits) { return int64_t(bits) * (AdpcmDecoder::kPacketSamples - 1) + 22; }

}  // namespace

void AdpcmDecoder::reset(uint8_t soundFormat, const uint8_t* bytes, int32_t length) {
    format = soundFormat;
    data = bytes;
    bitPos = 0;
    bitEnd = bytes != nullptr && length > 0 ? int64_t(length) * 8 : 0;
    channels = soundChannelsOf(format);
    bits = available(2) ? int(readBits(2)) + 2 : 0;
    packetLeft = 0;
}

uint32_t AdpcmDecoder::readBits(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++bitPos) v = (v << 1) | ((data[bitPos >> 3] >> (7 - (bitPos & 7))) & 1);
    return v;
}

bool AdpcmDecoder::startPacket() {
    if (!available(22 * channels)) return false;
    for (int c = 0; c < channels; ++c) {
        sample[c] = int16_t(readBits(16));
        index[c] = int(readBits(6));
        frame[c] = int16_t(sample[c]);
    }
    packetLeft = kPacketSamples - 1;
    return true;
}

int16_t AdpcmDecoder::decodeCode(int c, uint32_t code) {
    int32_t step = kStepTable[index[c]];
    int32_t diff = step >> (bits - 1);
    for (uint32_t bit = 1u << (bits - 2); bit != 0; bit >>= 1) {
        if (code & bit) diff += step;
        step >>= 1;
    }
    const uint32_t sign = 1u << (bits - 1);
    int32_t s = (code & sign) ? sample[c] - diff : sample[c] + diff;
    sample[c] = s < -32768 ? -32768 : (s > 32767 ? 32767 : s);
    int i = index[c] + kIndexTables[bits][code & (sign - 1)];
    index[c] = i < 0 ? 0 : (i > 88 ? 88 : i);
    return int16_t(sample[c]);
}

bool AdpcmDecoder::decodeFrame() {
    if (bits == 0) return false;
    if (packetLeft == 0) return startPacket();
    if (!available(bits * channels)) return false;
    for (int c = 0; c < channels; ++c) frame[c] = decodeCode(c, readBits(bits));
    --packetLeft;
    return true;
}

int32_t AdpcmDecoder::decode(int16_t* out, int32_t frames) {
    int32_t done = 0;
    for (; done < frames && decodeFrame(); ++done) {
        if (out == nullptr) continue;
        for (int c = 0; c < channels; ++c) *out++ = frame[c];
    }
    return done;
}

int32_t AdpcmDecoder::skip(int32_t frames) {
    int32_t skipped = 0;
    const int64_t whole = packetBits(bits) * channels;
    // Whole packets are passed over arithmetically; only what is left gets decoded.
    while (bits != 0 && packetLeft == 0 && frames - skipped >= kPacketSamples && available(int(whole))) {
        bitPos += whole;
        skipped += kPacketSamples;
    }
    return skipped + decode(nullptr, frames - skipped);
}

}  // namespace vexel
