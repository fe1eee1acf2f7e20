/*
 * Creates reference-counted channels around a decoder, for event sounds or for streams, and feeds
 * them data. Stream items wait in a ring that popItem empties from the head, and supplyBlock
 * passes a block's bytes to the decoder and drops the leading samples that are not to be heard.
 */
#include "core/sound/sound_channel.h"

#include "core/sound/sound_format.h"
#include "core/sound/sound_transform.h"

namespace vexel {

// Values are percentages, so volumes 50 and 50 give 25. The other four are the matrix product b
// times a with rows (ll, lr) and (rl, rr), so the order of arguments matters.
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

SoundChannel* SoundChannel::createStream(uint8_t format, uint16_t samplesPerBlock, const uint8_t* tags) {
    std::unique_ptr<SoundDecoder> decoder = createSoundDecoder(format);
    if (decoder == nullptr) return nullptr;
    SoundChannel* c = new SoundChannel;
    c->source.format = format;
    // The tags the blocks come from, so that freeing them can find the stream.
    c->source.data = tags;
    c->decoder = std::move(decoder);
    c->queue.reset(new StreamItem[kQueueItems]);
    c->samplesPerBlock = samplesPerBlock;
    return c;
}

SoundChannel::~SoundChannel() {
    while (queueCount > 0) popItem();
}

void SoundChannel::release() {
    if (--references == 0) delete this;
}

// The ring must not be empty. Clearing the slot drops its pointer to the sound just released.
void SoundChannel::popItem() {
    StreamItem& item = queue[queueHead];
    if (item.kind == StreamItemKind::block) queuedSamples -= item.samples;
    if (item.sound != nullptr) item.sound->release();
    item = StreamItem();
    queueHead = (queueHead + 1) % kQueueItems;
    --queueCount;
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
    // With seek -200 and then 500, the first block drops nothing and the second drops 300, leaving
    // 852 of 1152 samples. After that seekDone stops further skipping.
    pendingSeek = discard < 0 ? discard : 0;
    if (discard < 0) return;
    seekDone = true;
    decoder->skip(discard);
    blockLeft = blockLeft > discard ? blockLeft - discard : 0;
}

}  // namespace vexel
