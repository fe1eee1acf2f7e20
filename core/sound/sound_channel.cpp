#include "core/sound/sound_channel.h"

#include "core/sound/sound_format.h"
#include "core/sound/sound_transform.h"

namespace vexel {

SoundTransform composeSoundTransforms(const SoundTransform& a, const SoundTransform& b) {
    SoundTransform t;
    t.volume = int32_t(int64_t(a.volume) * b.volume / 100);
    t.ll = int32_t((int64_t(b.ll) * a.ll + int64_t(b.lr) * a.rl) / 100);
    t.lr = int32_t((int64_t(b.ll) * a.lr + int64_t(b.lr) * a.rr) / 100);
    t.rl = int32_t((int64_t(b.rl) * a.ll + int64_t(b.rr) * a.rl) / 100);
    t.rr = int32_t((int64_t(b.rl) * a.lr + int64_t(b.rr) * a.rr) / 100);
    return t;
}

SoundChannel* SoundChannel::createEvent(const SoundSource& source, const SoundStartInfo& info) {
    std::unique_ptr<SoundDecoder> decoder = createSoundDecoder(source.format, source.mp3Seek);
    if (decoder == nullptr) return nullptr;
    SoundChannel* c = new SoundChannel;
    c->source = source;
    c->info = info;
    c->decoder = std::move(decoder);
    return c;
}

SoundChannel* SoundChannel::createStream(uint8_t format, uint16_t samplesPerBlock, StreamBlockSource* blocks) {
    std::unique_ptr<SoundDecoder> decoder = createSoundDecoder(format);
    if (decoder == nullptr || blocks == nullptr) return nullptr;
    SoundChannel* c = new SoundChannel;
    c->source.format = format;
    c->decoder = std::move(decoder);
    c->blocks = blocks;
    c->samplesPerBlock = samplesPerBlock;
    return c;
}

void SoundChannel::release() {
    if (--references == 0) delete this;
}

int SoundChannel::rateShift() const { return soundRateShift(source.format); }

void SoundChannel::supplyBlock(const uint8_t* block, int32_t length, int32_t samples, int32_t seek) {
    if (firstBlock) decoder->reset(source.format, block, length);
    else decoder->nextBlock(block, length);
    firstBlock = false;
    blockLeft = samples > 0 ? samples : 0;
    outOfData = false;
    if (seekDone) return;
    // The first block's seek is the decoder delay; a negative one waits for the next block.
    const int32_t discard = seek + pendingSeek;
    pendingSeek = discard < 0 ? discard : 0;
    if (discard < 0) return;
    seekDone = true;
    decoder->skip(discard);
    blockLeft = blockLeft > discard ? blockLeft - discard : 0;
}

}  // namespace vexel
