// Decodes arbitrary ADPCM data: the first byte chooses the channels and how the rest is
// read (decoded in runs, skipped then decoded), and every produced sample must stay within
// the frames asked for.
#include <cstdint>
#include <vector>

#include "core/sound/adpcm_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t format = uint8_t(0x1E | (data[0] & 1));
    const int channels = (data[0] & 1) + 1;
    const int32_t run = 1 + (data[0] >> 1) * 97;
    vexel::AdpcmDecoder decoder;
    decoder.reset(format, data + 1, int32_t(size - 1));
    std::vector<int16_t> out(size_t(run) * 2 + 2, 0x5A5A);
    if (data[0] & 0x80) decoder.skip(run * 5);
    for (int32_t got = 0; (got = decoder.decode(out.data(), run)) > 0;) {
        if (got > run || out[size_t(run) * channels] != 0x5A5A) __builtin_trap();
    }
    return 0;
}
