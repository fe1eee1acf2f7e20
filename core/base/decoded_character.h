// The decoded form a subsystem keeps for one dictionary character (a bitmap's pixels, a
// sound's samples). The dictionary holds it without knowing its kind and deletes it with the
// character, through the virtual destructor.
#pragma once

namespace vexel {

class DecodedCharacter {
public:
    DecodedCharacter() = default;
    DecodedCharacter(const DecodedCharacter&) = delete;
    DecodedCharacter& operator=(const DecodedCharacter&) = delete;
    virtual ~DecodedCharacter() = default;
};

}  // namespace vexel
