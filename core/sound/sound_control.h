// The native side of a Sound script object: the transform it controls (a clip's or the
// player's), the sound attached to it and started as an event sound, its duration and
// position, stopping, and the completion of what it started.
#pragma once

#include <cstdint>

#include "core/sound/sound_channel.h"
#include "core/sound/sound_transform.h"

namespace vexel {

class SoundMixer;

// The fields a setTransform call names; the others keep their values.
struct PartialSoundTransform {
    bool hasLl = false, hasLr = false, hasRr = false, hasRl = false;
    int32_t ll = 0, lr = 0, rr = 0, rl = 0;
};

class SoundControl final : public SoundListener {
public:
    explicit SoundControl(SoundMixer& mixer) : mixer(mixer) {}
    ~SoundControl() override;
    SoundControl(const SoundControl&) = delete;
    SoundControl& operator=(const SoundControl&) = delete;

    // The clip whose transform this object controls and whose sounds it starts and stops;
    // with none, the player's global transform and every sound.
    void setScope(SoundOwner* clip, SoundTransform* clipTransform);

    int32_t volume() const { return transform().volume; }
    void setVolume(int32_t volume);
    // 0 centred; negative towards the left.
    int32_t pan() const;
    void setPan(int32_t pan);
    SoundTransform transform() const;
    void setTransform(const PartialSoundTransform& changes);

    // The sound that start() plays (a definition's fields); `key` is its data.
    void attach(const SoundSource& sound);
    bool hasSound() const { return attached.data != nullptr; }
    // Starts the attached sound `secondOffset` seconds in, `loops` times; false when refused.
    bool start(double secondOffset, int32_t loops);
    // Stops the sounds of the scope: all of them, or those of one sound's data.
    void stop(const uint8_t* sound = nullptr);

    // Milliseconds, rounded: the attached sound's length, and how much of it has played.
    int32_t duration() const;
    int32_t position() const;

    // The sound this object started has ended; the count waits for the script to hear it.
    void soundCompleted() override { ++completions; }
    int32_t takeCompletions();

private:
    SoundTransform& target();

    SoundMixer& mixer;
    SoundOwner* scopeOwner = nullptr;
    SoundTransform* scopeTransform = nullptr;
    SoundSource attached;
    SoundChannel* channel = nullptr;
    int32_t completions = 0;
};

}  // namespace vexel
