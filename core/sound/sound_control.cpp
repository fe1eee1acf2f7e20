/*
 * Turns script requests on a sound into changes of a transform and into channels handed to the
 * mixer. setScope picks which transform is changed and which sounds are started or stopped, while
 * attach keeps the data that start plays. The object holds its own reference to the channel it
 * last started, so position can still be read after the mixer has let go of it.
 */
#include "core/sound/sound_control.h"

#include <cstdlib>

#include "core/sound/sound_format.h"
#include "core/sound/sound_mixer.h"

namespace vexel {

namespace {

// Samples of a sound at its rate as milliseconds, rounded.
int32_t samplesToMs(int64_t samples, uint8_t format) {
    // The shift brings the count to 44.1 kHz first: 11025 samples at 11025 Hz become 44100, hence
    // 1000 ms.
    return int32_t((double(samples << soundRateShift(format)) * 1000.0 / 44100.0) + 0.5);
}

}  // namespace

SoundControl::~SoundControl() {
    // The mixer must drop its pointers to this listener before the object goes, or a later
    // completion would call into freed memory.
    mixer.forgetListener(this);
    if (channel != nullptr) channel->release();
}

void SoundControl::setScope(SoundOwner* clip, SoundTransform* clipTransform) {
    scopeOwner = clip;
    scopeTransform = clipTransform;
}

SoundTransform& SoundControl::target() { return scopeTransform != nullptr ? *scopeTransform : mixer.globalTransform; }

SoundTransform SoundControl::transform() const {
    return scopeTransform != nullptr ? *scopeTransform : mixer.globalTransform;
}

void SoundControl::setVolume(int32_t volume) {
    target().volume = volume;
    mixer.refreshTransforms();
}

// Reads back what setPan stored: a pan of 30 leaves ll at 70 and gives 100 - 70, and -30 leaves rr
// at 70 and gives 70 - 100.
int32_t SoundControl::pan() const {
    const SoundTransform t = transform();
    if (t.ll == 100) return t.rr == 100 ? 0 : std::abs(t.rr) - 100;
    return 100 - std::abs(t.ll);
}

void SoundControl::setPan(int32_t pan) {
    SoundTransform& t = target();
    t.ll = 100, t.lr = 0, t.rr = 100, t.rl = 0;
    if (pan > 0) t.ll = 100 - pan;
    if (pan < 0) t.rr = 100 + pan;
    mixer.refreshTransforms();
}

void SoundControl::setTransform(const PartialSoundTransform& c) {
    SoundTransform& t = target();
    if (c.hasLl) t.ll = c.ll;
    if (c.hasLr) t.lr = c.lr;
    if (c.hasRr) t.rr = c.rr;
    if (c.hasRl) t.rl = c.rl;
    mixer.refreshTransforms();
}

void SoundControl::attach(const SoundSource& sound) { attached = sound; }

bool SoundControl::start(double secondOffset, int32_t loops) {
    if (!hasSound()) return false;
    SoundStartInfo info;
    if (secondOffset > 0) {
        info.flags |= kSoundInfoHasInPoint;
        const double in = secondOffset * 44100;
        // Clamped before the cast, since a double beyond the integer's range has no defined
        // conversion; 1.5 seconds become 66150.
        info.inPoint = in < double(SoundStartInfo::kNoOutPoint) ? uint32_t(in) : SoundStartInfo::kNoOutPoint;
    }
    if (loops > 0) {
        info.flags |= kSoundInfoHasLoops;
        info.loops = uint16_t(loops < 0xFFFF ? loops : 0xFFFF);
    }
    SoundChannel* started = SoundChannel::createEvent(attached, info);
    if (started == nullptr) return false;
    // Owner, listener and transform are set before addChannel, because the service may mix the
    // channel as soon as the mixer's lock is free.
    started->owner = scopeOwner;
    started->listener = this;
    if (scopeOwner != nullptr) started->transform = scopeOwner->soundTransform();
    const bool accepted = mixer.addChannel(started);
    if (accepted) {
        // Only this object's reference to the earlier sound is dropped; the mixer's own keeps it
        // playing.
        if (channel != nullptr) channel->release();
        channel = started;
    } else {
        started->release();
    }
    return accepted;
}

void SoundControl::stop(const uint8_t* sound) { mixer.stopSound(sound, scopeOwner); }

int32_t SoundControl::duration() const { return hasSound() ? samplesToMs(attached.sampleCount, attached.format) : 0; }

int32_t SoundControl::position() const {
    if (channel == nullptr) return 0;
    return samplesToMs(mixer.channelPosition(*channel), channel->source.format);
}

int32_t SoundControl::takeCompletions() {
    const int32_t n = completions;
    completions = 0;
    return n;
}

}  // namespace vexel
