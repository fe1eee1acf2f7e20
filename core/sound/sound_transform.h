// Volume and pan of sounds in percent: a 2 x 2 mix of the left and right inputs into the
// outputs, and an overall volume. Clips, the player and Sound objects each keep one.
#pragma once

#include <cstdint>

namespace vexel {

struct SoundTransform {
    int32_t volume = 100;
    int32_t ll = 100;  // left input into the left output
    int32_t lr = 0;    // right input into the left output
    int32_t rr = 100;
    int32_t rl = 0;    // left input into the right output

    bool isIdentity() const { return volume == 100 && ll == 100 && lr == 0 && rr == 100 && rl == 0; }
    bool operator==(const SoundTransform&) const = default;
};

// The transform that applies `inner` and then `outer`.
SoundTransform composeSoundTransforms(const SoundTransform& outer, const SoundTransform& inner);

}  // namespace vexel
