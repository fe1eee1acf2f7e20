// The decoders that run on the codec libraries.
#pragma once

#include <cstdint>
#include <memory>

#include "core/sound/sound_decoder.h"

namespace vexel {

// The data or stream block a codec decoder reads, and how far it has read.
struct BlockBytes {
    const uint8_t* data = nullptr;
    int32_t length = 0;
    int32_t position = 0;

    void point(const uint8_t* bytes, int32_t size) {
        data = bytes;
        length = bytes != nullptr && size > 0 ? size : 0;
        position = 0;
    }
};

std::unique_ptr<SoundDecoder> createMp3Decoder(int32_t seekSamples);
std::unique_ptr<SoundDecoder> createNellymoserDecoder();

}  // namespace vexel
