// The decoders that run on the codec libraries.
#pragma once

#include <memory>

#include "core/sound/sound_decoder.h"

namespace vexel {

std::unique_ptr<SoundDecoder> createMp3Decoder(int32_t seekSamples);
std::unique_ptr<SoundDecoder> createNellymoserDecoder();

}  // namespace vexel
