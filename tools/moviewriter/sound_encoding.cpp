/*
 * Converts 16-bit samples to plain bytes or ADPCM codes and writes the tags that start and stream
 * sounds. The encoder works by simulating the decoder: for each sample it tries all codes from the
 * current channel state, keeps the closest and moves the state on with it. Later codes are thus
 * chosen against the decoded signal rather than the input, so an error in one sample is taken into
 * account by the next. The tag functions fill a ByteWriter body and append it to the given movie.
 */
#include "tools/moviewriter/sound_encoding.h"

namespace vexel::writer {

namespace {

const int kSteps[89] = {7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
                        25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
                        88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
                        307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
                        1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
                        3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
                        12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// The magnitude is the code without its sign bit, and each table has 1 << (bits - 1) entries to
// match. bits must be 2 to 5, since it also selects the table. Small magnitudes lower the step
// index and large ones raise it.
int indexStep(int bits, int magnitude) {
    static const int k2[] = {-1, 2}, k3[] = {-1, -1, 2, 4}, k4[] = {-1, -1, -1, -1, 2, 4, 6, 8},
                     k5[] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
    static const int* const tables[] = {k2, k3, k4, k5};
    return tables[bits - 2][magnitude];
}

struct ChannelState {
    int sample = 0;
    int index = 0;
};

// The decoder's step for `code` from `state`, as the format defines it.
ChannelState stepFrom(ChannelState state, int bits, int code) {
    int step = kSteps[state.index];
    // Starting from a fraction of the step lets even a zero code move the sample. With 4 bits,
    // index 0 and code 5, step 7 gives 0, bit 4 adds 7 and bit 1 adds 1, so the sample rises by 8
    // and the index by 4. Code 13 has the sign bit too and lowers the sample by 8.
    int diff = step >> (bits - 1);
    for (int bit = 1 << (bits - 2); bit != 0; bit >>= 1) {
        if (code & bit) diff += step;
        step >>= 1;
    }
    const int sign = 1 << (bits - 1);
    int s = (code & sign) ? state.sample - diff : state.sample + diff;
    state.sample = s < -32768 ? -32768 : (s > 32767 ? 32767 : s);
    int i = state.index + indexStep(bits, code & (sign - 1));
    // The index is held within 0 to 88 because kSteps has 89 entries.
    state.index = i < 0 ? 0 : (i > 88 ? 88 : i);
    return state;
}

int bestCode(const ChannelState& state, int bits, int target) {
    int best = 0;
    long bestError = -1;
    for (int code = 0; code < (1 << bits); ++code) {
        const long e = labs(long(stepFrom(state, bits, code).sample) - target);
        // A bestError of -1 means nothing has been tried yet. The strict comparison keeps the
        // lowest code when two are equally close.
        if (bestError < 0 || e < bestError) best = code, bestError = e;
    }
    return best;
}

}  // namespace

std::vector<uint8_t> pcmBytes(const std::vector<int16_t>& samples, bool sixteenBit) {
    std::vector<uint8_t> out;
    for (int16_t s : samples) {
        if (sixteenBit) {
            out.push_back(uint8_t(s & 0xFF));
            out.push_back(uint8_t((s >> 8) & 0xFF));
        } else {
            // Shifting the signed range to unsigned maps -32768 to 0, 0 to 128 and 32767 to 255.
            out.push_back(uint8_t((s >> 8) + 128));
        }
    }
    return out;
}

AdpcmEncoded encodeAdpcm(const std::vector<int16_t>& samples, int channels, int bits) {
    AdpcmEncoded result;
    ByteWriter w;
    w.ubits(uint32_t(bits - 2), 2);
    // Samples that do not fill a last frame are left out: five samples in two channels give two
    // frames. channels must be 1 or 2, as there are two channel states.
    const size_t frames = samples.size() / size_t(channels);
    ChannelState state[2];
    for (size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            const int target = samples[f * channels + c];
            // The first of each 4096 frames stores its samples directly instead of as codes, so
            // the decoded value there equals the input.
            if (f % 4096 == 0) {
                state[c].sample = target;
                w.ubits(uint32_t(uint16_t(int16_t(target))), 16);
                w.ubits(uint32_t(state[c].index), 6);
            } else {
                const int code = bestCode(state[c], bits, target);
                state[c] = stepFrom(state[c], bits, code);
                w.ubits(uint32_t(code), bits);
            }
            result.decoded.push_back(int16_t(state[c].sample));
        }
    }
    // The codes rarely end on a byte boundary, and data() would miss the last pending bits without
    // this.
    w.align();
    result.data = w.data();
    return result;
}

void soundInfo(ByteWriter& out, const SoundInfoRecord& info) {
    // Negative points and loops mean absent, while 0 is a real value that gets written. inPoint 0
    // with loops 2 gives flags 0x05, then four bytes and two bytes. The fields must follow in the
    // order below, since only the flags tell a reader which are present.
    uint8_t flags = (info.stop ? 0x20 : 0) | (info.noMultiple ? 0x10 : 0) | (info.envelope.empty() ? 0 : 0x08) |
                    (info.loops >= 0 ? 0x04 : 0) | (info.outPoint >= 0 ? 0x02 : 0) | (info.inPoint >= 0 ? 0x01 : 0);
    out.u8(flags);
    if (info.inPoint >= 0) out.u32(uint32_t(info.inPoint));
    if (info.outPoint >= 0) out.u32(uint32_t(info.outPoint));
    if (info.loops >= 0) out.u16(uint32_t(info.loops));
    if (info.envelope.empty()) return;
    // The count takes one byte, so an envelope can have at most 255 points.
    out.u8(uint32_t(info.envelope.size()));
    for (const auto& p : info.envelope) {
        out.u32(p.position);
        out.u16(p.left);
        out.u16(p.right);
    }
}

void startSound(MovieWriter& out, uint16_t id, const SoundInfoRecord& info) {
    ByteWriter b;
    b.u16(id);
    soundInfo(b, info);
    out.tag(15, b);
}

void streamHead(MovieWriter& out, uint8_t format, uint16_t samplesPerBlock, bool head2) {
    ByteWriter b;
    b.u8(format);
    b.u8(format);
    b.u16(samplesPerBlock);
    // Only formats with 2 in the upper four bits carry this extra word, which makes their body six
    // bytes instead of four.
    if ((format >> 4) == 2) b.u16(0);  // no latency seek
    out.tag(head2 ? 45 : 18, b);
}

void streamBlock(MovieWriter& out, const std::vector<uint8_t>& data) { out.tag(19, data); }

}  // namespace vexel::writer
