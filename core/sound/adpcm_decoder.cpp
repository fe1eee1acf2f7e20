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
    bitEnd = bytes != nullptr && length > 0 ? int64_t(length) * 8 : 0;
    seekBit(0);
    channels = soundChannelsOf(format);
    bits = available(2) ? int(readBits(2)) + 2 : 0;
    packetLeft = 0;
    if (bits != 0 && bits != tableBits) buildTables();
}

// The difference of a code: step >> (b - 1), plus step, step / 2, ... for each magnitude bit
// from the highest, negative when the sign bit is set.
void AdpcmDecoder::buildTables() {
    tableBits = bits;
    const uint32_t sign = 1u << (bits - 1);
    for (int i = 0; i < 89; ++i) {
        for (uint32_t code = 0; code < 2 * sign; ++code) {
            int32_t step = kStepTable[i];
            int32_t diff = step >> (bits - 1);
            for (uint32_t bit = sign >> 1; bit != 0; bit >>= 1) {
                if (code & bit) diff += step;
                step >>= 1;
            }
            const int next = i + kIndexTables[bits][code & (sign - 1)];
            diffs[i * 32 + int(code)] = (code & sign) ? -diff : diff;
            nextIndex[i * 32 + int(code)] = uint8_t(next < 0 ? 0 : (next > 88 ? 88 : next));
        }
    }
}

void AdpcmDecoder::refill() {
    const int64_t end = bitEnd >> 3;
    while (cached <= 56 && fetched < end) {
        cache = cache << 8 | data[fetched++];
        cached += 8;
    }
}

void AdpcmDecoder::seekBit(int64_t bit) {
    bitPos = bit;
    fetched = bit >> 3;
    cache = 0;
    cached = 0;
    if ((bit & 7) == 0) return;
    refill();
    cached -= int(bit & 7);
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

// A run of whole frames inside one packet. The decoder's state is copied into locals for
// the loop, so that writing the output cannot make the compiler reload it.
template <int Channels>
int16_t* AdpcmDecoder::decodeRun(int16_t* out, int32_t frames) {
    const int n = bits;
    const uint32_t mask = (1u << n) - 1;
    int32_t s[2] = {sample[0], sample[1]};
    int at[2] = {index[0], index[1]};
    for (int32_t i = 0; i < frames; ++i) {
        for (int c = 0; c < Channels; ++c) {
            if (cached < n) refill();
            cached -= n;
            const int entry = at[c] * 32 + int(uint32_t(cache >> cached) & mask);
            const int32_t v = s[c] + diffs[entry];
            s[c] = v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
            at[c] = nextIndex[entry];
            if (out != nullptr) *out++ = int16_t(s[c]);
        }
    }
    bitPos += int64_t(frames) * n * Channels;
    for (int c = 0; c < Channels; ++c) sample[c] = s[c], index[c] = at[c];
    return out;
}

// Runs of codes are decoded a packet at a time, as far as the data holds whole frames.
int32_t AdpcmDecoder::decode(int16_t* out, int32_t frames) {
    int32_t done = 0;
    while (done < frames && bits != 0) {
        if (packetLeft == 0) {
            if (!startPacket()) break;
            if (out != nullptr)
                for (int c = 0; c < channels; ++c) *out++ = frame[c];
            ++done;
            continue;
        }
        const int64_t whole = (bitEnd - bitPos) / (bits * channels);
        int32_t run = frames - done < packetLeft ? frames - done : packetLeft;
        if (whole < run) run = int32_t(whole);
        if (run == 0) break;
        out = channels == 1 ? decodeRun<1>(out, run) : decodeRun<2>(out, run);
        packetLeft -= run;
        done += run;
    }
    return done;
}

int32_t AdpcmDecoder::skip(int32_t frames) {
    int32_t skipped = 0;
    const int64_t whole = packetBits(bits) * channels;
    // Whole packets are passed over arithmetically; only what is left gets decoded.
    while (bits != 0 && packetLeft == 0 && frames - skipped >= kPacketSamples && available(int(whole))) {
        seekBit(bitPos + whole);
        skipped += kPacketSamples;
    }
    return skipped + decode(nullptr, frames - skipped);
}

}  // namespace vexel
